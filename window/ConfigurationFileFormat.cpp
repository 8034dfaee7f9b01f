#include "ConfigurationFileFormat.h"

#include "RemoteProtocol.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace ConfigurationFileFormat {

std::optional<QByteArray> read(const QString &name)
{
    // A cancelled dialog's empty name opens nothing.
    if (name.isEmpty())
        return std::nullopt;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly) || file.size() != RemoteProtocol::ImageSize)
        return std::nullopt;
    QByteArray image(RemoteProtocol::ImageSize, '\0');
    QDataStream stream(&file);
    if (stream.readRawData(image.data(), image.size()) != image.size() || stream.status() != QDataStream::Ok)
        return std::nullopt;
    return image;
}

bool write(const QString &name, const QByteArray &image)
{
    // Unbuffered, so that a short write (a full disk) shows here: after a buffered write that
    // fell short, commit() still reports success.
    QSaveFile file(name);
    // Only when the temporary file is refused for want of permission.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    QDataStream stream(&file);
    return stream.writeRawData(image.constData(), image.size()) == image.size() && file.commit();
}

} // namespace ConfigurationFileFormat
