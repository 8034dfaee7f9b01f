// Programming a slave against the simulated remote control.
#include "CapturedMessages.h"
#include "ProgramDevice.h"
#include "SimulatedHidSystem.h"
#include "TarnokRerovFunctions.h"

#include <QtTest>

namespace {

using Remote = SimulatedRemote;
using Frames = QList<QByteArray>;

constexpr int ChunkCount = 21;
// The flag-block read of the identification comes before the first read-back.
constexpr int ReadsBeforeFirstReadBack = 1;
// identify, access on, flag read, access off, access on, LED
constexpr int ReportsBeforeFirstChunk = 6;

QByteArray frameOf(quint16 code, const QByteArray &payload)
{
    return SimFrame::request(code, payload);
}

const QByteArray AccessOff = frameOf(RemoteProtocol::MemoryAccessCode, QByteArray(1, '\0'));

QByteArray slaveImage()
{
    QByteArray image(RemoteProtocol::ImageSize, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 13 + 5) & 0xFF);
    image.replace(1020, 4, QByteArray(4, '\xFF'));
    return image;
}

quint32 chunkAddress(int chunk)
{
    return RemoteProtocol::ImageAddress + 51 * quint32(chunk);
}

QByteArray writeFrame(const QByteArray &image, int chunk)
{
    const QByteArray data = image.mid(51 * chunk, 51);
    return frameOf(RemoteProtocol::WriteMemoryCode,
                   SimFrame::memoryReadPayload(RemoteProtocol::ImageSpace, chunkAddress(chunk), quint8(data.size())) + data);
}

QByteArray readBackFrame(int chunk)
{
    return frameOf(RemoteProtocol::ReadMemoryCode,
                   SimFrame::memoryReadPayload(RemoteProtocol::ImageSpace, chunkAddress(chunk), chunk < 20 ? 51 : 4));
}

struct StatusRecord {
    QList<bool> statuses;
    QList<bool> successAtSignal;
};

void recordStatus(ProgramDevice &programmer, StatusRecord &record)
{
    QObject::connect(
        &programmer, &ProgramDevice::write_status, &programmer,
        [&programmer, &record](bool status) {
            record.statuses << status;
            record.successAtSignal << programmer.success;
        },
        Qt::DirectConnection);
}

bool runOnce(ProgramDevice &programmer)
{
    programmer.start();
    return programmer.wait(30000);
}

// A plugged-in slave whose memory does not hold the image yet, and a programmer for it.
struct Bench {
    Bench()
    {
        remote.setImage(QByteArray(RemoteProtocol::ImageSize, '\0'));
        functions.ReplaceEEPROMData(slaveImage());
        programmer.functions = &functions;
    }
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
    ProgramDevice programmer;
};

} // namespace

class TestProgramDevice : public QObject {
    Q_OBJECT
private slots:
    void slaveTakesEveryChunk();
    void stopsAtTheFirstChunkThatDoesNotReadBackEqual_data();
    void stopsAtTheFirstChunkThatDoesNotReadBackEqual();
    void imageOfAnotherLengthIsRefused_data();
    void imageOfAnotherLengthIsRefused();
    void nothingSentWithoutARemote();
    void runWritesTheImageItCopiedAtItsStart();
    void everyRunSignalsStartThenEnd_data();
    void everyRunSignalsStartThenEnd();
};

void TestProgramDevice::slaveTakesEveryChunk()
{
    Bench bench;
    CapturedMessages messages;

    QVERIFY(runOnce(bench.programmer));

    QVERIFY(bench.programmer.success);
    QCOMPARE(bench.remote.image(), slaveImage());
    const Frames frames = bench.remote.writtenFrames();
    QCOMPARE(frames.size(), ReportsBeforeFirstChunk + 2 * ChunkCount + 1);
    for (int chunk = 0; chunk < ChunkCount; ++chunk) {
        QCOMPARE(frames.at(ReportsBeforeFirstChunk + 2 * chunk), writeFrame(slaveImage(), chunk));
        QCOMPARE(frames.at(ReportsBeforeFirstChunk + 2 * chunk + 1), readBackFrame(chunk));
    }
    const QByteArray firstWrite = frames.at(ReportsBeforeFirstChunk);
    QCOMPARE(firstWrite.size(), 63);
    QCOMPARE(firstWrite.left(10), QByteArray::fromHex("02391100220000F00033"));
    QCOMPARE(firstWrite.mid(10, 51), slaveImage().left(51));
    QCOMPARE(frames.at(ReportsBeforeFirstChunk + 1), QByteArray::fromHex("020612002200 00F00033BB03"));
    QCOMPARE(frames.at(frames.size() - 3), QByteArray::fromHex("020A110022FC03F00004FFFFFFFFEF03"));
    QCOMPARE(frames.last(), AccessOff);
    QVERIFY(!bench.remote.memoryAccess());
    QCOMPARE(messages.texts(), QStringList{"LED is switched on"});
    QCOMPARE(bench.functions.CopyEEPROMData(), slaveImage());
}

enum class Spoil { KeepsOldContent, OneByteShort, OnlyEcho, Unanswered, PulledOut };
Q_DECLARE_METATYPE(Spoil)

void TestProgramDevice::stopsAtTheFirstChunkThatDoesNotReadBackEqual_data()
{
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<bool>("accessOffSent");

    QTest::newRow("memory keeps its old content from chunk 3") << Spoil::KeepsOldContent << true;
    QTest::newRow("read-back of chunk 3 one byte short") << Spoil::OneByteShort << true;
    QTest::newRow("read-back of chunk 3 only the echo") << Spoil::OnlyEcho << true;
    QTest::newRow("read-back of chunk 3 unanswered") << Spoil::Unanswered << true;
    // Gone before the read-back: access off cannot reach it, and it forgets access anyway.
    QTest::newRow("pulled out after the write of chunk 3") << Spoil::PulledOut << false;
}

void TestProgramDevice::stopsAtTheFirstChunkThatDoesNotReadBackEqual()
{
    QFETCH(Spoil, spoil);
    QFETCH(bool, accessOffSent);

    Bench bench;
    const int third = 2;
    const FaultScope atThirdReadBack(RemoteProtocol::ReadMemoryCode, ReadsBeforeFirstReadBack + third, 1, 1);
    switch (spoil) {
    case Spoil::KeepsOldContent:
        bench.remote.keepOldContentFrom(RemoteProtocol::ImageSpace, chunkAddress(third));
        break;
    case Spoil::OneByteShort:
        bench.remote.addFault(ReplyFault::FewerBytes, atThirdReadBack);
        break;
    case Spoil::OnlyEcho:
        bench.remote.addFault(ReplyFault::FewerBytes, FaultScope(RemoteProtocol::ReadMemoryCode, atThirdReadBack.skip, 1, 51));
        break;
    case Spoil::Unanswered:
        bench.remote.addFault(ReplyFault::NoAnswer, atThirdReadBack);
        break;
    case Spoil::PulledOut:
        bench.remote.pullOutAfterReports(ReportsBeforeFirstChunk + 2 * third + 1);
        break;
    }
    CapturedMessages messages;

    QVERIFY(runOnce(bench.programmer));

    QVERIFY(!bench.programmer.success);
    QCOMPARE(messages.textsBesidesLed(), QStringList{"Prog not success"});
    QCOMPARE(messages.all().last().function,
             QStringLiteral("bool ProgramDevice::WriteToEEPROM(unsigned char, long unsigned int, QByteArray)"));
    Frames expected = bench.remote.writtenFrames().mid(0, ReportsBeforeFirstChunk);
    for (int chunk = 0; chunk < third; ++chunk)
        expected << writeFrame(slaveImage(), chunk) << readBackFrame(chunk);
    expected << writeFrame(slaveImage(), third);
    if (spoil != Spoil::PulledOut)
        expected << readBackFrame(third);
    if (accessOffSent)
        expected << AccessOff;
    QCOMPARE(bench.remote.writtenFrames(), expected);
    QVERIFY(!bench.remote.memoryAccess());
    // The chunks before stay written.
    QCOMPARE(bench.remote.memory(RemoteProtocol::ImageSpace, RemoteProtocol::ImageAddress, 51 * third), slaveImage().left(51 * third));
}

void TestProgramDevice::imageOfAnotherLengthIsRefused_data()
{
    QTest::addColumn<int>("length");

    QTest::newRow("empty") << 0;
    QTest::newRow("1 byte") << 1;
    QTest::newRow("52 bytes") << 52;
    QTest::newRow("1020 bytes, a multiple of 51") << 1020;
    QTest::newRow("1023 bytes") << 1023;
    QTest::newRow("1025 bytes") << 1025;
}

void TestProgramDevice::imageOfAnotherLengthIsRefused()
{
    QFETCH(int, length);

    Bench bench;
    bench.functions.ReplaceEEPROMData(QByteArray(length, '\x5A'));
    CapturedMessages messages;

    QVERIFY(runOnce(bench.programmer));

    QVERIFY(!bench.programmer.success);
    QCOMPARE(bench.remote.writtenFrames(), Frames{});
    QCOMPARE(bench.remote.image(), QByteArray(RemoteProtocol::ImageSize, '\0'));
    QCOMPARE(messages.texts(), QStringList{"Prog not success"});
}

void TestProgramDevice::nothingSentWithoutARemote()
{
    SimulatedHidSystem system;
    const QString mouse = system.plugOtherDevice(0x046D, 0xC077);
    TarnokRerovFunctions functions;
    functions.ReplaceEEPROMData(slaveImage());
    ProgramDevice programmer;
    programmer.functions = &functions;
    CapturedMessages messages;

    QVERIFY(runOnce(programmer));

    QVERIFY(!programmer.success);
    QCOMPARE(system.reportsWrittenTo(mouse), Frames{});
    QCOMPARE(messages.texts(), QStringList{});
}

// A file loaded while a run is under way waits for the device and changes only the next run.
// An unanswered LED command (whose outcome nobody asks for) keeps the run going meanwhile.
void TestProgramDevice::runWritesTheImageItCopiedAtItsStart()
{
    Bench bench;
    bench.remote.addFault(ReplyFault::NoAnswer, FaultScope(RemoteProtocol::LedOnCode, 0, 1));
    QByteArray loaded = slaveImage();
    std::reverse(loaded.begin(), loaded.end());

    bench.programmer.start();
    QTRY_VERIFY(bench.remote.writtenCodes().contains(RemoteProtocol::LedOnCode));
    bench.functions.ReplaceEEPROMData(loaded);
    QVERIFY(bench.programmer.wait(30000));

    QVERIFY(bench.programmer.success);
    QCOMPARE(bench.remote.image(), slaveImage());
    QCOMPARE(bench.functions.CopyEEPROMData(), loaded);

    QVERIFY(runOnce(bench.programmer));
    QVERIFY(bench.programmer.success);
    QCOMPARE(bench.remote.image(), loaded);
}

void TestProgramDevice::everyRunSignalsStartThenEnd_data()
{
    QTest::addColumn<int>("imageLength");
    QTest::addColumn<bool>("result");

    QTest::newRow("slave programmed") << 1024 << true;
    QTest::newRow("image refused") << 1000 << false;
}

void TestProgramDevice::everyRunSignalsStartThenEnd()
{
    QFETCH(int, imageLength);
    QFETCH(bool, result);

    Bench bench;
    bench.functions.ReplaceEEPROMData(slaveImage().left(imageLength));
    StatusRecord record;
    recordStatus(bench.programmer, record);
    QSignalSpy spy(&bench.programmer, &ProgramDevice::write_status);

    for (int run = 1; run <= 2; ++run) {
        bench.programmer.success = !result;
        QVERIFY(runOnce(bench.programmer));
        QCOMPARE(bench.programmer.success, result);
    }

    QCOMPARE(record.statuses, (QList<bool>{true, false, true, false}));
    QCOMPARE(record.successAtSignal, (QList<bool>{false, result, false, result}));
    QCOMPARE(spy.count(), 4);
}

QTEST_GUILESS_MAIN(TestProgramDevice)
#include "tst_programdevice.moc"
