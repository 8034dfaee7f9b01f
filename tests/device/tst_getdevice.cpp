// The device poll against the simulated remote control.
#include "DeviceHeld.h"
#include "GetDevice.h"
#include "ReadWaits.h"
#include "SimulatedHidSystem.h"
#include "TarnokRerovFunctions.h"

#include <QTimer>
#include <QtTest>

namespace {


int identifications(const SimulatedRemote &remote)
{
    return remote.writtenCodes().count(RemoteProtocol::IdentifyCode);
}

// Calls the slot the way the timer does, through the meta-object.
void poll(GetDevice &poller)
{
    QVERIFY(QMetaObject::invokeMethod(&poller, "run"));
}

} // namespace

class TestGetDevice : public QObject {
    Q_OBJECT
private slots:
    void timerPollsEvery300msInTheOwnersThread();
    void eachPollEmitsItsOwnResult();
    void eachTimeoutIsOnePoll();
    void noSignalWhileATransferHoldsTheDevice();
    void readBoundLeavesTheGuiThreadFree();
    void pollOfASilentRemoteWaitsOutOneRead();
};

void TestGetDevice::timerPollsEvery300msInTheOwnersThread()
{
    GetDevice poller;
    QVERIFY(poller.timer);
    QCOMPARE(poller.timer->parent(), &poller);
    QCOMPARE(poller.timer->interval(), 300);
    QVERIFY(!poller.timer->isSingleShot());
    QVERIFY(poller.timer->isActive());
    QVERIFY(!poller.isRunning());
    QCOMPARE(poller.metaObject()->method(poller.metaObject()->methodOffset()).methodSignature(),
             QByteArray("get_Device(bool)"));
    QCOMPARE(poller.metaObject()->method(poller.metaObject()->methodOffset() + 1).methodSignature(),
             QByteArray("run()"));
}

// No history: a repeated result is emitted again, and each signal is that poll's alone.
void TestGetDevice::eachPollEmitsItsOwnResult()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    GetDevice poller;
    poller.timer->stop();
    poller.functions = &functions;
    QSignalSpy spy(&poller, &GetDevice::get_Device);

    poll(poller);
    poll(poller);
    remote.pullOut();
    poll(poller);
    poll(poller);
    remote.plugBackIn();
    remote.setFlagByte(0);
    poll(poller);
    remote.setFlagByte(1);
    poll(poller);

    const QList<bool> expected{true, true, false, false, false, true};
    QCOMPARE(spy.count(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(spy.at(i).at(0).toBool(), expected.at(i));
}

void TestGetDevice::eachTimeoutIsOnePoll()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    GetDevice poller;
    poller.functions = &functions;
    QSignalSpy spy(&poller, &GetDevice::get_Device);

    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 2, 10000);
    poller.timer->stop();
    QCOMPARE(identifications(remote), spy.count());
    for (const QList<QVariant> &signal : spy)
        QCOMPARE(signal.at(0).toBool(), true);

    remote.pullOut();
    spy.clear();
    poller.timer->start();
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 1, 10000);
    poller.timer->stop();
    for (const QList<QVariant> &signal : spy)
        QCOMPARE(signal.at(0).toBool(), false);
}

void TestGetDevice::noSignalWhileATransferHoldsTheDevice()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    GetDevice poller;
    poller.timer->stop();
    poller.functions = &functions;
    QSignalSpy spy(&poller, &GetDevice::get_Device);

    DeviceLockHolder transfer(functions);
    poll(poller);
    poll(poller);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(remote.writtenReports().size(), 0);

    // The first poll after the transfer brings the news.
    transfer.release();
    poll(poller);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
}

// Each poll waits out at most one read of a silent remote (see below), so the bound decides how
// long the GUI thread stalls: at most a third of the poll interval, yet long enough for a remote
// that answers within a few milliseconds.
void TestGetDevice::readBoundLeavesTheGuiThreadFree()
{
    GetDevice poller;
    QVERIFY(3 * int(USB::ReadTimeLimitMs) <= poller.timer->interval());
    QVERIFY(USB::ReadTimeLimitMs >= 20);
}

void TestGetDevice::pollOfASilentRemoteWaitsOutOneRead()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.addFault(ReplyFault::NoAnswer);
    TarnokRerovFunctions functions;
    GetDevice poller;
    poller.timer->stop();
    poller.functions = &functions;
    QSignalSpy spy(&poller, &GetDevice::get_Device);

    for (int round = 1; round <= 2; ++round) {
        remote.clearRecord();
        poll(poller);
        QCOMPARE(spy.count(), round);
        QCOMPARE(spy.last().at(0).toBool(), false);
        QCOMPARE(boundedWaits(remote), 1);
    }
}

QTEST_GUILESS_MAIN(TestGetDevice)
#include "tst_getdevice.moc"
