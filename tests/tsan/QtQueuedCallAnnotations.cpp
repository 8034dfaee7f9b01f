// A queued signal travels to the receiver's thread as an event in a list guarded by a QMutex
// inside libQt5Core, which TSan does not see. Two releases stand for the hand-over: on the
// sender when our code emits (moc's signal bodies call QMetaObject::activate), which covers what
// the sender wrote before it emitted, and on the receiving thread's GLib main context when Qt
// wakes that thread after posting (QEventDispatcherGlib::wakeUp), which also covers the event
// and its copied arguments. The receiving thread acquires both just before the event reaches
// its receiver, through the hook that Qt calls for every event it delivers.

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
    if (event->type() != QEvent::MetaCall)
        return false;
    if (const QObject *sender = static_cast<const QAbstractMetaCallEvent *>(event)->sender())
        __tsan_acquire(const_cast<QObject *>(sender));
    if (GMainContext *context = currentThreadContext())
        __tsan_acquire(context);
    return false;
}

[[maybe_unused]] const bool registered =
    QInternal::registerCallback(QInternal::EventNotifyCallback, acquireQueuedCall);

} // namespace

void QMetaObject::activate(QObject *sender, const QMetaObject *metaObject, int localSignalIndex,
                           void **arguments)
{
    static const auto real = realFunction<void (*)(QObject *, const QMetaObject *, int, void **)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_release(sender);
    real(sender, metaObject, localSignalIndex, arguments);
}

extern "C" void g_main_context_wakeup(GMainContext *context)
{
    static const auto real = realFunction<void (*)(GMainContext *)>("g_main_context_wakeup");
    if (GMainContext *woken = context ? context : defaultContext())
        __tsan_release(woken);
    real(context);
}
