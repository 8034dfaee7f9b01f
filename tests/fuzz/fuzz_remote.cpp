// A hostile remote: the simulated remote control answers whole master reads and programming runs,
// and the input decides for every reply whether the host gets it as sent or spoiled: a flipped
// byte, a wrong checksum, a frame cut short, a report too short or too long, a byte put in,
// dropped, late, twice, behind a stray start byte; and when the remote is pulled out.
//
// After every run: a read that reports success stored exactly the remote's memory, and a failed one
// left the image empty (as it was, when it gave up before the image was read); a programming run
// that reports success left the remote's memory equal to the image; memory access is off
// wherever the remote is still plugged in.
#include "FuzzSupport.h"

#include "ProgramDevice.h"
#include "ReadMaster.h"
#include "RemoteProtocol.h"
#include "SimFrame.h"
#include "SimulatedHidSystem.h"
#include "TarnokRerovFunctions.h"

#include <memory>
#include <vector>

namespace {

constexpr int ImageSize = RemoteProtocol::ImageSize;
using RemoteProtocol::CheckOffset;

// The simulated remote answers inside the write, so whatever a read finds at once is all that
// will ever come: reads need not wait, and a late or dropped reply costs no time.
class ImmediateConnection : public HidConnection
{
public:
    explicit ImmediateConnection(std::unique_ptr<HidConnection> inner) : inner(std::move(inner)) {}
    bool writeReport(const unsigned char *report, int size) override { return inner->writeReport(report, size); }
    int readReport(unsigned char *report, int capacity, int) override { return inner->readReport(report, capacity, 0); }

private:
    std::unique_ptr<HidConnection> inner;
};

class ImmediateHidSystem : public HidSystem
{
public:
    explicit ImmediateHidSystem(HidSystem &inner) : inner(inner), previous(HidSystem::install(this)) {}
    ~ImmediateHidSystem() override { HidSystem::install(previous); }

    std::vector<HidInterface> presentInterfaces() override { return inner.presentInterfaces(); }
    std::unique_ptr<HidConnection> open(const QString &path) override
    {
        std::unique_ptr<HidConnection> connection = inner.open(path);
        if (!connection)
            return nullptr;
        return std::make_unique<ImmediateConnection>(std::move(connection));
    }

private:
    HidSystem &inner;
    HidSystem *previous;
};

enum class Spoil { Flip, WrongChecksum, CutFrame, ShortReport, LongReport, InsertedByte, Dropped, Late, Twice,
                   StrayStartByte, Count };
// Choices below this let the reply through as it is.
constexpr std::uint8_t FirstSpoil = 0x60;

// One choice from the input for every reply. Offsets are into the 65-byte report: the report id,
// then 02 N code code 41 data checksum 03.
class Spoiler
{
public:
    explicit Spoiler(fuzz::Input &input) : input(input) {}

    std::vector<QByteArray> operator()(const QByteArray &, std::vector<QByteArray> replies)
    {
        // A reply that missed its read arrives on the handles that are open at the next request.
        std::vector<QByteArray> delivered;
        delivered.swap(late);
        for (QByteArray &reply : replies)
            spoil(reply, delivered);
        return delivered;
    }

private:
    void spoil(QByteArray &report, std::vector<QByteArray> &delivered)
    {
        const std::uint8_t choice = input.byte();
        if (choice < FirstSpoil) {
            delivered.push_back(report);
            return;
        }
        switch (Spoil((choice - FirstSpoil) % int(Spoil::Count))) {
        case Spoil::Flip: {
            const int at = input.byte() % report.size();
            const std::uint8_t mask = input.byte();
            report[at] = char(report.at(at) ^ (mask ? mask : 0xFF));
            break;
        }
        case Spoil::WrongChecksum: {
            const int length = quint8(report.at(2));
            if (report.at(1) == SimFrame::Start && length > 0 && 6 + length < report.size())
                report[6 + length] = char(report.at(6 + length) ^ (input.byte() | 1));
            break;
        }
        case Spoil::CutFrame: {
            const int kept = input.byte() % report.size();
            report = report.left(kept) + QByteArray(report.size() - kept, '\0');
            break;
        }
        case Spoil::ShortReport:
            report.truncate(input.byte() % report.size());
            break;
        case Spoil::LongReport:
            report.append(QByteArray(1 + input.byte() % 8, char(input.byte())));
            break;
        case Spoil::InsertedByte: {
            const int at = 1 + input.byte() % (report.size() - 1);
            report.insert(at, char(input.byte()));
            report.truncate(SimFrame::ReportSize);
            break;
        }
        case Spoil::Dropped:
            return;
        case Spoil::Late:
            late.push_back(report);
            return;
        case Spoil::Twice:
            delivered.push_back(report);
            break;
        case Spoil::StrayStartByte:
            report.insert(1, SimFrame::Start);
            report.truncate(SimFrame::ReportSize);
            break;
        case Spoil::Count:
            break;
        }
        delivered.push_back(report);
    }

    fuzz::Input &input;
    std::vector<QByteArray> late;
};

// The workers' threads run here, in this thread, one transfer per call.
class MasterRead : public ReadMaster
{
public:
    using ReadMaster::run;
};

class SlaveProgramming : public ProgramDevice
{
public:
    using ProgramDevice::run;
};

// Seed 0 gives an erased memory; any other seed a varied one that a complete read accepts.
QByteArray memoryFrom(quint16 seed)
{
    QByteArray memory(ImageSize, char(0xFF));
    quint32 state = seed;
    for (int i = 0; seed != 0 && i < ImageSize; ++i) {
        state = state * 1103515245u + 12345u;
        memory[i] = char(state >> 16);
    }
    memory[CheckOffset] = char(RemoteProtocol::CheckValue);
    return memory;
}

// The remote behind the spoiler, the device command object of the window, and the checks.
struct Rig {
    explicit Rig(fuzz::Input &input) : input(input), spoiler(input)
    {
        remote.setReplySpoiler([this](const QByteArray &request, std::vector<QByteArray> replies) {
            return spoiler(request, std::move(replies));
        });
    }

    bool plugged() { return !system.presentInterfaces().empty(); }

    // Pulled out after a number of reports that the input chooses, or not at all.
    void choosePullOut()
    {
        const std::uint8_t choice = input.byte();
        if (choice >= 0x80)
            remote.pullOutAfterReports(choice - 0x80);
    }

    void checkAccessOff()
    {
        if (plugged())
            FUZZ_CHECK(!remote.memoryAccess());
    }

    // The chunk loop or the LED command started: the old image is gone whatever comes.
    bool imageRequested()
    {
        for (const QByteArray &frame : remote.writtenFrames()) {
            if (frame.size() < 5)
                continue; // the status request
            const quint16 code = quint16(quint8(frame.at(2)));
            if (code == RemoteProtocol::LedOnCode
                || (code == RemoteProtocol::ReadMemoryCode && quint8(frame.at(4)) == RemoteProtocol::ImageSpace))
                return true;
        }
        return false;
    }

    void read()
    {
        const QByteArray before = functions.CopyEEPROMData();
        const QByteArray memory = remote.image();
        remote.clearRecord();
        choosePullOut();
        MasterRead master;
        master.functions = &functions;
        master.run();

        const QByteArray after = functions.CopyEEPROMData();
        if (master.success) {
            FUZZ_CHECK(after == memory);
        } else {
            FUZZ_CHECK(after.isEmpty() || after == before);
            if (imageRequested())
                FUZZ_CHECK(after.isEmpty());
        }
        checkAccessOff();
    }

    void program()
    {
        const QByteArray image = functions.CopyEEPROMData();
        choosePullOut();
        SlaveProgramming programming;
        programming.functions = &functions;
        programming.run();

        FUZZ_CHECK(functions.CopyEEPROMData() == image);
        if (programming.success)
            FUZZ_CHECK(remote.image() == image);
        checkAccessOff();
    }

    fuzz::Input &input;
    Spoiler spoiler;
    SimulatedHidSystem system;
    ImmediateHidSystem immediate{system};
    SimulatedRemote &remote = system.plugRemote();
    TarnokRerovFunctions functions;
};

enum Runs { Read, Program, ReadThenProgram, ProgramThenRead };

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input input(data, size);
    Rig rig(input);
    SimulatedRemote &remote = rig.remote;

    const std::uint8_t plan = input.byte();
    const auto runs = Runs(plan & 3);
    const bool plugBackIn = plan & 0x04;
    switch (plan >> 3 & 3) {
    case 2:
        remote.setKindWord(input.number<quint32>());
        break;
    case 3:
        remote.setIdentifyReplyCode(input.number<quint16>());
        break;
    default:
        break;
    }
    if (plan & 0x20)
        remote.setFlagByte(input.byte());
    if (plan & 0x40)
        remote.keepOldContentFrom(RemoteProtocol::ImageSpace,
                                  RemoteProtocol::ImageAddress + input.number<quint16>() % ImageSize);
    const quint16 seed = input.number<quint16>();
    remote.setImage(memoryFrom(seed));
    // What the window held before: a read that gives up early must leave it.
    QByteArray image = memoryFrom(quint16(seed ^ 0x5AA5));
    if (plan & 0x80)
        image.resize(input.number<quint16>() % (2 * ImageSize));
    rig.functions.ReplaceEEPROMData(image);

    auto nextRun = [&] {
        if (plugBackIn && !rig.plugged())
            remote.plugBackIn();
    };
    switch (runs) {
    case Read:
        rig.read();
        break;
    case Program:
        rig.program();
        break;
    case ReadThenProgram:
        rig.read();
        // Another slave: the same remote with other memory.
        remote.setImage(memoryFrom(quint16(~seed)));
        nextRun();
        rig.program();
        break;
    case ProgramThenRead:
        rig.program();
        nextRun();
        rig.read();
        break;
    }
    return 0;
}
