// The cost of one exchange with the remote control (WriteReport, which searches the present
// interfaces and opens the remote twice, then ReadReport) on the simulated HID system, with 1, 16
// and 128 interfaces present, beside a bare simulated report round trip. Run by hand:
//   build/bench/transport/bench_transport
#include "IdentificationFrames.h"
#include "SimulatedHidSystem.h"
#include "SimulatedTiming.h"
#include "USB.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace bench;

namespace {

// The remote comes last, so that every search walks all the interfaces.
double exchange(int interfaces, int calls)
{
    SimulatedHidSystem system;
    for (int i = 1; i < interfaces; ++i)
        system.plugOtherDevice(0x046D, static_cast<quint16>(0xC000 + i));
    SimulatedRemote &remote = system.plugRemote();
    USB usb;
    QByteArray report;
    const double us = microsecondsPerCall(calls, [&] {
        if (!usb.WriteReport(IdentificationFrames::Identify) || !usb.ReadReport(report))
            std::abort();
        remote.clearRecord(); // keeps the record from growing over the run
    });
    return us;
}

} // namespace

int main()
{
    std::printf("%-40s %12s\n", "simulated HID system", "us per call");
    std::printf("%-40s %12.2f\n", "bare report round trip", bareRoundTrip());
    const int interfaceCounts[] = {1, 16, 128};
    for (int interfaces : interfaceCounts) {
        const int calls = interfaces >= 128 ? 5000 : 20000;
        char label[64];
        std::snprintf(label, sizeof label, "exchange, %d interface%s present", interfaces, interfaces == 1 ? "" : "s");
        std::printf("%-40s %12.2f\n", label, exchange(interfaces, calls));
    }
    return 0;
}
