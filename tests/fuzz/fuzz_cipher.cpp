// The cipher on every pair of block and key size, in both modes, over data of any length:
// decryption undoes encryption, the blocks are the one-block cipher chained as the mode says,
// and working in place gives the same bytes. The AES-128 data functions likewise.
#include "FuzzSupport.h"

#include "AES.h"
#include "AESAssert.h"

#include <algorithm>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int SizesInBits[] = {128, 192, 256};
constexpr int LongestKey = 32;
constexpr int DataKeySize = 16;
constexpr int DataBlockSize = 16;

Bytes encrypted(const AES &aes, const Bytes &plain, std::uint32_t blocks, int mode)
{
    Bytes cipher(plain.size());
    aes.EncryptBlocks(plain.data(), cipher.data(), blocks, mode);
    return cipher;
}

// Each block is the one-block cipher of its plaintext, in CBC first XORed with the block before.
void checkChain(const AES &aes, const Bytes &plain, const Bytes &cipher, int blockSize, int mode)
{
    Bytes chain(std::size_t(blockSize), 0);
    for (std::size_t at = 0; at < plain.size(); at += std::size_t(blockSize)) {
        Bytes block(plain.begin() + long(at), plain.begin() + long(at) + blockSize);
        if (mode == AES::CBC)
            for (int i = 0; i < blockSize; ++i)
                block[std::size_t(i)] ^= chain[std::size_t(i)];
        aes.EncryptOneBlock(block.data(), block.data());
        FUZZ_CHECK(std::equal(block.begin(), block.end(), cipher.begin() + long(at)));
        chain = block;
    }
}

void checkBlocks(int keyBits, int blockBits, int mode, const unsigned char *key, const QByteArray &data)
{
    const int blockSize = blockBits / 8;
    const auto blocks = std::uint32_t(data.size() / blockSize);
    const Bytes plain(data.begin(), data.begin() + int(blocks) * blockSize);

    AES encryption;
    encryption.SetBlockAndKeySize(keyBits, blockBits);
    FUZZ_CHECK(encryption.Nb == blockBits / 32 && encryption.Nk == keyBits / 32);
    FUZZ_CHECK(encryption.Nr == std::max(encryption.Nb, encryption.Nk) + 6);
    encryption.PrepareEncryptionKey(key);
    const Bytes cipher = encrypted(encryption, plain, blocks, mode);
    checkChain(encryption, plain, cipher, blockSize, mode);

    Bytes inPlace = plain;
    encryption.EncryptBlocks(inPlace.data(), inPlace.data(), blocks, mode);
    FUZZ_CHECK(inPlace == cipher);

    AES decryption;
    decryption.SetBlockAndKeySize(keyBits, blockBits);
    decryption.PrepareDecryptionKey(key);
    Bytes back(cipher.size());
    decryption.DecryptBlocks(cipher.data(), back.data(), blocks, mode);
    FUZZ_CHECK(back == plain);
    // CBC decryption reads its chain back from the input, so only ECB may decrypt in place.
    if (mode == AES::ECB) {
        inPlace = cipher;
        decryption.DecryptBlocks(inPlace.data(), inPlace.data(), blocks, mode);
        FUZZ_CHECK(inPlace == plain);
    }
}

void checkDataFunctions(const unsigned char *key, const QByteArray &message)
{
    QByteArray sealed;
    AES::AESEncryptData(&message, &sealed, key);
    FUZZ_CHECK(sealed.size() == message.size());

    // The whole blocks are AES-128 in CBC from the zero block.
    AES aes;
    aes.SetBlockAndKeySize(DataKeySize * 8, DataBlockSize * 8);
    aes.PrepareEncryptionKey(key);
    const auto blocks = std::uint32_t(message.size() / DataBlockSize);
    const Bytes whole(message.begin(), message.begin() + int(blocks) * DataBlockSize);
    const Bytes cipher = encrypted(aes, whole, blocks, AES::CBC);
    FUZZ_CHECK(std::equal(cipher.begin(), cipher.end(), reinterpret_cast<const unsigned char *>(sealed.constData())));

    QByteArray opened;
    AES::AESDecryptData(&sealed, &opened, key);
    FUZZ_CHECK(opened == message);

    QByteArray same = message;
    AES::AESEncryptData(&same, &same, key);
    FUZZ_CHECK(same == sealed);
    AES::AESDecryptData(&same, &same, key);
    FUZZ_CHECK(same == message);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::silenceQtMessages();
    // Every call here keeps to the sizes and modes the cipher knows: no check may fail.
    AESAssert::setHandler([](const char *expression, const char *file, int line) { fuzz::fail(expression, file, line); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t choice = input.byte();
    const int blockBits = SizesInBits[choice % 3];
    const int keyBits = SizesInBits[choice / 3 % 3];
    const int mode = choice / 9 % 2 ? AES::CBC : AES::ECB;
    QByteArray key = input.bytes(LongestKey);
    key.append(QByteArray(LongestKey - key.size(), '\0'));
    const QByteArray message = input.rest();

    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    checkBlocks(keyBits, blockBits, mode, keyBytes, message);
    checkDataFunctions(keyBytes, message);
    return 0;
}
