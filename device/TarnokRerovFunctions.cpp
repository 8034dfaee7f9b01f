#include "TarnokRerovFunctions.h"

#include "ByteReader.h"
#include "ByteWriter.h"
#include "CommandExchange.h"
#include "Frame.h"
#include "MemoryPayload.h"
#include "RemoteProtocol.h"

#include <QDebug>
#include <QMutexLocker>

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

bool TarnokRerovFunctions::Exchange(Command &command)
{
    QMutexLocker locker(&lock);
    return ExchangeCommand(usb, command);
}

bool TarnokRerovFunctions::SendCommand(quint16 code, QByteArray &data)
{
    QMutexLocker locker(&lock);
    Command command{code, data};
    if (!Exchange(command))
        return false;
    data = command.data;
    return true;
}

bool TarnokRerovFunctions::SetMemoryAccess(bool on)
{
    QByteArray payload(1, on ? char(0x01) : char(0x00));
    if (SendCommand(MemoryAccessCode, payload))
        return true;
    if (on)
        return false;
    // A remote that did not answer may not have taken the request at all: it is sent once more,
    // so that the remote's memory is not left open. Harmless to a remote whose access is off.
    return SendCommand(MemoryAccessCode, payload);
}

bool TarnokRerovFunctions::MemoryCommand(quint8 space, quint32 first, quint32 second)
{
    QByteArray payload;
    ByteWriter writer(&payload, ByteOrder::LittleEndian, true);
    writer.putByte(space);
    writer.putUInt32(first);
    writer.putUInt32(second);
    return SendCommand(MemoryCommandCode, payload);
}

bool TarnokRerovFunctions::WriteMemory(quint8 space, quint32 address, const QByteArray &data)
{
    QByteArray payload = MemoryPayload(space, address, quint8(data.size() & 0xFF)) + data;
    return SendCommand(WriteMemoryCode, payload);
}

bool TarnokRerovFunctions::ReadMemory(quint8 space, quint32 address, quint8 count)
{
    QMutexLocker locker(&lock);
    readResult.clear();
    Command command{ReadMemoryCode, MemoryPayload(space, address, count)};
    if (!Exchange(command))
        return false;
    readResult.append(command.data.mid(EchoSize));
    return true;
}

bool TarnokRerovFunctions::ReadMemoryInto(quint8 space, quint32 address, quint8 count)
{
    QMutexLocker locker(&lock);
    if (!externalBuffer)
        return false;
    Command command{ReadMemoryCode, MemoryPayload(space, address, count)};
    if (!Exchange(command))
        return false;
    externalBuffer->append(command.data);
    return true;
}

bool TarnokRerovFunctions::IdentifyDevice()
{
    QMutexLocker locker(&lock);
    Command command{IdentifyCode, QByteArray(1, '\0')};
    if (!Exchange(command))
        return false;
    if (command.code != IdentifyCode)
        return true;
    return CheckDevice(command);
}

std::optional<bool> TarnokRerovFunctions::TryIdentifyDevice()
{
    if (!lock.try_lock())
        return std::nullopt;
    const bool identified = IdentifyDevice();
    lock.unlock();
    return identified;
}

bool TarnokRerovFunctions::CheckDevice(const Command &identification)
{
    QMutexLocker locker(&lock);
    // A record too short to hold the kind word reads 0 there, which is a wrong kind.
    ByteReader record(identification.data.mid(KindWordOffset), ByteOrder::LittleEndian);
    if ((record.getUInt32() & KindWordMask) != KindWordFamily) {
        SetMemoryAccess(false);
        return false;
    }
    if (!SetMemoryAccess(true)) {
        // The remote may well have switched access on and only its reply was lost: never leave
        // its memory open. Harmless to a remote whose access is off.
        SetMemoryAccess(false);
        return false;
    }
    ReadMemory(FlagSpace, FlagAddress, FlagBlockSize);
    if (readResult.isEmpty() || quint8(readResult.at(0)) != RightKindFlag) {
        SetMemoryAccess(false);
        return false;
    }
    SetMemoryAccess(false);
    return true;
}

void TarnokRerovFunctions::Free_Set()
{
    QMutexLocker locker(&lock);
    Command command{LedOnCode, LedPayload};
    if (Exchange(command))
        qDebug() << "LED is switched on";
}

void TarnokRerovFunctions::USBConnectionChanged(bool status)
{
    if (!status)
        return;
    QMutexLocker locker(&lock);
    if (!usb.WriteReport(QByteArray(1, char(StatusRequest))))
        return;
    QByteArray report;
    if (usb.ReadReport(report))
        ParseStatusReply(report);
}

QByteArray TarnokRerovFunctions::CopyEEPROMData()
{
    QMutexLocker locker(&lock);
    return EEPROMData;
}

void TarnokRerovFunctions::ReplaceEEPROMData(const QByteArray &image)
{
    QMutexLocker locker(&lock);
    EEPROMData = image;
}

std::optional<QByteArray> TarnokRerovFunctions::TryCopyEEPROMData()
{
    if (!lock.try_lock())
        return std::nullopt;
    const QByteArray image = EEPROMData;
    lock.unlock();
    return image;
}

bool TarnokRerovFunctions::TryReplaceEEPROMData(const QByteArray &image)
{
    if (!lock.try_lock())
        return false;
    EEPROMData = image;
    lock.unlock();
    return true;
}
