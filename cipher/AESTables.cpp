/*
 * Builds the shared lookup tables once for every AES object: field inverses first, the S-box from
 * them, its inverse, the round constants, then the encryption and decryption word tables from both
 * S-boxes. The AES constructor calls BuildTables, and key expansion reads SBox and Rcon through
 * SubWord.
 */
#include "AES.h"
#include "AESAssert.h"
#include "AESWordTables.h"

#include <mutex>

// 64-byte alignment keeps each table on whole cache lines.
alignas(64) unsigned char AES::InverseTable[256];
alignas(64) unsigned char AES::SBox[256];
alignas(64) unsigned char AES::InvSBox[256];
alignas(64) std::uint32_t AES::Rcon[59];
// One struct holds all sixteen word tables, so round code can reach each one from a single base
// pointer plus a field offset; the AES references below alias its arrays.
alignas(64) AESWordTables aesWordTables;
std::uint32_t (&AES::EncTable0)[256] = aesWordTables.EncTable0;
std::uint32_t (&AES::EncTable1)[256] = aesWordTables.EncTable1;
std::uint32_t (&AES::EncTable2)[256] = aesWordTables.EncTable2;
std::uint32_t (&AES::EncTable3)[256] = aesWordTables.EncTable3;
std::uint32_t (&AES::EncLastTable0)[256] = aesWordTables.EncLastTable0;
std::uint32_t (&AES::EncLastTable1)[256] = aesWordTables.EncLastTable1;
std::uint32_t (&AES::EncLastTable2)[256] = aesWordTables.EncLastTable2;
std::uint32_t (&AES::EncLastTable3)[256] = aesWordTables.EncLastTable3;
std::uint32_t (&AES::DecTable0)[256] = aesWordTables.DecTable0;
std::uint32_t (&AES::DecTable1)[256] = aesWordTables.DecTable1;
std::uint32_t (&AES::DecTable2)[256] = aesWordTables.DecTable2;
std::uint32_t (&AES::DecTable3)[256] = aesWordTables.DecTable3;
std::uint32_t (&AES::DecLastTable0)[256] = aesWordTables.DecLastTable0;
std::uint32_t (&AES::DecLastTable1)[256] = aesWordTables.DecLastTable1;
std::uint32_t (&AES::DecLastTable2)[256] = aesWordTables.DecLastTable2;
std::uint32_t (&AES::DecLastTable3)[256] = aesWordTables.DecLastTable3;
std::atomic<bool> AES::tablesBuilt{false};

namespace {

// Serialises the first build, so two threads constructing their first cipher at once
// cannot both fill the tables or read them half-built.
std::mutex tableBuildMutex;

inline std::uint32_t rotateLeft(std::uint32_t word, int bits)
{
    // bits must lie in 1..31, since a shift by 32 is undefined; callers pass 8, 16 or 24.
    return (word << bits) | (word >> (32 - bits));
}

inline unsigned char parity(unsigned int bits)
{
    // Folds the bits onto bit 0, which ends as the XOR of bits 0-7; higher bits are not all
    // counted.
    bits ^= bits >> 4;
    bits ^= bits >> 2;
    bits ^= bits >> 1;
    return static_cast<unsigned char>(bits & 1);
}

inline unsigned char twice(unsigned char s)
{
    return AES::GF2_8_mult(s, 2);
}

} // namespace

bool AES::BuildInverseTable(bool create)
{
    AES_CHECK(GF2_8_mult(0x57,0x13) == 0xFE);
    AES_CHECK(GF2_8_mult(0xFF,0x55) == 0xF8);

    // With create false this only verifies an existing table and fails on the first mismatch; zero
    // has no inverse and maps to 0.
    if (create)
        InverseTable[0] = 0;
    else if (InverseTable[0] != 0)
        return false;
    for (unsigned int x = 1; x < 256; ++x) {
        unsigned int y = 1;
        // Every nonzero element has an inverse, so this search stops by 255.
        while (GF2_8_mult(static_cast<unsigned char>(x), static_cast<unsigned char>(y)) != 1)
            ++y;
        if (create)
            InverseTable[x] = static_cast<unsigned char>(y);
        else if (InverseTable[x] != y)
            return false;
    }
    return true;
}

bool AES::BuildSBox(bool create)
{
    // Output bit i is the parity of the inverse masked by row i of the affine matrix, each mask
    // the previous rotated left by one bit.
    static const unsigned char masks[8] = {0xF1, 0xE3, 0xC7, 0x8F, 0x1F, 0x3E, 0x7C, 0xF8};
    for (unsigned int x = 0; x < 256; ++x) {
        const unsigned char b = InverseTable[x];
        unsigned char value = 0;
        for (int i = 0; i < 8; ++i)
            value = static_cast<unsigned char>(value | (parity(b & masks[i]) << i));
        value ^= 0x63;
        if (create)
            SBox[x] = value;
        else if (SBox[x] != value)
            return false;
    }
    return true;
}

void AES::BuildTables()
{
    // Fast path; the acquire load pairs with the release store at the end, so the tables are seen
    // filled.
    if (tablesBuilt.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(tableBuildMutex);
    if (tablesBuilt.load(std::memory_order_relaxed))
        return;

    // SBox reads InverseTable, so it must come second; both run and their results combine.
    bool result = BuildInverseTable(true);
    result = BuildSBox(true) && result;
    if (result) {
        for (unsigned int x = 0; x < 256; ++x)
            InvSBox[SBox[x]] = static_cast<unsigned char>(x);
    }

    // Each entry is the previous doubled in the field, kept in bits 0-7, the row that key
    // expansion's rotation brings row 1 into.
    Rcon[0] = 0;
    Rcon[1] = 0x01;
    for (int i = 2; i < 59; ++i)
        Rcon[i] = twice(static_cast<unsigned char>(Rcon[i - 1]));

    for (unsigned int x = 0; x < 256; ++x) {
        const unsigned char s = SBox[x];
        // The MixColumns column for a byte in row 0 is (2s, s, s, 3s) from bits 0-7 up; rotating
        // by 8 gives row 1's column (3s, 2s, s, s).
        const std::uint32_t enc = std::uint32_t(twice(s)) | std::uint32_t(s) << 8 | std::uint32_t(s) << 16
                                  | std::uint32_t(twice(s) ^ s) << 24;
        EncTable0[x] = enc;
        EncTable1[x] = rotateLeft(enc, 8);
        EncTable2[x] = rotateLeft(enc, 16);
        EncTable3[x] = rotateLeft(enc, 24);
        EncLastTable0[x] = std::uint32_t(s);
        EncLastTable1[x] = std::uint32_t(s) << 8;
        EncLastTable2[x] = std::uint32_t(s) << 16;
        EncLastTable3[x] = std::uint32_t(s) << 24;

        const unsigned char t = InvSBox[x];
        const std::uint32_t dec = std::uint32_t(GF2_8_mult(t, 14)) | std::uint32_t(GF2_8_mult(t, 9)) << 8
                                  | std::uint32_t(GF2_8_mult(t, 13)) << 16 | std::uint32_t(GF2_8_mult(t, 11)) << 24;
        DecTable0[x] = dec;
        DecTable1[x] = rotateLeft(dec, 8);
        DecTable2[x] = rotateLeft(dec, 16);
        DecTable3[x] = rotateLeft(dec, 24);
        DecLastTable0[x] = std::uint32_t(t);
        DecLastTable1[x] = std::uint32_t(t) << 8;
        DecLastTable2[x] = std::uint32_t(t) << 16;
        DecLastTable3[x] = std::uint32_t(t) << 24;
    }

    // On failure the flag stays false, the lock is released during unwinding, and a later
    // construction builds again.
    tablesBuilt.store(result, std::memory_order_release);
    if (!result)
        throw "Tables failed to initialize";
}

std::uint32_t AES::SubWord(std::uint32_t word)
{
    return std::uint32_t(SBox[word >> 24]) << 24 | std::uint32_t(SBox[(word >> 16) & 0xff]) << 16
           | std::uint32_t(SBox[(word >> 8) & 0xff]) << 8 | std::uint32_t(SBox[word & 0xff]);
}
