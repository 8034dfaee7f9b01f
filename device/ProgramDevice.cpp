#include "ProgramDevice.h"

#include "MemoryPayload.h"
#include "RemoteProtocol.h"
#include "TarnokRerovFunctions.h"

#include <QDebug>

using namespace RemoteProtocol;

ProgramDevice::ProgramDevice() = default;

void ProgramDevice::run()
{
    success = false;
    emit write_status(true);
    // One hold of the device from the copy of the image to the end of the transfer: no poll
    // switches memory access off between the chunks, and a file loaded meanwhile changes only
    // the next run.
    device.emplace(functions->Hold());
    success = WriteToEEPROM(ImageSpace, ImageAddress, device->EEPROMData());
    device.reset();
    emit write_status(false);
}

bool ProgramDevice::ReadBack(unsigned char space, unsigned long address, unsigned char count)
{
    Command command{ReadMemoryCode, MemoryPayload(space, quint32(address), count)};
    if (!device->Exchange(usb, command))
        return false;
    verifyData.append(command.data);
    return true;
}

bool ProgramDevice::WriteToEEPROM(unsigned char space, unsigned long address, QByteArray data)
{
    // Only a whole image is programmed: a slave must never get part of a configuration.
    if (data.size() != ImageSize) {
        qDebug() << "Prog not success";
        return false;
    }
    if (!usb.OpenDevice())
        return false;
    if (!device->IdentifyDevice()) {
        // An identification stops at its first unanswered request, maybe with access on.
        device->EndMemoryAccess();
        return false;
    }
    device->SetMemoryAccess(true);
    device->Free_Set();

    for (int position = 0;;) {
        verifyData.clear();
        const int n = qMin(ChunkSize, data.size() - position);
        const bool last = position + n == data.size();
        const QByteArray payload = MemoryPayload(space, quint32(address), quint8(n)) + data.mid(position, n);

        // The reply to the write is not judged: the read-back decides.
        Command write{WriteMemoryCode, payload};
        device->Exchange(usb, write);

        if (!ReadBack(space, address, quint8(n)) || verifyData != payload) {
            qDebug() << "Prog not success";
            device->EndMemoryAccess();
            return false;
        }
        if (last) {
            device->EndMemoryAccess();
            return true;
        }
        position += n;
        address += quint32(n);
    }
}
