// One hand-over through a Qt primitive per case, named on the command line. Each case writes
// plain data in one thread and reads it in another, ordered only by that primitive, and goes
// the way in which the primitive gives TSan nothing to see without the annotation library.
// Run without the library, every case must draw a race report; run with it, none but the last,
// a race of ours that the library must leave alone.

#include <QBasicMutex>
#include <QByteArray>
#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QRecursiveMutex>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <unistd.h>

namespace {

// Plain members on purpose: the primitive under test is their only ordering.
struct Shared {
    int data = 0;
    bool done = false;
};

std::unique_ptr<QThread> startThread(std::function<void()> body)
{
    std::unique_ptr<QThread> thread(QThread::create(std::move(body)));
    thread->start();
    return thread;
}

// Writes under the mutex; a recursive one is taken twice over, as the device code does.
template <typename Mutex>
std::unique_ptr<QThread> startLockedWriter(Mutex &mutex, Shared &shared)
{
    return startThread([&] {
        QMutexLocker outer(&mutex);
        std::optional<QMutexLocker> inner;
        if constexpr (std::is_same_v<Mutex, QRecursiveMutex>)
            inner.emplace(&mutex);
        shared.data = 1;
        shared.done = true;
    });
}

template <typename Mutex>
void mutexLock(Shared &shared)
{
    Mutex mutex;
    auto writer = startLockedWriter(mutex, shared);
    for (bool done = false; !done;) {
        QMutexLocker locker(&mutex);
        done = shared.done;
    }
    writer->wait();
}

void mutexTryLock(Shared &shared)
{
    QMutex mutex;
    auto writer = startLockedWriter(mutex, shared);
    for (bool done = false; !done;) {
        if (mutex.tryLock()) {
            done = shared.done;
            mutex.unlock();
        }
    }
    writer->wait();
}

// QBasicMutex's inline lock() reaches Qt only when the mutex is taken: hold it until the other
// thread has marked it as waited for, so that both sides go through Qt's contended paths.
void basicMutexContended(Shared &shared)
{
    static QBasicMutex mutex;
    mutex.lock();
    auto reader = startThread([&] {
        mutex.lock();
        shared.done = shared.data == 1;
        mutex.unlock();
    });
    const auto *state = reinterpret_cast<void *const *>(&mutex);
    while (__atomic_load_n(state, __ATOMIC_RELAXED) == reinterpret_cast<void *>(1))
        QThread::yieldCurrentThread();
    shared.data = 1;
    mutex.unlock();
    reader->wait();
}

// The waiter's writes before it sleeps reach whoever takes the mutex while it sleeps.
void waitConditionWait(Shared &shared)
{
    QMutex mutex;
    QWaitCondition wake;
    bool waiting = false;
    auto waiter = startThread([&] {
        QMutexLocker locker(&mutex);
        shared.data = 1;
        waiting = true;
        while (!shared.done)
            wake.wait(&mutex);
    });
    for (bool seen = false; !seen;) {
        QMutexLocker locker(&mutex);
        seen = waiting;
        if (seen) {
            shared.done = shared.data == 1;
            wake.wakeAll();
        }
    }
    waiter->wait();
}

void semaphore(Shared &shared)
{
    QSemaphore ready;
    auto writer = startThread([&] {
        shared.data = 1;
        ready.release();
    });
    ready.acquire();
    shared.done = shared.data == 1;
    writer->wait();
}

// Starts body in a new thread and returns once that thread has ended: the kernel task is gone,
// so Qt has finished with it too, yet nothing TSan sees orders its end before the caller.
std::unique_ptr<QThread> runToEnd(std::function<void()> body,
                                  const std::function<void(QThread &)> &beforeStart = {})
{
    std::atomic<pid_t> task{0};
    std::unique_ptr<QThread> thread(QThread::create([&task, body = std::move(body)] {
        body();
        task.store(gettid(), std::memory_order_relaxed);
    }));
    if (beforeStart)
        beforeStart(*thread);
    thread->start();
    pid_t id = 0;
    while ((id = task.load(std::memory_order_relaxed)) == 0)
        QThread::yieldCurrentThread();
    const QByteArray taskPath = "/proc/self/task/" + QByteArray::number(id);
    while (access(taskPath.constData(), F_OK) == 0)
        QThread::yieldCurrentThread();
    return thread;
}

// The wait comes only once the thread is gone, so that it finds the thread finished and never
// passes the pthread mutex inside Qt; then the thread object is destroyed.
template <bool (*wait)(QThread &)>
void threadWait(Shared &shared)
{
    auto writer = runToEnd([&] { shared.data = 1; });
    if (wait(*writer))
        shared.done = shared.data == 1;
    writer.reset();
}

bool waitForever(QThread &thread)
{
    return thread.wait();
}

bool waitMilliseconds(QThread &thread)
{
    return thread.wait(30000);
}

class Sender : public QObject
{
    Q_OBJECT
signals:
    void sent(bool value);
};

// The worker's writes before it emits, and the argument Qt copies, reach the slot run from the receiver's event queue. The
// events are taken out without polling for them, so no read of the wake-up descriptor orders
// them; a relaxed flag says when they are there.
void queuedSignal(Shared &shared)
{
    Sender sender;
    QObject receiver;
    QObject::connect(&sender, &Sender::sent, &receiver,
                     [&](bool value) { shared.done = value && shared.data == 1; },
                     Qt::QueuedConnection);
    std::atomic<bool> emitted{false};
    auto worker = startThread([&] {
        shared.data = 1;
        emit sender.sent(true);
        emitted.store(true, std::memory_order_relaxed);
    });
    while (!emitted.load(std::memory_order_relaxed))
        QThread::yieldCurrentThread();
    QCoreApplication::sendPostedEvents(&receiver, QEvent::MetaCall);
    worker->wait();
}

// Not ordered at all: two threads of ours fill one buffer through Qt. Both writes are made by
// Qt's code, yet the race is ours, and TSan must report it with the library loaded too.
void unorderedFillsThroughQt(Shared &shared)
{
    QByteArray bytes(64, '\0');
    auto first = startThread([&] { bytes.fill('a'); });
    auto second = startThread([&] { bytes.fill('b'); });
    first->wait();
    second->wait();
    shared.done = true;
}

// QThread::finished is emitted by Qt itself, not through our code's QMetaObject::activate.
void threadFinishedSignal(Shared &shared)
{
    QObject receiver;
    auto writer = runToEnd([&] { shared.data = 1; }, [&](QThread &thread) {
        QObject::connect(&thread, &QThread::finished, &receiver,
                         [&] { shared.done = shared.data == 1; }, Qt::QueuedConnection);
    });
    QCoreApplication::sendPostedEvents(&receiver, QEvent::MetaCall);
    writer->wait();
}

struct Case {
    const char *name;
    void (*run)(Shared &);
};

const Case cases[] = {
    {"mutex", mutexLock<QMutex>},
    {"recursive-mutex", mutexLock<QRecursiveMutex>},
    {"mutex-trylock", mutexTryLock},
    {"basic-mutex-contended", basicMutexContended},
    {"wait-condition", waitConditionWait},
    {"semaphore", semaphore},
    {"thread-wait", threadWait<waitForever>},
    {"thread-wait-ms", threadWait<waitMilliseconds>},
    {"queued-signal", queuedSignal},
    {"thread-finished-signal", threadFinishedSignal},
    {"unordered-fills-through-qt", unorderedFillsThroughQt},
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (const Case &c : cases) {
        if (argc == 2 && std::strcmp(argv[1], c.name) == 0) {
            Shared shared;
            c.run(shared);
            // A case that ran but saw the data missing went wrong whatever TSan says.
            return shared.done ? 0 : 1;
        }
    }
    std::fprintf(stderr, "usage: %s CASE\n", argv[0]);
    return 2;
}

#include "qt_tsan_probe.moc"
