// Why a listed node does not open, told on Qt's warning output: once for each plug-in, and for a
// node that has just come only once its access wait is over.
#include "CapturedMessages.h"
#include "FakeHidrawKernel.h"
#include "HidrawArrivals.h"

#include <QtTest>

#include <cerrno>
#include <cstring>

namespace {

const QString Node = QStringLiteral("hidraw0");
// Access faults must name this rule file and the readme section below in their warning; the other
// faults must not.
const QString UdevRule = QStringLiteral("70-tarnok-rerov.rules");
const QString ReadmeSection = QStringLiteral("Using a real remote as a user, without root");

// Permission and Refused fail the open itself, NoDevice the info ioctl after it and AnotherProduct
// the id check; only the first two point to the rule.
enum class Fault { Permission, Refused, NoDevice, AnotherProduct };

void failOpens(FakeHidrawKernel &kernel, Fault fault)
{
    switch (fault) {
    case Fault::Permission:
        kernel.setAccessible(Node, false);
        break;
    case Fault::Refused:
        kernel.failOpens(Node, EPERM);
        break;
    case Fault::NoDevice:
        kernel.failInfoIoctl(Node, ENODEV);
        break;
    case Fault::AnotherProduct:
        kernel.answerInfoWith(Node, 0x7A4F, 0x1001);
        break;
    }
}

// As the device code does it: a search, then an open, again and again.
void openTimes(FakeHidrawMachine &machine, int times)
{
    for (int i = 0; i < times; ++i) {
        // Each round searches first, since whether a node has newly come depends on the searches
        // made before it was listed.
        machine.system.presentInterfaces();
        QVERIFY(!machine.system.open(machine.path(Node)));
    }
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestHidrawOpenWarnings : public QObject {
    Q_OBJECT
private slots:
    void failureIsToldOnceWithItsCause_data();
    void failureIsToldOnceWithItsCause();
    void newNodeIsToldOnlyAfterItsAccessWait_data();
    void newNodeIsToldOnlyAfterItsAccessWait();
    void eachPlugInIsToldOnce();
    void nothingIsToldOfANodeThatOpens();
};

void TestHidrawOpenWarnings::failureIsToldOnceWithItsCause_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<bool>("pointsToTheRule");
    // Each warning must name the node's file, the cause and 7a4f:1007, the pair the node is
    // expected to answer with.
    const QString file = QStringLiteral("/") + Node;
    QTest::newRow("permission (EACCES)") << Fault::Permission
                                         << QStringList{file, QString::fromLocal8Bit(std::strerror(EACCES)), "7a4f:1007"}
                                         << true;
    QTest::newRow("refused by a security module or device cgroup (EPERM)")
        << Fault::Refused << QStringList{file, QString::fromLocal8Bit(std::strerror(EPERM)), "7a4f:1007"} << true;
    QTest::newRow("no device (ENODEV)") << Fault::NoDevice
                                        << QStringList{file, QString::fromLocal8Bit(std::strerror(ENODEV)), "7a4f:1007"}
                                        << false;
    // For the wrong product the cause is the pair the node answered with, in the same lowercase
    // hex form.
    QTest::newRow("another product") << Fault::AnotherProduct << QStringList{file, "7a4f:1001", "7a4f:1007"} << false;
}

void TestHidrawOpenWarnings::failureIsToldOnceWithItsCause()
{
    QFETCH(Fault, fault);
    QFETCH(QStringList, parts);
    QFETCH(bool, pointsToTheRule);
    // Plugged in before the first search, as at the program's start: no wait.
    FakeHidrawMachine machine;
    machine.kernel.plug(Node);
    failOpens(machine.kernel, fault);
    CapturedMessages warnings(QtWarningMsg);

    // One warning at the first failed open, and none added by 20 more.
    openTimes(machine, 1);
    QCOMPARE(warnings.texts().size(), 1);
    openTimes(machine, 20);
    QCOMPARE(warnings.texts().size(), 1);

    const QString told = warnings.texts().first();
    for (const QString &part : parts)
        QVERIFY2(told.contains(part), qPrintable(part + " not in: " + told));
    QCOMPARE(told.contains(UdevRule), pointsToTheRule);
    QCOMPARE(told.contains(ReadmeSection), pointsToTheRule);
}

void TestHidrawOpenWarnings::newNodeIsToldOnlyAfterItsAccessWait_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("permission (EACCES)") << Fault::Permission;
    QTest::newRow("refused (EPERM)") << Fault::Refused;
    QTest::newRow("no device (ENODEV)") << Fault::NoDevice;
    QTest::newRow("another product") << Fault::AnotherProduct;
}

void TestHidrawOpenWarnings::newNodeIsToldOnlyAfterItsAccessWait()
{
    QFETCH(Fault, fault);
    using namespace std::chrono_literals;
    FakeHidrawMachine machine;
    // A search before the plug makes the node newly come at the next search, so its access wait
    // applies.
    machine.system.presentInterfaces();
    machine.kernel.plug(Node);
    failOpens(machine.kernel, fault);
    CapturedMessages warnings(QtWarningMsg);

    openTimes(machine, 5);
    // 1 ms short of the wait: ten failed opens so far and nothing told.
    machine.kernel.advanceClock(std::chrono::milliseconds(HidrawArrivals::AccessWaitMs) - 1ms);
    openTimes(machine, 5);
    QCOMPARE(warnings.texts(), QStringList());

    // The wait ends exactly at AccessWaitMs; five more opens then give a single warning.
    machine.kernel.advanceClock(1ms);
    openTimes(machine, 5);
    QCOMPARE(warnings.texts().size(), 1);
}

void TestHidrawOpenWarnings::eachPlugInIsToldOnce()
{
    FakeHidrawMachine machine;
    machine.kernel.plug(Node);
    machine.kernel.setAccessible(Node, false);
    CapturedMessages warnings(QtWarningMsg);
    openTimes(machine, 3);
    QCOMPARE(warnings.texts().size(), 1);

    // Told once for the plug-in, however its open fails after.
    machine.kernel.setAccessible(Node, true);
    // The cause changes to ENODEV after the warning, and no second warning follows for the new
    // cause.
    machine.kernel.failInfoIoctl(Node, ENODEV);
    // Ten waits past the plug, so no access wait can be holding a warning back.
    machine.kernel.advanceClock(std::chrono::milliseconds(10 * HidrawArrivals::AccessWaitMs));
    openTimes(machine, 3);
    QCOMPARE(warnings.texts().size(), 1);

    // The remote plugged in again is another plug-in, which waits for its access first.
    machine.kernel.pullOut(Node);
    machine.kernel.plug(Node);
    machine.kernel.setAccessible(Node, false);
    openTimes(machine, 3);
    QCOMPARE(warnings.texts().size(), 1);
    machine.kernel.advanceClock(std::chrono::milliseconds(HidrawArrivals::AccessWaitMs));
    openTimes(machine, 3);
    QCOMPARE(warnings.texts().size(), 2);
}

void TestHidrawOpenWarnings::nothingIsToldOfANodeThatOpens()
{
    // udev sets the access within the wait: the failed opens before it were expected.
    FakeHidrawMachine machine;
    // Searched before the plug, so the failed opens below fall within the access wait.
    machine.system.presentInterfaces();
    machine.kernel.plug(Node);
    machine.kernel.setAccessible(Node, false);
    CapturedMessages warnings(QtWarningMsg);
    openTimes(machine, 3);
    machine.kernel.setAccessible(Node, true);
    QVERIFY(machine.system.open(machine.path(Node)));
    // Well past the wait with the node now opening: the earlier failures must not be told late.
    machine.kernel.advanceClock(std::chrono::milliseconds(10 * HidrawArrivals::AccessWaitMs));
    QVERIFY(machine.system.open(machine.path(Node)));
    // Nor of paths that name no present node.
    QVERIFY(!machine.system.open(machine.path("hidraw7")));
    QCOMPARE(warnings.texts(), QStringList());
}

QTEST_GUILESS_MAIN(TestHidrawOpenWarnings)
#include "tst_hidraw_open_warnings.moc"
