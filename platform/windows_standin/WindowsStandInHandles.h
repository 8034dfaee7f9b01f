#pragma once
// The kernel objects behind the stand-in's HANDLEs. A HANDLE is the address of one of these,
// known to a registry so that a stale or made-up handle fails like on Windows instead of crashing.
#include "HidSystem.h"
#include "WindowsStandIn.h"

#include <memory>

namespace standin {

struct KernelObject {
    enum class Kind { File, Event, DeviceInfoSet, Notification };
    explicit KernelObject(Kind k) : kind(k) {}
    virtual ~KernelObject() = default;
    const Kind kind;
};

// Registers an object and returns its handle; the registry owns it from then on.
HANDLE registerObject(std::unique_ptr<KernelObject> object);
// The live object of that kind behind a handle, or nullptr (and ERROR_INVALID_HANDLE).
KernelObject *lookup(HANDLE handle, KernelObject::Kind kind);
// Removes and destroys the object; false when the handle is not live.
bool destroyObject(HANDLE handle, KernelObject::Kind kind);

} // namespace standin
