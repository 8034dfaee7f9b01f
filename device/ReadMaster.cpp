#include "ReadMaster.h"

#include "ByteWriter.h"
#include "HeldDevice.h"
#include "MemoryPayload.h"
#include "RemoteProtocol.h"
#include "TarnokRerovFunctions.h"

#include <QDebug>

using namespace RemoteProtocol;

namespace {

constexpr char FillByte = 0x01;

} // namespace

ReadMaster::ReadMaster() = default;

void ReadMaster::run()
{
    success = false;
    emit Read_Status(true);
    success = ReadFromEEPROM();
    emit Read_Status(false);
}

bool ReadMaster::ReadChunk(HeldDevice &device, quint32 address, quint8 count, ByteWriter &writer)
{
    const QByteArray request = MemoryPayload(ImageSpace, address, count);
    Command command{ReadMemoryCode, request};
    if (!device.Exchange(usb, command))
        return false;
    // A reply of another length would shift every later byte of the image: take none of it.
    const QByteArray &reply = command.data;
    if (reply.size() != EchoSize + count || !reply.startsWith(request))
        return false;
    for (int i = EchoSize; i < reply.size(); ++i)
        writer.putByte(quint8(reply.at(i)));
    return true;
}

bool ReadMaster::ReadFromEEPROM()
{
    // The whole transfer holds the device, so that no poll switches memory access off
    // under the chunks and nobody sees the image while it is replaced.
    HeldDevice device = functions->Hold();
    if (!usb.OpenDevice())
        return false;
    if (!device.IdentifyDevice()) {
        // It stops at its first unanswered request, maybe with access on.
        device.EndMemoryAccess();
        return false;
    }

    QByteArray buffer(ImageSize, FillByte);
    bool everyChunkRead = true;
    {
        ByteWriter writer(&buffer, ByteOrder::LittleEndian, false);
        device.SetMemoryAccess(true);
        device.Free_Set();
        // Every chunk is requested at its own address, even after one has failed.
        for (int offset = 0; offset < ImageSize; offset += ChunkSize) {
            const int size = qMin(ChunkSize, ImageSize - offset);
            if (!ReadChunk(device, ImageAddress + quint32(offset), quint8(size), writer))
                everyChunkRead = false;
        }
        device.EndMemoryAccess();
    }

    device.ReplaceEEPROMData(QByteArray());
    const bool stillThere = device.IdentifyDevice();
    // An identification stops at its first unanswered request, maybe with access on.
    device.EndMemoryAccess();
    if (!stillThere) {
        qDebug() << "Device disconnect:";
        return false;
    }
    if (!everyChunkRead || quint8(buffer.at(CheckOffset)) != CheckValue) {
        qDebug() << "Read Error:";
        return false;
    }
    device.ReplaceEEPROMData(buffer);
    return true;
}
