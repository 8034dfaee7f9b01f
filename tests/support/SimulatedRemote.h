#pragma once
// A simulated rerov remote control: speaks its side of the protocol byte for byte, records
// every report written to it and can be told to fail in each way a real remote or cable can.
//
//   SimulatedHidSystem system;                 // installs itself as the HID system
//   SimulatedRemote &remote = system.plugRemote();
//   remote.setImage(image);                    // memory space 0x22 from 0xF00000
//   remote.addFault(ReplyFault::NoAnswer, FaultScope(SimulatedRemote::ReadMemory, 5, 1));
//   ... run the device code ...
//   QCOMPARE(remote.writtenFrames().first(), SimFrame::request(0x02, QByteArray(1, '\0')));
//
// It takes the codes, the memory layout and the LED payload from RemoteProtocol.h; the framing
// it checks and answers with is its own (SimFrame.h).
//
// What it answers (reply code = request code, 0x41 behind the code):
//   0x16 raw status request  -> 02 01 00 34 12 78 56 03 (unframed)
//   0x02 identify            -> the identification record: 16 bytes, kind word (LE) in bytes 12..15
//   0x1E memory access 01/00 -> no data; switches access on/off
//   0x12 read memory         -> the 6 payload bytes echoed, then the memory bytes
//   0x11 write memory        -> no data; writes the bytes (space, address LE32, n, n bytes)
//   0x10 memory command      -> no data
//   0x51 LED on (16 fixed bytes) -> no data; ledOn() from then on
// Memory commands while access is off, requests it cannot parse, unknown codes and addresses
// outside its memory get a refusal: the same reply frame with 0x4E in place of 0x41, no data.
// Pulling it out and plugging it back in switches memory access and the LED off.
//
// All methods are safe to call while device code runs in other threads.
#include "RemoteProtocol.h"
#include "SimFrame.h"
#include "SimulatedCore.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

enum class ReplyFault {
    NoAnswer,       // no reply: the host's read runs into its time limit
    ReplyLost,      // the request is carried out, but its reply never comes
    WrongChecksum,  // the checksum byte of a reply with data is wrong
    StrayStartByte, // a stray 0x02 in front of the reply frame
    FewerBytes,     // a memory read answers `bytes` fewer memory bytes than asked (echo kept)
    MoreBytes,      // ... or `bytes` more (as far as a report holds them)
    WrongEcho,      // a memory read answers the echo and the bytes of the address `bytes` further on
    WrongKindWord,  // an identification record carries another family's kind word: XOR `bytes` << 5
};

// Which replies a fault spoils: those to requests with `code` (AnyCode: all; 0x16: the status
// request), after letting `skip` of them through untouched, `times` of them (Forever: all).
struct FaultScope {
    static constexpr int AnyCode = -1;
    static constexpr int Forever = -1;
    FaultScope() = default;
    explicit FaultScope(int code, int skip = 0, int times = Forever, int bytes = 1)
        : code(code), skip(skip), times(times), bytes(bytes)
    {
    }
    int code = AnyCode;
    int skip = 0;
    int times = Forever;
    int bytes = 1; // FewerBytes / MoreBytes / WrongEcho / WrongKindWord only
};

class SimulatedRemote {
public:
    // Made by the system; the core owns it.
    SimulatedRemote(sim::Core *core, sim::Interface *hid);

    QString path() const;

    // --- What was sent to it ---
    // Every 65-byte report written to it, in order, report id in front.
    QList<QByteArray> writtenReports() const;
    // The same reports as frames: a request frame without report id and trailing zeros; a status
    // request as the single byte 16; a report it cannot parse as the 64 bytes behind the report id.
    QList<QByteArray> writtenFrames() const;
    // The codes of the written requests, in order (0x16 for a status request).
    QList<quint16> writtenCodes() const;
    void clearRecord();
    // Requests written while the reply to the previous one was still unread on every handle:
    // two exchanges interleaved.
    int interleavedRequests() const;
    // Every read of an input report from it, on any handle, in order.
    QList<SimulatedRead> reads() const;

    // --- Its state ---
    bool memoryAccess() const;
    bool ledOn() const;
    QByteArray image() const;
    void setImage(const QByteArray &image); // 1024 bytes
    QByteArray memory(quint8 space, quint32 address, int length) const;
    void setMemory(quint8 space, quint32 address, const QByteArray &bytes);
    // Writes from this address on (in that space) are acknowledged but change nothing.
    void keepOldContentFrom(quint8 space, quint32 address);

    // --- Who it says it is ---
    void setKindWord(quint32 kindWord);           // bytes 12..15 of the identification record
    void setFlagByte(quint8 flag);                // first byte of the flag block (1 by default)
    void setIdentifyReplyCode(quint16 code);      // 0x02 by default
    void setIdentificationRecord(const QByteArray &record); // the whole record, any length

    // --- Faults ---
    void addFault(ReplyFault fault, FaultScope scope = FaultScope());
    void clearFaults();
    // Pulled out now: gone from the list, its open handles fail. Announced as a removal.
    void pullOut();
    // Takes `reports` more reports, answering each, and is pulled out when the next one is written
    // (that write fails).
    void pullOutAfterReports(int reports);
    // Back in, at the end of the list. Announced as an arrival.
    void plugBackIn();
    // Every written report and the replies it earned (none when it got no answer) pass through
    // the spoiler, which returns the reports the host receives instead: any number, any length.
    // It runs with the system's lock held, so it must not call back into the remote or the system.
    using ReplySpoiler = std::function<std::vector<QByteArray>(const QByteArray &request, std::vector<QByteArray> replies)>;
    void setReplySpoiler(ReplySpoiler spoiler); // an empty one: replies as they are

    // --- Holding a transfer where it stands ---
    // The thread that writes the next request with `code` (0x16: the status request), after
    // letting `skip` of them through, is held inside its write, before the remote takes the
    // request, until releaseHold(). Whatever that thread holds stays held meanwhile.
    void holdAt(quint16 code, int skip = 0);
    // Waits until a thread is held there; false when none came within half a minute.
    bool waitUntilHeld();
    void releaseHold();

    // The system's side (lock held): the replies to one written report, 0 or 1 of them unless a
    // spoiler is set.
    std::vector<QByteArray> take(const QByteArray &report);
    // Lock held: holds the writing thread here when the report is the one holdAt asked for.
    void holdIfDue(std::unique_lock<std::mutex> &lock, const QByteArray &report);
    // Lock held: counts the report against pullOutAfterReports; true when it must be pulled out instead.
    bool pullOutDue();
    // Lock held: a request came while the reply to the previous one was still unread.
    void noteInterleaved() { ++interleaved; }

private:
    struct Rule {
        ReplyFault fault;
        FaultScope scope;
    };
    struct Region {
        quint32 base;
        QByteArray bytes;
    };
    static quint16 codeOf(const QByteArray &report);
    std::vector<QByteArray> replyTo(const QByteArray &report);
    const Rule *faultFor(quint16 code);
    Region *region(quint8 space);
    QByteArray identificationRecord(const Rule *fault) const;
    QByteArray answer(const SimFrame::Request &request, const Rule *fault);
    QByteArray readMemory(const QByteArray &payload, const Rule *fault);
    bool writeMemory(const QByteArray &payload);

    sim::Core *const core;
    sim::Interface *const hid;

    std::vector<Region> regions;
    std::vector<Rule> rules;
    ReplySpoiler spoiler;
    bool access = false;
    bool led = false;
    int interleaved = 0;
    int reportsUntilPullOut = -1;
    quint32 kindWord = RemoteProtocol::KindWordFamily;
    quint16 identifyCode = RemoteProtocol::IdentifyCode;
    bool customRecord = false;
    QByteArray record;
    bool keeping = false;
    quint8 keepSpace = 0;
    quint32 keepFrom = 0;
    bool holdArmed = false;
    quint16 holdCode = 0;
    int holdSkip = 0;
    bool holding = false;
    bool holdReleased = false;
};
