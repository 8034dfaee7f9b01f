// A queued signal travels to the receiver's thread as an event in a list guarded by a QMutex
// inside libQt5Core, which TSan does not see. The receiving thread acquires just before a queued
// call reaches its receiver, through the hook Qt calls for every event it delivers, on two
// addresses:
// - the sender, on which our code's emissions (moc's signal bodies call QMetaObject::activate)
//   release after every allocation inside, the event and the copies of its arguments among them
//   (see QtAllocationAnnotations.cpp); a queued call always allocates its event, so this covers
//   all the sender wrote before it;
// - its own GLib main context, which Qt wakes after posting (QEventDispatcherGlib::wakeUp calls
//   g_main_context_wakeup). This covers signals that Qt emits itself, such as QThread::finished,
//   though not an event taken out in the few instructions between posting and waking.

#include "Emission.h"
#include "RealFunction.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <private/qobject_p.h>

extern "C" {
struct _GMainContext;
using GMainContext = _GMainContext;
}

namespace {

// GLib is loaded with Qt; looked up rather than linked so that no GLib headers are needed.
GMainContext *defaultContext()
{
    static const auto contextDefault =
        reinterpret_cast<GMainContext *(*)()>(dlsym(RTLD_DEFAULT, "g_main_context_default"));
    return contextDefault ? contextDefault() : nullptr;
}

// The context Qt's dispatcher pushed as this thread's default; GLib says null for the global one.
GMainContext *currentThreadContext()
{
    static const auto threadDefault = reinterpret_cast<GMainContext *(*)()>(
        dlsym(RTLD_DEFAULT, "g_main_context_get_thread_default"));
    GMainContext *context = threadDefault ? threadDefault() : nullptr;
    return context ? context : defaultContext();
}

// cbdata is { receiver, event, result }; returning false lets the event go on as usual.
bool acquireQueuedCall(void **cbdata)
{
    const auto *event = static_cast<const QEvent *>(cbdata[1]);
    if (event->type() == QEvent::MetaCall) {
        if (const QObject *sender = static_cast<const QAbstractMetaCallEvent *>(event)->sender())
            __tsan_acquire(const_cast<QObject *>(sender));
        if (GMainContext *context = currentThreadContext())
            __tsan_acquire(context);
    }
    return false;
}

[[maybe_unused]] const bool registered =
    QInternal::registerCallback(QInternal::EventNotifyCallback, acquireQueuedCall);

} // namespace

thread_local const QObject *emittingSender = nullptr;

void QMetaObject::activate(QObject *sender, const QMetaObject *metaObject, int localSignalIndex,
                           void **arguments)
{
    static const auto real = realFunction<void (*)(QObject *, const QMetaObject *, int, void **)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    // Direct connections may emit again from inside; the outer sender comes back afterwards.
    const QObject *outer = emittingSender;
    emittingSender = sender;
    real(sender, metaObject, localSignalIndex, arguments);
    emittingSender = outer;
}

extern "C" void g_main_context_wakeup(GMainContext *context)
{
    static const auto real = realFunction<void (*)(GMainContext *)>("g_main_context_wakeup");
    if (GMainContext *woken = context ? context : defaultContext())
        __tsan_release(woken);
    real(context);
}
