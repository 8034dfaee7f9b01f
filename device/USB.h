#pragma once
// The HID transport to the remote control: finds its interface among the present HID interfaces,
// opens it once for writing and once for reading, and moves 65-byte reports.
#include "windows_api.h"

#include <QByteArray>
#include <QObject>

class USB : public QObject {
    Q_OBJECT
public:
    // How long a read waits for a reply. A remote answers within a few milliseconds, and the
    // GUI thread's poll (every 300 ms) waits out at most one read of a silent remote: the
    // bound keeps that thread free for two thirds of the time and never stalls it for long.
    static constexpr DWORD ReadTimeLimitMs = 80;

    explicit USB(QObject *parent = nullptr);
    ~USB() override;

    bool OpenDevice();
    bool WriteReport(const QByteArray &frame);
    bool ReadReport(QByteArray &report);

signals:
    void USB_Removed();
    void USB_Arrived();

public slots:
    void in_USBArrived();
    void in_USBRemoved();

private:
    void closeHandles();
    bool readWithTimeLimit(void *buffer, DWORD *bytesRead);

    HANDLE writeHandle;
    HANDLE readHandle;
};
