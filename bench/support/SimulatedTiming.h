#pragma once
// What the device benchmarks share: a timing loop and the bare simulated report round trip
// that every figure is set beside.
#include "IdentificationFrames.h"
#include "SimulatedHidSystem.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cstdlib>

namespace bench {

template <typename F>
double microsecondsPerCall(int calls, F &&call)
{
    for (int i = 0; i < calls / 10; ++i) // warm up
        call();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        call();
    return timer.nsecsElapsed() / 1000.0 / calls;
}

// One report written to the simulated remote and its reply read, without any device code.
inline double bareRoundTrip()
{
    SimulatedHidSystem system;
    auto connection = system.open(system.plugRemote().path());
    const QByteArray request = SimFrame::report(IdentificationFrames::Identify);
    unsigned char reply[SimFrame::ReportSize];
    return microsecondsPerCall(200000, [&] {
        connection->writeReport(reinterpret_cast<const unsigned char *>(request.constData()), request.size());
        if (connection->readReport(reply, sizeof reply, 0) != SimFrame::ReportSize)
            std::abort();
    });
}

} // namespace bench
