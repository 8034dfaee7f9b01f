#include "GetDevice.h"

#include "TarnokRerovFunctions.h"

#include <QTimer>

namespace {
constexpr int PollIntervalMs = 300;
}

GetDevice::GetDevice() : timer(new QTimer(this))
{
    timer->setInterval(PollIntervalMs);
    connect(timer, SIGNAL(timeout()), this, SLOT(run()));
    timer->start(PollIntervalMs);
}

void GetDevice::run()
{
    // The GUI thread never waits for a transfer; the first poll after it brings the view up to date.
    const std::optional<bool> identified = functions->TryIdentifyDevice();
    if (identified)
        emit get_Device(*identified);
}
