#ifndef AESROUNDSTEP_H
#define AESROUNDSTEP_H

#include "AESWordTables.h"

#include <cstddef>
#include <cstdint>

// AES_SPREAD(T, s, row0, row1, row2, row3): XORs the table entries for the four bytes of state
// word s (through T##0 to T##3 of the AESWordTables at `tables`) into the four new columns
// they feed, taking the bytes off the bottom of s; s is used up. Four of these, or six or
// eight, make one round.
//
// On x86-64 it is written out in assembly: GCC keeps a copy of s for every byte it extracts
// and adds register moves around them, about half again as many instructions per round.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(AES_PORTABLE_ROUNDS)

#define AES_SPREAD(T, s, row0, row1, row2, row3)                                                 \
    do {                                                                                         \
        std::uint32_t index_;                                                                    \
        asm("movzbl %b[word], %[index]\n\t"                                                      \
            "xorl %c[t0](%[tables], %q[index], 4), %[r0]\n\t"                                    \
            "shrl $8, %[word]\n\t"                                                               \
            "movzbl %b[word], %[index]\n\t"                                                      \
            "xorl %c[t1](%[tables], %q[index], 4), %[r1]\n\t"                                    \
            "shrl $8, %[word]\n\t"                                                               \
            "movzbl %b[word], %[index]\n\t"                                                      \
            "xorl %c[t2](%[tables], %q[index], 4), %[r2]\n\t"                                    \
            "shrl $8, %[word]\n\t"                                                               \
            "xorl %c[t3](%[tables], %q[word], 4), %[r3]"                                         \
            : [word] "+r"(s), [r0] "+r"(row0), [r1] "+r"(row1), [r2] "+r"(row2), [r3] "+r"(row3), \
              [index] "=&r"(index_)                                                              \
            : [tables] "r"(tables), "m"(*tables), [t0] "i"(offsetof(AESWordTables, T##0)),      \
              [t1] "i"(offsetof(AESWordTables, T##1)), [t2] "i"(offsetof(AESWordTables, T##2)),  \
              [t3] "i"(offsetof(AESWordTables, T##3)));                                          \
    } while (0)

#else

#define AES_SPREAD(T, s, row0, row1, row2, row3) \
    do {                                         \
        row0 ^= tables->T##0[(s) & 0xff];        \
        row1 ^= tables->T##1[((s) >> 8) & 0xff]; \
        row2 ^= tables->T##2[((s) >> 16) & 0xff]; \
        row3 ^= tables->T##3[(s) >> 24];         \
    } while (0)

#endif

#endif // AESROUNDSTEP_H
