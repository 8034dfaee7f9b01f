#include "AES.h"
#include "AESAssert.h"
#include "AESBlockWords.h"
#include "AESRoundStep.h"

#include <cstring>

// One round of Rijndael's equivalent inverse cipher per macro, written out in full: s holds the
// state before the round, t receives it, k points at the round key. New column c is
//   DecTable0[row 0 of s[c]] ^ DecTable1[row 1 of s[c-C1]] ^ DecTable2[row 2 of s[c-C2]]
//   ^ DecTable3[row 3 of s[c-C3]] ^ k[c],
// four lookups and four XORs, with InvShiftRows only the choice of source word. The terms are
// added source word by source word (AES_SPREAD), which needs no copy of a word.
// 128 and 192-bit blocks shift rows 1, 2, 3 back by 1, 2, 3 columns, 256-bit blocks by 1, 3, 4.
#define DEC_ROUND4(T, t, s, k) \
    t##0 = (k)[0]; t##1 = (k)[1]; t##2 = (k)[2]; t##3 = (k)[3]; \
    AES_SPREAD(T, s##0, t##0, t##1, t##2, t##3); \
    AES_SPREAD(T, s##1, t##1, t##2, t##3, t##0); \
    AES_SPREAD(T, s##2, t##2, t##3, t##0, t##1); \
    AES_SPREAD(T, s##3, t##3, t##0, t##1, t##2)

#define DEC_ROUND6(T, t, s, k) \
    t##0 = (k)[0]; t##1 = (k)[1]; t##2 = (k)[2]; t##3 = (k)[3]; \
    t##4 = (k)[4]; t##5 = (k)[5]; \
    AES_SPREAD(T, s##0, t##0, t##1, t##2, t##3); \
    AES_SPREAD(T, s##1, t##1, t##2, t##3, t##4); \
    AES_SPREAD(T, s##2, t##2, t##3, t##4, t##5); \
    AES_SPREAD(T, s##3, t##3, t##4, t##5, t##0); \
    AES_SPREAD(T, s##4, t##4, t##5, t##0, t##1); \
    AES_SPREAD(T, s##5, t##5, t##0, t##1, t##2)

#define DEC_ROUND8(T, t, s, k) \
    t##0 = (k)[0]; t##1 = (k)[1]; t##2 = (k)[2]; t##3 = (k)[3]; \
    t##4 = (k)[4]; t##5 = (k)[5]; t##6 = (k)[6]; t##7 = (k)[7]; \
    AES_SPREAD(T, s##0, t##0, t##1, t##3, t##4); \
    AES_SPREAD(T, s##1, t##1, t##2, t##4, t##5); \
    AES_SPREAD(T, s##2, t##2, t##3, t##5, t##6); \
    AES_SPREAD(T, s##3, t##3, t##4, t##6, t##7); \
    AES_SPREAD(T, s##4, t##4, t##5, t##7, t##0); \
    AES_SPREAD(T, s##5, t##5, t##6, t##0, t##1); \
    AES_SPREAD(T, s##6, t##6, t##7, t##1, t##2); \
    AES_SPREAD(T, s##7, t##7, t##0, t##2, t##3)

namespace {

using namespace aes_block;

// The ciphertext is w[0..Nb-1] on entry and the plaintext on return; after inlining the array
// lives in registers. `Leading` is the number of extra middle rounds of a longer schedule
// (0, 2 or 4): they run first, then the common tail reads its round keys from where they
// stopped.
template <int Leading>
ALWAYS_INLINE void decrypt128(const AESWordTables *tables, const Word *k, Word *w)
{
    Word s0 = w[0] ^ k[0], s1 = w[1] ^ k[1], s2 = w[2] ^ k[2], s3 = w[3] ^ k[3];
    Word t0, t1, t2, t3;
    if (Leading == 4) {
        DEC_ROUND4(DecTable, t, s, k + 4);
        DEC_ROUND4(DecTable, s, t, k + 8);
        k += 8;
    }
    if (Leading >= 2) {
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

template <int Leading>
ALWAYS_INLINE void decrypt192(const AESWordTables *tables, const Word *k, Word *w)
{
    Word s0 = w[0] ^ k[0], s1 = w[1] ^ k[1], s2 = w[2] ^ k[2], s3 = w[3] ^ k[3], s4 = w[4] ^ k[4],
         s5 = w[5] ^ k[5];
    Word t0, t1, t2, t3, t4, t5;
    if (Leading == 2) {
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

template <int Leading>
ALWAYS_INLINE void decrypt256(const AESWordTables *tables, const Word *k, Word *w)
{
    static_assert(Leading == 0, "256-bit blocks always run fourteen rounds");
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

#define UNMASK_WORD(c) w[c] ^= load(previous + 4 * (c));

// ECB and CBC for one block length. In CBC each decrypted block is masked with the previous
// ciphertext block, read back from `in`, so `in` and `out` must be separate in that mode.
#define DEFINE_MODES(NB, EACH, DECRYPT)                                                         \
    template <int Leading>                                                                      \
    void decryptECB##NB(const Word *k, const unsigned char *in, unsigned char *out, std::uint32_t n) \
    {                                                                                           \
        const AESWordTables *tables = aesWordTableBase();                                       \
        for (; n != 0; --n, in += 4 * NB, out += 4 * NB) {                                      \
            Word w[NB];                                                                         \
            EACH(LOAD_WORD)                                                                     \
            DECRYPT<Leading>(tables, k, w);                                                     \
            EACH(STORE_WORD)                                                                    \
        }                                                                                       \
    }                                                                                           \
    template <int Leading>                                                                      \
    void decryptCBC##NB(const Word *k, const unsigned char *in, unsigned char *out, std::uint32_t n) \
    {                                                                                           \
        decryptECB##NB<Leading>(k, in, out, 1); /* masked with the all-zero block */            \
        const AESWordTables *tables = aesWordTableBase();                                       \
        for (--n, in += 4 * NB, out += 4 * NB; n != 0; --n, in += 4 * NB, out += 4 * NB) {      \
            Word w[NB];                                                                         \
            EACH(LOAD_WORD)                                                                     \
            DECRYPT<Leading>(tables, k, w);                                                     \
            const unsigned char *previous = in - 4 * NB;                                        \
            EACH(UNMASK_WORD)                                                                   \
            EACH(STORE_WORD)                                                                    \
        }                                                                                       \
    }

DEFINE_MODES(4, EACH4, decrypt128)
DEFINE_MODES(6, EACH6, decrypt192)
DEFINE_MODES(8, EACH8, decrypt256)

using BlockRun = void (*)(const Word *, const unsigned char *, unsigned char *, std::uint32_t);

// The code path for the sizes and the mode; the round count follows Nb, and Nr only picks the
// leading rounds when Nb is 4 or 6. Null for rejected sizes.
BlockRun decryptRun(int Nb, int Nr, bool cbc)
{
    switch (Nb) {
    case 4:
        if (Nr == 14)
            return cbc ? decryptCBC4<4> : decryptECB4<4>;
        if (Nr == 12)
            return cbc ? decryptCBC4<2> : decryptECB4<2>;
        return cbc ? decryptCBC4<0> : decryptECB4<0>;
    case 6:
        if (Nr == 14)
            return cbc ? decryptCBC6<2> : decryptECB6<2>;
        return cbc ? decryptCBC6<0> : decryptECB6<0>;
    case 8:
        return cbc ? decryptCBC8<0> : decryptECB8<0>;
    default:
        return nullptr;
    }
}

} // namespace

void AES::DecryptOneBlock(const unsigned char *in, unsigned char *out) const
{
    if (const BlockRun run = decryptRun(Nb, Nr, false))
        run(RoundKeys, in, out, 1);
}

void AES::DecryptBlocks(const unsigned char *in, unsigned char *out, std::uint32_t numBlocks, int mode) const
{
    if (numBlocks == 0)
        return;
    if (mode != ECB && mode != CBC) {
        AES_CHECK(!"Unknown mode!");
        return;
    }
    if (const BlockRun run = decryptRun(Nb, Nr, mode == CBC))
        run(RoundKeys, in, out, numBlocks);
}
