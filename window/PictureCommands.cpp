// Presses on the coloured pictures of the four groups, as the window's commands.
#include "tarnokhotel.h"

#include "PictureGroups.h"
#include "TarnokRerovForm.h"

#include <QEvent>
#include <QTimer>

using namespace PictureGroups;

// Held from the press to the end view, not by the thread's life: a thread that has ended may
// still have its start and end signals on their way, and until they are handled the flags that
// choose the view are not yet the transfer's.
void TarnokRerov::startTransfer(QThread &worker)
{
    worker.start(QThread::InheritPriority);
    // A thread that could not be made sends no end signal that would clear this.
    transferUnderWay = worker.isRunning() || worker.isFinished();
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
            ui->ReadNotSuccessLabel->hide();
            master.success = false;
            startTransfer(master);
            break;
        case Group::Save:
            SaveCurrentConfiguration();
            break;
        case Group::Program:
            ui->ActiveProgramSlaveArrowDown->hide();
            ui->ProgNotSuccessLabel->hide();
            programDevice.success = false;
            startTransfer(programDevice);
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
