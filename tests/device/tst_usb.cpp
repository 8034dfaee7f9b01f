// The HID transport on the simulated HID system.
#include "IdentificationFrames.h"
#include "ReadWaits.h"
#include "SimulatedHidSystem.h"
#include "USB.h"

#include <QMetaMethod>
#include <QtTest>

using HardwareIds = QList<QByteArray>;

namespace {
// Builds NUL-terminated strings closed by one more NUL: {"a", "b"} gives "a\0b\0\0". Used to give
// one interface several hardware ID strings.
QByteArray multiString(std::initializer_list<const char *> strings)
{
    QByteArray id;
    for (const char *s : strings)
        id += QByteArray(s) + '\0';
    return id + '\0';
}

const QByteArray IdentifyFrame = IdentificationFrames::Identify;
} // namespace

class TestUsb : public QObject {
    Q_OBJECT
private slots:
    void findsTheRemoteByItsHardwareId_data();
    void findsTheRemoteByItsHardwareId();
    void firstOfTwoRemotesWins();
    void secondOpenClosesTheFirstPairFirst();
    void halfOpenWhenTheReadHandleIsRefused();
    void writeReportPadsTheFrameBehindReportIdZero();
    void writeReportRefusesFramesLongerThan64Bytes();
    void noRemoteMeansFalseAndNothingWritten();
    void exchangeReadsTheReplyWhole();
    void failedReadLeaves65BytesAndReturnsFalse();
    void silentRemoteFailsTheReadAfterOneBoundedWait();
    void pulledOutRemoteFailsTheNextExchange();
    void arrivalAndRemovalSignalsOpenAndForget();
    void destructionClosesTheHandles();
    void metaObjectHasTheMethodsInOrder();
};

void TestUsb::findsTheRemoteByItsHardwareId_data()
{
    QTest::addColumn<HardwareIds>("hardwareIds");
    QTest::addColumn<int>("opened"); // index of the interface that must be opened, -1: none

    // The remote's own hardware id. The rows below show which other ids are matched and which are
    // passed over.
    const QByteArray remote = SimulatedHidSystem::hardwareId(0x7A4F, 0x1007);
    QTest::newRow("HID\\VID_7A4F&PID_1007&REV_0100") << HardwareIds{remote} << 0;
    QTest::newRow("the same in lower case") << HardwareIds{remote.toLower()} << 0;
    QTest::newRow("VID_3F8D&PID_0004") << HardwareIds{SimulatedHidSystem::hardwareId(0x3F8D, 0x0004)} << 0;
    QTest::newRow("VID_7A4F&PID_1001") << HardwareIds{SimulatedHidSystem::hardwareId(0x7A4F, 0x1001)} << 0;
    // Only index 2 is opened; the id with product 0x1008 is passed over.
    QTest::newRow("behind other HID devices")
        << HardwareIds{SimulatedHidSystem::hardwareId(0x046D, 0xC077), SimulatedHidSystem::hardwareId(0x7A4F, 0x1008),
                       remote}
        << 2;
    // Only the first string of a multi-string is compared, so the remote's id in the second string
    // is not found.
    QTest::newRow("id only in the second string")
        << HardwareIds{multiString({"HID\\VID_1234&PID_5678&REV_0100", "HID\\VID_7A4F&PID_1007"})} << -1;
    // An empty id at index 0 is skipped, and the search goes on to index 1.
    QTest::newRow("unreadable hardware id passed over") << HardwareIds{QByteArray(), remote} << 1;
    // The first string still matches without its terminating zero.
    QTest::newRow("first string without its terminating zero")
        << HardwareIds{QByteArray("HID\\VID_7A4F&PID_1007&REV_0100")} << 0;
    QTest::newRow("no remote") << HardwareIds{SimulatedHidSystem::hardwareId(0x046D, 0xC077)} << -1;
}

void TestUsb::findsTheRemoteByItsHardwareId()
{
    QFETCH(HardwareIds, hardwareIds);
    QFETCH(int, opened);

    SimulatedHidSystem system;
    QStringList paths;
    // Each id is plugged as its own interface, with a path numbered by its position, so paths[i]
    // belongs to hardwareIds[i].
    for (const QByteArray &id : hardwareIds)
        paths << system.plugRemote(id, QStringLiteral("\\\\?\\hid#sim#%1#{4d1e55b2-f16f-11cf-88cb-001111000030}")
                                           .arg(paths.size()))
                     .path();

    USB usb;
    // OpenDevice returns true only if some interface matched.
    QCOMPARE(usb.OpenDevice(), opened >= 0);
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(system.openHandles(paths[i]), i == opened ? 2 : 0);
}

void TestUsb::firstOfTwoRemotesWins()
{
    SimulatedHidSystem system;
    SimulatedRemote &first = system.plugRemote(0x3F8D, 0x0004);
    SimulatedRemote &second = system.plugRemote(0x7A4F, 0x1007);

    USB usb;
    // WriteReport opens the device by itself when nothing is open yet.
    QVERIFY(usb.WriteReport(IdentifyFrame));
    QCOMPARE(first.writtenReports().size(), 1);
    QVERIFY(second.writtenReports().isEmpty());
    // The search stops at the first match, so the second remote is never even opened.
    QCOMPARE(system.opensOf(second.path()), 0);
}

void TestUsb::secondOpenClosesTheFirstPairFirst()
{
    SimulatedHidSystem system;
    const QString path = system.plugRemote().path();

    USB usb;
    QVERIFY(usb.OpenDevice());
    QVERIFY(usb.OpenDevice());
    // Two opens of two handles each give 4. A peak of 2 shows that the first pair was closed
    // before the second was opened.
    QCOMPARE(system.opensOf(path), 4);
    QCOMPARE(system.peakOpenHandles(path), 2);
    QCOMPARE(system.openHandles(path), 2);
}

void TestUsb::halfOpenWhenTheReadHandleIsRefused()
{
    SimulatedHidSystem system;
    const QString path = system.plugRemote().path();
    system.refuseOpens(path, 1);

    USB usb;
    // The refused open makes OpenDevice fail as a whole.
    QVERIFY(!usb.OpenDevice());
    QCOMPARE(system.openHandles(path), 1); // the write handle stays open ...
    usb.in_USBRemoved();
    QCOMPARE(system.openHandles(path), 0); // ... until it is forgotten
}

void TestUsb::writeReportPadsTheFrameBehindReportIdZero()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();

    USB usb;
    QVERIFY(usb.WriteReport(IdentifyFrame));
    // One report-id byte, the frame, then zero bytes up to the full report. The 64-byte case below
    // shows that the full report is 65 bytes.
    const QByteArray expected = QByteArray(1, '\0') + IdentifyFrame + QByteArray(57, '\0');
    QCOMPARE(remote.writtenReports(), QList<QByteArray>{expected});
}

void TestUsb::writeReportRefusesFramesLongerThan64Bytes()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();

    USB usb;
    // A 65-byte frame is refused before the device is even opened.
    QVERIFY(!usb.WriteReport(QByteArray(65, '\x02')));
    QVERIFY(remote.writtenReports().isEmpty());
    QCOMPARE(system.opensOf(remote.path()), 0);

    const QByteArray longest(64, '\x55');
    QVERIFY(usb.WriteReport(longest));
    // A 64-byte frame fills the report exactly, so no padding follows it.
    QCOMPARE(remote.writtenReports(), QList<QByteArray>{QByteArray(1, '\0') + longest});
}

void TestUsb::noRemoteMeansFalseAndNothingWritten()
{
    SimulatedHidSystem system;
    const QString mouse = system.plugOtherDevice(0x046D, 0xC077);

    USB usb;
    QVERIFY(!usb.OpenDevice());
    // The write also fails, and it does not touch the other device.
    QVERIFY(!usb.WriteReport(IdentifyFrame));
    QVERIFY(system.reportsWrittenTo(mouse).isEmpty());
    QCOMPARE(system.opensOf(mouse), 0);
}

void TestUsb::exchangeReadsTheReplyWhole()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    // The kind word comes back as the last four bytes of the identify reply, little-endian per
    // le32.
    remote.setKindWord(0x203F);

    USB usb;
    QVERIFY(usb.WriteReport(IdentifyFrame));
    QByteArray report;
    QVERIFY(usb.ReadReport(report));
    const QByteArray record = QByteArray::fromHex("524552303100010200000000") + SimFrame::le32(0x203F);
    // The whole report as SimFrame builds it is compared, not only the frame inside it.
    QCOMPARE(report, SimFrame::report(SimFrame::reply(0x02, record)));
}

void TestUsb::failedReadLeaves65BytesAndReturnsFalse()
{
    SimulatedHidSystem system;
    USB usb; // never opened: the read fails at once
    QByteArray report("left over from before");
    // Never opened, so the read fails straight away.
    QVERIFY(!usb.ReadReport(report));
    // Even on failure, the buffer is replaced by ReportSize zero bytes, so the caller never sees
    // its old contents.
    QCOMPARE(report, QByteArray(SimFrame::ReportSize, '\0'));
}

void TestUsb::silentRemoteFailsTheReadAfterOneBoundedWait()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.addFault(ReplyFault::NoAnswer);

    USB usb;
    QVERIFY(usb.WriteReport(IdentifyFrame));
    QByteArray report;
    QVERIFY(!usb.ReadReport(report));
    QCOMPARE(report.size(), SimFrame::ReportSize);
    // It waited once, within the bound, and then gave up.
    QCOMPARE(boundedWaits(remote), 1);

    // The handles stay usable: the next reply is read as usual.
    remote.clearFaults();
    QVERIFY(usb.WriteReport(IdentifyFrame));
    QVERIFY(usb.ReadReport(report));
}

void TestUsb::pulledOutRemoteFailsTheNextExchange()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();

    USB usb;
    QVERIFY(usb.WriteReport(IdentifyFrame));
    remote.pullOut();
    QByteArray report;
    QVERIFY(!usb.ReadReport(report));
    QCOMPARE(report.size(), SimFrame::ReportSize);
    // The write after pulling out fails too, and nothing more reaches the remote.
    QVERIFY(!usb.WriteReport(IdentifyFrame));
    QCOMPARE(remote.writtenReports().size(), 1);

    remote.plugBackIn();
    // After plugging back in, the next write opens the device again and the exchange works.
    QVERIFY(usb.WriteReport(IdentifyFrame));
    QVERIFY(usb.ReadReport(report));
}

void TestUsb::arrivalAndRemovalSignalsOpenAndForget()
{
    SimulatedHidSystem system;
    const QString path = system.plugRemote().path();

    USB usb;
    // The signals are emitted directly. Arrival then opens both handles and removal closes them,
    // so the class handles its own signals.
    emit usb.USB_Arrived();
    QCOMPARE(system.openHandles(path), 2);
    emit usb.USB_Removed();
    QCOMPARE(system.openHandles(path), 0);
}

void TestUsb::destructionClosesTheHandles()
{
    SimulatedHidSystem system;
    const QString path = system.plugRemote().path();
    {
        USB usb;
        QVERIFY(usb.OpenDevice());
        QCOMPARE(system.openHandles(path), 2);
    }
    // Leaving the scope closed both handles.
    QCOMPARE(system.openHandles(path), 0);
}

void TestUsb::metaObjectHasTheMethodsInOrder()
{
    const QMetaObject &meta = USB::staticMetaObject;
    QCOMPARE(meta.className(), "USB");
    QStringList methods;
    // From methodOffset on, only methods USB declares itself are listed, not the inherited QObject
    // ones.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << QString::fromLatin1(meta.method(i).methodSignature());
    // The signals first, then the slots, in this order.
    QCOMPARE(methods, (QStringList{"USB_Removed()", "USB_Arrived()", "in_USBArrived()", "in_USBRemoved()"}));
    QCOMPARE(meta.method(meta.methodOffset()).methodType(), QMetaMethod::Signal);
    // Offset + 2 is in_USBArrived, the first slot.
    QCOMPARE(meta.method(meta.methodOffset() + 2).methodType(), QMetaMethod::Slot);
    USB usb;
    // qt_metacast with the class's own name returns the object itself.
    QVERIFY(usb.qt_metacast("USB") == &usb);
}

QTEST_GUILESS_MAIN(TestUsb)
#include "tst_usb.moc"
