/*
 * Wraps each device operation in a hold on the shared mutex. The blocking forms call Hold(), which
 * waits on lock, and run the operation on a temporary HeldDevice. The Try forms use tryLock and
 * give up at once. Frame building and parsing pass straight to the free functions without locking.
 * The constructor connects the object's own USBConnectionStatus signal to USBConnectionChanged, so
 * emitting a connect sends a status request whenever the device is free.
 */
#include "TarnokRerovFunctions.h"

#include "ByteWriter.h"
#include "Frame.h"
#include "MemoryPayload.h"
#include "RemoteProtocol.h"

using namespace RemoteProtocol;

TarnokRerovFunctions::TarnokRerovFunctions(QObject *parent)
    : QObject(parent)
{
    connect(this, SIGNAL(USBConnectionStatus(bool)), this, SLOT(USBConnectionChanged(bool)));
}

void TarnokRerovFunctions::BuildFrame(const Command &command, QByteArray &frame)
{
    ::BuildFrame(command, frame);
}

bool TarnokRerovFunctions::ParseFrame(const QByteArray &report, Command &command)
{
    return ::ParseFrame(report, command);
}

bool TarnokRerovFunctions::ParseStatusReply(const QByteArray &report)
{
    return ::ParseStatusReply(report);
}

HeldDevice TarnokRerovFunctions::Hold()
{
    // The HeldDevice is returned with lock still locked. A thread that already holds the device
    // must not call any blocking form here, or it waits on itself.
    lock.lock();
    return HeldDevice(*this);
}

std::optional<HeldDevice> TarnokRerovFunctions::TryHold()
{
    if (!lock.tryLock())
        return std::nullopt;
    return HeldDevice(*this);
}

bool TarnokRerovFunctions::SendCommand(quint16 code, QByteArray &data)
{
    // The temporary from Hold() lives to the end of the full expression, so the hold covers the
    // whole SendCommand call.
    return Hold().SendCommand(code, data);
}

bool TarnokRerovFunctions::SetMemoryAccess(bool on)
{
    return Hold().SetMemoryAccess(on);
}

bool TarnokRerovFunctions::MemoryCommand(quint8 space, quint32 first, quint32 second)
{
    QByteArray payload;
    // The payload is the space byte followed by two little-endian 32-bit words, nine bytes in all.
    // For example, first = 0xF00000 goes out as 00 00 F0 00.
    ByteWriter writer(&payload, ByteOrder::LittleEndian, true);
    writer.putByte(space);
    writer.putUInt32(first);
    writer.putUInt32(second);
    return SendCommand(MemoryCommandCode, payload);
}

bool TarnokRerovFunctions::WriteMemory(quint8 space, quint32 address, const QByteArray &data)
{
    // The 6-byte space/address/count header is followed by the data itself. The count byte is the
    // low byte of the data length, so 51 bytes give a count of 0x33.
    QByteArray payload = MemoryPayload(space, address, quint8(data.size() & 0xFF)) + data;
    return SendCommand(WriteMemoryCode, payload);
}

bool TarnokRerovFunctions::ReadMemory(quint8 space, quint32 address, quint8 count)
{
    return Hold().ReadMemory(space, address, count);
}

bool TarnokRerovFunctions::ReadMemoryInto(quint8 space, quint32 address, quint8 count)
{
    return Hold().ReadMemoryInto(space, address, count);
}

bool TarnokRerovFunctions::IdentifyDevice()
{
    return Hold().IdentifyDevice();
}

bool TarnokRerovFunctions::CheckDevice(const Command &identification)
{
    return Hold().CheckDevice(identification);
}

void TarnokRerovFunctions::Free_Set()
{
    Hold().Free_Set();
}

QByteArray TarnokRerovFunctions::CopyEEPROMData()
{
    return Hold().EEPROMData();
}

void TarnokRerovFunctions::ReplaceEEPROMData(const QByteArray &image)
{
    Hold().ReplaceEEPROMData(image);
}

std::optional<bool> TarnokRerovFunctions::TryIdentifyDevice()
{
    // An empty result means busy; a held device that fails to identify gives false.
    std::optional<HeldDevice> device = TryHold();
    if (!device)
        return std::nullopt;
    return device->IdentifyDevice();
}

std::optional<QByteArray> TarnokRerovFunctions::TryCopyEEPROMData()
{
    std::optional<HeldDevice> device = TryHold();
    if (!device)
        return std::nullopt;
    return device->EEPROMData();
}

// False means only that the device was busy; the replacement itself reports nothing.
bool TarnokRerovFunctions::TryReplaceEEPROMData(const QByteArray &image)
{
    std::optional<HeldDevice> device = TryHold();
    if (!device)
        return false;
    device->ReplaceEEPROMData(image);
    return true;
}

void TarnokRerovFunctions::USBConnectionChanged(bool status)
{
    // A disconnect sends nothing. If a worker holds the device, the status request is dropped
    // rather than queued.
    if (!status)
        return;
    // Sent from the GUI thread, which never waits for a transfer.
    if (std::optional<HeldDevice> device = TryHold())
        device->SendStatusRequest();
}
