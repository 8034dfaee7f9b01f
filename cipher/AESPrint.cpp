/*
 * Writes tables as text for debugging: 32-bit words eight to a line, byte tables sixteen to a
 * line, each entry zero-padded hex.
 */
#include "AES.h"

// Debug dumps of the tables, eight words or sixteen bytes to a line.

void AES::PrintWordTable(std::ostream &stream, const char *title, const std::uint32_t *words, int count)
{
    // One zero per limit the word does not exceed pads it to eight hex digits: 0x1A fits under six
    // limits, giving 0x0000001a.
    static const std::uint32_t limits[] = {0xF, 0xFF, 0xFFF, 0xFFFF, 0xFFFFF, 0xFFFFFF, 0xFFFFFFF};
    stream << title << std::endl;
    stream << std::hex;
    for (int i = 0; i < count; ++i) {
        stream << "0x";
        for (std::uint32_t limit : limits) {
            if (words[i] <= limit)
                stream << "0";
        }
        stream << words[i] << ",";
        if (i % 8 == 7)
            stream << std::endl;
    }
    stream << std::dec;
}

void AES::PrintByteTable(std::ostream &stream, const char *title, const unsigned char *bytes)
{
    stream << title << std::endl;
    stream << std::hex;
    for (int i = 0; i < 256; ++i) {
        stream << "0x";
        if (bytes[i] <= 0xF)
            stream << "0";
        // Widened so the stream prints a number rather than a character.
        stream << static_cast<unsigned int>(bytes[i]) << ",";
        if (i % 16 == 15)
            stream << std::endl;
    }
    stream << std::dec;
}
