// The Linux backend's list of present interfaces, and its arrival and removal announcements,
// over a temporary folder that stands for /dev.
#include "FakeHidrawKernel.h"
#include "HidrawArrivals.h"

#include <QtTest>

namespace {

const QString Node = QStringLiteral("hidraw0");

QStringList pathsOf(const std::vector<HidInterface> &interfaces)
{
    QStringList paths;
    for (const HidInterface &hid : interfaces)
        paths.append(hid.path);
    return paths;
}

// Every announcement in order: "+path" for an arrival, "-path" for a removal.
struct Announcements {
    explicit Announcements(HidSystem &system)
    {
        QObject::connect(&system, &HidSystem::interfaceArrived, &receiver, [this](const QString &path) { all.append("+" + path); });
        QObject::connect(&system, &HidSystem::interfaceRemoved, &receiver, [this](const QString &path) { all.append("-" + path); });
    }
    QObject receiver;
    QStringList all;
};

} // namespace

class TestHidrawHotplug : public QObject {
    Q_OBJECT
private slots:
    void searchFindsANodePluggedInAfterTheFirstSearch();
    void searchListsAgainOnlyAfterTheFolderChanged();
    void nodeWhoseFileIsGoneIsNotPresent();
    void interfacesInNodeOrderInTheWindowsForms();
    void removalAndReplugAreAnnounced_data();
    void removalAndReplugAreAnnounced();
    void nodeReplacedBetweenTwoRescansGoesAndComes();
    void nodeArrivesOnceItsPermissionsAreSet();
    void nodeThatNeverOpensIsAnnouncedAfterTwoSeconds();
};

void TestHidrawHotplug::searchFindsANodePluggedInAfterTheFirstSearch()
{
    FakeHidrawMachine machine;
    QVERIFY(machine.system.presentInterfaces().empty());
    machine.kernel.plug(Node);
    QCOMPARE(pathsOf(machine.system.presentInterfaces()), QStringList{machine.path(Node)});
    machine.kernel.pullOut(Node);
    QVERIFY(machine.system.presentInterfaces().empty());
}

void TestHidrawHotplug::searchListsAgainOnlyAfterTheFolderChanged()
{
    FakeHidrawMachine machine;
    machine.kernel.plug(Node);
    machine.system.presentInterfaces();
    machine.system.presentInterfaces();
    QCOMPARE(machine.kernel.listings(), 1);
    // Other files coming and going in the folder are none of its business.
    QFile other(machine.dev.path() + "/tty0");
    QVERIFY(other.open(QIODevice::WriteOnly));
    machine.system.presentInterfaces();
    QCOMPARE(machine.kernel.listings(), 1);
    machine.kernel.plug("hidraw1");
    QCOMPARE(machine.system.presentInterfaces().size(), std::size_t(2));
    QCOMPARE(machine.kernel.listings(), 2);
}

void TestHidrawHotplug::nodeWhoseFileIsGoneIsNotPresent()
{
    // The node goes before the sysfs entry: a list taken in between must not keep the device.
    FakeHidrawMachine machine;
    machine.kernel.plug(Node);
    machine.kernel.plug("hidraw1");
    machine.kernel.pullOut(Node, true);
    QCOMPARE(pathsOf(machine.system.presentInterfaces()), QStringList{machine.path("hidraw1")});
}

void TestHidrawHotplug::interfacesInNodeOrderInTheWindowsForms()
{
    FakeHidrawMachine machine;
    machine.kernel.plug("hidraw10");
    machine.kernel.plug("hidraw2", 0x046D, 0xC077);
    const std::vector<HidInterface> present = machine.system.presentInterfaces();
    QCOMPARE(pathsOf(present), (QStringList{machine.path("hidraw2", 0x046D, 0xC077), machine.path("hidraw10")}));
    QCOMPARE(present[1].hardwareId, HidInterfaceNames::hardwareId(0x7A4F, 0x1007, 0x0100));
    QCOMPARE(present[1].vendorId, quint16(0x7A4F));
    QCOMPARE(present[1].productId, quint16(0x1007));
}

void TestHidrawHotplug::removalAndReplugAreAnnounced_data()
{
    QTest::addColumn<bool>("stillListed");
    QTest::newRow("sysfs lets go with the node") << false;
    QTest::newRow("sysfs still lists the pulled-out device") << true;
}

void TestHidrawHotplug::removalAndReplugAreAnnounced()
{
    QFETCH(bool, stillListed);
    FakeHidrawMachine machine;
    machine.kernel.plug("hidraw1", 0x046D, 0xC077); // present before the watch began: not announced
    machine.system.watchArrivalAndRemoval();
    QSignalSpy arrived(&machine.system, &HidSystem::interfaceArrived);
    QSignalSpy removed(&machine.system, &HidSystem::interfaceRemoved);
    const QString path = machine.path(Node);

    machine.kernel.plug(Node);
    QTRY_COMPARE(arrived.count(), 1);
    QCOMPARE(arrived.at(0).at(0).toString(), path);
    machine.kernel.pullOut(Node, stillListed);
    QTRY_COMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toString(), path);
    machine.kernel.plug(Node);
    QTRY_COMPARE(arrived.count(), 2);
    QCOMPARE(arrived.at(1).at(0).toString(), path);
    QCOMPARE(removed.count(), 1);
}

void TestHidrawHotplug::nodeReplacedBetweenTwoRescansGoesAndComes()
{
    FakeHidrawMachine machine;
    machine.kernel.plug(Node);
    machine.system.watchArrivalAndRemoval();
    Announcements announcements(machine.system);
    const QString path = machine.path(Node);

    machine.kernel.pullOut(Node);
    machine.kernel.plug(Node);
    machine.system.rescanNodes();
    QCOMPARE(announcements.all, (QStringList{"-" + path, "+" + path}));
    // The folder's own change notices bring nothing more.
    QTest::qWait(50);
    QCOMPARE(announcements.all.size(), 2);
}

void TestHidrawHotplug::nodeArrivesOnceItsPermissionsAreSet()
{
    FakeHidrawMachine machine;
    machine.system.watchArrivalAndRemoval();
    QSignalSpy arrived(&machine.system, &HidSystem::interfaceArrived);
    machine.kernel.plug(Node);
    machine.kernel.setAccessible(Node, false);

    // However many changes the folder sees meanwhile, the node waits out its own time.
    for (int i = 0; i < 30; ++i)
        machine.system.rescanNodes();
    QCOMPARE(arrived.count(), 0);
    QVERIFY(machine.kernel.accessChecks(Node) >= 30);

    machine.kernel.setAccessible(Node, true);
    QTRY_COMPARE(arrived.count(), 1);
    machine.system.rescanNodes();
    QCOMPARE(arrived.count(), 1);

    // Its changed permissions do not make it another node when the list is taken anew.
    QSignalSpy removed(&machine.system, &HidSystem::interfaceRemoved);
    machine.kernel.plug("hidraw1");
    QTRY_COMPARE(arrived.count(), 2);
    QCOMPARE(removed.count(), 0);
}

void TestHidrawHotplug::nodeThatNeverOpensIsAnnouncedAfterTwoSeconds()
{
    // As Windows announces a device whether or not we may open it. The times are the fake
    // kernel's, which moves only when told to.
    using namespace std::chrono_literals;
    FakeHidrawMachine machine;
    machine.system.watchArrivalAndRemoval();
    QSignalSpy arrived(&machine.system, &HidSystem::interfaceArrived);
    machine.kernel.plug(Node);
    machine.kernel.setAccessible(Node, false);
    machine.system.rescanNodes();
    QCOMPARE(arrived.count(), 0);

    machine.kernel.advanceClock(1500ms);
    machine.system.rescanNodes();
    QTest::qWait(3 * HidrawArrivals::RetryMs); // and the retries meanwhile
    QCOMPARE(arrived.count(), 0);

    machine.kernel.advanceClock(1000ms);
    QTRY_COMPARE(arrived.count(), 1); // by a retry: the folder saw no change
    // And the retries end there.
    const int checks = machine.kernel.accessChecks(Node);
    QTest::qWait(3 * HidrawArrivals::RetryMs);
    QCOMPARE(machine.kernel.accessChecks(Node), checks);
    QCOMPARE(arrived.count(), 1);
}

QTEST_GUILESS_MAIN(TestHidrawHotplug)
#include "tst_hidraw_hotplug.moc"
