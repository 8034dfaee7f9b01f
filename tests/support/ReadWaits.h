#pragma once
// How the device code waited for a remote's replies.
#include "SimulatedRemote.h"
#include "USB.h"

// The reads from the remote that ran into their time limit; -1 when any read had no limit or
// one beyond the transport's bound.
inline int boundedWaits(const SimulatedRemote &remote)
{
    int waits = 0;
    for (const SimulatedRead &read : remote.reads()) {
        if (read.timeLimitMs < 0 || read.timeLimitMs > int(USB::ReadTimeLimitMs))
            return -1;
        waits += read.timedOut ? 1 : 0;
    }
    return waits;
}
