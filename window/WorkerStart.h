#pragma once
// Starts a worker's thread and tells whether that start made one.
//
// Qt marks a thread that could not be made differently on each system: on Unix it is neither
// running nor finished, on Windows it is finished, just as a made thread that has already ended.
// Only a made thread emits started(), before its run(), so a finished thread is this start's
// only when it did.
#include <QObject>

#include <atomic>

class QThread;

class WorkerStart : public QObject
{
public:
    explicit WorkerStart(QThread &worker);

    // Only asks; it never blocks.
    bool lastThreadEnded() const;
    // For a worker whose last thread has ended: true when this start made a thread, which then
    // runs one transfer and sends its end signal.
    bool start();

private:
    QThread &thread;
    std::atomic_bool began{false};
};
