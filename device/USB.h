#pragma once
// The HID transport to the remote control: finds its interface among the present HID interfaces,
// opens it once for writing and once for reading, and moves 65-byte reports.
#include "windows_api.h"

#include <QByteArray>
#include <QObject>

class USB : public QObject {
    Q_OBJECT
public:
    // Reports carry the report id 0 in front of 64 bytes of frame.
    static constexpr int ReportSize = 65;
    static constexpr int MaxFrameSize = ReportSize - 1;
    // A remote answers within milliseconds; one that does not answer must not hold the thread for ever.
    static constexpr DWORD ReadTimeLimitMs = 500;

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
