// Draws the window as a person sees it with a remote control plugged in and its
// configuration just read, for the README:
//     QT_QPA_PLATFORM=offscreen build/tests/window/tarnok_window_picture docs/window.png
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMovie>

#include "TarnokRerovForm.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        qWarning("usage: tarnok_window_picture OUTPUT.png");
        return 2;
    }
    QMainWindow window;
    Ui_TarnokRerov form;
    form.setupUi(&window);
    // What the window object adds to the form.
    window.setStyleSheet("background-color: white;");
    window.setFixedSize(595, 439);
    QMovie readLoader(":ZezazaduvezarGraphics/Loader.gif");
    form.ReadLoader->setMovie(&readLoader);

    // Every group active, the read tick shown, the USB link and the remote control there.
    const QList<QWidget *> hidden = {
        form.DeactiveBox1Label, form.DeactiveRemoteLabel, form.DeactiveArrowUpLabel,
        form.getDataFromMasterGreyLabel, form.DeavticeSaveBoxLabel, form.DeactiveSaveLabel,
        form.SaveCurrentConfigGreyLabel, form.DeactiveBox3, form.DeactiveBox3Symbol,
        form.getSavedConfigGrey, form.DeactiveProgramSlaveBox, form.DeactiveProgramSlaveRemote,
        form.DeactiveProgramSlaveArrowDown, form.ProgramToSlaveGrey,
        form.ReadLoader, form.ProgInProgress, form.ReadNotSuccessLabel, form.ProgNotSuccessLabel,
        form.SaveCurrentOK, form.ConfigOKLabel, form.ProgSlaveOK,
        form.UsbNotConnectedRed, form.UsbConnectedGrey, form.DeviceNotConnectedRed,
        form.DeviceConnectedGrey,
    };
    for (QWidget *widget : hidden)
        widget->hide();
    window.show();
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
