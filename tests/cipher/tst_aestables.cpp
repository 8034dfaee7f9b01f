/*
 * Checks the static tables shared by every AES object. They are built once by the first
 * constructor, even when several threads construct at once. The checks cover GF(2^8)
 * multiplication, the S-box and its inverse, Rcon, the word lookup tables, SubWord, and the print
 * helpers' format. The Build functions called with false compare their result against the stored
 * tables and report a mismatch without writing. Qt runs the slots in the order they are declared,
 * so the first slot sees the tables unbuilt. Slots that change a table entry restore it before
 * their checks, so a failing check leaves correct tables for the slots after it.
 */
#include "AESTestSupport.h"

#include <QtTest>

#include <sstream>
#include <thread>

class TestAESTables : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: nothing in this process has built the tables yet.
    void firstConstructionFromManyThreads();
    void fieldMultiplication_data();
    void fieldMultiplication();
    void byteTables_data();
    void byteTables();
    void inverseSBoxUndoesSBox();
    void roundConstants_data();
    void roundConstants();
    void wordTables_data();
    void wordTables();
    void wordTablesAreRotations();
    void comparingBuildersFindChanges();
    void laterConstructionDoesNotRebuild();
    void subWord_data();
    void subWord();
    void printWordTable_data();
    void printWordTable();
    void printByteTable();
};

void TestAESTables::firstConstructionFromManyThreads()
{
    // The same check also runs after the threads, to show that the flag is set once construction
    // has ended.
    QVERIFY(!AES::tablesBuilt);
    std::vector<std::thread> threads;
    // Atomic because several threads may increment it at the same time.
    std::atomic<int> wrong{0};
    for (int i = 0; i < 8; ++i) {
        // Each thread checks right after its own constructor returns. A constructor that returned
        // while another thread was still building would see entries that are not yet filled.
        threads.emplace_back([&wrong] {
            AES aes;
            // Every constructor returns with the whole set built.
            if (AES::SBox[0x53] != 0xED || AES::DecLastTable3[0xFF] != std::uint32_t(0x7D) << 24)
                ++wrong;
        });
    }
    for (auto &thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
    QVERIFY(AES::tablesBuilt);
}

void TestAESTables::fieldMultiplication_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("product");
    QTest::newRow("FIPS-197 4.2.1 0x57*0x13") << 0x57 << 0x13 << 0xFE;
    QTest::newRow("0xFF*0x55") << 0xFF << 0x55 << 0xF8;
    QTest::newRow("xtime 0x57*0x02") << 0x57 << 0x02 << 0xAE;
    QTest::newRow("xtime with reduction 0x80*0x02") << 0x80 << 0x02 << 0x1B;
    // A product of 1 shows that 0x53 and 0xCA are inverses, which the inverse-table rows also
    // expect.
    QTest::newRow("0x53*0xCA is one") << 0x53 << 0xCA << 0x01;
    QTest::newRow("zero") << 0x00 << 0x9A << 0x00;
}

void TestAESTables::fieldMultiplication()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, product);
    // Both operand orders are checked, so the multiplication must be commutative.
    QCOMPARE(int(AES::GF2_8_mult(std::uint8_t(a), std::uint8_t(b))), product);
    QCOMPARE(int(AES::GF2_8_mult(std::uint8_t(b), std::uint8_t(a))), product);
}

void TestAESTables::byteTables_data()
{
    QTest::addColumn<int>("table"); // 0 inverse, 1 S-box, 2 inverse S-box
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    QTest::newRow("inverse 0x00") << 0 << 0x00 << 0x00;
    QTest::newRow("inverse 0x01") << 0 << 0x01 << 0x01;
    QTest::newRow("inverse 0x02") << 0 << 0x02 << 0x8D;
    QTest::newRow("inverse 0x53") << 0 << 0x53 << 0xCA;
    QTest::newRow("sbox 0x00") << 1 << 0x00 << 0x63;
    QTest::newRow("sbox 0x53") << 1 << 0x53 << 0xED;
    QTest::newRow("sbox 0xFF") << 1 << 0xFF << 0x16;
    QTest::newRow("inverse sbox 0x63") << 2 << 0x63 << 0x00;
    QTest::newRow("inverse sbox 0x00") << 2 << 0x00 << 0x52;
}

void TestAESTables::byteTables()
{
    QFETCH(int, table);
    QFETCH(int, index);
    QFETCH(int, value);
    // The table column indexes this array.
    const unsigned char *tables[] = {AES::InverseTable, AES::SBox, AES::InvSBox};
    QCOMPARE(int(tables[table][index]), value);
}

void TestAESTables::inverseSBoxUndoesSBox()
{
    // All 256 inputs go through the S-box and back. Zero has no inverse and is skipped in the
    // product check; its table entry is 0.
    for (int x = 0; x < 256; ++x) {
        QCOMPARE(int(AES::InvSBox[AES::SBox[x]]), x);
        if (x != 0)
            QCOMPARE(int(AES::GF2_8_mult(std::uint8_t(x), AES::InverseTable[x])), 1);
    }
}

void TestAESTables::roundConstants_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<uint>("value");
    // Entry 0 is 0. Entries 1 to 10 double each time, wrapping through 0x1B after 0x80.
    const uint first[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};
    for (int i = 0; i <= 10; ++i)
        QTest::addRow("entry %d", i) << i << first[i];
    QTest::newRow("entry 51") << 51 << 0x8Du;
    // Powers of 2 in this field repeat every 51 steps, so entry 52 equals entry 1.
    QTest::newRow("entry 52 repeats entry 1") << 52 << 0x01u;
    QTest::newRow("entry 58 is the last") << 58 << 0x40u;
}

void TestAESTables::roundConstants()
{
    QFETCH(int, index);
    QFETCH(uint, value);
    QCOMPARE(uint(AES::Rcon[index]), value);
    // There are 59 entries, indices 0 to 58.
    QCOMPARE(sizeof(AES::Rcon) / sizeof(AES::Rcon[0]), std::size_t(59));
}

void TestAESTables::wordTables_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<uint>("entry0");
    // Each EncTable entry is the previous table's entry rotated left 8 bits: 0xA56363C6 gives
    // 0x6363C6A5.
    QTest::newRow("EncTable0") << 0 << 0xA56363C6u;
    QTest::newRow("EncTable1") << 1 << 0x6363C6A5u;
    QTest::newRow("EncTable2") << 2 << 0x63C6A563u;
    QTest::newRow("EncTable3") << 3 << 0xC6A56363u;
    QTest::newRow("EncLastTable0") << 4 << 0x00000063u;
    QTest::newRow("EncLastTable3") << 5 << 0x63000000u;
    QTest::newRow("DecTable0") << 6 << 0x50A7F451u;
    QTest::newRow("DecTable1") << 7 << 0xA7F45150u;
    QTest::newRow("DecLastTable0") << 8 << 0x00000052u;
}

void TestAESTables::wordTables()
{
    QFETCH(int, table);
    QFETCH(uint, entry0);
    const std::uint32_t *all[] = {AES::EncTable0, AES::EncTable1, AES::EncTable2, AES::EncTable3,
                                  AES::EncLastTable0, AES::EncLastTable3, AES::DecTable0, AES::DecTable1,
                                  AES::DecLastTable0};
    QCOMPARE(uint(all[table][0]), entry0);
}

// Every entry, from its definition: the MixColumns column of S(x) and its rotations, the
// InvMixColumns column of InvS(x), and the last-round bytes in their rows.
void TestAESTables::wordTablesAreRotations()
{
    // A shift of 32 bits is undefined in C++, so row 0 is compared without rotating.
    auto rotl = [](std::uint32_t w, int bits) { return (w << bits) | (w >> (32 - bits)); };
    auto m = AES::GF2_8_mult;
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t s = AES::SBox[x], t = AES::InvSBox[x];
        // From the low byte up, the encryption column is 2s, s, s, 3s and the decryption column is
        // 14t, 9t, 13t, 11t.
        const std::uint32_t enc = std::uint32_t(m(s, 2)) | std::uint32_t(s) << 8 | std::uint32_t(s) << 16
                                  | std::uint32_t(m(s, 3)) << 24;
        const std::uint32_t dec = std::uint32_t(m(t, 14)) | std::uint32_t(m(t, 9)) << 8
                                  | std::uint32_t(m(t, 13)) << 16 | std::uint32_t(m(t, 11)) << 24;
        const std::uint32_t *encTables[] = {AES::EncTable0, AES::EncTable1, AES::EncTable2, AES::EncTable3};
        const std::uint32_t *decTables[] = {AES::DecTable0, AES::DecTable1, AES::DecTable2, AES::DecTable3};
        const std::uint32_t *encLast[] = {AES::EncLastTable0, AES::EncLastTable1, AES::EncLastTable2, AES::EncLastTable3};
        const std::uint32_t *decLast[] = {AES::DecLastTable0, AES::DecLastTable1, AES::DecLastTable2, AES::DecLastTable3};
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(encTables[row][x], row ? rotl(enc, 8 * row) : enc);
            QCOMPARE(decTables[row][x], row ? rotl(dec, 8 * row) : dec);
            // Last-round tables hold only the plain S-box byte, placed in byte row.
            QCOMPARE(encLast[row][x], std::uint32_t(s) << (8 * row));
            QCOMPARE(decLast[row][x], std::uint32_t(t) << (8 * row));
        }
    }
}

void TestAESTables::comparingBuildersFindChanges()
{
    // Called with false, the builders return whether the stored table matches a fresh build.
    // Asserts are recorded here, and on intact tables none fire.
    AssertRecorder recorder;
    QVERIFY(AES::BuildInverseTable(false));
    QVERIFY(AES::BuildSBox(false));
    QVERIFY(AssertRecorder::reports().empty()); // the self-test passes

    const unsigned char saved = AES::SBox[0x9A];
    // Flipping one bit is enough for the comparison to fail. The saved byte goes back before
    // checking, so a failure leaves the S-box correct.
    AES::SBox[0x9A] ^= 1;
    const bool sboxAfterChange = AES::BuildSBox(false);
    const unsigned char changed = AES::SBox[0x9A];
    AES::SBox[0x9A] = saved;
    QVERIFY(!sboxAfterChange);
    QCOMPARE(int(changed), saved ^ 1); // the comparing form leaves the table alone

    const unsigned char savedInverse = AES::InverseTable[0];
    AES::InverseTable[0] = 7;
    const bool inverseAfterChange = AES::BuildInverseTable(false);
    AES::InverseTable[0] = savedInverse;
    QVERIFY(!inverseAfterChange);
}

void TestAESTables::laterConstructionDoesNotRebuild()
{
    // tablesBuilt is set, so a new constructor must skip building and leave the changed entry as
    // it is.
    QVERIFY(AES::tablesBuilt);
    const std::uint32_t saved = AES::EncTable2[0x10];
    AES::EncTable2[0x10] = 0x12345678;
    { AES another; }
    const std::uint32_t afterConstruction = AES::EncTable2[0x10];
    // The entry is restored before the comparison, so later slots see the real table even if the
    // check fails.
    AES::EncTable2[0x10] = saved;
    QCOMPARE(afterConstruction, std::uint32_t(0x12345678));
}

void TestAESTables::subWord_data()
{
    QTest::addColumn<uint>("word");
    QTest::addColumn<uint>("result");
    // Each byte goes through the S-box in its own position. In 0x53000001, byte 3 (0x53) becomes
    // 0xED, the two zero bytes become 0x63, and byte 0 (0x01) becomes 0x7C.
    QTest::newRow("zero") << 0x00000000u << 0x63636363u;
    QTest::newRow("bytes keep their place") << 0x53000001u << 0xED63637Cu;
    QTest::newRow("each byte through the S-box") << 0x2b3c09cfu << 0xf1eb018au; // cf 09 3c 2b -> 8a 01 eb f1
}

void TestAESTables::subWord()
{
    QFETCH(uint, word);
    QFETCH(uint, result);
    QCOMPARE(uint(AES::SubWord(word)), result);
}

void TestAESTables::printWordTable_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    // Entries are printed eight to a line, each followed by a comma. Only a full line of eight
    // gets a line end. A count of zero or below prints just the title line.
    QTest::newRow("nine entries") << 9
        << "EncTable0\n0xa56363c6,0x847c7cf8,0x997777ee,0x8d7b7bf6,0x0df2f2ff,0xbd6b6bd6,0xb16f6fde,0x54c5c591,\n"
           "0x50303060,";
    QTest::newRow("eight entries end their line") << 8
        << "EncTable0\n0xa56363c6,0x847c7cf8,0x997777ee,0x8d7b7bf6,0x0df2f2ff,0xbd6b6bd6,0xb16f6fde,0x54c5c591,\n";
    QTest::newRow("none") << 0 << "EncTable0\n";
    QTest::newRow("negative") << -3 << "EncTable0\n";
}

void TestAESTables::printWordTable()
{
    QFETCH(int, count);
    QFETCH(QString, expected);
    std::ostringstream stream;
    // The stream is put in hex first, so printing 255 afterwards shows that the helper left it in
    // decimal.
    stream << std::hex; // restored to decimal whatever it was
    AES::PrintWordTable(stream, "EncTable0", AES::EncTable0, count);
    QCOMPARE(QString::fromStdString(stream.str()), expected);
    stream.str("");
    stream << 255;
    QCOMPARE(QString::fromStdString(stream.str()), QString("255"));

    // Leading zeros fill every value out to eight digits.
    const std::uint32_t small[] = {0x0, 0x1, 0xF, 0x10, 0xFFFFFFF, 0x10000000, 0xFFFFFFFF, 0xABC};
    // The stream is emptied so the second table is compared alone.
    stream.str("");
    AES::PrintWordTable(stream, "t", small, 8);
    QCOMPARE(QString::fromStdString(stream.str()),
             QString("t\n0x00000000,0x00000001,0x0000000f,0x00000010,0x0fffffff,0x10000000,0xffffffff,0x00000abc,\n"));
}

void TestAESTables::printByteTable()
{
    std::ostringstream stream;
    AES::PrintByteTable(stream, "SBox", AES::SBox);
    const QStringList lines = QString::fromStdString(stream.str()).split('\n');
    // 256 entries at 16 per line make 16 lines. The final line end gives split an empty 18th
    // element.
    QCOMPARE(lines.size(), 18); // title, sixteen lines, and nothing after the last line end
    QCOMPARE(lines[0], QString("SBox"));
    QCOMPARE(lines[1], QString("0x63,0x7c,0x77,0x7b,0xf2,0x6b,0x6f,0xc5,0x30,0x01,0x67,0x2b,0xfe,0xd7,0xab,0x76,"));
    QCOMPARE(lines[16], QString("0x8c,0xa1,0x89,0x0d,0xbf,0xe6,0x42,0x68,0x41,0x99,0x2d,0x0f,0xb0,0x54,0xbb,0x16,"));
    QCOMPARE(lines[17], QString());
    stream.str("");
    // Printing 10 as "10" rather than "a" shows that the byte printer did not leave the stream in
    // hex.
    stream << 10;
    QCOMPARE(QString::fromStdString(stream.str()), QString("10"));
}

QTEST_GUILESS_MAIN(TestAESTables)
#include "tst_aestables.moc"
