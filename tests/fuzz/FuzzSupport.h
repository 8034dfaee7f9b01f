#pragma once
// What the fuzz targets share: their input read as a stream of choices, and a check that ends
// the run as a finding.
#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A failed check aborts, and libFuzzer keeps the input that got here.
#define FUZZ_CHECK(condition)                                     \
    do {                                                          \
        if (!(condition))                                         \
            fuzz::fail(#condition, __FILE__, __LINE__);           \
    } while (false)

namespace fuzz {

[[noreturn]] inline void fail(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

// Debug lines of the code under test would only slow the runs down.
inline void silenceQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// The input read from the front. Past its end every choice reads 0, so a short input still
// makes a whole run, with the first option of each later choice.
class Input
{
public:
    Input(const std::uint8_t *data, std::size_t size) : data(data), size(size) {}

    bool atEnd() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }

    // Little-endian, from as many bytes as the type has.
    template <typename T>
    T number()
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= std::uint64_t(byte()) << (8 * i);
        return T(value);
    }

    // The next count bytes, fewer when the input ends first.
    QByteArray bytes(std::size_t count)
    {
        const std::size_t taken = count < size - at ? count : size - at;
        const QByteArray result(reinterpret_cast<const char *>(data + at), int(taken));
        at += taken;
        return result;
    }

    QByteArray rest() { return bytes(size - at); }

private:
    const std::uint8_t *data;
    std::size_t size;
    std::size_t at = 0;
};

// A byte order for ByteReader and ByteWriter: 0 and 1 most of the time, any value now and then.
inline int byteOrder(Input &input)
{
    const std::uint8_t choice = input.byte();
    return choice < 0xF0 ? choice & 1 : input.number<qint32>();
}

} // namespace fuzz
