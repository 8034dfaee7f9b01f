// The master read against the simulated remote control.
#include "CapturedMessages.h"
#include "ReadMaster.h"
#include "SimulatedHidSystem.h"
#include "TarnokRerovFunctions.h"

#include <QtTest>

namespace {

using Remote = SimulatedRemote;
using Frames = QList<QByteArray>;

constexpr int ChunkCount = 21;
// The flag-block read of the first identification comes before the first chunk.
constexpr int ReadsBeforeFirstChunk = 1;

QByteArray frameOf(quint16 code, const QByteArray &payload)
{
    return SimFrame::request(code, payload);
}

Frames identification()
{
    return {frameOf(RemoteProtocol::IdentifyCode, QByteArray(1, '\0')), frameOf(RemoteProtocol::MemoryAccessCode, QByteArray(1, '\1')),
            frameOf(RemoteProtocol::ReadMemoryCode, SimFrame::memoryReadPayload(RemoteProtocol::FlagSpace, RemoteProtocol::FlagAddress, 8)),
            frameOf(RemoteProtocol::MemoryAccessCode, QByteArray(1, '\0'))};
}

// Every report of a read that gets as far as the second identification, whatever the replies.
Frames fullReadFrames()
{
    Frames frames = identification();
    frames << frameOf(RemoteProtocol::MemoryAccessCode, QByteArray(1, '\1')) << frameOf(RemoteProtocol::LedOnCode, RemoteProtocol::LedPayload);
    for (int chunk = 0; chunk < ChunkCount; ++chunk) {
        const quint8 count = chunk < 20 ? 51 : 4;
        frames << frameOf(RemoteProtocol::ReadMemoryCode,
                          SimFrame::memoryReadPayload(RemoteProtocol::ImageSpace, RemoteProtocol::ImageAddress + 51 * chunk, count));
    }
    frames << frameOf(RemoteProtocol::MemoryAccessCode, QByteArray(1, '\0'));
    return frames + identification();
}

// No byte sits at its neighbour's place by chance; byte 1022 marks a whole read.
QByteArray masterImage()
{
    QByteArray image(RemoteProtocol::ImageSize, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 31 + 7) & 0xFF);
    image[1022] = char(0xFF);
    return image;
}

const QByteArray OldImage(RemoteProtocol::ImageSize, '\x55');

// Each status signal with the value of success at the moment it was emitted.
struct StatusRecord {
    QList<bool> statuses;
    QList<bool> successAtSignal;
};

void recordStatus(ReadMaster &master, StatusRecord &record)
{
    QObject::connect(
        &master, &ReadMaster::Read_Status, &master,
        [&master, &record](bool status) {
            record.statuses << status;
            record.successAtSignal << master.success;
        },
        Qt::DirectConnection);
}

bool runOnce(ReadMaster &master)
{
    master.start();
    return master.wait(30000);
}

} // namespace

class TestReadMaster : public QObject {
    Q_OBJECT
private slots:
    void fullReadStoresTheImageInAddressOrder();
    void failedReadEmptiesTheImage_data();
    void failedReadEmptiesTheImage();
    void remotePulledOutAfterTheLastChunk();
    void nothingReadWithoutAUsableRemote_data();
    void nothingReadWithoutAUsableRemote();
    void everyRunSignalsStartThenEnd_data();
    void everyRunSignalsStartThenEnd();
    void pollsDuringTheReadAreSkipped();

private:
    void setUpRemote(SimulatedRemote &remote) { remote.setImage(masterImage()); }
};

void TestReadMaster::fullReadStoresTheImageInAddressOrder()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    setUpRemote(remote);
    TarnokRerovFunctions functions;
    functions.ReplaceEEPROMData(OldImage);
    ReadMaster master;
    master.functions = &functions;
    CapturedMessages messages;

    QVERIFY(runOnce(master));

    QVERIFY(master.success);
    QCOMPARE(functions.CopyEEPROMData(), masterImage());
    const Frames frames = remote.writtenFrames();
    QCOMPARE(frames, fullReadFrames());
    QCOMPARE(frames.at(6), QByteArray::fromHex("020612002200 00F00033BB03"));
    QCOMPARE(frames.at(7), QByteArray::fromHex("020612002233 00F0003388 03"));
    QCOMPARE(frames.at(26), QByteArray::fromHex("0206120022FC 03F00004EB03"));
    QVERIFY(!remote.memoryAccess());
    QCOMPARE(messages.texts(), QStringList{"LED is switched on"});
    QCOMPARE(remote.interleavedRequests(), 0);
}

enum class Spoil { ByteAt1022, NoAnswer, OnlyEcho, OneByteShort, MoreBytes, WrongChecksum };
Q_DECLARE_METATYPE(Spoil)

void TestReadMaster::failedReadEmptiesTheImage_data()
{
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<int>("chunk");

    QTest::newRow("0xFE at byte 1022") << Spoil::ByteAt1022 << -1;
    QTest::newRow("chunk 10 unanswered") << Spoil::NoAnswer << 10;
    QTest::newRow("chunk 10 answers only the echo") << Spoil::OnlyEcho << 10;
    QTest::newRow("chunk 10 one byte short") << Spoil::OneByteShort << 10;
    QTest::newRow("chunk 10 with a wrong checksum") << Spoil::WrongChecksum << 10;
    // Byte 1022 still arrives right in these two: only the length of the reply gives them away.
    QTest::newRow("last chunk one byte short") << Spoil::OneByteShort << 20;
    QTest::newRow("last chunk with two bytes more") << Spoil::MoreBytes << 20;
}

void TestReadMaster::failedReadEmptiesTheImage()
{
    QFETCH(Spoil, spoil);
    QFETCH(int, chunk);

    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    setUpRemote(remote);
    const FaultScope atChunk(RemoteProtocol::ReadMemoryCode, ReadsBeforeFirstChunk + chunk, 1, 1);
    switch (spoil) {
    case Spoil::ByteAt1022:
        remote.setMemory(RemoteProtocol::ImageSpace, RemoteProtocol::ImageAddress + 1022, QByteArray(1, '\xFE'));
        break;
    case Spoil::NoAnswer:
        remote.addFault(ReplyFault::NoAnswer, atChunk);
        break;
    case Spoil::OnlyEcho:
        remote.addFault(ReplyFault::FewerBytes, FaultScope(RemoteProtocol::ReadMemoryCode, atChunk.skip, 1, 51));
        break;
    case Spoil::OneByteShort:
        remote.addFault(ReplyFault::FewerBytes, atChunk);
        break;
    case Spoil::MoreBytes:
        remote.addFault(ReplyFault::MoreBytes, FaultScope(RemoteProtocol::ReadMemoryCode, atChunk.skip, 1, 2));
        break;
    case Spoil::WrongChecksum:
        remote.addFault(ReplyFault::WrongChecksum, atChunk);
        break;
    }
    TarnokRerovFunctions functions;
    functions.ReplaceEEPROMData(OldImage);
    ReadMaster master;
    master.functions = &functions;
    CapturedMessages messages;

    QVERIFY(runOnce(master));

    QVERIFY(!master.success);
    QVERIFY(functions.CopyEEPROMData().isEmpty());
    // Every chunk is still asked for at its own address, and memory access goes off again.
    QCOMPARE(remote.writtenFrames(), fullReadFrames());
    QVERIFY(!remote.memoryAccess());
    QCOMPARE(messages.textsBesidesLed(), QStringList{"Read Error:"});
    QCOMPARE(messages.all().last().function, QStringLiteral("bool ReadMaster::ReadFromEEPROM()"));
}

void TestReadMaster::remotePulledOutAfterTheLastChunk()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    setUpRemote(remote);
    const int reportsUpToAccessOff = fullReadFrames().size() - identification().size();
    remote.pullOutAfterReports(reportsUpToAccessOff);
    TarnokRerovFunctions functions;
    functions.ReplaceEEPROMData(OldImage);
    ReadMaster master;
    master.functions = &functions;
    CapturedMessages messages;

    QVERIFY(runOnce(master));

    QVERIFY(!master.success);
    QVERIFY(functions.CopyEEPROMData().isEmpty());
    QCOMPARE(remote.writtenFrames(), fullReadFrames().mid(0, reportsUpToAccessOff));
    QCOMPARE(messages.textsBesidesLed(), QStringList{"Device disconnect:"});
}

void TestReadMaster::nothingReadWithoutAUsableRemote_data()
{
    QTest::addColumn<bool>("remotePresent");
    QTest::addColumn<Frames>("sent");

    QTest::newRow("only a mouse plugged in") << false << Frames{};
    QTest::newRow("a remote of another kind")
        << true
        << Frames{frameOf(RemoteProtocol::IdentifyCode, QByteArray(1, '\0')), frameOf(RemoteProtocol::MemoryAccessCode, QByteArray(1, '\0'))};
}

void TestReadMaster::nothingReadWithoutAUsableRemote()
{
    QFETCH(bool, remotePresent);
    QFETCH(Frames, sent);

    SimulatedHidSystem system;
    const QString mouse = system.plugOtherDevice(0x046D, 0xC077);
    SimulatedRemote *remote = nullptr;
    if (remotePresent) {
        remote = &system.plugRemote();
        remote->setKindWord(0x2040);
    }
    TarnokRerovFunctions functions;
    functions.ReplaceEEPROMData(OldImage);
    ReadMaster master;
    master.functions = &functions;
    CapturedMessages messages;

    QVERIFY(runOnce(master));

    QVERIFY(!master.success);
    QCOMPARE(functions.CopyEEPROMData(), OldImage);
    QCOMPARE(messages.texts(), QStringList{});
    QCOMPARE(system.reportsWrittenTo(mouse), Frames{});
    if (remote)
        QCOMPARE(remote->writtenFrames(), sent);
}

void TestReadMaster::everyRunSignalsStartThenEnd_data()
{
    QTest::addColumn<bool>("remotePresent");
    QTest::addColumn<bool>("result");

    QTest::newRow("good read") << true << true;
    QTest::newRow("no remote") << false << false;
}

void TestReadMaster::everyRunSignalsStartThenEnd()
{
    QFETCH(bool, remotePresent);
    QFETCH(bool, result);

    SimulatedHidSystem system;
    if (remotePresent)
        setUpRemote(system.plugRemote());
    TarnokRerovFunctions functions;
    ReadMaster master;
    master.functions = &functions;
    StatusRecord record;
    recordStatus(master, record);
    QSignalSpy spy(&master, &ReadMaster::Read_Status);

    // The worker is reused: the second run starts from the first one's result.
    for (int run = 1; run <= 2; ++run) {
        master.success = !result;
        QVERIFY(runOnce(master));
        QCOMPARE(master.success, result);
    }

    QCOMPARE(record.statuses, (QList<bool>{true, false, true, false}));
    QCOMPARE(record.successAtSignal, (QList<bool>{false, result, false, result}));
    QCOMPARE(spy.count(), 4);
}

// A try from the GUI thread while the read runs is skipped, and nothing comes between the
// read's own exchanges. A chunk that is never answered keeps the read going long enough.
void TestReadMaster::pollsDuringTheReadAreSkipped()
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    setUpRemote(remote);
    remote.addFault(ReplyFault::NoAnswer, FaultScope(RemoteProtocol::ReadMemoryCode, ReadsBeforeFirstChunk + 5, 1));
    TarnokRerovFunctions functions;
    ReadMaster master;
    master.functions = &functions;
    CapturedMessages messages;
    QSignalSpy started(&master, &ReadMaster::Read_Status);

    master.start();
    QTRY_VERIFY(remote.writtenCodes().contains(RemoteProtocol::LedOnCode));
    int skipped = 0;
    while (!master.isFinished()) {
        if (!functions.TryIdentifyDevice())
            ++skipped;
        QThread::msleep(5);
    }
    QVERIFY(master.wait(30000));

    QVERIFY(skipped > 0);
    QCOMPARE(remote.interleavedRequests(), 0);
    // Polls that came after the read are whole identifications behind its reports.
    const Frames frames = remote.writtenFrames();
    QCOMPARE(frames.mid(0, fullReadFrames().size()), fullReadFrames());
    for (int i = fullReadFrames().size(); i < frames.size(); i += 4)
        QCOMPARE(frames.mid(i, 4), identification());
    QCOMPARE(messages.textsBesidesLed(), QStringList{"Read Error:"});
}

QTEST_GUILESS_MAIN(TestReadMaster)
#include "tst_readmaster.moc"
