#include "AES.h"
#include "AESAssert.h"

#include <cstring>

// One Rijndael encryption round per macro, written out column by column: each column is four
// table lookups and four XORs, and ShiftRows is only the choice of which state word each byte
// comes from. s holds the state before the round, t receives it, k points at the round key.

#define ENC_COLUMN(T, t, a, b, c, d, k) \
    t = AES::T##0[(a) & 0xff] ^ AES::T##1[((b) >> 8) & 0xff] ^ AES::T##2[((c) >> 16) & 0xff] \
        ^ AES::T##3[(d) >> 24] ^ (k)

// 128 and 192-bit blocks shift rows 1, 2, 3 by 1, 2, 3 columns.
#define ENC_ROUND4(T, t, s, k) \
    ENC_COLUMN(T, t##0, s##0, s##1, s##2, s##3, (k)[0]); \
    ENC_COLUMN(T, t##1, s##1, s##2, s##3, s##0, (k)[1]); \
    ENC_COLUMN(T, t##2, s##2, s##3, s##0, s##1, (k)[2]); \
    ENC_COLUMN(T, t##3, s##3, s##0, s##1, s##2, (k)[3])

#define ENC_ROUND6(T, t, s, k) \
    ENC_COLUMN(T, t##0, s##0, s##1, s##2, s##3, (k)[0]); \
    ENC_COLUMN(T, t##1, s##1, s##2, s##3, s##4, (k)[1]); \
    ENC_COLUMN(T, t##2, s##2, s##3, s##4, s##5, (k)[2]); \
    ENC_COLUMN(T, t##3, s##3, s##4, s##5, s##0, (k)[3]); \
    ENC_COLUMN(T, t##4, s##4, s##5, s##0, s##1, (k)[4]); \
    ENC_COLUMN(T, t##5, s##5, s##0, s##1, s##2, (k)[5])

// 256-bit blocks shift rows 1, 2, 3 by 1, 3, 4 columns.
#define ENC_ROUND8(T, t, s, k) \
    ENC_COLUMN(T, t##0, s##0, s##1, s##3, s##4, (k)[0]); \
    ENC_COLUMN(T, t##1, s##1, s##2, s##4, s##5, (k)[1]); \
    ENC_COLUMN(T, t##2, s##2, s##3, s##5, s##6, (k)[2]); \
    ENC_COLUMN(T, t##3, s##3, s##4, s##6, s##7, (k)[3]); \
    ENC_COLUMN(T, t##4, s##4, s##5, s##7, s##0, (k)[4]); \
    ENC_COLUMN(T, t##5, s##5, s##6, s##0, s##1, (k)[5]); \
    ENC_COLUMN(T, t##6, s##6, s##7, s##1, s##2, (k)[6]); \
    ENC_COLUMN(T, t##7, s##7, s##0, s##2, s##3, (k)[7])

namespace {

using Word = std::uint32_t;

inline Word load(const unsigned char *p)
{
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline void store(unsigned char *p, Word w)
{
    std::memcpy(p, &w, sizeof w);
}

// The block is w[0..Nb-1] on entry and the ciphertext on return; after inlining the array
// lives in registers. Longer schedules run their extra rounds first, then the common tail
// reads its round keys from where they stopped.
inline void encrypt128(const Word *k, int Nr, Word *w)
{
    Word s0 = w[0] ^ k[0], s1 = w[1] ^ k[1], s2 = w[2] ^ k[2], s3 = w[3] ^ k[3];
    Word t0, t1, t2, t3;
    if (Nr == 14) {
        ENC_ROUND4(EncTable, t, s, k + 4);
        ENC_ROUND4(EncTable, s, t, k + 8);
        ENC_ROUND4(EncTable, t, s, k + 12);
        ENC_ROUND4(EncTable, s, t, k + 16);
        k += 16;
    } else if (Nr == 12) {
        ENC_ROUND4(EncTable, t, s, k + 4);
        ENC_ROUND4(EncTable, s, t, k + 8);
        k += 8;
    }
    ENC_ROUND4(EncTable, t, s, k + 4);
    ENC_ROUND4(EncTable, s, t, k + 8);
    ENC_ROUND4(EncTable, t, s, k + 12);
    ENC_ROUND4(EncTable, s, t, k + 16);
    ENC_ROUND4(EncTable, t, s, k + 20);
    ENC_ROUND4(EncTable, s, t, k + 24);
    ENC_ROUND4(EncTable, t, s, k + 28);
    ENC_ROUND4(EncTable, s, t, k + 32);
    ENC_ROUND4(EncTable, t, s, k + 36);
    ENC_ROUND4(EncLastTable, s, t, k + 40);
    w[0] = s0; w[1] = s1; w[2] = s2; w[3] = s3;
}

inline void encrypt192(const Word *k, int Nr, Word *w)
{
    Word s0 = w[0] ^ k[0], s1 = w[1] ^ k[1], s2 = w[2] ^ k[2], s3 = w[3] ^ k[3], s4 = w[4] ^ k[4],
         s5 = w[5] ^ k[5];
    Word t0, t1, t2, t3, t4, t5;
    if (Nr == 14) {
        ENC_ROUND6(EncTable, t, s, k + 6);
        ENC_ROUND6(EncTable, s, t, k + 12);
        k += 12;
    }
    ENC_ROUND6(EncTable, t, s, k + 6);
    ENC_ROUND6(EncTable, s, t, k + 12);
    ENC_ROUND6(EncTable, t, s, k + 18);
    ENC_ROUND6(EncTable, s, t, k + 24);
    ENC_ROUND6(EncTable, t, s, k + 30);
    ENC_ROUND6(EncTable, s, t, k + 36);
    ENC_ROUND6(EncTable, t, s, k + 42);
    ENC_ROUND6(EncTable, s, t, k + 48);
    ENC_ROUND6(EncTable, t, s, k + 54);
    ENC_ROUND6(EncTable, s, t, k + 60);
    ENC_ROUND6(EncTable, t, s, k + 66);
    ENC_ROUND6(EncLastTable, s, t, k + 72);
    w[0] = s0; w[1] = s1; w[2] = s2; w[3] = s3; w[4] = s4; w[5] = s5;
}

inline void encrypt256(const Word *k, Word *w)
{
    Word s0 = w[0] ^ k[0], s1 = w[1] ^ k[1], s2 = w[2] ^ k[2], s3 = w[3] ^ k[3], s4 = w[4] ^ k[4],
         s5 = w[5] ^ k[5], s6 = w[6] ^ k[6], s7 = w[7] ^ k[7];
    Word t0, t1, t2, t3, t4, t5, t6, t7;
    ENC_ROUND8(EncTable, t, s, k + 8);
    ENC_ROUND8(EncTable, s, t, k + 16);
    ENC_ROUND8(EncTable, t, s, k + 24);
    ENC_ROUND8(EncTable, s, t, k + 32);
    ENC_ROUND8(EncTable, t, s, k + 40);
    ENC_ROUND8(EncTable, s, t, k + 48);
    ENC_ROUND8(EncTable, t, s, k + 56);
    ENC_ROUND8(EncTable, s, t, k + 64);
    ENC_ROUND8(EncTable, t, s, k + 72);
    ENC_ROUND8(EncTable, s, t, k + 80);
    ENC_ROUND8(EncTable, t, s, k + 88);
    ENC_ROUND8(EncTable, s, t, k + 96);
    ENC_ROUND8(EncTable, t, s, k + 104);
    ENC_ROUND8(EncLastTable, s, t, k + 112);
    w[0] = s0; w[1] = s1; w[2] = s2; w[3] = s3; w[4] = s4; w[5] = s5; w[6] = s6; w[7] = s7;
}

template <int Nb>
inline void encryptWords(const Word *k, int Nr, Word *w)
{
    if (Nb == 4)
        encrypt128(k, Nr, w);
    else if (Nb == 6)
        encrypt192(k, Nr, w);
    else
        encrypt256(k, w);
}

template <int Nb>
void encryptECB(const Word *k, int Nr, const unsigned char *in, unsigned char *out, std::uint32_t numBlocks)
{
    for (std::uint32_t b = 0; b < numBlocks; ++b, in += 4 * Nb, out += 4 * Nb) {
        Word w[Nb];
        for (int c = 0; c < Nb; ++c)
            w[c] = load(in + 4 * c);
        encryptWords<Nb>(k, Nr, w);
        for (int c = 0; c < Nb; ++c)
            store(out + 4 * c, w[c]);
    }
}

// The chain value stays in registers: the ciphertext just produced is the next block's mask.
// Each plaintext block is read before its ciphertext is written, so in == out works.
template <int Nb>
void encryptCBC(const Word *k, int Nr, const unsigned char *in, unsigned char *out, std::uint32_t numBlocks)
{
    Word w[Nb] = {};
    for (std::uint32_t b = 0; b < numBlocks; ++b, in += 4 * Nb, out += 4 * Nb) {
        for (int c = 0; c < Nb; ++c)
            w[c] ^= load(in + 4 * c);
        encryptWords<Nb>(k, Nr, w);
        for (int c = 0; c < Nb; ++c)
            store(out + 4 * c, w[c]);
    }
}

} // namespace

void AES::EncryptOneBlock(const unsigned char *in, unsigned char *out) const
{
    switch (Nb) {
    case 4: encryptECB<4>(RoundKeys, Nr, in, out, 1); break;
    case 6: encryptECB<6>(RoundKeys, Nr, in, out, 1); break;
    case 8: encryptECB<8>(RoundKeys, Nr, in, out, 1); break;
    default: break; // sizes were rejected: nothing to encrypt with
    }
}

void AES::EncryptBlocks(const unsigned char *in, unsigned char *out, std::uint32_t numBlocks, int mode) const
{
    if (numBlocks == 0)
        return;
    if (mode != ECB && mode != CBC) {
        AESAssert::fail("Unknown mode!", __FILE__, __LINE__);
        return;
    }
    const bool cbc = mode == CBC;
    switch (Nb) {
    case 4: (cbc ? encryptCBC<4> : encryptECB<4>)(RoundKeys, Nr, in, out, numBlocks); break;
    case 6: (cbc ? encryptCBC<6> : encryptECB<6>)(RoundKeys, Nr, in, out, numBlocks); break;
    case 8: (cbc ? encryptCBC<8> : encryptECB<8>)(RoundKeys, Nr, in, out, numBlocks); break;
    default: break;
    }
}
