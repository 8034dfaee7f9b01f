// Does the window's GUI thread keep moving while the device is busy? A 10 ms heartbeat timer runs
// in the GUI thread beside the real window on the simulated system, and the longest gap between
// two beats is the longest stall; the share of time the GUI thread spent outside event handling
// is the free time. Run by hand:
//   QT_QPA_PLATFORM=offscreen build/bench/window/bench_window
#include "WindowTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <functional>

using namespace WindowTest;

namespace {

constexpr int BeatMs = 10;
constexpr int RunMs = 3000;
constexpr double StallGoalMs = 150;

void dropDebugMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Counts the time the GUI thread spends handling events: what is left is free time.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    qint64 busyNs = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (depth++ == 0)
            handling.start();
        const bool handled = QApplication::notify(receiver, event);
        if (--depth == 0)
            busyNs += handling.nsecsElapsed();
        return handled;
    }

private:
    int depth = 0;
    QElapsedTimer handling;
};

struct Figures {
    double longestStallMs = 0;
    double freeShare = 0;
};

// Runs the event loop for RunMs with `onBeat` called at every heartbeat.
Figures measure(const std::function<void()> &onBeat)
{
    auto *application = static_cast<TimedApplication *>(QCoreApplication::instance());
    Figures figures;
    QElapsedTimer sinceBeat;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        figures.longestStallMs = qMax(figures.longestStallMs, sinceBeat.nsecsElapsed() / 1e6);
        sinceBeat.start();
        onBeat();
    });

    // A real event loop, which waits for events (QTest::qWait would sleep between rounds).
    QEventLoop loop;
    QTimer::singleShot(RunMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    sinceBeat.start();
    const qint64 busyBefore = application->busyNs;
    beat.start(BeatMs);
    loop.exec();
    beat.stop();
    figures.freeShare = 1.0 - double(application->busyNs - busyBefore) / double(clock.nsecsElapsed());
    return figures;
}

void row(const char *scenario, const Figures &figures, int transfers)
{
    std::printf("%-44s %10d %14.1f %10.1f %%   %s\n", scenario, transfers, figures.longestStallMs,
                100.0 * figures.freeShare, figures.longestStallMs <= StallGoalMs ? "ok" : "OVER 150 ms");
}

// Presses the picture at every beat; presses during a transfer are ignored, so the transfers follow
// one another as fast as the window lets them.
void transfersBackToBack(const char *scenario, bool programming)
{
    ShownWindow shown;
    shown.afterGoodRead();
    TransferWatch watch(shown.access);
    QWidget *picture = programming ? shown.access.ui().ProgramToSlaveLabel : shown.access.ui().getDataFromMasterLabel;
    const Figures figures = measure([&] { click(shown.window, picture); });
    if (!QTest::qWaitFor([&] { return watch.readStarts == watch.readEnds && watch.programStarts == watch.programEnds; }))
        std::fprintf(stderr, "%s: the last transfer did not end\n", scenario);
    row(scenario, figures, programming ? watch.programEnds : watch.readEnds);
}

// A remote that never answers arrives while the window is up, and stays.
void silentRemote()
{
    ShownWindow shown(false);
    shown.system.plugRemote().addFault(ReplyFault::NoAnswer, FaultScope());
    const Figures figures = measure([] {});
    row("silent remote plugged in (polls only)", figures, 0);
}

void idle()
{
    ShownWindow shown;
    const Figures figures = measure([] {});
    row("remote that answers, idle (polls only)", figures, 0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    qInstallMessageHandler(dropDebugMessages);

    std::printf("heartbeat every %d ms for %d ms per scenario; read time limit %u ms\n", BeatMs, RunMs,
                unsigned(USB::ReadTimeLimitMs));
    std::printf("%-44s %10s %14s %12s\n", "scenario", "transfers", "longest stall", "free time");
    idle();
    transfersBackToBack("master reads, one after another", false);
    transfersBackToBack("programming runs, one after another", true);
    silentRemote();
    return 0;
}
