#include "TarnokRerovFunctions.h"

#include "CommandExchange.h"
#include "Frame.h"
#include "ImageChunks.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

constexpr quint16 IdentifyCode = 0x02;
constexpr quint16 MemoryTwoWordsCode = 0x10;
constexpr quint16 MemoryAccessCode = 0x1E;
constexpr quint16 LedOnCode = 0x51;
constexpr char StatusRequest = 0x16;

// The device-kind test: the kind word at bytes 12..15 of the identification record, and the
// flag block whose first byte must be 1.
constexpr int KindWordOffset = 12;
constexpr quint32 KindWordMask = 0xFFFFFFE0;
constexpr quint32 KindWordFamily = 0x2020;
constexpr quint8 FlagSpace = 0x25;
constexpr quint32 FlagAddress = 0x200000;
constexpr quint8 FlagSize = 8;

// The LED command's fixed payload, as the remote expects it.
QByteArray ledOnPayload()
{
    return QByteArray::fromHex("0500380E00946E00030E008B6E000000");
}

void appendLittleEndian32(QByteArray &bytes, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
}

} // namespace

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
    return SendCommand(MemoryAccessCode, payload);
}

bool TarnokRerovFunctions::MemoryCommand(quint8 space, quint32 first, quint32 second)
{
    QByteArray payload(1, char(space));
    appendLittleEndian32(payload, first);
    appendLittleEndian32(payload, second);
    return SendCommand(MemoryTwoWordsCode, payload);
}

bool TarnokRerovFunctions::WriteMemory(quint8 space, quint32 address, const QByteArray &data)
{
    QByteArray payload = ImageChunks::memoryPayload(space, address, quint8(data.size() & 0xFF)) + data;
    return SendCommand(ImageChunks::WriteMemoryCode, payload);
}

bool TarnokRerovFunctions::ReadMemory(quint8 space, quint32 address, quint8 count)
{
    QMutexLocker locker(&lock);
    readResult.clear();
    Command command{ImageChunks::ReadMemoryCode, ImageChunks::memoryPayload(space, address, count)};
    if (!Exchange(command))
        return false;
    readResult.append(command.data.mid(ImageChunks::EchoSize));
    return true;
}

bool TarnokRerovFunctions::ReadMemoryInto(quint8 space, quint32 address, quint8 count)
{
    QMutexLocker locker(&lock);
    if (!externalBuffer)
        return false;
    Command command{ImageChunks::ReadMemoryCode, ImageChunks::memoryPayload(space, address, count)};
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
    const QByteArray &record = identification.data;
    // A record too short to hold the kind word is judged like a wrong kind.
    quint32 kind = 0;
    if (record.size() >= KindWordOffset + 4) {
        for (int i = 3; i >= 0; --i)
            kind = (kind << 8) | quint8(record.at(KindWordOffset + i));
    }
    if ((kind & KindWordMask) != KindWordFamily) {
        SetMemoryAccess(false);
        return false;
    }
    if (!SetMemoryAccess(true))
        return false;
    ReadMemory(FlagSpace, FlagAddress, FlagSize);
    if (readResult.isEmpty() || quint8(readResult.at(0)) != 1) {
        SetMemoryAccess(false);
        return false;
    }
    SetMemoryAccess(false);
    return true;
}

void TarnokRerovFunctions::Free_Set()
{
    QMutexLocker locker(&lock);
    Command command{LedOnCode, ledOnPayload()};
    if (Exchange(command))
        qDebug() << "LED is switched on";
}

void TarnokRerovFunctions::USBConnectionChanged(bool status)
{
    if (!status)
        return;
    QMutexLocker locker(&lock);
    if (!usb.WriteReport(QByteArray(1, StatusRequest)))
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
