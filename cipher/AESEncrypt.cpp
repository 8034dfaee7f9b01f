#include "AES.h"
#include "AESAssert.h"
#include "AESBlockWords.h"
#include "AESRoundStep.h"

#include <cstring>

// One Rijndael encryption round per macro, written out in full: s holds the state before the
// round, t receives it, k points at the round key. New column c is
//   EncTable0[row 0 of s[c]] ^ EncTable1[row 1 of s[c+C1]] ^ EncTable2[row 2 of s[c+C2]]
//   ^ EncTable3[row 3 of s[c+C3]] ^ k[c],
// four lookups and four XORs, with ShiftRows only the choice of source word. The terms are
// added source word by source word (AES_SPREAD), which needs no copy of a word.
// 128 and 192-bit blocks shift rows 1, 2, 3 by 1, 2, 3 columns, 256-bit blocks by 1, 3, 4.
#define ENC_ROUND4(T, t, s, k) \
    t##0 = (k)[0]; t##1 = (k)[1]; t##2 = (k)[2]; t##3 = (k)[3]; \
    AES_SPREAD(T, s##0, t##0, t##3, t##2, t##1); \
    AES_SPREAD(T, s##1, t##1, t##0, t##3, t##2); \
    AES_SPREAD(T, s##2, t##2, t##1, t##0, t##3); \
    AES_SPREAD(T, s##3, t##3, t##2, t##1, t##0)

#define ENC_ROUND6(T, t, s, k) \
    t##0 = (k)[0]; t##1 = (k)[1]; t##2 = (k)[2]; t##3 = (k)[3]; t##4 = (k)[4]; t##5 = (k)[5]; \
    AES_SPREAD(T, s##0, t##0, t##5, t##4, t##3); \
    AES_SPREAD(T, s##1, t##1, t##0, t##5, t##4); \
    AES_SPREAD(T, s##2, t##2, t##1, t##0, t##5); \
    AES_SPREAD(T, s##3, t##3, t##2, t##1, t##0); \
    AES_SPREAD(T, s##4, t##4, t##3, t##2, t##1); \
    AES_SPREAD(T, s##5, t##5, t##4, t##3, t##2)

#define ENC_ROUND8(T, t, s, k) \
    t##0 = (k)[0]; t##1 = (k)[1]; t##2 = (k)[2]; t##3 = (k)[3]; \
    t##4 = (k)[4]; t##5 = (k)[5]; t##6 = (k)[6]; t##7 = (k)[7]; \
    AES_SPREAD(T, s##0, t##0, t##7, t##5, t##4); \
    AES_SPREAD(T, s##1, t##1, t##0, t##6, t##5); \
    AES_SPREAD(T, s##2, t##2, t##1, t##7, t##6); \
    AES_SPREAD(T, s##3, t##3, t##2, t##0, t##7); \
    AES_SPREAD(T, s##4, t##4, t##3, t##1, t##0); \
    AES_SPREAD(T, s##5, t##5, t##4, t##2, t##1); \
    AES_SPREAD(T, s##6, t##6, t##5, t##3, t##2); \
    AES_SPREAD(T, s##7, t##7, t##6, t##4, t##3)

namespace {

using namespace aes_block;

// The block is w[0..Nb-1] on entry and the ciphertext on return; after inlining the array
// lives in registers. `Leading` is the number of extra middle rounds of a longer schedule
// (0, 2 or 4): they run first, then the common tail reads its round keys from where they
// stopped.
template <int Leading>
ALWAYS_INLINE void encrypt128(const AESWordTables *tables, const Word *k, Word *w)
{
    Word s0 = w[0] ^ k[0], s1 = w[1] ^ k[1], s2 = w[2] ^ k[2], s3 = w[3] ^ k[3];
    Word t0, t1, t2, t3;
    if (Leading == 4) {
        ENC_ROUND4(EncTable, t, s, k + 4);
        ENC_ROUND4(EncTable, s, t, k + 8);
        k += 8;
    }
    if (Leading >= 2) {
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

template <int Leading>
ALWAYS_INLINE void encrypt192(const AESWordTables *tables, const Word *k, Word *w)
{
    Word s0 = w[0] ^ k[0], s1 = w[1] ^ k[1], s2 = w[2] ^ k[2], s3 = w[3] ^ k[3], s4 = w[4] ^ k[4],
         s5 = w[5] ^ k[5];
    Word t0, t1, t2, t3, t4, t5;
    if (Leading == 2) {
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

template <int Leading>
ALWAYS_INLINE void encrypt256(const AESWordTables *tables, const Word *k, Word *w)
{
    static_assert(Leading == 0, "256-bit blocks always run fourteen rounds");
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

#define MASK_WORD(c) w[c] ^= load(in + 4 * (c));
#define ZERO_WORD(c) w[c] = 0;

// ECB and CBC for one block length. In CBC the chain value stays in w: the ciphertext just
// produced is the next block's mask. Each plaintext block is read before its ciphertext is
// written, so in == out works in both modes.
#define DEFINE_MODES(NB, EACH, ENCRYPT)                                                         \
    template <int Leading>                                                                      \
    void encryptECB##NB(const Word *k, const unsigned char *in, unsigned char *out, std::uint32_t n) \
    {                                                                                           \
        const AESWordTables *tables = aesWordTableBase();                                       \
        for (; n != 0; --n, in += 4 * NB, out += 4 * NB) {                                      \
            Word w[NB];                                                                         \
            EACH(LOAD_WORD)                                                                     \
            ENCRYPT<Leading>(tables, k, w);                                                     \
            EACH(STORE_WORD)                                                                    \
        }                                                                                       \
    }                                                                                           \
    template <int Leading>                                                                      \
    void encryptCBC##NB(const Word *k, const unsigned char *in, unsigned char *out, std::uint32_t n) \
    {                                                                                           \
        const AESWordTables *tables = aesWordTableBase();                                       \
        Word w[NB];                                                                             \
        EACH(ZERO_WORD)                                                                         \
        for (; n != 0; --n, in += 4 * NB, out += 4 * NB) {                                      \
            EACH(MASK_WORD)                                                                     \
            ENCRYPT<Leading>(tables, k, w);                                                     \
            EACH(STORE_WORD)                                                                    \
        }                                                                                       \
    }

DEFINE_MODES(4, EACH4, encrypt128)
DEFINE_MODES(6, EACH6, encrypt192)
DEFINE_MODES(8, EACH8, encrypt256)

using BlockRun = void (*)(const Word *, const unsigned char *, unsigned char *, std::uint32_t);

// The code path for the sizes and the mode; the round count follows Nb, and Nr only picks the
// leading rounds when Nb is 4 or 6. Null for rejected sizes.
BlockRun encryptRun(int Nb, int Nr, bool cbc)
{
    switch (Nb) {
    case 4:
        if (Nr == 14)
            return cbc ? encryptCBC4<4> : encryptECB4<4>;
        if (Nr == 12)
            return cbc ? encryptCBC4<2> : encryptECB4<2>;
        return cbc ? encryptCBC4<0> : encryptECB4<0>;
    case 6:
        if (Nr == 14)
            return cbc ? encryptCBC6<2> : encryptECB6<2>;
        return cbc ? encryptCBC6<0> : encryptECB6<0>;
    case 8:
        return cbc ? encryptCBC8<0> : encryptECB8<0>;
    default:
        return nullptr;
    }
}

} // namespace

void AES::EncryptOneBlock(const unsigned char *in, unsigned char *out) const
{
    if (const BlockRun run = encryptRun(Nb, Nr, false))
        run(RoundKeys, in, out, 1);
}

void AES::EncryptBlocks(const unsigned char *in, unsigned char *out, std::uint32_t numBlocks, int mode) const
{
    if (numBlocks == 0)
        return;
    if (mode != ECB && mode != CBC) {
        AES_CHECK(!"Unknown mode!");
        return;
    }
    if (const BlockRun run = encryptRun(Nb, Nr, mode == CBC))
        run(RoundKeys, in, out, numBlocks);
}
