/*
 * Tests the AES block operations on every pair of block and key size. The tests check published
 * vectors, agreement with ReferenceRijndael, and ECB and CBC round trips. They also cover in-place
 * buffers, CBC rebuilt from single ECB calls by hand, and calls that must write nothing. pattern
 * supplies fixed input bytes for each seed. encryptBlocks and decryptBlocks size the output to the
 * input and derive the block count from the cipher's Nb. AssertRecorder is placed on the stack
 * where a test expects or forbids assertion reports, and it is restored when the test returns.
 */
#include "AESTestSupport.h"
#include "ReferenceRijndael.h"

#include <QtTest>

namespace {

// Deterministic, non-repeating test bytes.
QByteArray pattern(int size, int seed)
{
    QByteArray result(size, 0);
    // Each byte is the top byte of a 32-bit linear congruential step. The low bits of such a
    // generator repeat with short periods, so the top byte is used. Mixing the seed into the start
    // value gives each test its own fixed stream.
    std::uint32_t x = 0x9e3779b9u * std::uint32_t(seed + 1);
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        result[i] = char(x >> 24);
    }
    return result;
}

QByteArray xorBytes(const QByteArray &a, const QByteArray &b)
{
    // The result takes a's length, and b must be at least that long.
    QByteArray result(a);
    for (int i = 0; i < a.size(); ++i)
        result[i] = char(a[i] ^ b[i]);
    return result;
}

QByteArray encryptBlocks(const AES &aes, const QByteArray &in, int mode)
{
    QByteArray out(in.size(), 0);
    // The block count is the byte count divided by 4·Nb. For example, 80 bytes at Nb 4 make 5
    // blocks. A partial tail block is not processed and stays zero in the output.
    aes.EncryptBlocks(data(in), data(out), std::uint32_t(in.size() / (4 * aes.Nb)), mode);
    return out;
}

QByteArray decryptBlocks(const AES &aes, const QByteArray &in, int mode)
{
    QByteArray out(in.size(), 0);
    aes.DecryptBlocks(data(in), data(out), std::uint32_t(in.size() / (4 * aes.Nb)), mode);
    return out;
}

void addSizeRows()
{
    QTest::addColumn<int>("keyBits");
    QTest::addColumn<int>("blockBits");
    // Gives nine rows, each block size crossed with each key size.
    for (int block : {128, 192, 256})
        for (int key : {128, 192, 256})
            QTest::addRow("block %d key %d", block, key) << key << block;
}

} // namespace

class TestAESBlocks : public QObject
{
    Q_OBJECT

private slots:
    void publishedVectors_data();
    void publishedVectors();
    void matchesReferenceCipher_data();
    void matchesReferenceCipher();
    void roundTripsInBothModes_data();
    void roundTripsInBothModes();
    void inPlace_data();
    void inPlace();
    void cbcIsChainedEcb_data();
    void cbcIsChainedEcb();
    void callsAreNotChained();
    void zeroBlocksTouchNothing();
    void unknownModeAssertsAndWritesNothing_data();
    void unknownModeAssertsAndWritesNothing();
    void roundCountsForOddSizePairs_data();
    void roundCountsForOddSizePairs();
    void rejectedSizesTransformNothing();
};

void TestAESBlocks::publishedVectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    const QByteArray fipsPlain = bytes("00112233445566778899aabbccddeeff");
    QTest::newRow("FIPS-197 C.1 AES-128") << bytes("000102030405060708090a0b0c0d0e0f") << fipsPlain
                                          << bytes("69c4e0d86a7b0430d8cdb78070b4c55a");
    QTest::newRow("FIPS-197 C.2 AES-192") << bytes("000102030405060708090a0b0c0d0e0f1011121314151617") << fipsPlain
                                          << bytes("dda97ca4864cdfe06eaf70a0ec0d7191");
    QTest::newRow("FIPS-197 C.3 AES-256")
        << bytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f") << fipsPlain
        << bytes("8ea2b7ca516745bfeafc49904b496089");
    QTest::newRow("Rijndael block 256 key 256")
        << bytes("2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe")
        << bytes("3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8")
        << bytes("a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a");
}

// One block through every entry point: one-block operation and both modes, both directions.
void TestAESBlocks::publishedVectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    // The block size comes from the vector itself. For example, the 32-byte Rijndael row keys a
    // 256-bit block.
    const AES enc = keyedCipher(key, plain.size() * 8, false);
    const AES dec = keyedCipher(key, plain.size() * 8, true);

    QByteArray out(plain.size(), 0);
    enc.EncryptOneBlock(data(plain), data(out));
    QCOMPARE(out.toHex(), cipher.toHex());
    QCOMPARE(encryptBlocks(enc, plain, AES::ECB).toHex(), cipher.toHex());
    // For a single block, CBC must equal ECB. This holds only because each call chains from an
    // all-zero start block.
    QCOMPARE(encryptBlocks(enc, plain, AES::CBC).toHex(), cipher.toHex());

    dec.DecryptOneBlock(data(cipher), data(out));
    QCOMPARE(out.toHex(), plain.toHex());
    QCOMPARE(decryptBlocks(dec, cipher, AES::ECB).toHex(), plain.toHex());
    QCOMPARE(decryptBlocks(dec, cipher, AES::CBC).toHex(), plain.toHex());
}

void TestAESBlocks::matchesReferenceCipher_data()
{
    addSizeRows();
}

void TestAESBlocks::matchesReferenceCipher()
{
    QFETCH(int, keyBits);
    QFETCH(int, blockBits);
    // Three seeds for each size pair.
    for (int seed = 0; seed < 3; ++seed) {
        const QByteArray key = pattern(keyBits / 8, 10 + seed);
        const QByteArray plain = pattern(blockBits / 8, 20 + seed);
        const QByteArray expected = ReferenceRijndael::encrypt(key, plain);
        QCOMPARE(encryptBlocks(keyedCipher(key, blockBits, false), plain, AES::ECB).toHex(), expected.toHex());
        // The reference has no decryption, so decryption is checked by inverting the reference's
        // ciphertext.
        QCOMPARE(decryptBlocks(keyedCipher(key, blockBits, true), expected, AES::ECB).toHex(), plain.toHex());
    }
}

void TestAESBlocks::roundTripsInBothModes_data()
{
    addSizeRows();
}

void TestAESBlocks::roundTripsInBothModes()
{
    QFETCH(int, keyBits);
    QFETCH(int, blockBits);
    const QByteArray key = pattern(keyBits / 8, 1);
    const int blockBytes = blockBits / 8;
    // Five equal blocks: ECB repeats its ciphertext, CBC must not.
    const QByteArray block = pattern(blockBytes, 2);
    const QByteArray plain = block.repeated(5);
    const AES enc = keyedCipher(key, blockBits, false);
    const AES dec = keyedCipher(key, blockBits, true);

    const QByteArray ecb = encryptBlocks(enc, plain, AES::ECB);
    const QByteArray cbc = encryptBlocks(enc, plain, AES::CBC);
    // ECB maps equal blocks to equal ciphertext, so the output is its first block repeated five
    // times.
    QCOMPARE(ecb, ecb.left(blockBytes).repeated(5));
    // The second CBC block was XORed with the first ciphertext before encryption, so it must
    // differ from the first.
    QVERIFY(cbc.mid(blockBytes, blockBytes) != cbc.left(blockBytes));
    // Guards against a cipher that copies its input through unchanged.
    QVERIFY(ecb.left(blockBytes) != block);
    QCOMPARE(decryptBlocks(dec, ecb, AES::ECB), plain);
    QCOMPARE(decryptBlocks(dec, cbc, AES::CBC), plain);
}

void TestAESBlocks::inPlace_data()
{
    QTest::addColumn<int>("blockBits");
    QTest::newRow("block 128") << 128;
    QTest::newRow("block 192") << 192;
    QTest::newRow("block 256") << 256;
}

void TestAESBlocks::inPlace()
{
    QFETCH(int, blockBits);
    const QByteArray key = pattern(32, 3);
    const AES enc = keyedCipher(key, blockBits, false);
    const AES dec = keyedCipher(key, blockBits, true);
    const QByteArray plain = pattern(3 * blockBits / 8, 4);
    const QByteArray oneBlock = plain.left(blockBits / 8);

    QByteArray separate(oneBlock.size(), 0), buffer = oneBlock;
    enc.EncryptOneBlock(data(oneBlock), data(separate));
    // Input and output are the same pointer, and the result must still match the separate-buffer
    // call.
    enc.EncryptOneBlock(data(buffer), data(buffer));
    QCOMPARE(buffer, separate);
    dec.DecryptOneBlock(data(buffer), data(buffer));
    QCOMPARE(buffer, oneBlock);

    for (int mode : {int(AES::ECB), int(AES::CBC)}) {
        buffer = plain;
        // Three blocks in place, in each mode, must give the same bytes as the out-of-place call.
        enc.EncryptBlocks(data(buffer), data(buffer), 3, mode);
        QCOMPARE(buffer, encryptBlocks(enc, plain, mode));
    }
    buffer = encryptBlocks(enc, plain, AES::ECB);
    // In-place decryption of several blocks is checked for ECB only.
    dec.DecryptBlocks(data(buffer), data(buffer), 3, AES::ECB);
    QCOMPARE(buffer, plain);
}

void TestAESBlocks::cbcIsChainedEcb_data()
{
    // Reuses the three block-size rows.
    inPlace_data();
}

void TestAESBlocks::cbcIsChainedEcb()
{
    QFETCH(int, blockBits);
    const int size = blockBits / 8;
    const QByteArray key = pattern(16, 5);
    const AES enc = keyedCipher(key, blockBits, false);
    const AES dec = keyedCipher(key, blockBits, true);
    const QByteArray plain = pattern(4 * size, 6);

    const QByteArray cbc = encryptBlocks(enc, plain, AES::CBC);
    // previous starts as the all-zero block that CBC chains from.
    QByteArray chained, previous(size, 0);
    for (int k = 0; k < 4; ++k) {
        // C_k = E(P_k XOR C_(k-1)), built one block at a time with single-block ECB calls.
        previous = encryptBlocks(enc, xorBytes(plain.mid(k * size, size), previous), AES::ECB);
        chained += previous;
    }
    QCOMPARE(cbc.toHex(), chained.toHex());

    const QByteArray ecbPlain = decryptBlocks(dec, cbc, AES::ECB);
    // The masks are one zero block followed by the first three ciphertext blocks. This gives P_k =
    // D(C_k) XOR C_(k-1). With 16-byte blocks, masks is 16 zero bytes followed by cbc bytes 0
    // through 47.
    const QByteArray masks = QByteArray(size, 0) + cbc.left(3 * size);
    QCOMPARE(decryptBlocks(dec, cbc, AES::CBC).toHex(), xorBytes(ecbPlain, masks).toHex());
}

// Every call starts from the all-zero block: the first block of a second call is not chained
// to the last ciphertext of the first.
void TestAESBlocks::callsAreNotChained()
{
    const QByteArray key = pattern(16, 7);
    const AES enc = keyedCipher(key, 128, false);
    const AES dec = keyedCipher(key, 128, true);
    const QByteArray plain = pattern(64, 8);

    const QByteArray first = encryptBlocks(enc, plain.left(32), AES::CBC);
    const QByteArray second = encryptBlocks(enc, plain.mid(32), AES::CBC);
    // Splitting the input leaves the first call's output unchanged, since both calls start from
    // the same zero block.
    QCOMPARE(first, encryptBlocks(enc, plain, AES::CBC).left(32));
    // The second call's first block equals plain ECB of that block, so it was not chained to the
    // first call's last ciphertext.
    QCOMPARE(second.left(16), encryptBlocks(enc, plain.mid(32, 16), AES::ECB));
    // Decrypting the two halves separately and joining them must give back the whole plaintext.
    QCOMPARE(decryptBlocks(dec, first, AES::CBC) + decryptBlocks(dec, second, AES::CBC), plain);
}

void TestAESBlocks::zeroBlocksTouchNothing()
{
    AssertRecorder recorder;
    const AES enc = keyedCipher(pattern(16, 9), 128, false);
    const QByteArray in = pattern(16, 10);
    QByteArray out(16, '\x77');
    // Mode 7 is included: with a zero block count, even this mode must raise no report and write
    // nothing.
    for (int mode : {0, 1, 7}) {
        enc.EncryptBlocks(data(in), data(out), 0, mode);
        enc.DecryptBlocks(data(in), data(out), 0, mode);
    }
    QCOMPARE(out, QByteArray(16, '\x77'));
    QVERIFY(AssertRecorder::reports().empty());
}

void TestAESBlocks::unknownModeAssertsAndWritesNothing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("decrypting");
    QTest::newRow("encrypt mode 2") << 2 << false;
    QTest::newRow("encrypt mode -1") << -1 << false;
    QTest::newRow("decrypt mode 2") << 2 << true;
    QTest::newRow("decrypt mode -1") << -1 << true;
}

void TestAESBlocks::unknownModeAssertsAndWritesNothing()
{
    QFETCH(int, mode);
    QFETCH(bool, decrypting);
    AssertRecorder recorder;
    const AES aes = keyedCipher(pattern(16, 11), 128, decrypting);
    const QByteArray in = pattern(48, 12);
    QByteArray out(48, '\x77');
    if (decrypting)
        aes.DecryptBlocks(data(in), data(out), 3, mode);
    else
        aes.EncryptBlocks(data(in), data(out), 3, mode);
    // Exactly one report is expected. It must carry this expression text and the file name "AES".
    QCOMPARE(AssertRecorder::reports().size(), std::size_t(1));
    QCOMPARE(AssertRecorder::reports()[0].expression, QString("!\"Unknown mode!\""));
    QCOMPARE(AssertRecorder::reports()[0].file, QString("AES"));
    // After the report, the output must still hold its fill bytes, so the call returned without
    // writing.
    QCOMPARE(out, QByteArray(48, '\x77'));
}

void TestAESBlocks::roundCountsForOddSizePairs_data()
{
    QTest::addColumn<int>("keyBits");
    QTest::addColumn<int>("blockBits");
    QTest::addColumn<int>("oddNr");
    // Each row keys the cipher normally, then overwrites Nr with a value the keying does not
    // produce for that size pair. The row name gives the round count the result must still match.
    QTest::newRow("block 128 Nr 11 runs 10") << 128 << 128 << 11;
    QTest::newRow("block 128 Nr 0 runs 10") << 128 << 128 << 0;
    QTest::newRow("block 192 Nr 10 runs 12") << 128 << 192 << 10;
    QTest::newRow("block 256 Nr 3 runs 14") << 128 << 256 << 3;
    QTest::newRow("block 256 Nr 12 runs 14") << 192 << 256 << 12;
}

// The block operations pick their round count from Nb and only the Nr values 12 and 14, so an
// Nr that the rounds table never gives falls back to the round count of the block length.
void TestAESBlocks::roundCountsForOddSizePairs()
{
    QFETCH(int, keyBits);
    QFETCH(int, blockBits);
    QFETCH(int, oddNr);
    const QByteArray key = pattern(keyBits / 8, 13);
    const QByteArray plain = pattern(2 * blockBits / 8, 14);
    AES enc = keyedCipher(key, blockBits, false);
    AES dec = keyedCipher(key, blockBits, true);
    const QByteArray expected = encryptBlocks(enc, plain, AES::CBC);

    // Nr is changed only after keying, so the round keys stay those of the real size pair. Only
    // the round count read by the block calls is disturbed.
    enc.Nr = oddNr;
    dec.Nr = oddNr;
    QCOMPARE(encryptBlocks(enc, plain, AES::CBC), expected);
    QCOMPARE(decryptBlocks(dec, expected, AES::CBC), plain);
}

void TestAESBlocks::rejectedSizesTransformNothing()
{
    AES aes;
    // A 100-bit block is not a Rijndael size. Every call after this setting must leave out exactly
    // as filled.
    aes.SetBlockAndKeySize(128, 100);
    const QByteArray in = pattern(64, 15);
    QByteArray out(64, '\x77');
    // The 64-byte output holds four blocks of 16 bytes, so a write by any of these calls would
    // change bytes that the final compare checks.
    aes.EncryptOneBlock(data(in), data(out));
    aes.DecryptOneBlock(data(in), data(out));
    for (int mode : {int(AES::ECB), int(AES::CBC)}) {
        aes.EncryptBlocks(data(in), data(out), 4, mode);
        aes.DecryptBlocks(data(in), data(out), 4, mode);
    }
    QCOMPARE(out, QByteArray(64, '\x77'));
}

QTEST_GUILESS_MAIN(TestAESBlocks)
#include "tst_aesblocks.moc"
