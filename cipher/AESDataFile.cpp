#include "AES.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#ifndef TARNOK_FILE_KEY
#error "TARNOK_FILE_KEY (15 printable characters) comes from the build settings"
#endif

namespace {

using Buffer = std::vector<unsigned char>;

// Lengths are signed 32-bit counts, so a file must stay below 2 GiB.
constexpr std::int64_t FileLengthLimit = std::int64_t(1) << 31;

void prepareAES128(AES &aes)
{
    aes.Nk = 4;
    aes.Nb = 4;
    aes.Nr = 10;
}

// Assembles the fixed file key at run time in the caller's 16-byte buffer, as four words.
void buildFileKey(unsigned char key[16])
{
    static_assert(sizeof(TARNOK_FILE_KEY) == 16, "the file key is 15 characters and a zero byte");
    constexpr const char text[] = TARNOK_FILE_KEY;
    std::uint32_t words[4];
    for (int i = 0; i < 4; ++i) {
        words[i] = std::uint32_t(static_cast<unsigned char>(text[4 * i]))
                   | std::uint32_t(static_cast<unsigned char>(text[4 * i + 1])) << 8
                   | std::uint32_t(static_cast<unsigned char>(text[4 * i + 2])) << 16
                   | std::uint32_t(static_cast<unsigned char>(text[4 * i + 3])) << 24;
    }
    std::memcpy(key, words, sizeof words);
}

std::int64_t paddedLength(std::int64_t length)
{
    return (length + 15) & ~std::int64_t(15);
}

// Reads the whole file at `path` into `input`, padded with zeros to whole 16-byte blocks.
// A missing file reads as empty, so it is written back as an empty file. Gives false when
// the file must be left as it is: it exists but cannot be read, or it is 2 GiB or more.
bool readWholeFile(const char *path, std::ifstream &stream, Buffer &input, std::int64_t &length)
{
    length = 0;
    if (!stream.is_open()) {
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        return status.type() == std::filesystem::file_type::not_found;
    }
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    if (end < 0 || end >= FileLengthLimit)
        return false;
    stream.seekg(0, std::ios::beg);
    input.assign(std::size_t(paddedLength(end)), 0);
    if (end > 0 && !stream.read(reinterpret_cast<char *>(input.data()), end))
        return false;
    length = end;
    return true;
}

// Writes `output` to a temporary file beside the one at `path` and renames it over that file
// only once every byte is written, so a full disk or a size limit leaves the file whole.
bool replaceFile(const char *path, const Buffer &output)
{
    QSaveFile file(QFile::decodeName(path));
    const qint64 size = qint64(output.size());
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else if (file.write(reinterpret_cast<const char *>(output.data()), size) != size || !file.flush()) {
        // Flushed apart from the commit: Qt 5.15's commit misses a flush that stopped short and
        // would rename the cut-off file over the original. Qt keeps no reason for a write cut
        // short, but errno still holds it.
        error = qt_error_string(errno);
        file.cancelWriting();
    } else if (!file.commit()) {
        error = file.errorString();
    } else {
        return true;
    }
    qWarning().noquote() << "could not write" << file.fileName() << "(" + error + "), the file is left as it was";
    return false;
}

// The data functions' common body: the whole blocks of `in` through AES-128 CBC into `out`.
// The input is copied before `out` is touched, so both may be the same array. Bytes past the
// last whole block pass through unchanged, which lets the decrypting twin restore them.
void transformData(const QByteArray *in, QByteArray *out, const unsigned char *key, bool encrypt)
{
    const int n = in->size();
    const Buffer input(in->constData(), in->constData() + n);
    Buffer output(input);

    AES aes;
    prepareAES128(aes);
    if (encrypt)
        aes.KeyExpansion(key);
    else
        aes.PrepareDecryptionKey(key);
    if (n / 16 >= 1) {
        if (encrypt)
            aes.EncryptBlocks(input.data(), output.data(), std::uint32_t(n / 16), AES::CBC);
        else
            aes.DecryptBlocks(input.data(), output.data(), std::uint32_t(n / 16), AES::CBC);
    }

    out->clear();
    out->append(reinterpret_cast<const char *>(output.data()), n);
}

} // namespace

void AES::AESEncryptData(const QByteArray *in, QByteArray *out, const unsigned char *key)
{
    const int n = in->size();
    qDebug() << "before: " << n;
    qDebug() << "after: " << n;
    qDebug() << "inputsize: " << n;

    transformData(in, out, key, true);
    qDebug() << "outputsize: " << out->size();
}

void AES::AESDecryptData(const QByteArray *in, QByteArray *out, const unsigned char *key)
{
    transformData(in, out, key, false);
}

// The file functions log sizes only: the contents may be plaintext and stay out of the log.
// The output line comes once the file is replaced, so a failed write never logs its size.
void AES::AESEncryptFile(const char *path)
{
    std::ifstream stream(path, std::ios::binary);
    qDebug() << "output filename: " << QString::fromLocal8Bit(path);

    Buffer input;
    std::int64_t length = 0;
    if (!readWholeFile(path, stream, input, length))
        return;
    stream.close();
    Buffer output(input.size());
    qDebug() << "input: " << length;

    AES aes;
    prepareAES128(aes);
    unsigned char key[16];
    buildFileKey(key);
    aes.KeyExpansion(key);
    if (output.size() / 16 >= 1)
        aes.EncryptBlocks(input.data(), output.data(), std::uint32_t(output.size() / 16), CBC);

    if (replaceFile(path, output))
        qDebug() << "output: " << qint64(output.size());
}

void AES::AESDecryptFile(const char *path)
{
    std::ifstream stream(path, std::ios::binary);
    qDebug() << "output file: " << path;

    Buffer input;
    std::int64_t length = 0;
    if (!readWholeFile(path, stream, input, length))
        return;
    stream.close();
    Buffer output(input.size());
    qDebug() << "input: " << length;
    qDebug() << "File size:" << qint64(output.size());

    AES aes;
    prepareAES128(aes);
    unsigned char key[16];
    buildFileKey(key);
    aes.PrepareDecryptionKey(key);
    if (output.size() / 16 >= 1)
        aes.DecryptBlocks(input.data(), output.data(), std::uint32_t(output.size() / 16), CBC);

    if (replaceFile(path, output))
        qDebug() << "output: " << qint64(output.size());
}
