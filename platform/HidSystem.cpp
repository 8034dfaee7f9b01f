#include "HidSystem.h"
#include "HidapiHidSystem.h"

#include <atomic>

namespace {
std::atomic<HidSystem *> installed{nullptr};
}

HidSystem *HidSystem::current()
{
    if (HidSystem *system = installed.load())
        return system;
    return &HidapiHidSystem::instance();
}

HidSystem *HidSystem::install(HidSystem *system)
{
    return installed.exchange(system);
}
