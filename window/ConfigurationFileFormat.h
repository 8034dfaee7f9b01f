#pragma once
// The configuration file: the 1024 bytes of the configuration image, raw, with no header.
#include <QByteArray>
#include <QString>

#include <optional>

namespace ConfigurationFileFormat {

// The image, or nothing: a file of any other length, or one that cannot be read whole (a
// directory, no access, a failing read), is refused.
std::optional<QByteArray> read(const QString &name);

// Writes the image through a temporary file that replaces the old one only once it is complete,
// so that a failed save leaves the configuration that was there. Where the folder takes no new
// file but the old file may be written, it is written in place instead, and a save that fails
// there leaves it cut. False when it could not.
bool write(const QString &name, const QByteArray &image);

} // namespace ConfigurationFileFormat
