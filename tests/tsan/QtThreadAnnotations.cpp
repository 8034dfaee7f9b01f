// QThread::wait() learns under QThread's own QMutex, inside libQt5Core, that the thread has
// finished. Only when it has to sleep does it pass the pthread mutex of the thread's wait
// condition, the last thing a finishing thread touches (QThreadPrivate::finish ends with
// thread_done.wakeAll()). A wait that finds the thread finished already passes nothing TSan sees.
// Waking thread_done once more locks and unlocks that pthread mutex, which orders the whole of
// the finished thread before the waiter; any other waiter finds the thread finished and returns.

#include "RealFunction.h"

#include <QThread>
#include <private/qthread_p.h>

namespace {

void orderAfterFinish(QThread *thread)
{
    static_cast<QThreadPrivate *>(QObjectPrivate::get(thread))->thread_done.wakeAll();
}

} // namespace

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto real =
        realFunction<bool (*)(QThread *, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool finished = real(this, deadline);
    if (finished)
        orderAfterFinish(this);
    return finished;
}

bool QThread::wait(unsigned long time)
{
    static const auto real = realFunction<bool (*)(QThread *, unsigned long)>("_ZN7QThread4waitEm");
    const bool finished = real(this, time);
    if (finished)
        orderAfterFinish(this);
    return finished;
}
