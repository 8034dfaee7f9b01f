#include "AES.h"
#include "AESAssert.h"

#include <cstring>

const std::int32_t AES::RoundsTable[9] = {
    10, 12, 14, // 128-bit blocks
    12, 12, 14, // 192-bit blocks
    14, 14, 14, // 256-bit blocks
};

namespace {

bool isCipherLength(int bits)
{
    return bits == 128 || bits == 192 || bits == 256;
}

bool isWordCount(int words)
{
    return words == 4 || words == 6 || words == 8;
}

// The rounds table at row Nb and column Nk, both 4, 6 or 8.
std::int32_t roundsFor(int Nb, int Nk)
{
    return AES::RoundsTable[(Nb - 4) / 2 * 3 + (Nk - 4) / 2];
}

// Only a row and column of the rounds table give a schedule that fits RoundKeys.
bool inRoundsTable(int Nb, int Nk, int Nr)
{
    return isWordCount(Nb) && isWordCount(Nk) && Nr == roundsFor(Nb, Nk);
}

// One report for sizes that were rejected (all 0) or set by hand to a pair outside the table.
bool hasScheduleSizes(int Nb, int Nk, int Nr)
{
    return AES_CHECK(Nk > 0) && AES_CHECK(inRoundsTable(Nb, Nk, Nr));
}

// InvMixColumns of one column, row 0 in bits 0-7.
std::uint32_t invMixColumn(std::uint32_t word)
{
    const unsigned char b0 = word & 0xff, b1 = (word >> 8) & 0xff, b2 = (word >> 16) & 0xff, b3 = word >> 24;
    auto m = AES::GF2_8_mult;
    const unsigned char r0 = m(b0, 14) ^ m(b1, 11) ^ m(b2, 13) ^ m(b3, 9);
    const unsigned char r1 = m(b0, 9) ^ m(b1, 14) ^ m(b2, 11) ^ m(b3, 13);
    const unsigned char r2 = m(b0, 13) ^ m(b1, 9) ^ m(b2, 14) ^ m(b3, 11);
    const unsigned char r3 = m(b0, 11) ^ m(b1, 13) ^ m(b2, 9) ^ m(b3, 14);
    return std::uint32_t(r0) | std::uint32_t(r1) << 8 | std::uint32_t(r2) << 16 | std::uint32_t(r3) << 24;
}

} // namespace

AES::AES()
{
    BuildTables();
}

void AES::SetBlockAndKeySize(int keyBits, int blockBits)
{
    Nb = 0;
    Nr = 0;
    if (!isCipherLength(keyBits) || !isCipherLength(blockBits)) {
        Nk = 0;
        return;
    }
    Nk = keyBits / 32;
    Nb = blockBits / 32;
    Nr = roundsFor(Nb, Nk);
}

void AES::KeyExpansion(const unsigned char *key)
{
    if (!hasScheduleSizes(Nb, Nk, Nr))
        return;
    std::memcpy(RoundKeys, key, 4 * std::size_t(Nk));
    const int words = (Nr + 1) * Nb;
    for (int i = Nk; i < words; ++i) {
        std::uint32_t t = RoundKeys[i - 1];
        if (i % Nk == 0)
            t = SubWord((t >> 8) | (t << 24)) ^ Rcon[i / Nk];
        else if (Nk > 6 && i % Nk == 4)
            t = SubWord(t);
        RoundKeys[i] = RoundKeys[i - Nk] ^ t;
    }
}

void AES::PrepareEncryptionKey(const unsigned char *key)
{
    KeyExpansion(key);
}

void AES::PrepareDecryptionKey(const unsigned char *key)
{
    if (!hasScheduleSizes(Nb, Nk, Nr))
        return;
    KeyExpansion(key);
    for (int i = Nb; i < Nr * Nb; ++i)
        RoundKeys[i] = invMixColumn(RoundKeys[i]);
    for (int r = 0; r < Nr / 2; ++r) {
        for (int c = 0; c < Nb; ++c) {
            const std::uint32_t word = RoundKeys[r * Nb + c];
            RoundKeys[r * Nb + c] = RoundKeys[(Nr - r) * Nb + c];
            RoundKeys[(Nr - r) * Nb + c] = word;
        }
    }
}
