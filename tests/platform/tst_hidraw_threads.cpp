// The Linux backend searched and opened from several threads at once, as the GUI thread and a
// worker do. Run it under the sanitizer build: a race shows as a report there.
#include "FakeHidrawKernel.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

class TestHidrawThreads : public QObject {
    Q_OBJECT
private slots:
    void searchesAndOpensFromSeveralThreads();
    void machineListingFromSeveralThreads();
};

void TestHidrawThreads::searchesAndOpensFromSeveralThreads()
{
    FakeHidrawMachine machine;
    const QStringList nodes{"hidraw0", "hidraw1", "hidraw2"};
    for (const QString &node : nodes) {
        machine.kernel.plug(node);
        machine.kernel.answerWrites(node, QByteArray(64, '\x01'));
    }
    const QByteArray request(65, '\0');
    std::atomic<bool> done{false};
    std::atomic<int> exchanges{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            unsigned char reply[65];
            for (int i = 0; i < 300; ++i) {
                machine.system.presentInterfaces();
                const QString node = nodes[(t + i) % nodes.size()];
                std::unique_ptr<HidConnection> handle = machine.system.open(machine.path(node));
                if (handle && handle->writeReport(reinterpret_cast<const unsigned char *>(request.constData()), 65) &&
                    handle->readReport(reply, sizeof reply, 0) == 65)
                    ++exchanges;
            }
        });
    }
    // Meanwhile a device comes and goes, so that the list is taken anew and nodes are let go.
    std::thread hotplug([&] {
        while (!done) {
            machine.kernel.plug("hidraw3");
            machine.kernel.pullOut("hidraw3");
        }
    });
    for (std::thread &thread : threads)
        thread.join();
    done = true;
    hotplug.join();

    QCOMPARE(exchanges.load(), 6 * 300);
    QCOMPARE(machine.kernel.badCloses(), 0);
    QCOMPARE(machine.system.presentInterfaces().size(), std::size_t(3));
    QCOMPARE(machine.kernel.openDescriptors(), 3);
    for (const QString &node : nodes)
        QCOMPARE(machine.kernel.kernelOpens(node), 1);
}

void TestHidrawThreads::machineListingFromSeveralThreads()
{
    // hidapi's own listing, cheap on a machine without HID devices and unsafe without our lock.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                HidrawKernel::machine().listNodes();
        });
    for (std::thread &thread : threads)
        thread.join();
}

QTEST_GUILESS_MAIN(TestHidrawThreads)
#include "tst_hidraw_threads.moc"
