#include "WorkerStart.h"

#include <QThread>

WorkerStart::WorkerStart(QThread &worker) : thread(worker)
{
    // In the new thread, so it has been sent before that thread can be seen finished.
    connect(&thread, &QThread::started, this, [this] { began = true; }, Qt::DirectConnection);
}

bool WorkerStart::lastThreadEnded() const
{
    return thread.wait(0);
}

bool WorkerStart::start()
{
    began = false;
    thread.start(QThread::InheritPriority);
    // A finished thread is seen finished only after its run, and so after its started().
    return thread.isRunning() || (thread.isFinished() && began);
}
