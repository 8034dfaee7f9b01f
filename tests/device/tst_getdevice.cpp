// The device poll against the simulated remote control.
#include "GetDevice.h"
#include "SimulatedHidSystem.h"
#include "TarnokRerovFunctions.h"

#include <QSemaphore>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

using Remote = SimulatedRemote;

int identifications(const SimulatedRemote &remote)
{
    return remote.writtenCodes().count(RemoteProtocol::IdentifyCode);
}

// Calls the slot the way the timer does, through the meta-object.
void poll(GetDevice &poller)
{
    QVERIFY(QMetaObject::invokeMethod(&poller, "run"));
}

// Holds the device from another thread, as a running transfer does, until released.
class TransferStandIn {
public:
    explicit TransferStandIn(TarnokRerovFunctions &functions)
        : thread(QThread::create([this, &functions] {
              functions.deviceLock().lock();
              holding.release();
              release.acquire();
              functions.deviceLock().unlock();
          }))
    {
        thread->start();
        holding.acquire();
    }
    ~TransferStandIn() { end(); }
    void end()
    {
        if (thread->isFinished())
            return;
        release.release();
        thread->wait();
    }

private:
    QSemaphore holding;
    QSemaphore release;
    std::unique_ptr<QThread> thread;
};

} // namespace

class TestGetDevice : public QObject {
    Q_OBJECT
private slots:
    void timerPollsEvery300msInTheOwnersThread();
    void eachPollEmitsItsOwnResult();
    void eachTimeoutIsOnePoll();
    void noSignalWhileATransferHoldsTheDevice();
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

    TransferStandIn transfer(functions);
    poll(poller);
    poll(poller);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(remote.writtenReports().size(), 0);

    // The first poll after the transfer brings the news.
    transfer.end();
    poll(poller);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
}

QTEST_GUILESS_MAIN(TestGetDevice)
#include "tst_getdevice.moc"
