/*
 * Checks the AES data and file routines. AESEncryptData and AESDecryptData are compared with a
 * reference CBC encryption built from keyedCipher, and AESEncryptFile and AESDecryptFile rewrite a
 * file in place. Every test that installs DebugLines also checks the exact debug lines the
 * routines log. Read and write failures are forced in two ways: as root the tests hand the file to
 * "nobody", narrow the folder rights and switch the effective user; otherwise FileSizeLimit lowers
 * RLIMIT_FSIZE so a write fails with EFBIG. The helpers use QVERIFY and QCOMPARE, which on failure
 * return only from the helper, so the calling test keeps running and its own checks then fail.
 */
#include "AESTestSupport.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Collects the debug lines of the code under test.
class DebugLines
{
public:
    // The shared list is cleared before the handler is installed, so an instance sees only lines
    // logged during its own lifetime. The destructor puts back the handler that was active before,
    // so instances must be destroyed in reverse order of creation.
    DebugLines() { lines().clear(); previous = qInstallMessageHandler(&DebugLines::record); }
    ~DebugLines() { qInstallMessageHandler(previous); }
    DebugLines(const DebugLines &) = delete;
    DebugLines &operator=(const DebugLines &) = delete;
    // The list is a function-local static because record is a plain function pointer with no
    // object to reach. Every instance shares this one list.
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }

private:
    // The message type is ignored, so warnings and criticals land in the list next to debug lines.
    static void record(QtMsgType, const QMessageLogContext &, const QString &message) { lines() << message; }
    QtMessageHandler previous;
};

// Letters repeat every 26 bytes: size 28 gives A to Z followed by A and B.
QByteArray pattern(int size)
{
    QByteArray result(size, 0);
    for (int i = 0; i < size; ++i)
        result[i] = char('A' + i % 26); // text, so a leak into the log would be visible
    return result;
}

// Only whole blocks are encrypted, plain.size() / 16 of them. A 20-byte input would leave its last
// 4 output bytes zero, so callers pass padded input or input cut with left(whole).
QByteArray cbcEncrypt(const QByteArray &key, const QByteArray &plain)
{
    const AES aes = keyedCipher(key, 128, false);
    QByteArray out(plain.size(), 0);
    aes.EncryptBlocks(data(plain), data(out), std::uint32_t(plain.size() / 16), AES::CBC);
    return out;
}

// Zero bytes are added up to the next multiple of 16: for 20 bytes, (16 - 4) % 16 = 12 gives 32.
// The outer % 16 makes a 16-byte input gain 0 bytes rather than 16.
QByteArray padded(const QByteArray &plain)
{
    return plain + QByteArray((16 - plain.size() % 16) % 16, 0);
}

// The marker text on failure stops a missing or unreadable file from matching an expected empty
// result, as with the 0-byte rows.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed check here returns only from this helper, so the caller goes on with the file in
// whatever state the failure left it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// A 16-byte key used by the data-function tests. The file routines use the build's file key
// instead.
const QByteArray dataKey = bytes("2b7e151628aed2a6abf7158809cf4f3c");

// As root every file is readable and every folder writable, so what an ordinary user may not
// do is tried as "nobody", who owns the file under test and may search the folders above it.
const uid_t nobody = 65534;

bool runningAsRoot()
{
    return geteuid() == 0;
}

// Only root may change a file's owner. Run as an ordinary user, the file already belongs to that
// user, so nothing is changed.
void handToNobody(const QString &path)
{
    if (runningAsRoot())
        QCOMPARE(chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
}

// Switching back works because only the effective id changes and the real and saved ids stay 0. If
// the first switch fails, QCOMPARE returns before call runs.
template<typename Call>
void asOrdinaryUser(Call call)
{
    const bool root = runningAsRoot();
    if (root)
        QCOMPARE(seteuid(nobody), 0);
    call();
    if (root)
        QCOMPARE(seteuid(0), 0);
}

// The owner gets exactly the bits passed in, while group and others get only search. "nobody" can
// then reach files inside the folder but cannot list it or create entries in it.
void openToSearch(const QString &folder, QFile::Permissions owner)
{
    QVERIFY(QFile::setPermissions(folder, owner | QFile::ExeGroup | QFile::ExeOther));
}

// Lowers the limit on the size of any file this process writes for its lifetime, with the
// signal that a write past it raises ignored, so the write fails with EFBIG instead.
class FileSizeLimit
{
public:
    // The hard limit rlim_max is kept as it was, so the destructor can raise the soft limit back.
    // Ignoring SIGXFSZ turns a write past the limit into an EFBIG error instead of ending the
    // process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered = {bytes, previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The limit and the handler are restored in reverse order of setup, and the limit goes back
    // before the signal becomes fatal again.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit previous = {};
    void (*previousHandler)(int) = nullptr;
};

} // namespace

class TestAESDataFile : public QObject
{
    Q_OBJECT

private slots:
    void dataFunctions_data();
    void dataFunctions();
    void dataInPlace();
    void twoBlocksAreChainedAndRepeatable();
    void fileRoundTrip_data();
    void fileRoundTrip();
    void decryptingAnUnevenFileKeepsThePaddedLength();
    void missingPathBecomesEmptyFile();
    void unreadableFileIsLeftAlone();
    void failedWriteLeavesTheFileWhole_data();
    void failedWriteLeavesTheFileWhole();
    void fileOfTwoGiBIsRefused();

private:
    // The folder is shared by every slot and removed when the test object is destroyed. File names
    // carry the row's length, so rows never collide.
    QTemporaryDir dir;
};

// The lengths cover empty input, less than one block, exactly one block, one block plus one byte,
// and two blocks.
void TestAESDataFile::dataFunctions_data()
{
    QTest::addColumn<int>("length");
    for (int length : {0, 1, 15, 16, 17, 32})
        QTest::addRow("%d bytes", length) << length;
}

// whole is the length rounded down to a block: for 17 it is 16, leaving one trailing byte that
// must come out unchanged.
void TestAESDataFile::dataFunctions()
{
    QFETCH(int, length);
    const QByteArray plain = pattern(length);
    const int whole = length / 16 * 16;
    DebugLines log;

    // Non-empty output buffers check that the routines resize the output to the input length
    // rather than appending to it.
    QByteArray encrypted("stale contents");
    AES::AESEncryptData(&plain, &encrypted, data(dataKey));
    QCOMPARE(encrypted.size(), length);
    QCOMPARE(encrypted.left(whole).toHex(), cbcEncrypt(dataKey, plain.left(whole)).toHex());
    QCOMPARE(encrypted.mid(whole), plain.mid(whole)); // bytes past the last block pass through
    const QString n = QString::number(length);
    QCOMPARE(DebugLines::lines(),
             QStringList({"before:  " + n, "after:  " + n, "inputsize:  " + n, "outputsize:  " + n}));

    QByteArray decrypted("stale");
    AES::AESDecryptData(&encrypted, &decrypted, data(dataKey));
    QCOMPARE(decrypted, plain);
    // The log object is still installed, so an unchanged count of four shows that decryption added
    // no line.
    QCOMPARE(DebugLines::lines().size(), 4); // decrypting logs nothing
}

// The same buffer serves as input and output. Its 48 bytes are three blocks, so the chaining must
// read each ciphertext block before the next block overwrites anything.
void TestAESDataFile::dataInPlace()
{
    const QByteArray plain = pattern(48);
    QByteArray buffer = plain;
    AES::AESEncryptData(&buffer, &buffer, data(dataKey));
    QCOMPARE(buffer, cbcEncrypt(dataKey, plain));
    AES::AESDecryptData(&buffer, &buffer, data(dataKey));
    QCOMPARE(buffer, plain);
}

// Two calls giving equal output show that there is no random IV. The first block equals the
// single-block encryption of P0 with no mask, and the second is E(P1 xor C0).
void TestAESDataFile::twoBlocksAreChainedAndRepeatable()
{
    const QByteArray plain = pattern(32);
    QByteArray first, second;
    AES::AESEncryptData(&plain, &first, data(dataKey));
    AES::AESEncryptData(&plain, &second, data(dataKey));
    QCOMPARE(first, second);

    const AES aes = keyedCipher(dataKey, 128, false);
    QByteArray block0(16, 0), block1(16, 0), masked = plain.mid(16);
    aes.EncryptOneBlock(data(plain), data(block0));
    for (int i = 0; i < 16; ++i)
        masked[i] = char(masked[i] ^ block0[i]);
    aes.EncryptOneBlock(data(masked), data(block1));
    QCOMPARE(first.toHex(), (block0 + block1).toHex());
}

// The file test reuses the same six lengths.
void TestAESDataFile::fileRoundTrip_data()
{
    dataFunctions_data();
}

// Encryption pads the file with zeros to whole blocks, and decryption keeps that padding. A
// 17-byte file is therefore 32 bytes after both steps, while an empty file stays empty.
void TestAESDataFile::fileRoundTrip()
{
    QFETCH(int, length);
    const QString path = dir.filePath(QString("round-trip-%1.bin").arg(length));
    const QByteArray plain = pattern(length);
    writeFile(path, plain);
    DebugLines log;

    AES::AESEncryptFile(QFile::encodeName(path).constData());
    const QByteArray encrypted = readFile(path);
    // The build's file key, as 15 characters and a zero byte, is the AES-128 key.
    const QByteArray fileKey = QByteArray(TARNOK_FILE_KEY, 15) + '\0';
    QCOMPARE(encrypted.toHex(), cbcEncrypt(fileKey, padded(plain)).toHex());
    const QString p = QString::number(padded(plain).size());
    QCOMPARE(DebugLines::lines(), QStringList({"output filename:  \"" + path + "\"",
                                               "input:  " + QString::number(length), "output:  " + p}));

    // Clearing the list, with the handler still installed, leaves only the decryption lines for
    // the next comparison.
    DebugLines::lines().clear();
    AES::AESDecryptFile(QFile::encodeName(path).constData());
    QCOMPARE(readFile(path), padded(plain));
    QCOMPARE(DebugLines::lines(), QStringList({"output file:  " + path, "input:  " + p, "File size: " + p,
                                               "output:  " + p}));
}

// A 20-byte file is not a whole number of blocks. Decryption zero-fills it to 32 bytes first,
// which is why encrypting the result again gives the padded input.
void TestAESDataFile::decryptingAnUnevenFileKeepsThePaddedLength()
{
    const QString path = dir.filePath("uneven.bin");
    const QByteArray cipher = pattern(20);
    writeFile(path, cipher);
    DebugLines log;
    AES::AESDecryptFile(QFile::encodeName(path).constData());
    const QByteArray result = readFile(path);
    QCOMPARE(result.size(), 32);
    QVERIFY(DebugLines::lines().contains("File size: 32"));
    // The completed last block is decrypted as a whole block.
    const QByteArray fileKey = QByteArray(TARNOK_FILE_KEY, 15) + '\0';
    QCOMPARE(cbcEncrypt(fileKey, result).toHex(), padded(cipher).toHex());
}

// Encrypting a path that does not exist creates it as an empty file.
void TestAESDataFile::missingPathBecomesEmptyFile()
{
    const QString path = dir.filePath("missing.bin");
    QVERIFY(!QFile::exists(path));
    AES::AESEncryptFile(QFile::encodeName(path).constData());
    QVERIFY(QFile::exists(path));
    QCOMPARE(QFileInfo(path).size(), qint64(0));
}

// A file that exists but cannot be read keeps its contents instead of being rewritten empty.
void TestAESDataFile::unreadableFileIsLeftAlone()
{
    // A separate folder keeps the permission changes away from the shared folder.
    QTemporaryDir writable;
    openToSearch(writable.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = writable.filePath("write-only.bin");
    const QByteArray contents = pattern(40);
    writeFile(path, contents);
    handToNobody(path);
    // With only owner write left, a read by an ordinary user fails. Root would still be able to
    // read, hence the switch below.
    QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));

    asOrdinaryUser([&] {
        AES::AESEncryptFile(QFile::encodeName(path).constData());
        AES::AESDecryptFile(QFile::encodeName(path).constData());
    });

    // Read permission is restored so the test process can check the contents.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(readFile(path), contents);
}

void TestAESDataFile::failedWriteLeavesTheFileWhole_data()
{
    QTest::addColumn<bool>("decrypting");
    QTest::addColumn<bool>("sizeLimit"); // otherwise the folder has no room for a temporary file
    QTest::addColumn<QString>("reason");
    QTest::newRow("encrypt past the file size limit") << false << true << "File too large";
    QTest::newRow("decrypt past the file size limit") << true << true << "File too large";
    QTest::newRow("encrypt in a read-only folder") << false << false << "Permission denied";
    QTest::newRow("decrypt in a read-only folder") << true << false << "Permission denied";
}

// A write that stops part way, as on a full disk, or cannot start leaves the original byte for
// byte and no temporary file behind, and the log gives the reason instead of an output size.
void TestAESDataFile::failedWriteLeavesTheFileWhole()
{
    // One row set fails part way: the output is 4016 bytes against a 1024-byte limit. The other
    // set fails before writing: the owner has no write right on the folder and "nobody" has only
    // search, so no temporary file can be created. Root would bypass the missing right, which is
    // why that row set runs as an ordinary user.
    QFETCH(bool, decrypting);
    QFETCH(bool, sizeLimit);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath("plain.bin");
    // 4001 bytes is 250 blocks and 1 byte, so 15 bytes of padding make 4016.
    const QByteArray contents = pattern(4001);
    writeFile(path, contents);
    handToNobody(path);
    openToSearch(folder.path(), QFile::ReadOwner | QFile::ExeOwner | (sizeLimit ? QFile::WriteOwner : QFile::Permissions()));
    DebugLines log;

    auto transform = [&] {
        if (decrypting)
            AES::AESDecryptFile(QFile::encodeName(path).constData());
        else
            AES::AESEncryptFile(QFile::encodeName(path).constData());
    };
    if (sizeLimit) {
        // The limit lives only for the call, so the checks below run without it.
        const FileSizeLimit limit(1024);
        transform();
    } else {
        asOrdinaryUser(transform);
    }
    // Owner write is restored so QTemporaryDir can remove the folder when it goes out of scope.
    openToSearch(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(readFile(path), contents);
    // QDir::Hidden is included so that a left-over temporary file with a dot name would also be
    // listed.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList("plain.bin"));
    const QString header = decrypting ? "output file:  " + path : "output filename:  \"" + path + "\"";
    // Decryption logs the padded size before it writes, so its rows have one more line. In every
    // row a failure line takes the place of the output size.
    QStringList expected = {header, "input:  4001"};
    if (decrypting)
        expected << "File size: 4016";
    expected << "could not write " + path + " (" + reason + "), the file is left as it was";
    QCOMPARE(DebugLines::lines(), expected);
}

// Lengths are 32-bit counts: a file of 2 GiB is refused before anything is read or written.
// The file is sparse, so it takes no disk space.
void TestAESDataFile::fileOfTwoGiBIsRefused()
{
    const QString path = dir.filePath("large.bin");
    // 2^31 is 2147483648, one more than the largest signed 32-bit value.
    const qint64 size = qint64(1) << 31;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("head", 4) == 4);
        // Resizing past the 4 written bytes leaves a hole rather than allocated blocks.
        QVERIFY(file.resize(size));
    }
    DebugLines log;
    AES::AESEncryptFile(QFile::encodeName(path).constData());
    AES::AESDecryptFile(QFile::encodeName(path).constData());
    // Unchanged size and head bytes, and no "input:" line in the log, show that both routines
    // stopped before reading.
    QCOMPARE(QFileInfo(path).size(), size);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(4), QByteArray("head"));
    for (const QString &line : DebugLines::lines())
        QVERIFY2(!line.startsWith("input:"), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestAESDataFile)
#include "tst_aesdatafile.moc"
