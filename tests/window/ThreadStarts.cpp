/*
 * Stands in for QThread::start in the test program. A thread that a test has steered has its next
 * start changed once; every other start goes to Qt's own definition. steer and start share a table
 * keyed by the thread's address, guarded by steeredLock because the two may be called from
 * different threads.
 */
#include "ThreadStarts.h"

#include "NextDefinition.h"

#include <QHash>
#include <QMutex>
#include <QThread>
#include <private/qthread_p.h>

#include <optional>

namespace {

QMutex steeredLock;
QHash<QThread *, ThreadStarts::NextStart> steered;

using Start = void (*)(QThread *, QThread::Priority);

// Qt's own.
Start qtStart()
{
    static const Start real = nextDefinition<Start>("_ZN7QThread5startENS_8PriorityE");
    return real;
}

// A stack below the system's least: Qt gives up before any thread is made.
void failToStart(QThread *thread, QThread::Priority priority)
{
    // Restored afterwards, so a later start of this thread asks for the stack size it had before.
    const uint stackSize = thread->stackSize();
    thread->setStackSize(1);
    qtStart()(thread, priority);
    thread->setStackSize(stackSize);
}

} // namespace

namespace ThreadStarts {

void steer(QThread &thread, NextStart how)
{
    QMutexLocker locker(&steeredLock);
    steered.insert(&thread, how);
}

} // namespace ThreadStarts

void QThread::start(Priority priority)
{
    std::optional<ThreadStarts::NextStart> how;
    {
        QMutexLocker locker(&steeredLock);
        // take removes the entry, so only the next start is steered; a second steer before that
        // start overwrites the first.
        if (steered.contains(this))
            how = steered.take(this);
    }
    if (!how) {
        qtStart()(this, priority);
        return;
    }
    switch (*how) {
    case ThreadStarts::NextStart::FailsAsOnUnix:
        failToStart(this, priority);
        break;
    case ThreadStarts::NextStart::FailsAsOnWindows: {
        failToStart(this, priority);
        auto *d = static_cast<QThreadPrivate *>(QObjectPrivate::get(this));
        QMutexLocker locker(&d->mutex);
        d->finished = true;
        break;
    }
    case ThreadStarts::NextStart::EndsBeforeStartReturns:
        qtStart()(this, priority);
        // wait() returns only once the thread has finished, so it has ended by the time start
        // returns.
        wait();
        break;
    }
}
