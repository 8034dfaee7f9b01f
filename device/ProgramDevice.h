#pragma once

#include "HeldDevice.h"
#include "USB.h"

#include <QByteArray>
#include <QThread>

#include <optional>

class TarnokRerovFunctions;

// Programs a slave remote with the configuration image: writes it chunk by chunk through its own
// transport and reads every chunk back and compares it before it writes the next.
//
// Each start of the thread runs one transfer with the image as it was at the start:
// write_status(true), the transfer, success set from its result, write_status(false).
// The owner sets functions before the first start.
class ProgramDevice : public QThread
{
    Q_OBJECT

public:
    ProgramDevice();

    bool success = false;
    TarnokRerovFunctions *functions = nullptr;

signals:
    void write_status(bool status);

protected:
    void run() override;

private:
    bool WriteToEEPROM(unsigned char space, unsigned long address, QByteArray data);
    // One read request on usb; on a well-formed reply its data (echo and memory bytes) are
    // appended to verifyData.
    bool ReadBack(unsigned char space, unsigned long address, unsigned char count);

    USB usb;
    QByteArray verifyData;
    // The device, held from the copy of the image to the end of the run.
    std::optional<HeldDevice> device;
};
