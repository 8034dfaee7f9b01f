/*
 * Runs Rijndael encryption as a separate check on the cipher under test. Keys and blocks must be
 * whole 4-byte words, and the shift offsets cover blocks of 16, 24 and 32 bytes. encrypt expands
 * the key into one flat vector of round keys, then runs the rounds on a column-major copy of the
 * block. The round steps share only the field arithmetic in xtime and multiply, and sbox finds
 * each substitution by search. Only encryption is provided, so decryption can be checked only by
 * feeding this output back through the cipher's decrypt path.
 */
#ifndef REFERENCERIJNDAEL_H
#define REFERENCERIJNDAEL_H

#include <QByteArray>

#include <cstdint>
#include <vector>

// Textbook Rijndael encryption on a byte matrix: S-box from inverses found by search, ShiftRows
// by the published offsets, MixColumns with xtime. Slow and plain on purpose, so that it
// shares nothing with the cipher's tables or unrolled rounds.
class ReferenceRijndael
{
public:
    static QByteArray encrypt(const QByteArray &key, const QByteArray &block)
    {
        const int Nk = key.size() / 4, Nb = block.size() / 4;
        // Nr = max(Nk, Nb) + 6. For example, a 16-byte key with a 32-byte block gives max(4, 8) +
        // 6 = 14 rounds.
        const int Nr = std::max(Nk, Nb) + 6;
        const std::vector<std::uint8_t> w = expand(key, Nk, Nb, Nr);
        std::vector<std::uint8_t> s(block.begin(), block.end()); // byte r + 4c is row r, column c
        addRoundKey(s, w, 0, Nb);
        for (int round = 1; round <= Nr; ++round) {
            for (auto &b : s)
                b = sbox(b);
            shiftRows(s, Nb);
            // The last round leaves out MixColumns. Without this check every size pair would give
            // the wrong ciphertext.
            if (round != Nr)
                mixColumns(s, Nb);
            addRoundKey(s, w, round, Nb);
        }
        return QByteArray(reinterpret_cast<const char *>(s.data()), int(s.size()));
    }

private:
    // Multiplies by x in GF(2^8), reducing by the AES polynomial whenever the top bit falls out.
    // For example, 0x80 becomes 0x00 ^ 0x1b = 0x1b, and 0x57 becomes 0xae.
    static std::uint8_t xtime(std::uint8_t x) { return std::uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

    static std::uint8_t multiply(std::uint8_t a, std::uint8_t b)
    {
        std::uint8_t p = 0;
        // Shift-and-add multiplication: for each set bit of b, it XORs in a times that power of x.
        // For example, multiply(0x57, 0x13) gives 0xfe.
        for (; b; b >>= 1, a = xtime(a))
            if (b & 1)
                p ^= a;
        return p;
    }

    static std::uint8_t sbox(std::uint8_t x)
    {
        std::uint8_t inv = 0;
        // Finds the multiplicative inverse by trying all 255 nonzero bytes. Zero has no inverse,
        // so the loop does not run and inv stays 0.
        for (int y = 1; y < 256 && x; ++y)
            if (multiply(x, std::uint8_t(y)) == 1)
                inv = std::uint8_t(y);
        std::uint8_t result = 0x63;
        for (int i = 0; i < 8; ++i) {
            // Applies the affine map: bit i of the result is bit i of the inverse XOR its bits i+4
            // through i+7 (mod 8), on top of the constant 0x63. So sbox(0) = 0x63.
            const int bit = ((inv >> i) ^ (inv >> ((i + 4) % 8)) ^ (inv >> ((i + 5) % 8)) ^ (inv >> ((i + 6) % 8))
                             ^ (inv >> ((i + 7) % 8))) & 1;
            result ^= std::uint8_t(bit << i);
        }
        return result;
    }

    static void shiftRows(std::vector<std::uint8_t> &s, int Nb)
    {
        const int offsets[4] = {0, 1, Nb == 8 ? 3 : 2, Nb == 8 ? 4 : 3};
        // Reads go to the copy, because a row shifted in place would overwrite bytes it still
        // needs.
        const std::vector<std::uint8_t> old = s;
        for (int r = 1; r < 4; ++r)
            for (int c = 0; c < Nb; ++c)
                s[r + 4 * c] = old[r + 4 * ((c + offsets[r]) % Nb)];
    }

    static void mixColumns(std::vector<std::uint8_t> &s, int Nb)
    {
        for (int c = 0; c < Nb; ++c) {
            std::uint8_t *col = &s[4 * c];
            const std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
            // Multiplies each column by the fixed circulant matrix with rows 02 03 01 01, each row
            // rotated one place right from the one above.
            col[0] = multiply(a0, 2) ^ multiply(a1, 3) ^ a2 ^ a3;
            col[1] = a0 ^ multiply(a1, 2) ^ multiply(a2, 3) ^ a3;
            col[2] = a0 ^ a1 ^ multiply(a2, 2) ^ multiply(a3, 3);
            col[3] = multiply(a0, 3) ^ a1 ^ a2 ^ multiply(a3, 2);
        }
    }

    static void addRoundKey(std::vector<std::uint8_t> &s, const std::vector<std::uint8_t> &w, int round, int Nb)
    {
        // The round keys sit end to end, so round r uses bytes 4·Nb·r up to 4·Nb·(r+1).
        for (int i = 0; i < 4 * Nb; ++i)
            s[i] ^= w[4 * Nb * round + i];
    }

    static std::vector<std::uint8_t> expand(const QByteArray &key, int Nk, int Nb, int Nr)
    {
        std::vector<std::uint8_t> w(key.begin(), key.end());
        std::uint8_t rcon = 1;
        // The expansion builds Nb·(Nr+1) words, enough for the initial key plus one key per round.
        // The first Nk words are the key itself.
        for (int i = Nk; i < Nb * (Nr + 1); ++i) {
            std::uint8_t t[4] = {w[4 * (i - 1)], w[4 * (i - 1) + 1], w[4 * (i - 1) + 2], w[4 * (i - 1) + 3]};
            // At each multiple of Nk the word is rotated, substituted and XORed with rcon. rcon
            // then steps 1, 2, 4, … 0x80, 0x1b through xtime.
            if (i % Nk == 0) {
                const std::uint8_t first = t[0];
                t[0] = sbox(t[1]) ^ rcon;
                t[1] = sbox(t[2]);
                t[2] = sbox(t[3]);
                t[3] = sbox(first);
                rcon = xtime(rcon);
            } else if (Nk > 6 && i % Nk == 4) {
                for (auto &b : t)
                    b = sbox(b);
            }
            for (int j = 0; j < 4; ++j)
                w.push_back(w[4 * (i - Nk) + j] ^ t[j]);
        }
        return w;
    }
};

#endif // REFERENCERIJNDAEL_H
