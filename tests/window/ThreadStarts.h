#pragma once
// The test program's own QThread::start: Qt's, except for the next start of a thread that a test
// has steered. Only the tests that link ThreadStarts.cpp have it.
class QThread;

namespace ThreadStarts {

enum class NextStart {
    // No thread is made, and Qt leaves it neither running nor finished, as on Unix.
    FailsAsOnUnix,
    // No thread is made, and it is left finished, as Qt on Windows marks a thread that
    // CreateThread could not make.
    FailsAsOnWindows,
    // A thread is made and has ended when start() returns.
    EndsBeforeStartReturns,
};

void steer(QThread &thread, NextStart how);

} // namespace ThreadStarts
