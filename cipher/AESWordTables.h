#ifndef AESWORDTABLES_H
#define AESWORDTABLES_H

#include <cstdint>

// The sixteen round tables of the cipher in one object, so the unrolled rounds reach all of
// them from one base register with constant offsets; AES::EncTable0 and its siblings are
// references into it. Hidden, so position-independent code addresses it without the GOT.
struct AESWordTables {
    std::uint32_t EncTable0[256];
    std::uint32_t EncTable1[256];
    std::uint32_t EncTable2[256];
    std::uint32_t EncTable3[256];
    std::uint32_t EncLastTable0[256];
    std::uint32_t EncLastTable1[256];
    std::uint32_t EncLastTable2[256];
    std::uint32_t EncLastTable3[256];
    std::uint32_t DecTable0[256];
    std::uint32_t DecTable1[256];
    std::uint32_t DecTable2[256];
    std::uint32_t DecTable3[256];
    std::uint32_t DecLastTable0[256];
    std::uint32_t DecLastTable1[256];
    std::uint32_t DecLastTable2[256];
    std::uint32_t DecLastTable3[256];
};

// Hidden, so that the rounds reach the tables without going through the symbol table; only ELF
// has symbol visibility, and elsewhere a static library's data is reached directly anyway.
#ifdef __ELF__
extern AESWordTables aesWordTables __attribute__((visibility("hidden")));
#else
extern AESWordTables aesWordTables;
#endif

// The tables' address as an opaque value: without it GCC materialises each table's address
// in a register of its own and runs out of registers in the rounds.
inline const AESWordTables *aesWordTableBase()
{
    const AESWordTables *tables = &aesWordTables;
    asm("" : "+r"(tables));
    return tables;
}

#endif // AESWORDTABLES_H
