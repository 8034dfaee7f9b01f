// How free the GUI thread stays while the device poll (GetDevice, every 300 ms) runs in it,
// above all with a remote that is plugged in but never answers. A 10 ms heartbeat timer runs
// beside the poll on the simulated HID system; the longest gap between two heartbeats is the
// longest stall of the thread (goal: under 150 ms), and the time the event loop spent outside
// event handling is the share it was free (goal: at least two thirds). Run by hand:
//   build/bench/responsiveness/bench_responsiveness [seconds per row, default 5]
#include "GetDevice.h"
#include "RemoteProtocol.h"
#include "SimulatedHidSystem.h"
#include "TarnokRerovFunctions.h"
#include "USB.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int HeartbeatMs = 10;

// Times the handling of every event the GUI thread's loop delivers.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (depth++ > 0) {
            const bool handled = QCoreApplication::notify(receiver, event);
            --depth;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const bool handled = QCoreApplication::notify(receiver, event);
        busyNs += timer.nsecsElapsed();
        --depth;
        return handled;
    }

    qint64 busyNs = 0;

private:
    int depth = 0;
};

enum class Remote { Silent, NoMemoryAccess, WrongKindNoMemoryAccess, Answering, None };

struct Figures {
    int polls = 0;
    double longestGapMs = 0;
    double freeShare = 0;
};

Figures measure(TimedApplication &app, Remote kind, int seconds)
{
    SimulatedHidSystem system;
    if (kind != Remote::None) {
        SimulatedRemote &remote = system.plugRemote();
        if (kind == Remote::Silent)
            remote.addFault(ReplyFault::NoAnswer);
        // Identifies itself, but leaves every memory-access request unanswered.
        if (kind == Remote::NoMemoryAccess || kind == Remote::WrongKindNoMemoryAccess)
            remote.addFault(ReplyFault::NoAnswer, FaultScope(RemoteProtocol::MemoryAccessCode));
        if (kind == Remote::WrongKindNoMemoryAccess)
            remote.addFault(ReplyFault::WrongKindWord, FaultScope(RemoteProtocol::IdentifyCode));
    }
    TarnokRerovFunctions functions;
    GetDevice poller;
    poller.functions = &functions;

    Figures figures;
    QObject::connect(&poller, &GetDevice::get_Device, [&figures](bool) { ++figures.polls; });

    QElapsedTimer clock;
    qint64 lastBeat = 0;
    qint64 longestGapNs = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGapNs = std::max(longestGapNs, now - lastBeat);
        lastBeat = now;
    });
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);

    app.busyNs = 0;
    clock.start();
    poller.timer->start();
    heartbeat.start(HeartbeatMs);
    app.exec();
    const qint64 totalNs = clock.nsecsElapsed();

    figures.longestGapMs = longestGapNs / 1e6;
    figures.freeShare = 1.0 - double(app.busyNs) / double(totalNs);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    std::printf("read bound %d ms, poll every 300 ms, heartbeat every %d ms, %d s per row\n",
                int(USB::ReadTimeLimitMs), HeartbeatMs, seconds);
    std::printf("%-50s %8s %22s %18s\n", "GUI thread with", "polls", "longest stall (ms)", "free share (%)");
    const struct {
        const char *label;
        Remote kind;
    } rows[] = {{"a silent remote (never answers)", Remote::Silent},
                {"a remote that never answers memory access", Remote::NoMemoryAccess},
                {"... and is of a wrong kind", Remote::WrongKindNoMemoryAccess},
                {"an answering remote", Remote::Answering},
                {"no remote", Remote::None}};
    for (const auto &row : rows) {
        const Figures figures = measure(app, row.kind, seconds);
        std::printf("%-50s %8d %22.1f %18.1f\n", row.label, figures.polls, figures.longestGapMs,
                    100.0 * figures.freeShare);
    }
    return 0;
}
