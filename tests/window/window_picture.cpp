// Draws the real window as a person meets it, for the README: a remote control plugged in and its
// configuration just read by a press (on the simulated system, so no remote is needed):
//     QT_QPA_PLATFORM=offscreen build/tests/window/tarnok_window_picture docs/window.png
#include "WindowTestSupport.h"

#include <QApplication>
#include <QtTest>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        qWarning("usage: tarnok_window_picture OUTPUT.png");
        return 2;
    }
    SimulatedHidSystem system;
    system.plugRemote().setImage(WindowTest::masterImage());
    TarnokRerov window;
    TarnokRerovTestAccess access(window);
    WindowTest::TransferWatch watch(access);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    WindowTest::click(window, access.ui().ActiveRemoteLabel);
    // The read's end, then the poll after it, which opens the save and program groups.
    const bool read = QTest::qWaitFor([&] { return watch.readEnds == 1 && access.ui().ActiveSaveLabel->isVisible(); });
    if (!read || !access.readDone()) {
        qWarning("the simulated read did not end as it should");
        return 1;
    }
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
