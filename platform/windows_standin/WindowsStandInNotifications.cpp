// The two window messages the window relies on, delivered through Qt's own native-event path
// (the way Qt on Windows hands every MSG to QWidget::nativeEvent): WM_PAINT when a top-level
// window is exposed, and WM_DEVICECHANGE for HID interfaces that come or go while a
// RegisterDeviceNotificationW registration is live.
#include "WindowsMessageEvent.h"
#include "WindowsStandInHandles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <cstring>
#include <vector>

using namespace standin;

namespace {

QWindow *windowOf(HWND hwnd)
{
    for (QWindow *window : QGuiApplication::allWindows())
        if (reinterpret_cast<HWND>(window->winId()) == hwnd)
            return window;
    return nullptr;
}

void deliver(QWindow *window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = reinterpret_cast<HWND>(window->winId());
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    long result = 0;
    QWindowSystemInterface::handleNativeEvent(window, WindowsMessageEventType, &msg, &result);
}

// A top-level covered by an opaque child never sees QEvent::Paint, but its QWindow is exposed.
class ExposeToPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType()) {
            auto *window = static_cast<QWindow *>(watched);
            if (!window->parent() && window->isExposed())
                deliver(window, WM_PAINT, 0, 0);
        }
        return false;
    }
};

void installExposeFilter()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QCoreApplication::instance()->installEventFilter(new ExposeToPaint(QCoreApplication::instance()));
}

// One live registration: forwards the HID system's arrivals and removals to its window.
class Registration : public QObject {
public:
    explicit Registration(HWND recipient) : recipient(recipient)
    {
        HidSystem *system = HidSystem::current();
        if (QCoreApplication::instance())
            moveToThread(QCoreApplication::instance()->thread());
        // Queued when the system reports from another thread: messages go out on the GUI thread.
        connect(system, &HidSystem::interfaceArrived, this,
                [this](const QString &path) { notify(DBT_DEVICEARRIVAL, path); });
        connect(system, &HidSystem::interfaceRemoved, this,
                [this](const QString &path) { notify(DBT_DEVICEREMOVECOMPLETE, path); });
        system->watchArrivalAndRemoval();
    }

private:
    void notify(WPARAM event, const QString &path)
    {
        QWindow *window = windowOf(recipient);
        if (!window)
            return;
        // The record runs on past dbcc_name with the zero-terminated UTF-16 path.
        const std::size_t nameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
        const std::size_t size = nameOffset + (static_cast<std::size_t>(path.size()) + 1) * sizeof(WCHAR);
        std::vector<std::uint64_t> storage((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
        auto *record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W *>(storage.data());
        record->dbcc_size = static_cast<DWORD>(size);
        record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        record->dbcc_classguid = GUID_DEVINTERFACE_HID;
        std::memcpy(reinterpret_cast<char *>(record) + nameOffset, path.utf16(),
                    static_cast<std::size_t>(path.size()) * sizeof(WCHAR));
        deliver(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record));
    }

    const HWND recipient;
};

struct NotificationObject : KernelObject {
    NotificationObject() : KernelObject(Kind::Notification) {}
    ~NotificationObject() override { delete registration.data(); }
    QPointer<Registration> registration;
};

} // namespace

// Runs when the application object is made. It lives in this file because a program that handles
// these messages calls RegisterDeviceNotificationW, which pulls this file out of the library.
Q_COREAPP_STARTUP_FUNCTION(installExposeFilter)

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID notificationFilter, DWORD flags)
{
    auto *filter = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(notificationFilter);
    if (!recipient || !filter || filter->dbcc_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) ||
        filter->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE || (flags & ~DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool allClasses = (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0;
    auto object = std::make_unique<NotificationObject>();
    // Only HID interfaces come and go here; a filter for another class never hears of them.
    if (allClasses || filter->dbcc_classguid == GUID_DEVINTERFACE_HID)
        object->registration = new Registration(recipient);
    return registerObject(std::move(object));
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle)
{
    return destroyObject(handle, KernelObject::Kind::Notification) ? TRUE : FALSE;
}
