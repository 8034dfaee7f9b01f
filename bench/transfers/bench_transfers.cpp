// The software cost of the two transfers against the simulated remote, which answers at once:
// a full master read (32 exchanges) and a full programming run (49 exchanges), each started as
// its worker thread, beside a bare simulated report round trip. Run by hand:
//   build/bench/transfers/bench_transfers
#include "ProgramDevice.h"
#include "ReadMaster.h"
#include "SimulatedHidSystem.h"
#include "SimulatedTiming.h"
#include "TarnokRerovFunctions.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

using namespace bench;

namespace {

constexpr int ReadExchanges = 32;
constexpr int ProgramExchanges = 49;
// The LED acknowledgement of every run would otherwise flood the terminal.
void dropDebugMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}


QByteArray testImage()
{
    QByteArray image(RemoteProtocol::ImageSize, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 31 + 7) & 0xFF);
    image[1022] = char(0xFF);
    return image;
}

template <typename Worker>
double transfer(int runs, const QByteArray &image)
{
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.setImage(image);
    TarnokRerovFunctions functions;
    functions.ReplaceEEPROMData(image);
    Worker worker;
    worker.functions = &functions;
    return microsecondsPerCall(runs, [&] {
        worker.start();
        worker.wait();
        if (!worker.success)
            std::abort();
        remote.clearRecord(); // keeps the record from growing over the run
    });
}

void row(const char *label, double us, int exchanges)
{
    std::printf("%-34s %12.1f %12d %14.2f\n", label, us, exchanges, us / exchanges);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropDebugMessages);
    const QByteArray image = testImage();

    std::printf("%-34s %12s %12s %14s\n", "simulated remote", "us per run", "exchanges", "us / exchange");
    row("bare report round trip", bareRoundTrip(), 1);
    row("master read (ReadMaster)", transfer<ReadMaster>(2000, image), ReadExchanges);
    row("programming run (ProgramDevice)", transfer<ProgramDevice>(2000, image), ProgramExchanges);
    return 0;
}
