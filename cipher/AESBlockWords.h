#ifndef AESBLOCKWORDS_H
#define AESBLOCKWORDS_H

#include <cstdint>
#include <cstring>

// What the encryption and decryption rounds share: a block as little-endian column words,
// loaded and stored without byte swapping, and the per-length lists of its words.

#define ALWAYS_INLINE inline __attribute__((always_inline))

namespace aes_block {

using Word = std::uint32_t;

ALWAYS_INLINE Word load(const unsigned char *p)
{
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

ALWAYS_INLINE void store(unsigned char *p, Word w)
{
    std::memcpy(p, &w, sizeof w);
}

} // namespace aes_block

// The words of one block, written out per block length.
#define EACH4(X) X(0) X(1) X(2) X(3)
#define EACH6(X) EACH4(X) X(4) X(5)
#define EACH8(X) EACH6(X) X(6) X(7)
#define LOAD_WORD(c) w[c] = load(in + 4 * (c));
#define STORE_WORD(c) store(out + 4 * (c), w[c]);

#endif // AESBLOCKWORDS_H
