#pragma once

#include "USB.h"

#include <QThread>

class ByteWriter;
class HeldDevice;
class TarnokRerovFunctions;

// Reads the configuration image out of the remote plugged in as master, in 21 chunks through
// its own transport, and stores it in the command object's EEPROMData.
//
// Each start of the thread runs one transfer: Read_Status(true), the transfer, success set from
// its result, Read_Status(false). The owner sets functions (and success) before the first start.
class ReadMaster : public QThread
{
    Q_OBJECT

public:
    ReadMaster();

    bool success = false;
    TarnokRerovFunctions *functions = nullptr;

signals:
    void Read_Status(bool status);

protected:
    void run() override;

private:
    bool ReadFromEEPROM();
    // One read request on usb; true when the reply echoes the request and carries exactly the
    // bytes asked for, which then go into writer's buffer.
    bool ReadChunk(HeldDevice &device, quint32 address, quint8 count, ByteWriter &writer);

    USB usb;
};
