#include "AES.h"
#include "AESAssert.h"

#include <cstring>

// One round of Rijndael's equivalent inverse cipher per macro, written out column by column:
// each column is four table lookups and four XORs, and InvShiftRows is only the choice of which
// state word each byte comes from. s holds the state before the round, t receives it, k points at the round key.

#define DEC_COLUMN(T, t, a, b, c, d, k) \
    t = AES::T##0[(a) & 0xff] ^ AES::T##1[((b) >> 8) & 0xff] ^ AES::T##2[((c) >> 16) & 0xff] \
        ^ AES::T##3[(d) >> 24] ^ (k)

// 128 and 192-bit blocks shift rows 1, 2, 3 back by 1, 2, 3 columns.
#define DEC_ROUND4(T, t, s, k) \
    DEC_COLUMN(T, t##0, s##0, s##3, s##2, s##1, (k)[0]); \
    DEC_COLUMN(T, t##1, s##1, s##0, s##3, s##2, (k)[1]); \
    DEC_COLUMN(T, t##2, s##2, s##1, s##0, s##3, (k)[2]); \
    DEC_COLUMN(T, t##3, s##3, s##2, s##1, s##0, (k)[3])

#define DEC_ROUND6(T, t, s, k) \
    DEC_COLUMN(T, t##0, s##0, s##5, s##4, s##3, (k)[0]); \
    DEC_COLUMN(T, t##1, s##1, s##0, s##5, s##4, (k)[1]); \
    DEC_COLUMN(T, t##2, s##2, s##1, s##0, s##5, (k)[2]); \
    DEC_COLUMN(T, t##3, s##3, s##2, s##1, s##0, (k)[3]); \
    DEC_COLUMN(T, t##4, s##4, s##3, s##2, s##1, (k)[4]); \
    DEC_COLUMN(T, t##5, s##5, s##4, s##3, s##2, (k)[5])

// 256-bit blocks shift rows 1, 2, 3 back by 1, 3, 4 columns.
#define DEC_ROUND8(T, t, s, k) \
    DEC_COLUMN(T, t##0, s##0, s##7, s##5, s##4, (k)[0]); \
    DEC_COLUMN(T, t##1, s##1, s##0, s##6, s##5, (k)[1]); \
    DEC_COLUMN(T, t##2, s##2, s##1, s##7, s##6, (k)[2]); \
    DEC_COLUMN(T, t##3, s##3, s##2, s##0, s##7, (k)[3]); \
    DEC_COLUMN(T, t##4, s##4, s##3, s##1, s##0, (k)[4]); \
    DEC_COLUMN(T, t##5, s##5, s##4, s##2, s##1, (k)[5]); \
    DEC_COLUMN(T, t##6, s##6, s##5, s##3, s##2, (k)[6]); \
    DEC_COLUMN(T, t##7, s##7, s##6, s##4, s##3, (k)[7])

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

// The ciphertext is w[0..Nb-1] on entry and the plaintext on return; after inlining the array
// lives in registers. Longer schedules run their extra rounds first, then the common tail
// reads its round keys from where they stopped.
inline void decrypt128(const Word *k, int Nr, Word *w)
{
    Word s0 = w[0] ^ k[0], s1 = w[1] ^ k[1], s2 = w[2] ^ k[2], s3 = w[3] ^ k[3];
    Word t0, t1, t2, t3;
    if (Nr == 14) {
        DEC_ROUND4(DecTable, t, s, k + 4);
        DEC_ROUND4(DecTable, s, t, k + 8);
        DEC_ROUND4(DecTable, t, s, k + 12);
        DEC_ROUND4(DecTable, s, t, k + 16);
        k += 16;
    } else if (Nr == 12) {
        DEC_ROUND4(DecTable, t, s, k + 4);
        DEC_ROUND4(DecTable, s, t, k + 8);
        k += 8;
    }
    DEC_ROUND4(DecTable, t, s, k + 4);
    DEC_ROUND4(DecTable, s, t, k + 8);
    DEC_ROUND4(DecTable, t, s, k + 12);
    DEC_ROUND4(DecTable, s, t, k + 16);
    DEC_ROUND4(DecTable, t, s, k + 20);
    DEC_ROUND4(DecTable, s, t, k + 24);
    DEC_ROUND4(DecTable, t, s, k + 28);
    DEC_ROUND4(DecTable, s, t, k + 32);
    DEC_ROUND4(DecTable, t, s, k + 36);
    DEC_ROUND4(DecLastTable, s, t, k + 40);
    w[0] = s0; w[1] = s1; w[2] = s2; w[3] = s3;
}

inline void decrypt192(const Word *k, int Nr, Word *w)
{
    Word s0 = w[0] ^ k[0], s1 = w[1] ^ k[1], s2 = w[2] ^ k[2], s3 = w[3] ^ k[3], s4 = w[4] ^ k[4],
         s5 = w[5] ^ k[5];
    Word t0, t1, t2, t3, t4, t5;
    if (Nr == 14) {
        DEC_ROUND6(DecTable, t, s, k + 6);
        DEC_ROUND6(DecTable, s, t, k + 12);
        k += 12;
    }
    DEC_ROUND6(DecTable, t, s, k + 6);
    DEC_ROUND6(DecTable, s, t, k + 12);
    DEC_ROUND6(DecTable, t, s, k + 18);
    DEC_ROUND6(DecTable, s, t, k + 24);
    DEC_ROUND6(DecTable, t, s, k + 30);
    DEC_ROUND6(DecTable, s, t, k + 36);
    DEC_ROUND6(DecTable, t, s, k + 42);
    DEC_ROUND6(DecTable, s, t, k + 48);
    DEC_ROUND6(DecTable, t, s, k + 54);
    DEC_ROUND6(DecTable, s, t, k + 60);
    DEC_ROUND6(DecTable, t, s, k + 66);
    DEC_ROUND6(DecLastTable, s, t, k + 72);
    w[0] = s0; w[1] = s1; w[2] = s2; w[3] = s3; w[4] = s4; w[5] = s5;
}

inline void decrypt256(const Word *k, Word *w)
{
    Word s0 = w[0] ^ k[0], s1 = w[1] ^ k[1], s2 = w[2] ^ k[2], s3 = w[3] ^ k[3], s4 = w[4] ^ k[4],
         s5 = w[5] ^ k[5], s6 = w[6] ^ k[6], s7 = w[7] ^ k[7];
    Word t0, t1, t2, t3, t4, t5, t6, t7;
    DEC_ROUND8(DecTable, t, s, k + 8);
    DEC_ROUND8(DecTable, s, t, k + 16);
    DEC_ROUND8(DecTable, t, s, k + 24);
    DEC_ROUND8(DecTable, s, t, k + 32);
    DEC_ROUND8(DecTable, t, s, k + 40);
    DEC_ROUND8(DecTable, s, t, k + 48);
    DEC_ROUND8(DecTable, t, s, k + 56);
    DEC_ROUND8(DecTable, s, t, k + 64);
    DEC_ROUND8(DecTable, t, s, k + 72);
    DEC_ROUND8(DecTable, s, t, k + 80);
    DEC_ROUND8(DecTable, t, s, k + 88);
    DEC_ROUND8(DecTable, s, t, k + 96);
    DEC_ROUND8(DecTable, t, s, k + 104);
    DEC_ROUND8(DecLastTable, s, t, k + 112);
    w[0] = s0; w[1] = s1; w[2] = s2; w[3] = s3; w[4] = s4; w[5] = s5; w[6] = s6; w[7] = s7;
}

template <int Nb>
inline void decryptWords(const Word *k, int Nr, Word *w)
{
    if (Nb == 4)
        decrypt128(k, Nr, w);
    else if (Nb == 6)
        decrypt192(k, Nr, w);
    else
        decrypt256(k, w);
}

template <int Nb>
void decryptECB(const Word *k, int Nr, const unsigned char *in, unsigned char *out, std::uint32_t numBlocks)
{
    for (std::uint32_t b = 0; b < numBlocks; ++b, in += 4 * Nb, out += 4 * Nb) {
        Word w[Nb];
        for (int c = 0; c < Nb; ++c)
            w[c] = load(in + 4 * c);
        decryptWords<Nb>(k, Nr, w);
        for (int c = 0; c < Nb; ++c)
            store(out + 4 * c, w[c]);
    }
}

// Each plaintext is masked with the previous ciphertext block, the first with zeros. The
// ciphertext is kept in registers, so no block of `in` is read twice.
template <int Nb>
void decryptCBC(const Word *k, int Nr, const unsigned char *in, unsigned char *out, std::uint32_t numBlocks)
{
    Word previous[Nb] = {};
    for (std::uint32_t b = 0; b < numBlocks; ++b, in += 4 * Nb, out += 4 * Nb) {
        Word cipher[Nb], w[Nb];
        for (int c = 0; c < Nb; ++c)
            w[c] = cipher[c] = load(in + 4 * c);
        decryptWords<Nb>(k, Nr, w);
        for (int c = 0; c < Nb; ++c) {
            store(out + 4 * c, w[c] ^ previous[c]);
            previous[c] = cipher[c];
        }
    }
}

} // namespace

void AES::DecryptOneBlock(const unsigned char *in, unsigned char *out) const
{
    switch (Nb) {
    case 4: decryptECB<4>(RoundKeys, Nr, in, out, 1); break;
    case 6: decryptECB<6>(RoundKeys, Nr, in, out, 1); break;
    case 8: decryptECB<8>(RoundKeys, Nr, in, out, 1); break;
    default: break; // sizes were rejected: nothing to decrypt with
    }
}

void AES::DecryptBlocks(const unsigned char *in, unsigned char *out, std::uint32_t numBlocks, int mode) const
{
    if (numBlocks == 0)
        return;
    if (mode != ECB && mode != CBC) {
        AESAssert::fail("Unknown mode!", __FILE__, __LINE__);
        return;
    }
    const bool cbc = mode == CBC;
    switch (Nb) {
    case 4: (cbc ? decryptCBC<4> : decryptECB<4>)(RoundKeys, Nr, in, out, numBlocks); break;
    case 6: (cbc ? decryptCBC<6> : decryptECB<6>)(RoundKeys, Nr, in, out, numBlocks); break;
    case 8: (cbc ? decryptCBC<8> : decryptECB<8>)(RoundKeys, Nr, in, out, numBlocks); break;
    default: break;
    }
}
