// Received reports of any content and length, 0 to 200 bytes, against the frame parser: a parse
// succeeds exactly when a well-formed frame stands at the report's first 0x02, a frame it accepts
// rebuilds to those bytes, and a failed one leaves the record as the failure table says.
#include "FuzzSupport.h"

#include "Frame.h"
#include "RemoteProtocol.h"
#include "SimFrame.h"

namespace {

constexpr int MaxReport = 200;
// The longest payload that fits an output report behind the frame's six other bytes.
constexpr int MaxPayload = RemoteProtocol::MaxFrameSize - 6;
constexpr quint16 EarlierCode = 0xBEEF;
const QByteArray EarlierData("earlier data");

// The received reply frame as the framing defines it, read from the report's first 0x02.
struct ReplyAtFirstStart {
    explicit ReplyAtFirstStart(const QByteArray &report)
        : report(report), start(report.indexOf(char(RemoteProtocol::FrameStart))),
          available(start < 0 ? 0 : report.size() - start)
    {
    }
    quint8 at(int offset) const { return quint8(report.at(start + offset)); }
    bool has(int offset) const { return start >= 0 && offset < available; }

    int length() const { return at(1); }
    quint16 code() const { return quint16(at(2) | at(3) << 8); }
    int size() const { return length() > 0 ? length() + 7 : 6; }
    QByteArray data() const { return report.mid(start + 5, length()); }
    bool fits() const { return has(1) && size() <= available; }
    bool wellFormed() const
    {
        return fits() && at(4) == RemoteProtocol::ReplyMarker
               && (length() == 0 || at(5 + length()) == SimFrame::checksum(data()))
               && at(size() - 1) == RemoteProtocol::FrameEnd;
    }
    bool statusReply() const { return has(RemoteProtocol::StatusReplySize - 1) && at(RemoteProtocol::StatusReplySize - 1) == RemoteProtocol::FrameEnd; }

    const QByteArray &report;
    const int start;
    const int available;
};

void checkParse(const QByteArray &report)
{
    const ReplyAtFirstStart expected(report);
    Command command{EarlierCode, EarlierData};
    const bool parsed = ParseFrame(report, command);
    FUZZ_CHECK(parsed == expected.wellFormed());

    if (parsed) {
        FUZZ_CHECK(SimFrame::reply(command.code, command.data) == report.mid(expected.start, expected.size()));
    } else if (expected.start < 0) {
        FUZZ_CHECK(command.code == EarlierCode && command.data.isEmpty());
    } else {
        // The code is taken before anything else is tested, once its two bytes are there.
        FUZZ_CHECK(command.code == (expected.has(3) ? expected.code() : EarlierCode));
        if (expected.has(4) && expected.at(4) != RemoteProtocol::ReplyMarker)
            FUZZ_CHECK(command.data.isEmpty());
        else if (expected.fits())
            FUZZ_CHECK(command.data == expected.data()); // checksum or end byte wrong
    }

    // A report that is the record's own data parses the same.
    Command own{EarlierCode, report};
    FUZZ_CHECK(ParseFrame(own.data, own) == parsed);
    if (parsed)
        FUZZ_CHECK(own.code == command.code && own.data == command.data);

    FUZZ_CHECK(ParseStatusReply(report) == expected.statusReply());
}

// The same bytes as a request to send: the frame matches the tests' own framing.
void checkBuild(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return;
    const quint16 code = quint16(quint8(bytes.at(0)) | quint8(bytes.at(1)) << 8);
    const Command command{code, bytes.mid(2, MaxPayload)};
    QByteArray frame("stale");
    BuildFrame(command, frame);
    FUZZ_CHECK(frame == SimFrame::request(command.code, command.data));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray report(reinterpret_cast<const char *>(data), int(qMin<std::size_t>(size, MaxReport)));
    checkParse(report);
    checkBuild(report);
    return 0;
}
