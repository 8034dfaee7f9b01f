#ifndef AESTESTSUPPORT_H
#define AESTESTSUPPORT_H

#include "AES.h"
#include "AESAssert.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Bytes from a hex string such as "00112233".
inline QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

inline const unsigned char *data(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

inline unsigned char *data(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}

// A cipher object keyed for one direction with the given sizes in bits.
inline AES keyedCipher(const QByteArray &key, int blockBits, bool forDecryption)
{
    AES aes;
    aes.SetBlockAndKeySize(key.size() * 8, blockBits);
    if (forDecryption)
        aes.PrepareDecryptionKey(data(key));
    else
        aes.PrepareEncryptionKey(data(key));
    return aes;
}

// Replaces the cipher's assertion handler for its lifetime and records every report, so a
// test can see that a check failed and then that the caller carried on without writing.
class AssertRecorder
{
public:
    AssertRecorder() { previous = AESAssert::setHandler(&AssertRecorder::record); reports().clear(); }
    ~AssertRecorder() { AESAssert::setHandler(previous); }
    AssertRecorder(const AssertRecorder &) = delete;
    AssertRecorder &operator=(const AssertRecorder &) = delete;

    struct Report {
        QString expression;
        QString file;
    };
    static std::vector<Report> &reports()
    {
        static std::vector<Report> all;
        return all;
    }

private:
    static void record(const char *expression, const char *file, int)
    {
        reports().push_back({QString::fromUtf8(expression), QString::fromUtf8(file)});
    }
    AESAssert::Handler previous;
};

#endif // AESTESTSUPPORT_H
