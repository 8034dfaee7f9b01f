#include "HidSystem.h"

#include <atomic>

namespace {
std::atomic<HidSystem *> installed{nullptr};
}

HidSystem *HidSystem::current()
{
    HidSystem *system = installed.load();
    // Never fall back to the machine's own devices: a test that forgot to install the simulated
    // system would reach whatever is plugged in.
    if (!system)
        qFatal("No HID system installed: the program installs the machine's own with "
               "HidSystem::install(&HidrawHidSystem::instance()), a test the simulated one");
    return system;
}

HidSystem *HidSystem::install(HidSystem *system)
{
    return installed.exchange(system);
}
