// Which pictures the window shows: the view for a remote control that answers, the view for none,
// and the views at the start and the end of a transfer.
#include "tarnokhotel.h"

#include "PictureGroups.h"
#include "TarnokRerovForm.h"

#include <QTimer>

using namespace PictureGroups;

void TarnokRerov::checkDeviceConnection(bool connected)
{
    // The view of a transfer stays until its end view: a poll or a notification in between would
    // read a running worker's success while it still changes. The first poll after it catches up.
    if (transferUnderWay)
        return;
    if (connected)
        showDeviceConnected();
    else
        showDeviceDisconnected();
}

// A mark that a case below does not name keeps what it had.
void TarnokRerov::showDeviceConnected()
{
    ui->DeviceConnectedGreen->show();
    ui->DeviceNotconnectedGrey->show();
    ui->DeviceNotConnectedRed->hide();

    setActive(*ui, Group::Read, true);
    setActive(*ui, Group::Load, true);
    if (readDone) {
        setActive(*ui, Group::Save, true);
        setActive(*ui, Group::Program, true);
        if (!configSaved && !programDone)
            ui->MasterReadOK->show();
        if (configSaved)
            ui->SaveCurrentOK->show();
        if (!configSaved || programDone)
            ui->ConfigOKLabel->hide();
    } else if (fileLoaded) {
        setActive(*ui, Group::Save, false);
        setActive(*ui, Group::Program, true);
        ui->MasterReadOK->hide();
        if (!programDone)
            ui->ReadNotSuccessLabel->hide();
        ui->SaveCurrentOK->hide();
        ui->ConfigOKLabel->show();
    } else {
        setActive(*ui, Group::Save, false);
        setActive(*ui, Group::Program, false);
        ui->SaveCurrentOK->hide();
        ui->ConfigOKLabel->hide();
    }
}

void TarnokRerov::showDeviceDisconnected()
{
    ui->DeviceConnectedGreen->hide();
    ui->DeviceConnectedGrey->show();
    ui->DeviceNotconnectedGrey->show();
    ui->DeviceNotConnectedRed->show();
    ui->ReadNotSuccessLabel->setVisible(!master.success);
    ui->ProgNotSuccessLabel->setVisible(!programDevice.success);

    setActive(*ui, Group::Program, false);
    if (readDone) {
        setActive(*ui, Group::Read, true);
        setActive(*ui, Group::Save, configSaved);
        setActive(*ui, Group::Load, false);
        if (configSaved || programDone)
            ui->MasterReadOK->show();
        if (configSaved)
            ui->SaveCurrentOK->show();
        if (programDone)
            ui->ProgSlaveOK->hide();
    } else if (fileLoaded) {
        setActive(*ui, Group::Read, false);
        setActive(*ui, Group::Save, false);
        setActive(*ui, Group::Load, true);
        ui->ConfigOKLabel->show();
        if (programDone) {
            ui->ProgSlaveOK->hide();
        } else {
            ui->MasterReadOK->hide();
            ui->SaveCurrentOK->hide();
        }
    } else {
        setActive(*ui, Group::Read, false);
        setActive(*ui, Group::Save, false);
        setActive(*ui, Group::Load, false);
        for (QWidget *tick : {ui->MasterReadOK, ui->SaveCurrentOK, ui->ConfigOKLabel, ui->ProgSlaveOK})
            tick->hide();
    }
}

void TarnokRerov::Read_Status_Changed(bool started)
{
    if (started) {
        readDone = false;
        // The program group's cross: the press that started the read hid the read group's own.
        // A tick that the cross covered stood for the failed run, so it goes too.
        if (!ui->ProgNotSuccessLabel->isHidden())
            ui->ProgSlaveOK->hide();
        ui->ProgNotSuccessLabel->hide();
        getDevice.timer->stop();
        ui->ActiveArrowUp->hide();
        ui->MasterReadOK->hide();
        ui->ReadLoader->show();
        return;
    }
    transferUnderWay = false;
    readDone = master.success;
    ui->ReadNotSuccessLabel->setVisible(!master.success);
    fileLoaded = false;
    // A good read's image is in no file yet. After any read the image came from no file, and the
    // save tick goes too: without a good read no view shows it.
    if (master.success)
        configSaved = false;
    ui->SaveCurrentOK->hide();
    ui->ConfigOKLabel->hide();
    ui->MasterReadOK->show();
    ui->ActiveArrowUp->show();
    ui->ReadLoader->hide();
    getDevice.timer->start();
}

void TarnokRerov::program_status_changed(bool started)
{
    if (started) {
        getDevice.timer->stop();
        programDone = false;
        ui->ActiveProgramSlaveArrowDown->hide();
        ui->ProgSlaveOK->hide();
        ui->ProgInProgress->show();
        return;
    }
    transferUnderWay = false;
    programDone = programDevice.success;
    ui->ProgNotSuccessLabel->setVisible(!programDevice.success);
    getDevice.timer->start();
    // After a failed run the cross stays shown over the tick.
    ui->ActiveProgramSlaveArrowDown->show();
    ui->ProgSlaveOK->show();
    ui->ProgInProgress->hide();
}
