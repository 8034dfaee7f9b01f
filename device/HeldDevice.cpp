/*
 * Carries out the remote's requests for the one thread holding the device, and unlocks the command
 * object's lock on destruction unless moved from. Every request goes through the static
 * exchange(), which sorts the outcome into unanswered (write or read failed), spoiled (a reply
 * that did not parse) and well-formed. The public bool methods reduce that to well-formed or not.
 * switchMemoryAccess keeps accessMayBeOn, from which EndMemoryAccess decides whether an access-off
 * is still owed; memory reads leave their bytes in the command object's readResult.
 */
#include "HeldDevice.h"

#include "ByteReader.h"
#include "Frame.h"
#include "MemoryPayload.h"
#include "RemoteProtocol.h"
#include "TarnokRerovFunctions.h"
#include "USB.h"

#include <QDebug>

#include <utility>

using namespace RemoteProtocol;

HeldDevice::HeldDevice(TarnokRerovFunctions &functions) : functions(&functions) {}

// The moved-from object gets a null pointer, so only one of the two objects unlocks.
HeldDevice::HeldDevice(HeldDevice &&other) noexcept
    : functions(std::exchange(other.functions, nullptr)), accessMayBeOn(other.accessMayBeOn)
{
}

HeldDevice::~HeldDevice()
{
    if (functions)
        functions->lock.unlock();
}

HeldDevice::Reply HeldDevice::exchange(USB &transport, Command &command)
{
    QByteArray frame;
    BuildFrame(command, frame);
    if (!transport.WriteReport(frame))
        return Reply::Unanswered;
    QByteArray report;
    if (!transport.ReadReport(report))
        return Reply::Unanswered;
    return ParseFrame(report, command) ? Reply::WellFormed : Reply::Spoiled;
}

HeldDevice::Reply HeldDevice::exchange(Command &command)
{
    return exchange(functions->usb, command);
}

bool HeldDevice::Exchange(USB &transport, Command &command)
{
    return exchange(transport, command) == Reply::WellFormed;
}

bool HeldDevice::SendCommand(quint16 code, QByteArray &data)
{
    Command command{code, data};
    if (exchange(command) != Reply::WellFormed)
        return false;
    data = command.data;
    return true;
}

HeldDevice::Reply HeldDevice::switchMemoryAccess(bool on)
{
    Command command{MemoryAccessCode, QByteArray(1, on ? char(0x01) : char(0x00))};
    // An access-off clears the flag only on a well-formed reply: on, then an unanswered off,
    // leaves it true, so EndMemoryAccess still sends an off.
    const Reply reply = exchange(command);
    // Whatever became of an access-on, the remote may have carried it out.
    accessMayBeOn = on || (accessMayBeOn && reply != Reply::WellFormed);
    return reply;
}

bool HeldDevice::SetMemoryAccess(bool on)
{
    return switchMemoryAccess(on) == Reply::WellFormed;
}

void HeldDevice::EndMemoryAccess()
{
    if (accessMayBeOn && switchMemoryAccess(false) != Reply::WellFormed)
        switchMemoryAccess(false);
}

HeldDevice::Reply HeldDevice::readMemory(quint8 space, quint32 address, quint8 count)
{
    // Emptied first, so a failed read leaves readResult empty rather than holding the previous
    // read's bytes.
    functions->readResult.clear();
    Command command{ReadMemoryCode, MemoryPayload(space, address, count)};
    const Reply reply = exchange(command);
    if (reply == Reply::WellFormed)
        functions->readResult.append(command.data.mid(EchoSize));
    return reply;
}

bool HeldDevice::ReadMemory(quint8 space, quint32 address, quint8 count)
{
    return readMemory(space, address, count) == Reply::WellFormed;
}

bool HeldDevice::ReadMemoryInto(quint8 space, quint32 address, quint8 count)
{
    if (!functions->externalBuffer)
        return false;
    Command command{ReadMemoryCode, MemoryPayload(space, address, count)};
    if (exchange(command) != Reply::WellFormed)
        return false;
    // Unlike readMemory, this appends the whole reply data, echo included.
    functions->externalBuffer->append(command.data);
    return true;
}

bool HeldDevice::IdentifyDevice()
{
    Command command{IdentifyCode, QByteArray(1, '\0')};
    if (exchange(command) != Reply::WellFormed)
        return false;
    // A well-formed reply under another code counts as identified without the kind check.
    if (command.code != IdentifyCode)
        return true;
    return CheckDevice(command);
}

// Once a request has gone unanswered nothing more is sent, so an identification waits out at
// most one read bound, whoever calls it. What a lost reply left open, the next identification
// closes: it switches access on and off again.
bool HeldDevice::CheckDevice(const Command &identification)
{
    // A record too short to hold the kind word reads 0 there, which is a wrong kind.
    ByteReader record(identification.data.mid(KindWordOffset), ByteOrder::LittleEndian);
    // Only the masked bits of the little-endian word at KindWordOffset are compared.
    if ((record.getUInt32() & KindWordMask) != KindWordFamily) {
        switchMemoryAccess(false);
        return false;
    }
    switch (switchMemoryAccess(true)) {
    case Reply::WellFormed:
        break;
    case Reply::Spoiled:
        // The remote heard the request and may have switched access on.
        switchMemoryAccess(false);
        return false;
    // accessMayBeOn is already true here, so the caller's EndMemoryAccess sends the access-off
    // that this path does not.
    case Reply::Unanswered:
        return false;
    }
    const Reply flagRead = readMemory(FlagSpace, FlagAddress, FlagBlockSize);
    // A spoiled flag read goes on: readResult is then empty, so rightKind is false and access is
    // still switched off.
    if (flagRead == Reply::Unanswered)
        return false;
    const QByteArray &flags = functions->readResult;
    const bool rightKind = !flags.isEmpty() && quint8(flags.at(0)) == RightKindFlag;
    // Access goes off before either answer is returned, so a finished identification does not
    // leave memory open.
    switchMemoryAccess(false);
    return rightKind;
}

void HeldDevice::Free_Set()
{
    Command command{LedOnCode, LedPayload};
    if (exchange(command) == Reply::WellFormed)
        qDebug() << "LED is switched on";
}

void HeldDevice::SendStatusRequest()
{
    USB &usb = functions->usb;
    // The status request is one bare byte, not a frame built by BuildFrame.
    if (!usb.WriteReport(QByteArray(1, char(StatusRequest))))
        return;
    QByteArray report;
    if (usb.ReadReport(report))
        ParseStatusReply(report);
}

QByteArray HeldDevice::EEPROMData() const
{
    return functions->EEPROMData;
}

void HeldDevice::ReplaceEEPROMData(const QByteArray &image)
{
    functions->EEPROMData = image;
}

QByteArray HeldDevice::readResult() const
{
    return functions->readResult;
}
