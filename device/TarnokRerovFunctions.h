#pragma once

#include "Command.h"
#include "USB.h"

#include <QByteArray>
#include <QObject>
#include <QRecursiveMutex>

#include <cstdint>
#include <optional>

// The remote control's commands, its identification and the configuration image.
//
// One object is shared by the window (GUI thread), the poller and the two workers. Everything it
// owns — its transport, readResult and EEPROMData — is guarded by deviceLock(): every operation
// holds it from start to end, and a worker holds it for its whole transfer, so that no exchange
// ever starts between another exchange's request and its reply. The lock is recursive because a
// worker that holds it calls these operations, and identification calls SetMemoryAccess.
class TarnokRerovFunctions : public QObject
{
    Q_OBJECT

public:
    explicit TarnokRerovFunctions(QObject *parent = nullptr);

    // Frames: stateless, callable from any thread without the lock.
    // BuildFrame and ParseFrame are part of the interface; the exchanges frame through ExchangeCommand.
    static void BuildFrame(const Command &command, QByteArray &frame);
    static bool ParseFrame(const QByteArray &report, Command &command);
    static bool ParseStatusReply(const QByteArray &report);

    bool SendCommand(quint16 code, QByteArray &data);
    bool SetMemoryAccess(bool on);
    // Part of the interface; nothing in the program calls it.
    bool MemoryCommand(quint8 space, quint32 first, quint32 second);
    // Part of the interface; ProgramDevice builds its writes itself.
    bool WriteMemory(quint8 space, quint32 address, const QByteArray &data);
    bool ReadMemory(quint8 space, quint32 address, quint8 count);
    // Part of the interface; nothing in the program calls it. Appends to externalBuffer.
    bool ReadMemoryInto(quint8 space, quint32 address, quint8 count);
    bool IdentifyDevice();
    bool CheckDevice(const Command &identification);
    void Free_Set();

    // The GUI thread's identification: never waits for a running transfer. Returns no value
    // when a transfer holds the device, so the caller can skip this round.
    std::optional<bool> TryIdentifyDevice();

    // The image, copied or replaced under the lock.
    QByteArray CopyEEPROMData();
    void ReplaceEEPROMData(const QByteArray &image);
    // The GUI thread's forms: refused (no value, false) while a transfer holds the device.
    std::optional<QByteArray> TryCopyEEPROMData();
    bool TryReplaceEEPROMData(const QByteArray &image);

    // A worker holds it for its whole transfer; the GUI thread takes it only through the Try forms.
    QRecursiveMutex &deviceLock() { return lock; }

    QByteArray readResult;
    // Only through the functions above: CopyEEPROMData, ReplaceEEPROMData and their Try forms.
    QByteArray EEPROMData;
    // Part of the interface; nothing in the program sets it (ReadMemoryInto refuses null).
    QByteArray *externalBuffer = nullptr;
    USB usb;

signals:
    // Part of the interface; nothing in the program emits or connects it.
    void DeviceConnectionStatus(bool status);
    void USBConnectionStatus(bool status);

public slots:
    void USBConnectionChanged(bool status);

private:
    // One request and its reply on usb; command holds the reply afterwards.
    bool Exchange(Command &command);

    QRecursiveMutex lock;
};
