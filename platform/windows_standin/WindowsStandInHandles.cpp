// The registry of the stand-in's kernel objects: a HANDLE is live from registerObject to
// destroyObject, and any other value fails like a stale handle on Windows.
#include "WindowsStandInHandles.h"

#include <mutex>
#include <unordered_map>

namespace standin {
namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::unique_ptr<KernelObject>> objects;
};
Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

HANDLE registerObject(std::unique_ptr<KernelObject> object)
{
    HANDLE handle = object.get();
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().objects.emplace(handle, std::move(object));
    return handle;
}

KernelObject *lookup(HANDLE handle, KernelObject::Kind kind)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto it = registry().objects.find(handle);
    if (it == registry().objects.end() || it->second->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

bool destroyObject(HANDLE handle, KernelObject::Kind kind)
{
    std::unique_ptr<KernelObject> object;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        auto it = registry().objects.find(handle);
        if (it == registry().objects.end() || it->second->kind != kind) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        object = std::move(it->second);
        registry().objects.erase(it);
    }
    return true; // destroyed here, outside the lock
}

} // namespace standin
