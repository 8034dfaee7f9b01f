#pragma once
// Holds the device from a thread of its own, as a running transfer does, until released.
// Should something wait for it, it lets go on its own after a long while (far beyond any
// transfer) and says so, so that a test that fails this way ends instead of hanging.
#include "TarnokRerovFunctions.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

class DeviceLockHolder {
public:
    explicit DeviceLockHolder(TarnokRerovFunctions &functions)
        : thread(QThread::create([this, &functions] {
              const HeldDevice device = functions.Hold();
              holding.release();
              if (!releasing.tryAcquire(1, PatienceMs))
                  gaveUp = true;
          }))
    {
        thread->start();
        holding.acquire();
    }
    ~DeviceLockHolder() { release(); }
    DeviceLockHolder(const DeviceLockHolder &) = delete;
    DeviceLockHolder &operator=(const DeviceLockHolder &) = delete;

    void release()
    {
        if (thread->isFinished())
            return;
        releasing.release();
        thread->wait();
    }
    bool gaveUpWaiting() const { return gaveUp; }

private:
    // Far beyond a whole test on a loaded machine, yet within the test's own time limit: given up
    // any sooner, the device would be free while a slow test still counts on it being held.
    static constexpr int PatienceMs = 150000;

    QSemaphore holding;
    QSemaphore releasing;
    std::atomic<bool> gaveUp{false};
    std::unique_ptr<QThread> thread;
};
