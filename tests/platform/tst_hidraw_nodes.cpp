// The Linux backend's handles: one descriptor for each plugged-in node, shared by all its
// handles, each handle with the reports that came after its open.
#include "FakeHidrawKernel.h"
#include "USB.h"

#include <QScopeGuard>
#include <QtTest>

#include <cerrno>
#include <future>
#include <thread>

namespace {

// Every test here plugs this one node and opens it through machine.path(Node); no test opens
// hidraw1 or hidraw7.
const QString Node = QStringLiteral("hidraw0");

// A report as the kernel hands it over: 64 bytes, no id.
QByteArray inputReport(char first, int size = 64)
{
    // Zero-filled, so two reports differ only in their first byte; a size other than 64 sets up
    // the short and long kernel reports.
    QByteArray report(size, '\0');
    // The first byte tags the report so a comparison shows which one a handle got, e.g.
    // inputReport(2) is 0x02 followed by 63 zeros.
    report[0] = first;
    return report;
}

// Builds 65 bytes with byte 0 left at 0, as the report id the tests expect in front, and byte 1
// set so the record of what the kernel got is not all zeros.
QByteArray outputReport()
{
    QByteArray report(65, '\0');
    report[1] = 0x02;
    return report;
}

// The next report of a handle, empty when none came, "failed" when the read failed.
QByteArray next(HidConnection &handle, int timeLimitMs = 0)
{
    // 65 bytes hold one id byte and a 64-byte report; a 65-byte kernel report with the id in front
    // would need 66 and fails the read.
    unsigned char buffer[65];
    const int n = handle.readReport(buffer, sizeof buffer, timeLimitMs);
    // A negative count means the read failed; mapping it to "failed" lets QCOMPARE tell it from an
    // empty result, which means no report came within the time limit.
    if (n < 0)
        return QByteArrayLiteral("failed");
    return QByteArray(reinterpret_cast<const char *>(buffer), n);
}

// Returns writeReport's result so a test can compare it with an expected bool; the default
// argument builds a fresh outputReport on each call.
bool writeRequest(HidConnection &handle, const QByteArray &report = outputReport())
{
    return handle.writeReport(reinterpret_cast<const unsigned char *>(report.constData()), report.size());
}

// The device code sees this system while it lives.
struct Installed {
    // install hands back the system it replaced, which the destructor puts back, so a QVERIFY that
    // returns early still restores the previous system.
    explicit Installed(HidSystem *system) : previous(HidSystem::install(system)) {}
    ~Installed() { HidSystem::install(previous); }
    HidSystem *previous;
};

} // namespace

class TestHidrawNodes : public QObject {
    Q_OBJECT
private slots:
    void oneKernelOpenPerPlugIn_data();
    void oneKernelOpenPerPlugIn();
    void eachHandleReadsWhatCameAfterItsOpen();
    void failedOpenLeavesNothingOpen_data();
    void failedOpenLeavesNothingOpen();
    void everyHandleFailsOnceTheDeviceIsGone_data();
    void everyHandleFailsOnceTheDeviceIsGone();
    void failedWriteKeepsTheNodeUnlessTheDeviceIsGone_data();
    void failedWriteKeepsTheNodeUnlessTheDeviceIsGone();
    void readWaitsAtMostItsTimeLimit_data();
    void readWaitsAtMostItsTimeLimit();
    void handlesReadingAtOnceEachGetTheReport();
    void reportReachesThePollerWhateverComesFirst_data();
    void reportReachesThePollerWhateverComesFirst();
    void longerReportFailsOnlyItsOwnRead();
    void usbExchangesWholeReports_data();
    void usbExchangesWholeReports();
};

// Three ways the node is dropped or kept before a last open; only AfterAFailedWrite expects a
// second kernel open at the end.
enum class Replug { SearchedBetween, BetweenTwoSearches, AfterAFailedWrite };
Q_DECLARE_METATYPE(Replug)

void TestHidrawNodes::oneKernelOpenPerPlugIn_data()
{
    QTest::addColumn<Replug>("replug");
    QTest::newRow("pulled out, searched, plugged in again") << Replug::SearchedBetween;
    QTest::newRow("pulled out and plugged in again between two searches") << Replug::BetweenTwoSearches;
    QTest::newRow("a write failed with EIO, the device stayed") << Replug::AfterAFailedWrite;
}

void TestHidrawNodes::oneKernelOpenPerPlugIn()
{
    QFETCH(Replug, replug);
    FakeHidrawMachine machine;
    machine.kernel.plug(Node);
    const QByteArray request = outputReport();
    // Ten rounds of two handles, each pair destroyed at the end of its round: the counts after the
    // loop show that the descriptor outlives all twenty handles.
    for (int i = 0; i < 10; ++i) {
        std::unique_ptr<HidConnection> writer = machine.system.open(machine.path(Node));
        std::unique_ptr<HidConnection> reader = machine.system.open(machine.path(Node));
        QVERIFY(writer && reader);
        QVERIFY(writer->writeReport(reinterpret_cast<const unsigned char *>(request.constData()), request.size()));
    }
    QCOMPARE(machine.kernel.kernelOpens(Node), 1);
    QCOMPARE(machine.kernel.openDescriptors(), 1); // held while the node is present

    switch (replug) {
    case Replug::SearchedBetween:
        machine.kernel.pullOut(Node);
        // The search right after the pull-out is the step that finds the node gone, so the
        // descriptor is already released before the plug that follows.
        QVERIFY(machine.system.presentInterfaces().empty());
        QCOMPARE(machine.kernel.openDescriptors(), 0); // let go once the list no longer has it
        machine.kernel.plug(Node);
        break;
    case Replug::BetweenTwoSearches:
        // No search runs between pull-out and plug, so the node is never seen missing and the last
        // open still counts one kernel open.
        machine.kernel.pullOut(Node);
        machine.kernel.plug(Node);
        break;
    case Replug::AfterAFailedWrite: {
        // EIO fails the write while the node stays plugged, yet the expected count of 2 shows this
        // failure drops the descriptor, unlike EPIPE or a short write.
        machine.kernel.failWrites(Node, EIO);
        std::unique_ptr<HidConnection> writer = machine.system.open(machine.path(Node));
        QVERIFY(!writer->writeReport(reinterpret_cast<const unsigned char *>(request.constData()), request.size()));
        // Writes pass again, so the open after the switch has to reopen the node for its write to
        // succeed.
        machine.kernel.failWrites(Node, 0);
        break;
    }
    }
    std::unique_ptr<HidConnection> handle = machine.system.open(machine.path(Node));
    QVERIFY(handle);
    QVERIFY(handle->writeReport(reinterpret_cast<const unsigned char *>(request.constData()), request.size()));
    QCOMPARE(machine.kernel.kernelOpens(Node), replug == Replug::AfterAFailedWrite ? 2 : 1);
    QCOMPARE(machine.kernel.openDescriptors(), 1);
    QCOMPARE(machine.kernel.badCloses(), 0);
}

void TestHidrawNodes::eachHandleReadsWhatCameAfterItsOpen()
{
    FakeHidrawMachine machine;
    machine.kernel.plug(Node);
    std::unique_ptr<HidConnection> first = machine.system.open(machine.path(Node));
    // Sent before second exists, so only first queues report 1.
    machine.kernel.send(Node, inputReport(1));
    std::unique_ptr<HidConnection> second = machine.system.open(machine.path(Node));
    machine.kernel.send(Node, inputReport(2));

    // The kernel's 64 bytes come with the report id 0 in front.
    QCOMPARE(next(*first), QByteArray(1, '\0') + inputReport(1));
    QCOMPARE(next(*first), QByteArray(1, '\0') + inputReport(2));
    // Time limit 0 returns at once: first's queue is drained and nothing is waited for.
    QCOMPARE(next(*first), QByteArray());
    QCOMPARE(next(*second), QByteArray(1, '\0') + inputReport(2));
    QCOMPARE(next(*second), QByteArray());

    // A handle closed and opened again starts empty; the others go on.
    second.reset();
    // Report 3 comes while second is closed; the reopened second must not see it, while first,
    // open all along, must.
    machine.kernel.send(Node, inputReport(3));
    second = machine.system.open(machine.path(Node));
    QCOMPARE(next(*second), QByteArray());
    QCOMPARE(next(*first), QByteArray(1, '\0') + inputReport(3));
}

// Each fault stops the open at a different step: access, the info ioctl, the vendor and product it
// answers, the path's form, or the node's presence.
enum class Fault { NotAccessibleYet, InfoIoctlFails, AnotherDevice, AnotherProduct, NoHidrawNode, NotPresent };
Q_DECLARE_METATYPE(Fault)

void TestHidrawNodes::failedOpenLeavesNothingOpen_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("permissions not set yet (EACCES)") << Fault::NotAccessibleYet;
    QTest::newRow("pulled out before the info ioctl (ENODEV)") << Fault::InfoIoctlFails;
    QTest::newRow("another device got the node") << Fault::AnotherDevice;
    QTest::newRow("another product of the same vendor got the node") << Fault::AnotherProduct;
    QTest::newRow("a path of no hidraw node") << Fault::NoHidrawNode;
    QTest::newRow("a node that is not present") << Fault::NotPresent;
}

void TestHidrawNodes::failedOpenLeavesNothingOpen()
{
    QFETCH(Fault, fault);
    FakeHidrawMachine machine;
    machine.kernel.plug(Node);
    QString path = machine.path(Node);
    switch (fault) {
    case Fault::NotAccessibleYet:
        machine.kernel.setAccessible(Node, false);
        break;
    case Fault::InfoIoctlFails:
        machine.kernel.failInfoIoctl(Node, ENODEV);
        break;
    case Fault::AnotherDevice:
        // Both vendor and product differ from 0x7A4F:0x1007, the pair the node opens with once
        // restored below.
        machine.kernel.answerInfoWith(Node, 0x046D, 0xC077);
        break;
    case Fault::AnotherProduct:
        // Same vendor as the expected pair but another product, so the check must compare the
        // product too.
        machine.kernel.answerInfoWith(Node, 0x7A4F, 0x1001);
        break;
    case Fault::NoHidrawNode:
        // A well-formed interface path whose node part is "../hidraw0", which names no hidraw node
        // although hidraw0 is plugged.
        path = HidInterfaceNames::interfacePath(0x7A4F, 0x1007, "../" + Node);
        break;
    case Fault::NotPresent:
        // hidraw1 is never plugged in this test.
        path = machine.path("hidraw1");
        break;
    }
    QVERIFY(!machine.system.open(path));
    // Faults found after the kernel open, the ioctl and the id checks, must close the descriptor
    // they opened.
    QCOMPARE(machine.kernel.openDescriptors(), 0);
    QCOMPARE(machine.kernel.badCloses(), 0);

    // Nothing of the failure is kept: once the fault is gone the node opens.
    machine.kernel.setAccessible(Node, true);
    machine.kernel.failInfoIoctl(Node, 0);
    machine.kernel.answerInfoWith(Node, 0x7A4F, 0x1007);
    QVERIFY(machine.system.open(machine.path(Node)));
    // One descriptor stays held, although the handle from the QVERIFY was a temporary already
    // destroyed.
    QCOMPARE(machine.kernel.openDescriptors(), 1);
}

// Which operation first meets the pulled-out node; in every case the other handle must fail too.
enum class FirstToSee { Read, Write, WaitingRead };
Q_DECLARE_METATYPE(FirstToSee)

void TestHidrawNodes::everyHandleFailsOnceTheDeviceIsGone_data()
{
    QTest::addColumn<FirstToSee>("firstToSee");
    QTest::newRow("a read sees it") << FirstToSee::Read;
    QTest::newRow("a write sees it") << FirstToSee::Write;
    QTest::newRow("a read waiting for ever sees it") << FirstToSee::WaitingRead;
}

void TestHidrawNodes::everyHandleFailsOnceTheDeviceIsGone()
{
    QFETCH(FirstToSee, firstToSee);
    FakeHidrawMachine machine;
    machine.kernel.plug(Node);
    std::unique_ptr<HidConnection> first = machine.system.open(machine.path(Node));
    std::unique_ptr<HidConnection> second = machine.system.open(machine.path(Node));
    const QByteArray request = outputReport();
    const auto write = [&request](HidConnection &handle) {
        return handle.writeReport(reinterpret_cast<const unsigned char *>(request.constData()), request.size());
    };

    switch (firstToSee) {
    case FirstToSee::Read:
        machine.kernel.pullOut(Node);
        QCOMPARE(next(*first), QByteArrayLiteral("failed"));
        break;
    case FirstToSee::Write:
        machine.kernel.pullOut(Node);
        QVERIFY(!write(*first));
        break;
    case FirstToSee::WaitingRead: {
        QByteArray read;
        // With no time limit only the pull-out can end this read.
        std::thread reader([&] { read = next(*first, HidConnection::NoTimeLimit); });
        // Pulling out only once the reader waits in poll checks that a blocked poll is woken, not
        // just that later reads fail.
        machine.kernel.waitForPoll();
        machine.kernel.pullOut(Node);
        reader.join();
        QCOMPARE(read, QByteArrayLiteral("failed"));
        break;
    }
    }
    // second did nothing before the pull-out; it fails because it shares the node's descriptor.
    QCOMPARE(next(*second), QByteArrayLiteral("failed"));
    QVERIFY(!write(*second));
    // Even with a time limit, first goes on failing instead of returning empty after 50 ms.
    QCOMPARE(next(*first, 50), QByteArrayLiteral("failed"));
    // No plug follows, so the gone node cannot be opened again.
    QVERIFY(!machine.system.open(machine.path(Node)));
}

enum class WriteFault { TakenShort, StalledEndpoint, NoDevice };
Q_DECLARE_METATYPE(WriteFault)

void TestHidrawNodes::failedWriteKeepsTheNodeUnlessTheDeviceIsGone_data()
{
    QTest::addColumn<WriteFault>("fault");
    QTest::addColumn<bool>("nodeKept");
    QTest::newRow("the kernel takes the report short") << WriteFault::TakenShort << true;
    QTest::newRow("stalled endpoint (EPIPE)") << WriteFault::StalledEndpoint << true;
    QTest::newRow("no device (ENODEV)") << WriteFault::NoDevice << false;
}

void TestHidrawNodes::failedWriteKeepsTheNodeUnlessTheDeviceIsGone()
{
    QFETCH(WriteFault, fault);
    QFETCH(bool, nodeKept);
    FakeHidrawMachine machine;
    machine.kernel.plug(Node);
    std::unique_ptr<HidConnection> reader = machine.system.open(machine.path(Node));
    std::unique_ptr<HidConnection> writer = machine.system.open(machine.path(Node));
    switch (fault) {
    case WriteFault::TakenShort:
        // The kernel takes 30 of the 65 bytes; a short write counts as a failed write.
        machine.kernel.takeWritesShort(Node, 30);
        break;
    case WriteFault::StalledEndpoint:
        machine.kernel.failWrites(Node, EPIPE);
        break;
    case WriteFault::NoDevice:
        machine.kernel.failWrites(Node, ENODEV);
        break;
    }
    // reader was opened before the fault, so its next read shows whether the shared node survived
    // the failed write.
    QVERIFY(!writeRequest(*writer));
    // Both knobs are reset whichever was set, so any later failure comes from the node's state,
    // not from the fault.
    machine.kernel.takeWritesShort(Node, 0);
    machine.kernel.failWrites(Node, 0);

    // Only that exchange failed: the handles of a kept node go on, those of a gone one fail.
    machine.kernel.send(Node, inputReport(5));
    QCOMPARE(next(*reader), nodeKept ? QByteArray(1, '\0') + inputReport(5) : QByteArrayLiteral("failed"));
    QCOMPARE(writeRequest(*writer), nodeKept);
    std::unique_ptr<HidConnection> handle = machine.system.open(machine.path(Node));
    QVERIFY(handle && writeRequest(*handle));
    // ENODEV drops the node, so the open above is its second kernel open; a kept node reuses its
    // first descriptor.
    QCOMPARE(machine.kernel.kernelOpens(Node), nodeKept ? 1 : 2);
    // The last write reached the kernel whole, all 65 bytes.
    QCOMPARE(machine.kernel.written(Node).last(), outputReport());
}

void TestHidrawNodes::readWaitsAtMostItsTimeLimit_data()
{
    QTest::addColumn<int>("timeLimitMs");
    QTest::newRow("0: only what is there") << 0;
    QTest::newRow("80 ms") << 80;
    // NoTimeLimit as an int; the test below treats any negative limit as this case.
    QTest::newRow("no time limit") << int(HidConnection::NoTimeLimit);
}

void TestHidrawNodes::readWaitsAtMostItsTimeLimit()
{
    QFETCH(int, timeLimitMs);
    FakeHidrawMachine machine;
    machine.kernel.plug(Node);
    std::unique_ptr<HidConnection> handle = machine.system.open(machine.path(Node));

    QByteArray read;
    // A thread, so that a read with no time limit can be fed a report from this one.
    std::thread reader([&] { read = next(*handle, timeLimitMs); });
    if (timeLimitMs < 0) {
        // Only a report ends this one.
        machine.kernel.waitForPoll();
        machine.kernel.send(Node, inputReport(7));
    }
    reader.join();

    QCOMPARE(read, timeLimitMs < 0 ? QByteArray(1, '\0') + inputReport(7) : QByteArray());
    // The kernel is asked to wait no longer than the time limit.
    const QList<int> polls = machine.kernel.pollTimeouts();
    if (timeLimitMs == 0) {
        // Limit 0 reads only what is queued, without calling poll at all.
        QVERIFY(polls.isEmpty());
    } else if (timeLimitMs < 0) {
        // Exactly one poll, with -1, poll's wait-without-end value, and the report ends it.
        QCOMPARE(polls, QList<int>{-1});
    } else {
        // The 80 ms may be split over several polls; each timeout must lie within 0..80, so no
        // single poll waits past the limit.
        QVERIFY(!polls.isEmpty());
        for (int waited : polls)
            QVERIFY2(waited >= 0 && waited <= timeLimitMs, qPrintable(QString::number(waited)));
    }
}

void TestHidrawNodes::handlesReadingAtOnceEachGetTheReport()
{
    FakeHidrawMachine machine;
    machine.kernel.plug(Node);
    std::unique_ptr<HidConnection> first = machine.system.open(machine.path(Node));
    std::unique_ptr<HidConnection> second = machine.system.open(machine.path(Node));
    std::unique_ptr<HidConnection> third = machine.system.open(machine.path(Node));

    QByteArray readFirst, readSecond;
    std::thread firstReader([&] { readFirst = next(*first, HidConnection::NoTimeLimit); });
    // secondReader starts only once first waits in poll, so two handles wait at once.
    machine.kernel.waitForPoll();
    std::thread secondReader([&] { readSecond = next(*second, HidConnection::NoTimeLimit); });
    // One with a time limit gives up in time while another one waits in poll.
    QCOMPARE(next(*third, 30), QByteArray());
    // One report wakes both waiters and stays queued for third, which takes it later with limit 0.
    machine.kernel.send(Node, inputReport(9));
    firstReader.join();
    secondReader.join();
    QCOMPARE(readFirst, QByteArray(1, '\0') + inputReport(9));
    QCOMPARE(readSecond, QByteArray(1, '\0') + inputReport(9));
    QCOMPARE(next(*third), QByteArray(1, '\0') + inputReport(9));
}

void TestHidrawNodes::reportReachesThePollerWhateverComesFirst_data()
{
    QTest::addColumn<bool>("openFirst");
    QTest::newRow("another handle reads first") << false;
    QTest::newRow("another handle is opened first") << true;
}

// A report arrives while one handle's reader waits in poll, and before that reader wakes another
// thread reads from a handle, or opens one: the report is still there for the poller to take,
// and every handle open by then gets it.
void TestHidrawNodes::reportReachesThePollerWhateverComesFirst()
{
    QFETCH(bool, openFirst);
    FakeHidrawMachine machine;
    machine.kernel.plug(Node);
    std::unique_ptr<HidConnection> polling = machine.system.open(machine.path(Node));
    std::unique_ptr<HidConnection> other = machine.system.open(machine.path(Node));
    std::future<QByteArray> polled =
        std::async(std::launch::async, [&] { return next(*polling, HidConnection::NoTimeLimit); });
    // Should the report be taken from under it, the poller would wait for ever: a pull-out ends it.
    auto unblock = qScopeGuard([&] {
        // valid() is false after get(), so on a passing run the guard does nothing; it pulls out
        // only if the poller is still blocked.
        if (polled.valid() && polled.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            machine.kernel.pullOut(Node);
    });
    machine.kernel.waitForPoll();
    // Holding the pollers keeps the woken poller from taking report 4 until the other thread's
    // read or open has run.
    machine.kernel.holdPollers(true);
    machine.kernel.send(Node, inputReport(4));

    if (openFirst)
        other = machine.system.open(machine.path(Node));
    else
        QCOMPARE(next(*other), QByteArray());
    machine.kernel.holdPollers(false);

    const QByteArray report = QByteArray(1, '\0') + inputReport(4);
    // The 30 s bound turns a hang into a failure; the guard then pulls out the node to free the
    // thread.
    QVERIFY2(polled.wait_for(std::chrono::seconds(30)) == std::future_status::ready, "the poller waits still");
    QCOMPARE(polled.get(), report);
    // Once the poller has woken, other holds report 4 as well, whichever branch ran.
    QCOMPARE(next(*other), report);
}

void TestHidrawNodes::longerReportFailsOnlyItsOwnRead()
{
    // A device that numbers its reports puts the id in front of the 64 bytes: more than the
    // 65 a handle reads with ours.
    FakeHidrawMachine machine;
    machine.kernel.plug(Node);
    std::unique_ptr<HidConnection> handle = machine.system.open(machine.path(Node));
    // 65 kernel bytes plus the id byte make 66, more than next's 65-byte buffer.
    machine.kernel.send(Node, inputReport(1, 65));
    machine.kernel.send(Node, inputReport(2));
    // Only this read fails; report 2 behind it still comes through and the queue then ends empty.
    QCOMPARE(next(*handle), QByteArrayLiteral("failed"));
    QCOMPARE(next(*handle), QByteArray(1, '\0') + inputReport(2));
    QCOMPARE(next(*handle), QByteArray());
}

void TestHidrawNodes::usbExchangesWholeReports_data()
{
    QTest::addColumn<int>("replySize"); // as the kernel hands it over
    QTest::addColumn<bool>("read");
    QTest::newRow("64 bytes become 65 with the id 0 in front") << 64 << true;
    // 10 bytes, fewer than the 64 a whole report has.
    QTest::newRow("a short report fails the read") << 10 << false;
    // A device that numbers its reports puts the id in front of the 64 bytes.
    QTest::newRow("a longer report fails the read") << 65 << false;
}

void TestHidrawNodes::usbExchangesWholeReports()
{
    QFETCH(int, replySize);
    QFETCH(bool, read);
    FakeHidrawMachine machine;
    // The fake system is installed before usb is made and removed when installed goes out of
    // scope, so USB's exchanges reach the fake kernel.
    Installed installed(&machine.system);
    machine.kernel.plug(Node);
    QByteArray reply = inputReport(0x02, replySize);
    reply[1] = 0x01;
    // The kernel answers writes to the node with this reply, which ReadReport then reads back.
    machine.kernel.answerWrites(Node, reply);

    USB usb;
    const QByteArray frame = QByteArray::fromHex("02010200000003");
    QVERIFY(usb.WriteReport(frame));
    // The 7-byte frame goes out as one 65-byte report: id 0, the frame, then 57 zeros (1 + 7 + 57
    // = 65).
    QCOMPARE(machine.kernel.written(Node), QList<QByteArray>{QByteArray(1, '\0') + frame + QByteArray(57, '\0')});
    QByteArray report;
    QCOMPARE(usb.ReadReport(report), read);
    // A kernel report shorter than 65 is expected with the id 0 in front, so for 10 bytes report
    // holds 11 bytes padded to 65 with zeros although the read fails; for 65 it holds 65 zeros.
    const QByteArray delivered = replySize < 65 ? QByteArray(1, '\0') + reply : QByteArray();
    QCOMPARE(report, delivered.leftJustified(65, '\0'));
}

QTEST_GUILESS_MAIN(TestHidrawNodes)
#include "tst_hidraw_nodes.moc"
