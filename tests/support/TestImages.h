#pragma once
// The images that the device and window tests move between the window and the remotes.
#include "RemoteProtocol.h"

#include <QByteArray>

namespace TestImages {

// A master's image: no byte sits at its neighbour's place by chance; the check byte marks a
// whole read.
inline QByteArray masterImage()
{
    QByteArray image(RemoteProtocol::ImageSize, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 31 + 7) & 0xFF);
    image[RemoteProtocol::CheckOffset] = char(RemoteProtocol::CheckValue);
    return image;
}

// Another image, for a slave to be programmed with or to hold before: it differs from the
// master's almost everywhere, and its last chunk is erased.
inline QByteArray slaveImage()
{
    QByteArray image(RemoteProtocol::ImageSize, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 13 + 5) & 0xFF);
    image.replace(RemoteProtocol::ImageSize - 4, 4, QByteArray(4, '\xFF'));
    return image;
}

} // namespace TestImages
