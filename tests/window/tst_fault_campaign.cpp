// A seeded fault campaign through the window: for each seed one fault of the simulated remote, at
// a request the seed picks, during a master read or a programming run started by a press. After
// each run the image, the remote and the window must tell the same story: a success happened,
// a failure shows its red cross, the remote's memory is closed again.
//
// One row alone:  tst_fault_campaign transferUnderFault:read/seed-17
#include "CapturedMessages.h"
#include "WindowTestSupport.h"

#include <QtTest>

#include <algorithm>
#include <iterator>
#include <optional>

using namespace WindowTest;
using namespace RemoteProtocol;

namespace {

enum class Transfer { Read, Program };

// splitmix64: small, fast and the same on every platform, unlike rand().
class SplitMix64 {
public:
    explicit SplitMix64(quint64 seed) : state(seed) {}
    quint64 next()
    {
        quint64 z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int bound) { return int(next() % quint64(bound)); }

private:
    quint64 state;
};

// The reply faults as the remote names them, then the two that are no reply fault.
constexpr ReplyFault ReplyFaults[] = {ReplyFault::NoAnswer,       ReplyFault::ReplyLost, ReplyFault::WrongChecksum,
                                      ReplyFault::StrayStartByte, ReplyFault::FewerBytes, ReplyFault::MoreBytes,
                                      ReplyFault::WrongEcho,      ReplyFault::WrongKindWord};
const char *const ReplyFaultNames[] = {"no answer",  "reply lost", "wrong checksum", "stray start byte",
                                       "fewer bytes", "more bytes", "wrong echo",     "wrong kind word"};
constexpr int ReplyFaultKinds = int(std::size(ReplyFaults));
enum ExtraFault { PulledOut = ReplyFaultKinds, KeepsOldContent, FaultKinds };

// One seed's fault, chosen against the requests of a run without faults.
struct FaultPlan {
    int kind = 0;
    int request = 0;  // index among the run's requests; for KeepsOldContent unused
    FaultScope scope; // reply faults
    quint32 keepFrom = 0;
    QString description;
};

QList<int> requestsWith(const QList<quint16> &codes, std::optional<quint16> code)
{
    QList<int> indexes;
    for (int i = 0; i < codes.size(); ++i)
        if (!code || codes.at(i) == *code)
            indexes << i;
    return indexes;
}

FaultPlan planFor(SplitMix64 &rng, const QList<quint16> &clean)
{
    FaultPlan plan;
    plan.kind = rng.below(FaultKinds);
    if (plan.kind == PulledOut) {
        plan.request = rng.below(clean.size());
        plan.description = QString("pulled out at request %1").arg(plan.request);
        return plan;
    }
    if (plan.kind == KeepsOldContent) {
        plan.keepFrom = ImageAddress + quint32(rng.below(ImageSize));
        plan.description = QString("memory keeps its old content from 0x%1").arg(plan.keepFrom, 0, 16);
        return plan;
    }
    const ReplyFault fault = ReplyFaults[plan.kind];
    std::optional<quint16> code;
    int bytes = 1;
    switch (fault) {
    case ReplyFault::FewerBytes:
    case ReplyFault::MoreBytes:
        code = ReadMemoryCode;
        bytes = 1 + rng.below(ChunkSize);
        break;
    case ReplyFault::WrongEcho:
        code = ReadMemoryCode;
        bytes = 1 + rng.below(ImageSize);
        break;
    case ReplyFault::WrongKindWord:
        code = IdentifyCode;
        bytes = 1 + rng.below(0x7FFFFFF); // flipped bits stay inside the 32-bit word
        break;
    default:
        break;
    }
    const QList<int> candidates = requestsWith(clean, code);
    plan.request = candidates.at(rng.below(candidates.size()));
    const quint16 target = clean.at(plan.request);
    const int skip = int(std::count(clean.begin(), clean.begin() + plan.request, target));
    plan.scope = FaultScope(target, skip, 1, bytes);
    plan.description = QString("%1 (0x%2) at request %3, code 0x%4")
                           .arg(ReplyFaultNames[plan.kind])
                           .arg(bytes, 0, 16)
                           .arg(plan.request)
                           .arg(target, 2, 16, QChar('0'));
    return plan;
}

void inject(SimulatedRemote &remote, const FaultPlan &plan)
{
    if (plan.kind == PulledOut)
        remote.pullOutAfterReports(plan.request);
    else if (plan.kind == KeepsOldContent)
        remote.keepOldContentFrom(ImageSpace, plan.keepFrom);
    else
        remote.addFault(ReplyFaults[plan.kind], plan.scope);
}

QByteArray randomImage(SplitMix64 &rng)
{
    QByteArray image(ImageSize, '\0');
    for (char &byte : image)
        byte = char(rng.next());
    return image;
}

// Every byte differs from the image's, so that memory which keeps its old content shows.
QByteArray oppositeOf(const QByteArray &image)
{
    QByteArray opposite = image;
    for (char &byte : opposite)
        byte = char(~byte);
    return opposite;
}

bool present(SimulatedHidSystem &system, const SimulatedRemote &remote)
{
    for (const HidInterface &hid : system.presentInterfaces())
        if (hid.path == remote.path())
            return true;
    return false;
}

// Above the requests of any run without faults, for the runs that find out how many there are.
constexpr int MostCleanRequests = 64;

// A run waits at most one read's time limit per request; a failure path may send a few requests
// more than a run without faults.
int boundMs(int cleanRequests)
{
    constexpr int ExtraRequests = 4;
    constexpr int SlackMs = 15000;
    return (cleanRequests + ExtraRequests) * int(USB::ReadTimeLimitMs) + SlackMs;
}

// 1 to 50 cover every fault kind in both transfers; 967 and 1103 are where the program run and
// the read lose the last request, memory access off, which must then be sent once more.
const quint64 Seeds[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                         19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
                         37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 967, 1103};

} // namespace

Q_DECLARE_METATYPE(Transfer)

class TestFaultCampaign : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void transferUnderFault_data();
    void transferUnderFault();
    void cleanup();

private:
    // The window's transfer, started by a press; the faults are set while the device is held, so
    // that they count from the transfer's first request and no poll comes between, and the poll
    // stays stopped after the end view, which the test then reads with the remote's record.
    void run(ShownWindow &shown, Transfer transfer, const FaultPlan *plan, int cleanRequests);
    QList<quint16> clean[2];
    QString currentPlan;
};

void TestFaultCampaign::initTestCase()
{
    for (Transfer transfer : {Transfer::Read, Transfer::Program}) {
        ShownWindow shown;
        QVERIFY(shown.exposed);
        if (transfer == Transfer::Program)
            shown.afterGoodRead();
        run(shown, transfer, nullptr, MostCleanRequests);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(transfer == Transfer::Read ? shown.access.master().success : shown.access.programDevice().success);
        clean[int(transfer)] = shown.remote->writtenCodes();
    }
}

void TestFaultCampaign::run(ShownWindow &shown, Transfer transfer, const FaultPlan *plan, int cleanRequests)
{
    const Ui_TarnokRerov &ui = shown.access.ui();
    TransferWatch watch(shown.access, TransferWatch::PollAfterTheEnd::StaysStopped);
    {
        DeviceLockHolder holder(shown.access.functions());
        shown.remote->clearRecord();
        if (plan)
            inject(*shown.remote, *plan);
        click(shown.window, transfer == Transfer::Read ? ui.ActiveRemoteLabel : ui.ActiveProgramSlaveRemote);
        // The start view stops the poll; only then may the transfer reach the remote.
        QTRY_COMPARE(watch.readStarts + watch.programStarts, 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(watch.readEnds + watch.programEnds, 1, boundMs(cleanRequests));
}

void TestFaultCampaign::transferUnderFault_data()
{
    QTest::addColumn<Transfer>("transfer");
    QTest::addColumn<quint64>("seed");
    for (Transfer transfer : {Transfer::Read, Transfer::Program}) {
        const char *name = transfer == Transfer::Read ? "read" : "program";
        for (quint64 seed : Seeds)
            QTest::newRow(qPrintable(QString("%1/seed-%2").arg(name).arg(seed))) << transfer << seed;
    }
}

void TestFaultCampaign::transferUnderFault()
{
    QFETCH(Transfer, transfer);
    QFETCH(quint64, seed);
    // The transfer is part of the seed, so that a read and a run of the same seed meet different faults.
    SplitMix64 rng(seed * 2 + quint64(transfer));
    const FaultPlan plan = planFor(rng, clean[int(transfer)]);
    currentPlan = plan.description;
    const QByteArray image = randomImage(rng);

    ShownWindow shown;
    QVERIFY(shown.exposed);
    SimulatedRemote &remote = *shown.remote;
    TarnokRerovFunctions &functions = shown.access.functions();
    const Ui_TarnokRerov &ui = shown.access.ui();
    // Before a read the window holds another image; a slave holds the opposite of the one it gets.
    QByteArray master = image;
    master[CheckOffset] = char(CheckValue);
    const QByteArray previous = oppositeOf(master);
    if (transfer == Transfer::Read) {
        remote.setImage(master);
        functions.ReplaceEEPROMData(previous);
    } else {
        // The program group opens after a good read.
        shown.afterGoodRead();
        functions.ReplaceEEPROMData(image);
        remote.setImage(oppositeOf(image));
    }

    CapturedMessages messages;
    run(shown, transfer, &plan, clean[int(transfer)].size());
    if (QTest::currentTestFailed())
        return;

    const bool stillThere = present(shown.system, remote);
    if (stillThere) {
        QVERIFY2(!remote.memoryAccess(), "the remote's memory is left open");
    }

    const QByteArray stored = functions.CopyEEPROMData();
    bool success;
    bool happened;
    QWidget *tick;
    QWidget *cross;
    if (transfer == Transfer::Read) {
        success = shown.access.master().success;
        happened = stored == remote.image();
        tick = ui.MasterReadOK;
        cross = ui.ReadNotSuccessLabel;
        if (!success) {
            // The image is emptied once the worker is past its first identification, and each
            // such failure says why; before that it keeps the previous one and says nothing.
            const QStringList said = messages.textsBesidesLed();
            const bool emptied = said.contains("Device disconnect:") || said.contains("Read Error:");
            QCOMPARE(stored, emptied ? QByteArray() : previous);
            // Seen from the remote: the LED command follows the first identification that passed.
            if (stillThere)
                QCOMPARE(emptied, remote.writtenCodes().contains(LedOnCode));
        }
    } else {
        success = shown.access.programDevice().success;
        happened = remote.image() == image;
        tick = ui.ProgSlaveOK;
        cross = ui.ProgNotSuccessLabel;
        QCOMPARE(stored, image);
    }
    QVERIFY2(happened || !success, "a success that did not happen");
    // The end view shows the tick, and the cross over it after a failure: the user sees the
    // green tick exactly after a success.
    QVERIFY(tick->isVisible());
    QCOMPARE(cross->isVisible(), !success);
}

void TestFaultCampaign::cleanup()
{
    if (QTest::currentTestFailed() && !currentPlan.isEmpty())
        qWarning("fault of this row: %s", qPrintable(currentPlan));
    currentPlan.clear();
}

QTEST_MAIN(TestFaultCampaign)
#include "tst_fault_campaign.moc"
