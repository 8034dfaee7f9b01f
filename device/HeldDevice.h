#pragma once

#include "Command.h"

#include <QByteArray>
#include <QtGlobal>

class TarnokRerovFunctions;
class USB;

// The remote control held by one thread. While it lives, no other exchange with the remote runs
// and nobody else reads or replaces the configuration image; every exchange, on the command
// object's transport or on a worker's own, goes through one. Only TarnokRerovFunctions hands
// them out (Hold, TryHold); the device is free again when the one holding it ends.
class HeldDevice
{
public:
    HeldDevice(HeldDevice &&other) noexcept;
    ~HeldDevice();
    HeldDevice(const HeldDevice &) = delete;
    HeldDevice &operator=(const HeldDevice &) = delete;
    HeldDevice &operator=(HeldDevice &&) = delete;

    // One request and its reply on the given transport (a worker's own); command holds the
    // reply afterwards. True when a well-formed reply came.
    bool Exchange(USB &transport, Command &command);

    // The command object's operations, on its own transport.
    bool SendCommand(quint16 code, QByteArray &data);
    bool SetMemoryAccess(bool on);
    bool ReadMemory(quint8 space, quint32 address, quint8 count);
    bool IdentifyDevice();
    bool CheckDevice(const Command &identification);
    void Free_Set();

    // The end of a transfer: memory access off if this hold may have left it on (an access-on
    // that any request followed without a well-formed access-off reply), sent once more when the
    // first got no well-formed reply. A remote that did not take it would keep its memory open;
    // the transfers run on worker threads, where the second wait keeps nobody waiting.
    void EndMemoryAccess();

    QByteArray EEPROMData() const;
    void ReplaceEEPROMData(const QByteArray &image);
    // The memory bytes of the latest ReadMemory.
    QByteArray readResult() const;

private:
    friend class TarnokRerovFunctions;

    // What became of one request.
    enum class Reply { WellFormed, Spoiled, Unanswered };

    // The device's lock is already taken; this object lets go of it.
    explicit HeldDevice(TarnokRerovFunctions &functions);

    static Reply exchange(USB &transport, Command &command);
    Reply exchange(Command &command);
    Reply switchMemoryAccess(bool on);
    Reply readMemory(quint8 space, quint32 address, quint8 count);
    bool ReadMemoryInto(quint8 space, quint32 address, quint8 count);
    void SendStatusRequest();

    TarnokRerovFunctions *functions;
    bool accessMayBeOn = false;
};
