#include "tarnokhotel.h"

#include "PictureGroups.h"
#include "TarnokRerovForm.h"

#include <QIcon>
#include <QMovie>

using namespace PictureGroups;

TarnokRerov::TarnokRerov(QWidget *parent) : QMainWindow(parent), ui(new Ui_TarnokRerov)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(":ZezazaduvezarGraphics/tarnok.ico"));
    setWindowTitle(QStringLiteral("tarnok Rerov"));
    setStyleSheet("background-color: white;");
    setFixedSize(595, 439);
    // The five flags and deviceNotify start cleared where they are declared.
    initLoaderAnimations();
    // No failure mark before the first transfer, also in the view that the probe below chooses.
    master.success = true;
    programDevice.success = true;

    if (usb.OpenDevice()) {
        showUsbLink(*ui, true);
        emit functions.USBConnectionStatus(true);
        if (const std::optional<bool> identified = functions.TryIdentifyDevice())
            checkDeviceConnection(*identified);
    } else {
        // No view yet: the groups keep what the form gave them until the first poll.
        showUsbLink(*ui, false);
    }

    for (Group group : AllGroups)
        for (QWidget *picture : coloured(*ui, group))
            picture->installEventFilter(this);

    master.functions = &functions;
    programDevice.functions = &functions;
    getDevice.functions = &functions;

    connect(&getDevice, SIGNAL(get_Device(bool)), this, SLOT(checkDeviceConnection(bool)));
    connect(&programDevice, SIGNAL(write_status(bool)), this, SLOT(program_status_changed(bool)));
    connect(&master, SIGNAL(Read_Status(bool)), this, SLOT(Read_Status_Changed(bool)));
}

TarnokRerov::~TarnokRerov()
{
    // A transfer ends within its time limits; its worker and the objects it uses must outlive it.
    master.wait();
    programDevice.wait();
    delete ui;
    if (deviceNotify)
        UnregisterDeviceNotification(deviceNotify);
    // The two animations are children of the window and go with it.
}

void TarnokRerov::initLoaderAnimations()
{
    readLoader = new QMovie(":ZezazaduvezarGraphics/Loader.gif", QByteArray(), this);
    ui->ReadLoader->setMovie(readLoader);
    readLoader->start();
    for (QWidget *mark : {ui->ReadLoader, ui->MasterReadOK, ui->ConfigOKLabel, ui->ProgSlaveOK, ui->SaveCurrentOK})
        mark->hide();

    progLoader = new QMovie(":ZezazaduvezarGraphics/LoaderProg.gif", QByteArray(), this);
    ui->ProgInProgress->setMovie(progLoader);
    progLoader->start();
    for (QWidget *mark : {ui->ProgInProgress, ui->UsbNotConnectedGrey, ui->UsbNotConnectedRed, ui->UsbConnectedGrey,
                          ui->UsbConnectedGreen, ui->DeviceNotconnectedGrey, ui->DeviceNotConnectedRed,
                          ui->DeviceConnectedGrey, ui->DeviceConnectedGreen, ui->ProgNotSuccessLabel,
                          ui->ReadNotSuccessLabel})
        mark->hide();
}

bool TarnokRerov::refreshDeviceState()
{
    if (!usb.OpenDevice())
        return false;
    // Like the poll, this runs on the GUI thread and skips a round while a transfer holds the device.
    const std::optional<bool> identified = functions.TryIdentifyDevice();
    if (!identified)
        return false;
    checkDeviceConnection(*identified);
    return *identified;
}
