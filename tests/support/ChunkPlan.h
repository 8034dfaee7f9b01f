#pragma once
// The chunks that both transfers move the configuration image in, derived from the remote's
// memory layout: full chunks from the image's address on, the last one with the rest.
#include "RemoteProtocol.h"

#include <QList>

struct Chunk {
    int offset;      // in the image
    quint32 address; // in the remote's memory
    quint8 count;
};

inline QList<Chunk> chunkPlan(int imageSize = RemoteProtocol::ImageSize)
{
    QList<Chunk> chunks;
    for (int offset = 0; offset < imageSize; offset += RemoteProtocol::ChunkSize)
        chunks.append({offset, RemoteProtocol::ImageAddress + quint32(offset),
                       quint8(qMin(RemoteProtocol::ChunkSize, imageSize - offset))});
    return chunks;
}
