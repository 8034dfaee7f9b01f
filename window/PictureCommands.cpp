// Presses on the coloured pictures of the four groups, as the window's commands.
#include "tarnokhotel.h"

#include "PictureGroups.h"
#include "TarnokRerovForm.h"

#include <QEvent>
#include <QTimer>

using namespace PictureGroups;

// A press on a transfer's group: hides the group's cross, clears the worker's success and starts
// it. The view is held from here to the end view, not by the thread's life: a thread that has
// ended may still have its start and end signals on their way, and until they are handled the
// flags that choose the view are not yet the transfer's.
//
// A worker's thread lives on for a moment after its end signal, and start() does nothing then: no
// run, so no end signal that would clear transferUnderWay. A press in that moment is ignored;
// wait(0) only asks whether the thread has ended, it never blocks. Once it has, a thread running
// or finished after start() is this press's, and its end signal is sure to come.
bool TarnokRerov::startTransfer(QThread &worker, bool &success, QWidget *cross)
{
    if (!worker.wait(0))
        return false;
    cross->hide();
    success = false;
    worker.start(QThread::InheritPriority);
    transferUnderWay = worker.isRunning() || worker.isFinished();
    // A thread that could not be made is a transfer that failed, and no end view will say so.
    if (!transferUnderWay)
        cross->show();
    return transferUnderWay;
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
            startTransfer(master, master.success, ui->ReadNotSuccessLabel);
            break;
        case Group::Save:
            SaveCurrentConfiguration();
            break;
        case Group::Program:
            ui->ActiveProgramSlaveArrowDown->hide();
            // Back at once when nothing runs: the busy animation will not take its place.
            if (!startTransfer(programDevice, programDevice.success, ui->ProgNotSuccessLabel))
                ui->ActiveProgramSlaveArrowDown->show();
            break;
        case Group::Load:
            for (QWidget *tick : {ui->SaveCurrentOK, ui->MasterReadOK, ui->ProgSlaveOK, ui->ConfigOKLabel})
                tick->hide();
            if (LoadHEXFile()) {
                fileLoaded = true;
                configSaved = false;
                readDone = false;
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
