// Throughput of the cipher beside OpenSSL's default path (AES-NI where the processor has it)
// and its table-driven path. OpenSSL reads OPENSSL_ia32cap once at start-up, so the table
// path runs in a child process of this program with the variable set.
//
//   bench_aes                      the whole comparison
//   bench_aes --openssl-only       OpenSSL's figures as tab-separated lines (the child's part)
//   bench_aes --work CASE ENGINE   a fixed amount of one case, for callgrind.sh

#include "AES.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Masks AES-NI, SSSE3 (the vector-permute path) and PCLMULQDQ out of OpenSSL's view.
const char *const TablePathMask = "~0x200020200000000";

// The three measured operations; only CbcDecrypt prepares a decryption key, and the other two
// choose between CBC and ECB when encrypting.
enum class Kind { CbcEncrypt, CbcDecrypt, EcbEncrypt };

struct Case {
    std::string name;
    Kind kind;
    int keyBits;
    int blockBits; // OpenSSL only has 128-bit blocks
};

// Cases whose block is not 128 bits are measured only for this cipher: printOpenSSLOnly skips them
// and compare prints dashes in OpenSSL's columns.
const std::vector<Case> cases = {
    {"aes128-cbc-enc", Kind::CbcEncrypt, 128, 128},
    {"aes128-cbc-dec", Kind::CbcDecrypt, 128, 128},
    {"aes128-ecb-enc", Kind::EcbEncrypt, 128, 128},
    {"rijndael256-cbc-enc", Kind::CbcEncrypt, 256, 256},
    {"rijndael256-cbc-dec", Kind::CbcDecrypt, 256, 256},
    {"rijndael256-ecb-enc", Kind::EcbEncrypt, 256, 256},
};

// Both sizes are whole numbers of 16- and 32-byte blocks, so every case fills its buffer with no
// remainder.
const std::vector<int> sizes = {1024, 1024 * 1024};

using Operation = std::function<void()>;

// One call over `size` bytes with a prepared key; CBC restarts from the zero block every call.
class OurCipher
{
public:
    OurCipher(const Case &c, int size) : in(size, 0x5a), out(size)
    {
        // Thirty-two bytes cover the longest key, so one buffer serves every case.
        const std::vector<unsigned char> key(32, 0x2b);
        aes.SetBlockAndKeySize(c.keyBits, c.blockBits);
        if (c.kind == Kind::CbcDecrypt)
            aes.PrepareDecryptionKey(key.data());
        else
            aes.PrepareEncryptionKey(key.data());
        // Whole blocks in the buffer: 1024 bytes with 128-bit blocks gives 64, and 1048576 bytes
        // with 256-bit blocks gives 32768.
        blocks = std::uint32_t(size / (c.blockBits / 8));
        kind = c.kind;
    }
    void run()
    {
        // CbcDecrypt decrypts in CBC, CbcEncrypt encrypts in CBC, and every other kind encrypts in
        // ECB.
        if (kind == Kind::CbcDecrypt)
            aes.DecryptBlocks(in.data(), out.data(), blocks, AES::CBC);
        else
            aes.EncryptBlocks(in.data(), out.data(), blocks, kind == Kind::CbcEncrypt ? AES::CBC : AES::ECB);
    }

private:
    AES aes;
    std::vector<unsigned char> in, out;
    std::uint32_t blocks = 0;
    Kind kind = Kind::EcbEncrypt;
};

class OpenSSLCipher
{
public:
    // The output has one block of room beyond the input, as EVP_CipherUpdate may write up to a
    // block more than it is given.
    OpenSSLCipher(const Case &c, int size) : in(size, 0x5a), out(size + 16), ctx(EVP_CIPHER_CTX_new())
    {
        const unsigned char key[16] = {0x2b};
        // A 16-byte key (first byte 0x2b, the rest zero) with AES-128 in ECB for EcbEncrypt and in
        // CBC otherwise; the last argument selects decryption (0) or encryption (1).
        const EVP_CIPHER *cipher = c.kind == Kind::EcbEncrypt ? EVP_aes_128_ecb() : EVP_aes_128_cbc();
        EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, c.kind == Kind::CbcDecrypt ? 0 : 1);
        // With padding off, EVP_CipherUpdate processes every whole block, the last one included
        // when decrypting, so run needs no EVP_CipherFinal_ex.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
    }
    ~OpenSSLCipher() { EVP_CIPHER_CTX_free(ctx); }
    // The object owns the context and frees it in the destructor, so a copy would free it twice.
    OpenSSLCipher(const OpenSSLCipher &) = delete;
    OpenSSLCipher &operator=(const OpenSSLCipher &) = delete;
    void run()
    {
        int written = 0;
        // A null cipher and key keep those already set, and -1 keeps the direction; only the IV is
        // reset.
        EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, -1); // zero IV again, as ours
        EVP_CipherUpdate(ctx, out.data(), &written, in.data(), int(in.size()));
    }

private:
    std::vector<unsigned char> in, out;
    unsigned char iv[16] = {};
    EVP_CIPHER_CTX *ctx;
};

// Best of five runs of at least 0.2 s each, in MB/s (10^6 bytes).
double measure(const Operation &op, int size)
{
    using Clock = std::chrono::steady_clock;
    double best = 0;
    for (int trial = 0; trial < 5; ++trial) {
        long long calls = 0;
        const auto start = Clock::now();
        double seconds = 0;
        // Sixteen calls between clock reads keep the cost of reading the clock small next to the
        // work.
        do {
            for (int i = 0; i < 16; ++i)
                op();
            calls += 16;
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        } while (seconds < 0.2);
        // Example: 400000 calls of 1024 bytes in 0.25 s give 409600000 / 0.25 / 1e6 = 1638.4 MB/s;
        // the best of the five trials is kept.
        best = std::max(best, double(calls) * size / seconds / 1e6);
    }
    return best;
}

double measureOurs(const Case &c, int size)
{
    OurCipher cipher(c, size);
    // The lambda captures the cipher by reference, which holds because measure returns before the
    // cipher goes out of scope.
    return measure([&] { cipher.run(); }, size);
}

double measureOpenSSL(const Case &c, int size)
{
    OpenSSLCipher cipher(c, size);
    return measure([&] { cipher.run(); }, size);
}

std::string key(const Case &c, int size)
{
    // Gives keys such as "aes128-cbc-enc/1024", which match the child's output lines to the
    // parent's rows.
    return c.name + "/" + std::to_string(size);
}

void printOpenSSLOnly()
{
    for (const Case &c : cases) {
        if (c.blockBits != 128)
            continue;
        for (int size : sizes)
            std::printf("%s\t%.1f\n", key(c, size).c_str(), measureOpenSSL(c, size));
    }
}

std::map<std::string, double> openSSLTablePath(const char *program)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // OpenSSL reads this variable only at start-up, so it must be in the child's environment
    // before the child starts.
    environment.insert("OPENSSL_ia32cap", TablePathMask);
    child.setProcessEnvironment(environment);
    child.start(QString::fromLocal8Bit(program), {"--openssl-only"});
    // A timeout of -1 waits with no limit for every figure the child prints.
    child.waitForFinished(-1);
    std::map<std::string, double> result;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // Lines that do not split into exactly two fields, such as the empty one after the final
        // newline, are skipped.
        if (fields.size() == 2)
            result[fields[0].toStdString()] = fields[1].toDouble();
    }
    return result;
}

int compare(const char *program)
{
    std::printf("OpenSSL's table path runs in a child process with OPENSSL_ia32cap=%s\n\n", TablePathMask);
    // Flushed so the header appears before the long run in the child.
    std::fflush(stdout);
    const std::map<std::string, double> tables = openSSLTablePath(program);
    std::printf("%-22s %8s %12s %14s %14s %10s\n", "case", "bytes", "ours MB/s", "OpenSSL MB/s", "tables MB/s",
                "ours/tables");
    for (const Case &c : cases) {
        for (int size : sizes) {
            const double ours = measureOurs(c, size);
            if (c.blockBits != 128) {
                std::printf("%-22s %8d %12.1f %14s %14s %10s\n", c.name.c_str(), size, ours, "-", "-", "-");
                continue;
            }
            const double openssl = measureOpenSSL(c, size);
            const auto found = tables.find(key(c, size));
            // A case missing from the child's output shows 0, and its ratio is printed as 0
            // instead of being divided by zero.
            const double table = found == tables.end() ? 0 : found->second;
            std::printf("%-22s %8d %12.1f %14.1f %14.1f %10.2f\n", c.name.c_str(), size, ours, openssl, table,
                        table > 0 ? ours / table : 0.0);
        }
    }
    return 0;
}

// 1 MiB, four times: enough for stable counts, short under valgrind.
int work(const std::string &name, const std::string &engine)
{
    for (const Case &c : cases) {
        if (c.name != name)
            continue;
        const int size = 1024 * 1024;
        if (engine == "openssl") {
            OpenSSLCipher cipher(c, size);
            for (int i = 0; i < 4; ++i)
                cipher.run();
        } else {
            OurCipher cipher(c, size);
            for (int i = 0; i < 4; ++i)
                cipher.run();
        }
        return 0;
    }
    // Any engine other than "openssl" runs this cipher; only an unknown case name fails, with exit
    // code 2.
    std::fprintf(stderr, "unknown case %s\n", name.c_str());
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 2 && args[1] == "--openssl-only") {
        printOpenSSLOnly();
        return 0;
    }
    if (args.size() >= 4 && args[1] == "--work")
        return work(args[2].toStdString(), args[3].toStdString());
    // The child is started from argv[0], so it is this same program.
    return compare(argv[0]);
}
