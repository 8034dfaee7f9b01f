/*
 * Plays the remote's side of the protocol for the simulated HID system. Each written report
 * reaches take, which finds its code, picks at most one matching fault rule, builds the reply
 * through answer and the memory helpers, spoils it as the rule says, then hands it to the optional
 * spoiler. Memory regions, flags, rules and the hold and pull-out counters are guarded by the
 * core's mutex. The public getters and setters lock it themselves or through a method that does;
 * take, holdIfDue, pullOutDue and the private helpers expect the caller to hold it. A hold is a
 * handshake on the core's condition variable: holdAt arms it, the writer blocks in holdIfDue,
 * waitUntilHeld sees it, and releaseHold wakes it.
 */
#include "SimulatedRemote.h"

#include <algorithm>
#include <chrono>

using Lock = std::lock_guard<std::mutex>;
using namespace RemoteProtocol;

namespace {
// What the unframed status reply carries: two status bytes, two words. Nobody reads them.
const QByteArray StatusReply = QByteArray::fromHex("0201003412785603");
// Data that still fits one input report behind the report id: 64 - 7 frame bytes.
constexpr int MaxReplyData = SimFrame::ReportSize - 1 - 7;

// Assembles four bytes from `at` little-endian first; for example 00 00 F0 00 gives 0x00F00000.
// Callers check the payload size before calling, so at+3 stays inside `bytes`.
quint32 le32At(const QByteArray &bytes, int at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<quint32>(static_cast<quint8>(bytes.at(at + i))) << (8 * i);
    return v;
}
} // namespace

// The order of the two regions matters, because region() finds the image at index 0 and the flag
// block at index 1.
SimulatedRemote::SimulatedRemote(sim::Core *core, sim::Interface *hid) : core(core), hid(hid)
{
    // An erased EEPROM reads 0xFF; the flag block says "right kind of device".
    regions.push_back({ImageAddress, QByteArray(ImageSize, '\xFF')});
    // Only byte 0 of the flag block is set; setFlagByte overwrites that byte, and the rest stays
    // zero.
    QByteArray flags(FlagBlockSize, '\0');
    flags[0] = RightKindFlag;
    regions.push_back({FlagAddress, flags});
}

// Any other space gives null. memory() turns that into an empty result, setMemory into a fatal
// error, and protocol reads and writes into a refusal.
SimulatedRemote::Region *SimulatedRemote::region(quint8 space)
{
    // regions[0] is the image space, regions[1] the flag block.
    if (space == ImageSpace)
        return &regions[0];
    if (space == FlagSpace)
        return &regions[1];
    return nullptr;
}

QString SimulatedRemote::path() const
{
    Lock lock(core->mutex);
    return hid->path;
}

QList<QByteArray> SimulatedRemote::writtenReports() const
{
    Lock lock(core->mutex);
    return hid->written;
}

QList<QByteArray> SimulatedRemote::writtenFrames() const
{
    QList<QByteArray> frames;
    for (const QByteArray &report : writtenReports()) {
        // A status request is not framed, so it is shown as its single byte rather than parsed.
        if (codeOf(report) == StatusRequest) {
            frames.append(QByteArray(1, SimFrame::StatusRequest));
            continue;
        }
        const SimFrame::Request request = SimFrame::parseRequest(report);
        frames.append(request.valid ? request.frame : report.mid(1));
    }
    return frames;
}

QList<quint16> SimulatedRemote::writtenCodes() const
{
    QList<quint16> codes;
    for (const QByteArray &report : writtenReports())
        codes.append(codeOf(report));
    return codes;
}

// Byte 1 is the first byte behind the report id; the report needs at least two bytes.
quint16 SimulatedRemote::codeOf(const QByteArray &report)
{
    return report.at(1) == SimFrame::StatusRequest ? StatusRequest : SimFrame::parseRequest(report).code;
}

// Only the record is reset: memory, faults, the hold, the pull-out count and the keep setting stay
// as they are.
void SimulatedRemote::clearRecord()
{
    Lock lock(core->mutex);
    hid->written.clear();
    hid->reads.clear();
    interleaved = 0;
}

int SimulatedRemote::interleavedRequests() const
{
    Lock lock(core->mutex);
    return interleaved;
}

QList<SimulatedRead> SimulatedRemote::reads() const
{
    Lock lock(core->mutex);
    return hid->reads;
}

bool SimulatedRemote::memoryAccess() const
{
    Lock lock(core->mutex);
    return access;
}

bool SimulatedRemote::ledOn() const
{
    Lock lock(core->mutex);
    return led;
}

QByteArray SimulatedRemote::image() const
{
    return memory(ImageSpace, ImageAddress, ImageSize);
}

void SimulatedRemote::setImage(const QByteArray &image)
{
    // A longer image is cut to ImageSize; a shorter one overwrites only the first bytes.
    setMemory(ImageSpace, ImageAddress, image.left(ImageSize));
}

QByteArray SimulatedRemote::memory(quint8 space, quint32 address, int length) const
{
    Lock lock(core->mutex);
    Region *r = const_cast<SimulatedRemote *>(this)->region(space);
    // An end past the region is not an error, because mid returns what is there. With 1024 image
    // bytes from 0xF00000, reading 8 at 0xF003FC gives 4 bytes.
    if (!r || address < r->base)
        return {};
    return r->bytes.mid(static_cast<int>(address - r->base), length);
}

void SimulatedRemote::setMemory(quint8 space, quint32 address, const QByteArray &bytes)
{
    Lock lock(core->mutex);
    Region *r = region(space);
    // The whole array must fit, so 2 bytes at the last address are fatal; the region never grows.
    if (!r || address < r->base || address - r->base + bytes.size() > static_cast<quint32>(r->bytes.size()))
        qFatal("SimulatedRemote::setMemory: outside the memory of space 0x%02x", space);
    r->bytes.replace(static_cast<int>(address - r->base), bytes.size(), bytes);
}

void SimulatedRemote::keepOldContentFrom(quint8 space, quint32 address)
{
    Lock lock(core->mutex);
    // There is one keep setting, so a later call replaces the earlier one.
    keeping = true;
    keepSpace = space;
    keepFrom = address;
}

void SimulatedRemote::setKindWord(quint32 word)
{
    Lock lock(core->mutex);
    kindWord = word;
}

void SimulatedRemote::setFlagByte(quint8 flag)
{
    setMemory(FlagSpace, FlagAddress, QByteArray(1, static_cast<char>(flag)));
}

void SimulatedRemote::setIdentifyReplyCode(quint16 code)
{
    Lock lock(core->mutex);
    identifyCode = code;
}

void SimulatedRemote::setIdentificationRecord(const QByteArray &bytes)
{
    Lock lock(core->mutex);
    // From then on the record is returned as given, so WrongKindWord has no effect on it.
    customRecord = true;
    record = bytes;
}

void SimulatedRemote::addFault(ReplyFault fault, FaultScope scope)
{
    Lock lock(core->mutex);
    // Rules are tried in the order they were added, and the first one that matches wins.
    rules.push_back({fault, scope});
}

void SimulatedRemote::clearFaults()
{
    Lock lock(core->mutex);
    rules.clear();
    // A pending pullOutAfterReports is cancelled as well; the spoiler and the hold stay.
    reportsUntilPullOut = -1;
}

void SimulatedRemote::pullOut()
{
    QString path;
    {
        Lock lock(core->mutex);
        // When core->unplug returns false, nothing changes and no removal is announced; the
        // announcement is made only after the lock is released.
        if (!core->unplug(hid))
            return;
        access = false;
        led = false;
        path = hid->path;
    }
    sim::announceRemoval(core, path);
}

void SimulatedRemote::pullOutAfterReports(int reports)
{
    Lock lock(core->mutex);
    reportsUntilPullOut = reports;
}

void SimulatedRemote::plugBackIn()
{
    QString path;
    {
        Lock lock(core->mutex);
        if (hid->present)
            return;
        // The entry is rotated to the end of the list: [A, R, B] becomes [A, B, R].
        auto it = std::find_if(core->interfaces.begin(), core->interfaces.end(),
                               [this](const auto &entry) { return entry.get() == hid; });
        std::rotate(it, it + 1, core->interfaces.end());
        hid->present = true;
        access = false;
        led = false;
        path = hid->path;
    }
    sim::announceArrival(core, path);
}

// holdReleased is reset so that an earlier release does not let the new hold pass at once.
void SimulatedRemote::holdAt(quint16 code, int skip)
{
    Lock lock(core->mutex);
    holdArmed = true;
    holdCode = code;
    holdSkip = skip;
    holdReleased = false;
}

bool SimulatedRemote::waitUntilHeld()
{
    std::unique_lock<std::mutex> lock(core->mutex);
    // With a predicate, wait_for returns the predicate's value, so the result is false after
    // thirty seconds with nobody held.
    return core->holdChanged.wait_for(lock, std::chrono::seconds(30), [this] { return holding; });
}

void SimulatedRemote::releaseHold()
{
    Lock lock(core->mutex);
    // Clearing holdArmed also cancels a hold that is armed but not yet reached.
    holdArmed = false;
    holdReleased = true;
    core->holdChanged.notify_all();
}

// After holdAt(0x12, 2), the first two 0x12 reports pass and the third blocks. The wait releases
// the mutex, so waitUntilHeld and releaseHold can run; the writer takes it back before it goes on.
void SimulatedRemote::holdIfDue(std::unique_lock<std::mutex> &lock, const QByteArray &report)
{
    if (!holdArmed || codeOf(report) != holdCode)
        return;
    if (holdSkip > 0) {
        --holdSkip;
        return;
    }
    holdArmed = false;
    holding = true;
    core->holdChanged.notify_all();
    core->holdChanged.wait(lock, [this] { return holdReleased; });
    holding = false;
}

// The value -1 means off. After pullOutAfterReports(2), the count goes 2→1 on the first report and
// 1→0 on the second, and the third report returns true. Only the flags are cleared here; the
// unplugging is left to the caller.
bool SimulatedRemote::pullOutDue()
{
    if (reportsUntilPullOut == 0) {
        reportsUntilPullOut = -1;
        access = false;
        led = false;
        return true;
    }
    if (reportsUntilPullOut > 0)
        --reportsUntilPullOut;
    return false;
}

// A matching rule with skips left uses one and the scan goes on, so a later rule can still spoil
// the same request. A rule that matches is counted even when its fault does nothing for that
// request, such as FewerBytes on an identify. Forever (-1) is never counted down. FaultScope(0x12,
// 5, 1) lets five reads pass, spoils the sixth, then is spent. The returned pointer points into
// rules.
const SimulatedRemote::Rule *SimulatedRemote::faultFor(quint16 code)
{
    for (Rule &rule : rules) {
        FaultScope &s = rule.scope;
        if ((s.code != FaultScope::AnyCode && s.code != code) || s.times == 0)
            continue;
        if (s.skip > 0) {
            --s.skip;
            continue;
        }
        if (s.times > 0)
            --s.times;
        return &rule;
    }
    return nullptr;
}

QByteArray SimulatedRemote::identificationRecord(const Rule *fault) const
{
    if (customRecord)
        return record;
    // Bytes 0..11 are the remote's own business; 12..15 the kind word.
    QByteArray r = QByteArray::fromHex("524552303100010200000000");
    const bool wrongKind = fault && fault->fault == ReplyFault::WrongKindWord;
    // With bytes 1, the XOR is 1 << 5 = 0x20, which flips bit 5 of the kind word.
    r += SimFrame::le32(wrongKind ? kindWord ^ (static_cast<quint32>(fault->scope.bytes) << 5) : kindWord);
    return r;
}

void SimulatedRemote::setReplySpoiler(ReplySpoiler replySpoiler)
{
    Lock lock(core->mutex);
    spoiler = std::move(replySpoiler);
}

std::vector<QByteArray> SimulatedRemote::take(const QByteArray &report)
{
    std::vector<QByteArray> replies = replyTo(report);
    return spoiler ? spoiler(report, std::move(replies)) : replies;
}

// NoAnswer returns before answer(), so the request is not carried out. ReplyLost returns after it,
// so writes and switches of access or the LED still happen. WrongChecksum skips status replies and
// frames whose byte 1 is zero, and XORs the byte before the last.
std::vector<QByteArray> SimulatedRemote::replyTo(const QByteArray &report)
{
    const quint16 code = codeOf(report);
    const bool status = code == StatusRequest;
    const SimFrame::Request request = status ? SimFrame::Request{} : SimFrame::parseRequest(report);
    const Rule *fault = faultFor(code);
    if (fault && fault->fault == ReplyFault::NoAnswer)
        return {};

    QByteArray frame = status ? StatusReply : answer(request, fault);
    if (fault && fault->fault == ReplyFault::ReplyLost)
        return {};
    if (fault && fault->fault == ReplyFault::WrongChecksum && !status && static_cast<quint8>(frame.at(1)) > 0)
        frame[frame.size() - 2] = static_cast<char>(frame.at(frame.size() - 2) ^ 0x5A);
    if (fault && fault->fault == ReplyFault::StrayStartByte)
        frame.prepend(SimFrame::Start);
    return {SimFrame::report(frame)};
}

// A request that does not parse gets a refusal carrying the code it parsed to. readMemory signals
// a refusal with a null array; a reply it accepts is never null, because it always holds the echo.
QByteArray SimulatedRemote::answer(const SimFrame::Request &request, const Rule *fault)
{
    const quint16 code = request.code;
    const QByteArray refusal = SimFrame::reply(code, {}, SimFrame::Refuse);
    if (!request.valid)
        return refusal;
    const QByteArray &p = request.payload;
    switch (code) {
    case IdentifyCode:
        return p == QByteArray(1, '\0') ? SimFrame::reply(identifyCode, identificationRecord(fault)) : refusal;
    case MemoryAccessCode:
        if (p.size() != 1 || static_cast<quint8>(p.at(0)) > 1)
            return refusal;
        // Payload 0 switches access off and is still answered as a success.
        access = p.at(0) == 1;
        return SimFrame::reply(code, {});
    case LedOnCode:
        if (p != LedPayload)
            return refusal;
        led = true;
        return SimFrame::reply(code, {});
    case MemoryCommandCode:
        return access && p.size() == 9 ? SimFrame::reply(code, {}) : refusal;
    case ReadMemoryCode: {
        const QByteArray data = access ? readMemory(p, fault) : QByteArray();
        return data.isNull() ? refusal : SimFrame::reply(code, data);
    }
    case WriteMemoryCode:
        return access && writeMemory(p) ? SimFrame::reply(code, {}) : refusal;
    default:
        return refusal;
    }
}

// The whole requested range must fit before any fault changes the count. With bytes 4 on an 8-byte
// read at base+1016 of 1024, MoreBytes gives 12: mid yields 8 and four zeros are appended.
// FewerBytes stops at 0, and MoreBytes is capped so that the echo and the data fit one report.
QByteArray SimulatedRemote::readMemory(const QByteArray &payload, const Rule *fault)
{
    if (payload.size() != EchoSize)
        return {};
    Region *r = region(static_cast<quint8>(payload.at(0)));
    const quint32 address = le32At(payload, 1);
    const int asked = static_cast<quint8>(payload.at(5));
    if (!r || address < r->base || address - r->base + asked > static_cast<quint32>(r->bytes.size()))
        return {};
    int count = asked;
    if (fault && fault->fault == ReplyFault::FewerBytes)
        count = std::max(0, asked - fault->scope.bytes);
    if (fault && fault->fault == ReplyFault::MoreBytes)
        count = std::min(MaxReplyData - EchoSize, asked + fault->scope.bytes);
    QByteArray echo = payload;
    quint32 from = address;
    if (fault && fault->fault == ReplyFault::WrongEcho) {
        from = address + static_cast<quint32>(fault->scope.bytes);
        echo.replace(1, 4, SimFrame::le32(from));
    }
    QByteArray bytes = r->bytes.mid(static_cast<int>(from - r->base), count);
    bytes += QByteArray(count - bytes.size(), '\0'); // past the end of its memory it reads zeros
    return echo + bytes;
}

// The payload must be exactly the echo plus n bytes. With keepFrom at base+0x100, a 4-byte write
// at base+0xFE changes two bytes and is still acknowledged.
bool SimulatedRemote::writeMemory(const QByteArray &payload)
{
    if (payload.size() < EchoSize)
        return false;
    const quint8 space = static_cast<quint8>(payload.at(0));
    Region *r = region(space);
    const quint32 address = le32At(payload, 1);
    const int n = static_cast<quint8>(payload.at(5));
    if (!r || payload.size() != EchoSize + n || address < r->base ||
        address - r->base + n > static_cast<quint32>(r->bytes.size()))
        return false;
    for (int i = 0; i < n; ++i) {
        if (keeping && space == keepSpace && address + static_cast<quint32>(i) >= keepFrom)
            continue;
        r->bytes[static_cast<int>(address - r->base) + i] = payload.at(EchoSize + i);
    }
    return true;
}
