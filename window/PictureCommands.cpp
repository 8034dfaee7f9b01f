// Presses on the coloured pictures of the four groups, as the window's commands.
#include "tarnokhotel.h"

#include "PictureGroups.h"
#include "TarnokRerovForm.h"

#include <QEvent>
#include <QTimer>

using namespace PictureGroups;

// A press on a transfer's group: hides the group's cross and the ticks that the transfer makes
// stale, clears the worker's success and starts it. The view is held from here to the end view,
// not by the thread's life: a thread that has ended may still have its start and end signals on
// their way, and until they are handled the flags that choose the view are not yet the transfer's.
//
// A worker's thread lives on for a moment after its end signal, and start() does nothing then: no
// run, so no end signal that would clear transferUnderWay. A press in that moment is ignored.
// Once the last thread has ended, a thread that this start made is sure to send its end signal.
// A thread that could not be made is a transfer that failed, and no end view will say so, so the
// press gives that end view itself, with success false.
bool TarnokRerov::startTransfer(WorkerStart &start, bool &success, QWidget *cross,
                                std::initializer_list<QWidget *> staleTicks, void (TarnokRerov::*endView)(bool))
{
    if (!start.lastThreadEnded())
        return false;
    // The group's tick goes with the cross: until the start view hides it, it would show the
    // failed transfer as a good one. A read also replaces the image long before its end view, so
    // the image may then be in no file and come from none.
    for (QWidget *tick : staleTicks)
        tick->hide();
    cross->hide();
    success = false;
    transferUnderWay = start.start();
    if (!transferUnderWay)
        (this->*endView)(false);
    return transferUnderWay;
}

void TarnokRerov::hideResultTicks()
{
    for (QWidget *tick : {ui->SaveCurrentOK, ui->MasterReadOK, ui->ProgSlaveOK, ui->ConfigOKLabel})
        tick->hide();
}

bool TarnokRerov::eventFilter(QObject *watched, QEvent *event)
{
    // A press during a transfer is ignored: no second transfer, no image replaced or saved while
    // it is read or written, and no running worker's success touched.
    const std::optional<Group> group =
        event->type() == QEvent::MouseButtonPress ? groupOf(*ui, watched) : std::nullopt;
    if (group && !transferUnderWay) {
        switch (*group) {
        case Group::Read:
            startTransfer(masterStart, master.success, ui->ReadNotSuccessLabel,
                          {ui->MasterReadOK, ui->SaveCurrentOK, ui->ConfigOKLabel}, &TarnokRerov::Read_Status_Changed);
            break;
        case Group::Save:
            SaveCurrentConfiguration();
            break;
        case Group::Program:
            ui->ActiveProgramSlaveArrowDown->hide();
            // Back at once when nothing runs: the busy animation will not take its place.
            if (!startTransfer(programStart, programDevice.success, ui->ProgNotSuccessLabel, {ui->ProgSlaveOK},
                               &TarnokRerov::program_status_changed))
                ui->ActiveProgramSlaveArrowDown->show();
            break;
        case Group::Load:
            hideResultTicks();
            if (LoadHEXFile()) {
                fileLoaded = true;
                configSaved = false;
                readDone = false;
                // The polls while the dialog was up drew the ticks again from the flags before it.
                hideResultTicks();
                for (QWidget *picture : {ui->ConfigOKLabel, ui->ActiveProgramSlaveBox, ui->ActiveProgramSlaveArrowDown,
                                         ui->ActiveProgramSlaveRemote, ui->ProgramToSlaveLabel})
                    picture->show();
            }
            break;
        }
    }
    // Every event goes on to the label.
    return QMainWindow::eventFilter(watched, event);
}
