// Two orderings that TSan can only be shown at allocations.
//
// Qt's implicitly shared data (QByteArray, QString, QList and the like) begins with its atomic
// reference count. When the last reference is dropped inside libQt5Core, the decrement that
// acquires is invisible, and TSan takes the free that follows for a write racing with another
// thread's earlier decrement in our code. So every free or reallocation first acquires what
// atomics at the start of the block released: for shared data that is the missing acquire; for
// any other block it adds an ordering only where an atomic at its start was released before.
//
// A queued call's event and the copies of its arguments are allocated inside the emission, before
// Qt posts the event. Each allocation made while our code emits a signal releases on the sender,
// so that the receiver's acquire covers them and all before (see QtQueuedCallAnnotations.cpp).

#include "Emission.h"
#include "RealFunction.h"

#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, size_t),
                                                        void (*freeHook)(const volatile void *));

namespace {

void releaseInsideEmission(const volatile void *, size_t)
{
    if (emittingSender)
        __tsan_release(const_cast<QObject *>(emittingSender));
}

void acquireBeforeFree(const volatile void *block)
{
    if (block)
        __tsan_acquire(const_cast<void *>(block));
}

[[maybe_unused]] const int installed =
    __sanitizer_install_malloc_and_free_hooks(releaseInsideEmission, acquireBeforeFree);

} // namespace
