#pragma once
// What the two worker tests share: the requests of an identification, a run, the status
// signals of runs, and a run held at the remote while the GUI thread's calls are made.
#include "CapturedMessages.h"
#include "DeviceHeld.h"
#include "IdentificationFrames.h"
#include "ReadWaits.h"
#include "RemoteProtocol.h"
#include "SimulatedRemote.h"

#include <QList>

namespace WorkerHarness {

using Frames = QList<QByteArray>;

inline QByteArray frameOf(quint16 code, const QByteArray &payload)
{
    return SimFrame::request(code, payload);
}

using IdentificationFrames::AccessOff;
using IdentificationFrames::AccessOn;

// The four requests of an identification of a remote of the right kind.
inline Frames identification()
{
    return IdentificationFrames::full();
}

template <typename Worker>
bool runOnce(Worker &worker)
{
    worker.start();
    return worker.wait(30000);
}

// One run against a remote that answers the first `answered` requests and then nothing more.
struct SilentRun {
    bool success = true;
    QStringList messages;
    int unanswered = 0; // requests that got no reply
    int waits = 0;      // bounded reads that ran into their limit (boundedWaits)
};

template <typename Worker>
SilentRun runAgainstASilentRemote(Worker &worker, SimulatedRemote &remote, int answered)
{
    remote.addFault(ReplyFault::NoAnswer, FaultScope(FaultScope::AnyCode, answered));
    CapturedMessages messages;
    SilentRun run;
    if (!runOnce(worker))
        return run;
    run.success = worker.success;
    run.messages = messages.texts();
    run.unanswered = remote.writtenReports().size() - answered;
    run.waits = boundedWaits(remote);
    return run;
}

// One run in which the reply to one request is lost: the one after the first `skip` requests
// of `code`. The remote may have carried it out.
struct RunWithALostReply {
    bool finished = false;
    bool success = true;
    QStringList messages; // besides the LED acknowledgement
    QByteArray lastFrame;
    bool memoryLeftOpen = true;
    int waits = 0; // bounded reads that ran into their limit (boundedWaits)
};

template <typename Worker>
RunWithALostReply runWithOneReplyLost(Worker &worker, SimulatedRemote &remote, quint16 code, int skip)
{
    remote.addFault(ReplyFault::ReplyLost, FaultScope(code, skip, 1));
    CapturedMessages messages;
    RunWithALostReply run;
    run.finished = runOnce(worker);
    if (!run.finished)
        return run;
    run.success = worker.success;
    run.messages = messages.textsBesidesLed();
    run.lastFrame = remote.writtenFrames().value(remote.writtenFrames().size() - 1);
    run.memoryLeftOpen = remote.memoryAccess();
    run.waits = boundedWaits(remote);
    return run;
}

// Each status signal with the value of success at the moment it was emitted, and each result.
struct StatusRecord {
    QList<bool> statuses;
    QList<bool> successAtSignal;
    QList<bool> results;
};

// Two runs of the reused worker, each started with success set to the opposite of `expected`.
template <typename Worker>
StatusRecord runTwiceRecordingStatus(Worker &worker, void (Worker::*status)(bool), bool expected)
{
    StatusRecord record;
    const QMetaObject::Connection connection = QObject::connect(
        &worker, status, &worker,
        [&worker, &record](bool started) {
            record.statuses << started;
            record.successAtSignal << worker.success;
        },
        Qt::DirectConnection);
    for (int run = 0; run < 2; ++run) {
        worker.success = !expected;
        if (!runOnce(worker))
            break;
        record.results << worker.success;
    }
    QObject::disconnect(connection);
    return record;
}

// Starts the worker, which the remote holds at the request that holdAt named, and makes the
// GUI thread's calls while it is held there.
template <typename Worker>
GuiCalls callWhileTheTransferIsHeld(Worker &worker, SimulatedRemote &remote, TarnokRerovFunctions &functions,
                                    const QByteArray &loaded)
{
    worker.start();
    GuiCalls calls;
    calls.held = remote.waitUntilHeld();
    if (calls.held)
        calls = callFromTheGuiSide(functions, loaded, [&remote] { remote.releaseHold(); });
    remote.releaseHold();
    worker.wait(30000);
    return calls;
}

} // namespace WorkerHarness
