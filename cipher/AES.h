#ifndef AES_H
#define AES_H

#include <atomic>
#include <cstdint>
#include <ostream>

class QByteArray;

// Rijndael with 128, 192 and 256-bit keys and blocks; with 128-bit blocks it is AES.
// Every 32-bit word (table entry, round key, state column) holds the first byte of its
// column in bits 0-7, so blocks and keys load and store as little-endian words.
class AES
{
public:
    enum Mode { ECB = 0, CBC = 1 };

    AES();

    void SetBlockAndKeySize(int keyBits, int blockBits);
    void KeyExpansion(const unsigned char *key);
    void PrepareEncryptionKey(const unsigned char *key);
    void PrepareDecryptionKey(const unsigned char *key);

    void EncryptOneBlock(const unsigned char *in, unsigned char *out) const;
    void DecryptOneBlock(const unsigned char *in, unsigned char *out) const;
    void EncryptBlocks(const unsigned char *in, unsigned char *out, std::uint32_t numBlocks, int mode) const;
    void DecryptBlocks(const unsigned char *in, unsigned char *out, std::uint32_t numBlocks, int mode) const;

    // AES-128 in CBC from an all-zero block; the data functions take a 16-byte key.
    static void AESEncryptData(const QByteArray *in, QByteArray *out, const unsigned char *key);
    static void AESDecryptData(const QByteArray *in, QByteArray *out, const unsigned char *key);
    // Transform a whole file in place with the build's fixed file key.
    static void AESEncryptFile(const char *path);
    static void AESDecryptFile(const char *path);

    // Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
    static inline unsigned char GF2_8_mult(unsigned char a, unsigned char b)
    {
        unsigned char p = 0;
        for (int i = 0; i < 8; ++i) {
            if (b & 1)
                p ^= a;
            a = static_cast<unsigned char>((a << 1) ^ ((a & 0x80) ? 0x1b : 0x00));
            b >>= 1;
        }
        return p;
    }

    static bool BuildInverseTable(bool create);
    static bool BuildSBox(bool create);
    static void BuildTables();
    static std::uint32_t SubWord(std::uint32_t word);

    static void PrintWordTable(std::ostream &stream, const char *title, const std::uint32_t *words, int count);
    static void PrintByteTable(std::ostream &stream, const char *title, const unsigned char *bytes);

    std::int32_t Nb = 0;
    std::int32_t Nk = 0;
    std::int32_t Nr = 0;
    std::uint32_t RoundKeys[120] = {};

    // Rounds for block length (row) and key length (column), 128/192/256 bits each.
    static const std::int32_t RoundsTable[9];

    // Class-wide tables: zero until the first construction builds them, read-only afterwards.
    // The sixteen word tables are references into one object (AESWordTables.h).
    static unsigned char InverseTable[256];
    static unsigned char SBox[256];
    static unsigned char InvSBox[256];
    static std::uint32_t Rcon[59];
    static std::uint32_t (&EncTable0)[256];
    static std::uint32_t (&EncTable1)[256];
    static std::uint32_t (&EncTable2)[256];
    static std::uint32_t (&EncTable3)[256];
    static std::uint32_t (&EncLastTable0)[256];
    static std::uint32_t (&EncLastTable1)[256];
    static std::uint32_t (&EncLastTable2)[256];
    static std::uint32_t (&EncLastTable3)[256];
    static std::uint32_t (&DecTable0)[256];
    static std::uint32_t (&DecTable1)[256];
    static std::uint32_t (&DecTable2)[256];
    static std::uint32_t (&DecTable3)[256];
    static std::uint32_t (&DecLastTable0)[256];
    static std::uint32_t (&DecLastTable1)[256];
    static std::uint32_t (&DecLastTable2)[256];
    static std::uint32_t (&DecLastTable3)[256];
    static std::atomic<bool> tablesBuilt;
};

#endif // AES_H
