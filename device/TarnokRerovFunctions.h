#pragma once

#include "Command.h"
#include "HeldDevice.h"
#include "USB.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>

#include <optional>

// The remote control's commands, its identification and the configuration image.
//
// One object is shared by the window (GUI thread), the poller and the two workers. Its transport,
// readResult and EEPROMData are private: only a HeldDevice reaches them, and there is one at a
// time. Each operation here holds the device for its own length; a worker holds it for its whole
// transfer through Hold(), and the GUI thread takes it only through the Try forms, which never wait.
class TarnokRerovFunctions : public QObject
{
    Q_OBJECT

public:
    explicit TarnokRerovFunctions(QObject *parent = nullptr);

    // Frames: stateless, callable from any thread.
    static void BuildFrame(const Command &command, QByteArray &frame);
    static bool ParseFrame(const QByteArray &report, Command &command);
    static bool ParseStatusReply(const QByteArray &report);

    // Waits until no one else holds the device, and holds it for as long as the result lives.
    HeldDevice Hold();
    // Holds the device only when it is free at once.
    std::optional<HeldDevice> TryHold();

    // Each of these holds the device for its own length (waiting for it).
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
    QByteArray CopyEEPROMData();
    void ReplaceEEPROMData(const QByteArray &image);

    // The GUI thread's forms, which never wait: no value (false) while someone holds the device.
    std::optional<bool> TryIdentifyDevice();
    std::optional<QByteArray> TryCopyEEPROMData();
    bool TryReplaceEEPROMData(const QByteArray &image);

    // Part of the interface; nothing in the program sets it (ReadMemoryInto refuses null).
    QByteArray *externalBuffer = nullptr;

signals:
    // Part of the interface; nothing in the program emits or connects it.
    void DeviceConnectionStatus(bool status);
    void USBConnectionStatus(bool status);

public slots:
    void USBConnectionChanged(bool status);

private:
    friend class HeldDevice;

    QByteArray readResult;
    QByteArray EEPROMData;
    USB usb;
    QMutex lock;
};
