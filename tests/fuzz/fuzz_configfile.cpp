// The configuration file load on arbitrary file contents: only a file of exactly the image's
// length loads, and then byte for byte; a save over any file leaves exactly the image, which
// loads back unchanged.
#include "FuzzSupport.h"

#include "ConfigurationFileFormat.h"
#include "RemoteProtocol.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

bool putFile(const QString &name, const QByteArray &contents)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid());
    const QString name = folder.filePath(QStringLiteral("configuration.hex"));

    fuzz::Input input(data, size);
    const bool saveOver = input.byte() & 1;
    const QByteArray contents = input.bytes(size);
    FUZZ_CHECK(putFile(name, contents));

    const std::optional<QByteArray> loaded = ConfigurationFileFormat::read(name);
    FUZZ_CHECK(loaded.has_value() == (contents.size() == RemoteProtocol::ImageSize));
    if (loaded)
        FUZZ_CHECK(*loaded == contents);

    if (saveOver) {
        // An image made from the input, saved over the file that stands there.
        QByteArray image = contents.left(RemoteProtocol::ImageSize);
        image.append(QByteArray(RemoteProtocol::ImageSize - image.size(), char(0xFF)));
        FUZZ_CHECK(ConfigurationFileFormat::write(name, image));
        const std::optional<QByteArray> back = ConfigurationFileFormat::read(name);
        FUZZ_CHECK(back && *back == image);
    }
    return 0;
}
