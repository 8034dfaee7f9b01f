/*
 * Checks the AES key schedule. SetBlockAndKeySize must pick Nk, Nb and Nr, and KeyExpansion must
 * reproduce the FIPS-197 appendix A words. The decryption schedule is compared with the encryption
 * schedule passed through an independent InvMixColumns. Preparing a key with sizes outside the
 * rounds table must raise an assert and leave RoundKeys untouched. Words are stored with the first
 * printed byte in the lowest 8 bits, and fipsWord converts to that order.
 */
#include "AESTestSupport.h"

#include <QtTest>

namespace {

// FIPS-197 appendix A: w[i] with its bytes in the order the appendix prints them.
// 44 words
const char *const fipsA1[] = {
    "2b7e1516", "28aed2a6", "abf71588", "09cf4f3c", "a0fafe17", "88542cb1", "23a33939", "2a6c7605",
    "f2c295f2", "7a96b943", "5935807a", "7359f67f", "3d80477d", "4716fe3e", "1e237e44", "6d7a883b",
    "ef44a541", "a8525b7f", "b671253b", "db0bad00", "d4d1c6f8", "7c839d87", "caf2b8bc", "11f915bc",
    "6d88a37a", "110b3efd", "dbf98641", "ca0093fd", "4e54f70e", "5f5fc9f3", "84a64fb2", "4ea6dc4f",
    "ead27321", "b58dbad2", "312bf560", "7f8d292f", "ac7766f3", "19fadc21", "28d12941", "575c006e",
    "d014f9a8", "c9ee2589", "e13f0cc8", "b6630ca6",
};

// 52 words
const char *const fipsA2[] = {
    "8e73b0f7", "da0e6452", "c810f32b", "809079e5", "62f8ead2", "522c6b7b", "fe0c91f7", "2402f5a5",
    "ec12068e", "6c827f6b", "0e7a95b9", "5c56fec2", "4db7b4bd", "69b54118", "85a74796", "e92538fd",
    "e75fad44", "bb095386", "485af057", "21efb14f", "a448f6d9", "4d6dce24", "aa326360", "113b30e6",
    "a25e7ed5", "83b1cf9a", "27f93943", "6a94f767", "c0a69407", "d19da4e1", "ec1786eb", "6fa64971",
    "485f7032", "22cb8755", "e26d1352", "33f0b7b3", "40beeb28", "2f18a259", "6747d26b", "458c553e",
    "a7e1466c", "9411f1df", "821f750a", "ad07d753", "ca400538", "8fcc5006", "282d166a", "bc3ce7b5",
    "e98ba06f", "448c773c", "8ecc7204", "01002202",
};

// 60 words
const char *const fipsA3[] = {
    "603deb10", "15ca71be", "2b73aef0", "857d7781", "1f352c07", "3b6108d7", "2d9810a3", "0914dff4",
    "9ba35411", "8e6925af", "a51a8b5f", "2067fcde", "a8b09c1a", "93d194cd", "be49846e", "b75d5b9a",
    "d59aecb8", "5bf3c917", "fee94248", "de8ebe96", "b5a9328a", "2678a647", "98312229", "2f6c79b3",
    "812c81ad", "dadf48ba", "24360af2", "fab8b464", "98c5bfc9", "bebd198e", "268c3ba7", "09e04214",
    "68007bac", "b2df3316", "96e939e4", "6c518d80", "c814e204", "76a9fb8a", "5025c02d", "59c58239",
    "de136967", "6ccc5a71", "fa256395", "9674ee15", "5886ca5d", "2e2f31d7", "7e0af1fa", "27cf73c3",
    "749c47ab", "18501dda", "e2757e4f", "7401905a", "cafaaae3", "e4d59b34", "9adf6ace", "bd10190d",
    "fe4890d1", "e6188d0b", "046df344", "706c631e",
};

// The first hex byte becomes the low byte: "2b7e1516" gives 0x16157e2b.
std::uint32_t fipsWord(const char *hex)
{
    const QByteArray b = bytes(hex);
    return std::uint32_t(std::uint8_t(b[0])) | std::uint32_t(std::uint8_t(b[1])) << 8
           | std::uint32_t(std::uint8_t(b[2])) << 16 | std::uint32_t(std::uint8_t(b[3])) << 24;
}

// InvMixColumns of one column from xtime alone, independent of the cipher's own arithmetic.
std::uint8_t xtime(std::uint8_t x)
{
    // Multiplication by 2 in GF(2^8): the high bit shifted out is folded back by xor with 0x1b, so
    // 0x80 gives 0x00 ^ 0x1b = 0x1b.
    return std::uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

// Builds 9, 11, 13 and 14 from x, 2x, 4x and 8x: 9 = 8+1, 11 = 8+2+1, 13 = 8+4+1 and 14 = 8+4+2.
// Any factor other than 9, 11 or 13 is treated as 14.
std::uint8_t times(std::uint8_t x, int factor)
{
    const std::uint8_t x2 = xtime(x), x4 = xtime(x2), x8 = xtime(x4);
    switch (factor) {
    case 9: return x8 ^ x;
    case 11: return x8 ^ x2 ^ x;
    case 13: return x8 ^ x4 ^ x;
    default: return x8 ^ x4 ^ x2; // 14
    }
}

// Byte col of w, counted from the low byte, is entry col of the column. Row r of the result goes
// to byte r, which matches the byte order of RoundKeys.
std::uint32_t invMixColumn(std::uint32_t w)
{
    static const int m[4][4] = {{14, 11, 13, 9}, {9, 14, 11, 13}, {13, 9, 14, 11}, {11, 13, 9, 14}};
    std::uint32_t result = 0;
    for (int row = 0; row < 4; ++row) {
        std::uint8_t v = 0;
        for (int col = 0; col < 4; ++col)
            v ^= times(std::uint8_t(w >> (8 * col)), m[row][col]);
        result |= std::uint32_t(v) << (8 * row);
    }
    return result;
}

const char *const fipsKey128 = "2b7e151628aed2a6abf7158809cf4f3c";

} // namespace

class TestAESKeySchedule : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data();
    void sizes();
    void expansionMatchesFips_data();
    void expansionMatchesFips();
    void smallKeyWithLargeBlockFillsWholeSchedule();
    void decryptionScheduleLayout();
    void sizesOutsideTheTableAssertAndWriteNothing_data();
    void sizesOutsideTheTableAssertAndWriteNothing();
};

// The rows follow Nk = key / 32, Nb = block / 32 and Nr = max(Nk, Nb) + 6; for example key 128 and
// block 192 give max(4, 6) + 6 = 12. Rejected rows expect all three to be 0.
void TestAESKeySchedule::sizes_data()
{
    QTest::addColumn<int>("keyBits");
    QTest::addColumn<int>("blockBits");
    QTest::addColumn<int>("Nk");
    QTest::addColumn<int>("Nb");
    QTest::addColumn<int>("Nr");
    QTest::newRow("key 128 block 128") << 128 << 128 << 4 << 4 << 10;
    QTest::newRow("key 192 block 128") << 192 << 128 << 6 << 4 << 12;
    QTest::newRow("key 256 block 128") << 256 << 128 << 8 << 4 << 14;
    QTest::newRow("key 128 block 192") << 128 << 192 << 4 << 6 << 12;
    QTest::newRow("key 192 block 192") << 192 << 192 << 6 << 6 << 12;
    QTest::newRow("key 256 block 192") << 256 << 192 << 8 << 6 << 14;
    QTest::newRow("key 128 block 256") << 128 << 256 << 4 << 8 << 14;
    QTest::newRow("key 192 block 256") << 192 << 256 << 6 << 8 << 14;
    QTest::newRow("key 256 block 256") << 256 << 256 << 8 << 8 << 14;
    QTest::newRow("key 100 rejected") << 100 << 128 << 0 << 0 << 0;
    QTest::newRow("block 0 rejected") << 128 << 0 << 0 << 0 << 0;
    QTest::newRow("key 512 block 512 rejected") << 512 << 512 << 0 << 0 << 0;
    QTest::newRow("key 160 rejected") << 160 << 128 << 0 << 0 << 0;
}

void TestAESKeySchedule::sizes()
{
    QFETCH(int, keyBits);
    QFETCH(int, blockBits);
    QFETCH(int, Nk);
    QFETCH(int, Nb);
    QFETCH(int, Nr);
    AES aes;
    // The first argument is the key size and the second the block size, whatever the name's order
    // suggests. The earlier valid choice means a rejected row only passes if all three fields are
    // reset to 0.
    aes.SetBlockAndKeySize(256, 256); // a rejected choice must clear an earlier one too
    aes.SetBlockAndKeySize(keyBits, blockBits);
    QCOMPARE(aes.Nk, Nk);
    QCOMPARE(aes.Nb, Nb);
    QCOMPARE(aes.Nr, Nr);
}

void TestAESKeySchedule::expansionMatchesFips_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QStringList>("words");
    auto list = [](const char *const *words, int count) {
        QStringList result;
        for (int i = 0; i < count; ++i)
            result << QString::fromLatin1(words[i]);
        return result;
    };
    QTest::newRow("A.1 128-bit key") << bytes(fipsKey128) << list(fipsA1, 44);
    QTest::newRow("A.2 192-bit key") << bytes("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b") << list(fipsA2, 52);
    QTest::newRow("A.3 256-bit key")
        << bytes("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4") << list(fipsA3, 60);
}

// The sentinel fill shows which words the expansion wrote. The expected counts are Nb * (Nr + 1):
// 44, 52 and 60.
void TestAESKeySchedule::expansionMatchesFips()
{
    QFETCH(QByteArray, key);
    QFETCH(QStringList, words);
    AES aes;
    aes.SetBlockAndKeySize(key.size() * 8, 128);
    std::fill(std::begin(aes.RoundKeys), std::end(aes.RoundKeys), 0xdeadbeefu);
    aes.KeyExpansion(data(key));
    for (int i = 0; i < words.size(); ++i)
        QVERIFY2(aes.RoundKeys[i] == fipsWord(words[i].toLatin1().constData()), qPrintable(QString("w[%1]").arg(i)));
    // Words past the schedule are not touched.
    QCOMPARE(aes.RoundKeys[words.size()], 0xdeadbeefu);

    // PrepareEncryptionKey must give the same words as KeyExpansion called directly.
    AES viaPreparation;
    viaPreparation.SetBlockAndKeySize(key.size() * 8, 128);
    viaPreparation.PrepareEncryptionKey(data(key));
    QVERIFY(std::equal(aes.RoundKeys, aes.RoundKeys + words.size(), viaPreparation.RoundKeys));
}

// 120 words from a 4-word key: the last expansion step uses Rcon entry 29.
void TestAESKeySchedule::smallKeyWithLargeBlockFillsWholeSchedule()
{
    // A 256-bit block gives Nb 8 and Nr 14, so 8 * 15 = 120 words. With Nk 4 every fourth word
    // takes a round constant.
    const QByteArray key = bytes(fipsKey128);
    AES aes;
    aes.SetBlockAndKeySize(128, 256);
    aes.KeyExpansion(data(key));
    // Recompute word 116 (116 / 4 = 29) and the rest of the tail from the words before them.
    for (int i = 116; i < 120; ++i) {
        // (t >> 8) | (t << 24) is RotWord in this byte order: byte 0 moves to byte 3. Only i = 116
        // takes the round-constant step.
        std::uint32_t t = aes.RoundKeys[i - 1];
        if (i % 4 == 0)
            t = AES::SubWord((t >> 8) | (t << 24)) ^ AES::Rcon[29];
        QCOMPARE(aes.RoundKeys[i], aes.RoundKeys[i - 4] ^ t);
    }
    QCOMPARE(AES::Rcon[29], std::uint32_t(0xc5));
}

// The decryption schedule keeps the encryption round keys in reverse order. Rounds 1 to 9 are also
// passed through InvMixColumns.
void TestAESKeySchedule::decryptionScheduleLayout()
{
    const QByteArray key = bytes(fipsKey128);
    AES enc = keyedCipher(key, 128, false);
    AES dec = keyedCipher(key, 128, true);
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(dec.RoundKeys[c], enc.RoundKeys[40 + c]);        // round key 0: last expansion key
        QCOMPARE(dec.RoundKeys[40 + c], fipsWord(fipsA1[c]));     // round key 10: the key itself
    }
    // Decryption round r takes encryption round 10 - r: round 1 is built from encryption words 36
    // to 39.
    for (int r = 1; r < 10; ++r) {
        for (int c = 0; c < 4; ++c)
            QVERIFY2(dec.RoundKeys[4 * r + c] == invMixColumn(enc.RoundKeys[4 * (10 - r) + c]),
                     qPrintable(QString("round key %1 column %2").arg(r).arg(c)));
    }
}

// Rows with Nk at or below 0 expect the "Nk > 0" check to fire. All other rows expect the
// table-membership check, including sizes that would run past RoundKeys.
void TestAESKeySchedule::sizesOutsideTheTableAssertAndWriteNothing_data()
{
    QTest::addColumn<int>("Nb");
    QTest::addColumn<int>("Nk");
    QTest::addColumn<int>("Nr");
    QTest::addColumn<QString>("expression");
    const QString zeroKey = "Nk > 0";
    const QString notInTable = "inRoundsTable(Nb, Nk, Nr)";
    QTest::newRow("rejected sizes, all 0") << 0 << 0 << 0 << zeroKey;
    QTest::newRow("Nk 0 with a block size") << 4 << 0 << 10 << zeroKey;
    QTest::newRow("Nk -4") << 4 << -4 << 10 << zeroKey;
    QTest::newRow("Nb 8 Nk 8 Nr 15, past RoundKeys") << 8 << 8 << 15 << notInTable;
    QTest::newRow("Nb 4 Nk 4 Nr 11") << 4 << 4 << 11 << notInTable;
    QTest::newRow("Nb 4 Nk 4 Nr -1") << 4 << 4 << -1 << notInTable;
    QTest::newRow("Nb 5 Nk 4 Nr 10") << 5 << 4 << 10 << notInTable;
    QTest::newRow("Nb 0 Nk 4 Nr 10") << 0 << 4 << 10 << notInTable;
    QTest::newRow("Nb 10 Nk 10 Nr 16") << 10 << 10 << 16 << notInTable;
    QTest::newRow("Nb 4 Nk 30 Nr 14, key past RoundKeys") << 4 << 30 << 14 << notInTable;
}

// Sizes that SetBlockAndKeySize rejected, or public members set by hand to a pair that the
// rounds table never gives: both preparations report it and leave the schedule as it was.
void TestAESKeySchedule::sizesOutsideTheTableAssertAndWriteNothing()
{
    // The recorder collects assert reports instead of stopping the process. Each preparation call
    // must add exactly one report.
    QFETCH(int, Nb);
    QFETCH(int, Nk);
    QFETCH(int, Nr);
    QFETCH(QString, expression);
    AssertRecorder recorder;
    AES aes;
    aes.Nb = Nb;
    aes.Nk = Nk;
    aes.Nr = Nr;
    std::fill(std::begin(aes.RoundKeys), std::end(aes.RoundKeys), 0x5a5a5a5au);
    // 128 bytes cover the largest key of the rows, since Nk 30 reads 120 bytes.
    const QByteArray key(4 * 32, '\x3c'); // readable for any key length of the rows
    auto untouched = [&aes] {
        return std::all_of(std::begin(aes.RoundKeys), std::end(aes.RoundKeys), [](std::uint32_t w) { return w == 0x5a5a5a5au; });
    };

    aes.KeyExpansion(data(key));
    QCOMPARE(AssertRecorder::reports().size(), std::size_t(1));
    QCOMPARE(AssertRecorder::reports()[0].expression, expression);
    QCOMPARE(AssertRecorder::reports()[0].file, QString("AES"));
    QVERIFY(untouched());

    // The decryption preparation must check the sizes before it writes anything, the same as the
    // expansion does.
    aes.PrepareDecryptionKey(data(key));
    QCOMPARE(AssertRecorder::reports().size(), std::size_t(2));
    QCOMPARE(AssertRecorder::reports()[1].expression, expression);
    QCOMPARE(AssertRecorder::reports()[1].file, QString("AES"));
    QVERIFY(untouched());
    // The sizes set by hand stay as they were and are not corrected.
    QCOMPARE(aes.Nb, Nb);
    QCOMPARE(aes.Nk, Nk);
    QCOMPARE(aes.Nr, Nr);
}

QTEST_GUILESS_MAIN(TestAESKeySchedule)
#include "tst_aeskeyschedule.moc"
