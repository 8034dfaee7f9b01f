// CreateFileW, ReadFile, WriteFile, CloseHandle and the overlapped reads, on the HID system.
#include "WindowsStandInHandles.h"

#include <QString>
#include <QThread>

namespace standin {
namespace {

// Each thread keeps its own last error, as on Windows, so one thread's failure never overwrites
// another's.
thread_local DWORD lastError = ERROR_SUCCESS;

struct EventObject;

// A read started on an overlapped handle and not yet collected.
struct PendingRead {
    bool active = false;
    bool complete = false;
    // Caller's memory, written only while the read is active and not yet complete.
    unsigned char *buffer = nullptr;
    int size = 0;
    OVERLAPPED *overlapped = nullptr;
};

// The handle owns the connection; at most one overlapped read is outstanding per handle.
struct FileObject : KernelObject {
    FileObject() : KernelObject(Kind::File) {}
    std::unique_ptr<HidConnection> connection;
    bool overlapped = false;
    PendingRead pending;
};

struct EventObject : KernelObject {
    EventObject() : KernelObject(Kind::Event) {}
    bool manualReset = true;
    bool signalled = false;
    // The overlapped read that will signal this event; waiting on the event performs it.
    FileObject *readFor = nullptr;
};

// Null when there is no OVERLAPPED, no hEvent, or hEvent is not a live event.
EventObject *eventOf(const OVERLAPPED *overlapped)
{
    if (!overlapped || !overlapped->hEvent)
        return nullptr;
    return static_cast<EventObject *>(lookup(overlapped->hEvent, KernelObject::Kind::Event));
}

// Stores the status in Internal and the byte count in InternalHigh, where GetOverlappedResult
// reads them. It signals the event and unlinks it, because nothing is left for a wait to perform.
// active stays set until the read is collected.
void complete(FileObject *file, DWORD status, int transferred)
{
    PendingRead &p = file->pending;
    p.complete = true;
    p.overlapped->Internal = status;
    p.overlapped->InternalHigh = static_cast<ULONG_PTR>(transferred);
    if (EventObject *event = eventOf(p.overlapped)) {
        event->signalled = true;
        event->readFor = nullptr;
    }
}

// Runs the pending read with a time limit; true once it has completed (well or not).
bool runPending(FileObject *file, int timeLimitMs)
{
    PendingRead &p = file->pending;
    if (p.complete)
        return true;
    // More than zero is a report of that many bytes and below zero a lost device; zero, nothing
    // within the limit, leaves the read pending.
    const int n = file->connection->readReport(p.buffer, p.size, timeLimitMs);
    if (n > 0)
        complete(file, ERROR_SUCCESS, n);
    else if (n < 0)
        complete(file, ERROR_DEVICE_NOT_CONNECTED, 0);
    return p.complete;
}

} // namespace

} // namespace standin

using namespace standin;

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE)
{
    // Only existing interfaces opened for reading and/or writing are supported; share mode,
    // security and template are ignored.
    if (!fileName || creationDisposition != OPEN_EXISTING || !(desiredAccess & (GENERIC_READ | GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto connection = HidSystem::current()->open(QString::fromUtf16(fileName));
    if (!connection) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_unique<FileObject>();
    file->connection = std::move(connection);
    // Fixed at open: it decides which path ReadFile takes for the life of the handle.
    file->overlapped = (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0;
    return registerObject(std::move(file));
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED)
{
    // Zeroed first so every failure reports no bytes.
    if (bytesWritten)
        *bytesWritten = 0;
    auto *file = static_cast<FileObject *>(lookup(handle, KernelObject::Kind::File));
    if (!file)
        return FALSE;
    if (!buffer) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // The write always runs synchronously, so the OVERLAPPED argument is ignored.
    if (!file->connection->writeReport(static_cast<const unsigned char *>(buffer), static_cast<int>(bytesToWrite))) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    if (bytesWritten)
        *bytesWritten = bytesToWrite;
    return TRUE;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    if (bytesRead)
        *bytesRead = 0;
    auto *file = static_cast<FileObject *>(lookup(handle, KernelObject::Kind::File));
    if (!file)
        return FALSE;
    if (!buffer) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    auto *bytes = static_cast<unsigned char *>(buffer);
    const int size = static_cast<int>(bytesToRead);

    if (!file->overlapped) {
        // Blocking, as on Windows: until the next input report arrives.
        const int n = file->connection->readReport(bytes, size, HidConnection::NoTimeLimit);
        if (n < 0) {
            SetLastError(ERROR_DEVICE_NOT_CONNECTED);
            return FALSE;
        }
        if (bytesRead)
            *bytesRead = static_cast<DWORD>(n);
        return TRUE;
    }

    EventObject *event = eventOf(overlapped);
    // A second ReadFile before the first is collected fails here.
    if (!overlapped || !event || file->pending.active) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    file->pending = PendingRead{true, false, bytes, size, overlapped};
    // The event is reset and linked before the first attempt, so that complete() can signal it and
    // unlink it.
    event->signalled = false;
    event->readFor = file;
    overlapped->Internal = ERROR_IO_PENDING;
    overlapped->InternalHigh = 0;
    // A report that is already there completes the read at once.
    if (runPending(file, 0)) {
        const bool ok = overlapped->Internal == ERROR_SUCCESS;
        // Collected here, as on Windows when the read finishes at once; the event stays signalled,
        // and a GetOverlappedResult for this read now fails with ERROR_INVALID_PARAMETER.
        file->pending.active = false;
        if (!ok) {
            SetLastError(static_cast<DWORD>(overlapped->Internal));
            return FALSE;
        }
        if (bytesRead)
            *bytesRead = static_cast<DWORD>(overlapped->InternalHigh);
        return TRUE;
    }
    // FALSE with ERROR_IO_PENDING means the read has started; the caller then waits on the event
    // or calls GetOverlappedResult.
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL CancelIo(HANDLE handle)
{
    auto *file = static_cast<FileObject *>(lookup(handle, KernelObject::Kind::File));
    if (!file)
        return FALSE;
    // A completed read keeps its result. Otherwise the read ends as aborted and must still be
    // collected, and GetOverlappedResult then fails with ERROR_OPERATION_ABORTED.
    if (file->pending.active && !file->pending.complete)
        complete(file, ERROR_OPERATION_ABORTED, 0);
    return TRUE;
}

BOOL GetOverlappedResult(HANDLE handle, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, BOOL wait)
{
    if (bytesTransferred)
        *bytesTransferred = 0;
    auto *file = static_cast<FileObject *>(lookup(handle, KernelObject::Kind::File));
    if (!file)
        return FALSE;
    PendingRead &p = file->pending;
    // Only the OVERLAPPED that started the active read is accepted.
    if (!p.active || p.overlapped != overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // With wait the read blocks until a report or a lost device; without it, it makes one attempt
    // with no waiting.
    if (!p.complete && !runPending(file, wait ? HidConnection::NoTimeLimit : 0)) {
        SetLastError(ERROR_IO_INCOMPLETE);
        return FALSE;
    }
    // Collected whether it succeeded or not, which frees the handle for the next ReadFile.
    p.active = false;
    if (overlapped->Internal != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(overlapped->Internal));
        return FALSE;
    }
    if (bytesTransferred)
        *bytesTransferred = static_cast<DWORD>(overlapped->InternalHigh);
    return TRUE;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR)
{
    auto event = std::make_unique<EventObject>();
    // Name and security are ignored, so events are never shared by name.
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    return registerObject(std::move(event));
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto *event = static_cast<EventObject *>(lookup(handle, KernelObject::Kind::Event));
    if (!event)
        return WAIT_FAILED;
    // The read only makes progress while someone waits. For example, a 100 ms wait on a pending
    // read's event reads for up to 100 ms; if no report arrives, the result is WAIT_TIMEOUT and
    // the read stays pending.
    if (!event->signalled && event->readFor) {
        const int limit = milliseconds == INFINITE ? HidConnection::NoTimeLimit : static_cast<int>(milliseconds);
        runPending(event->readFor, limit);
    } else if (!event->signalled) {
        // Nothing here can signal it: an infinite wait would never end.
        if (milliseconds == INFINITE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        // A finite wait on an unsignalled event with no read sleeps the whole time and then times
        // out.
        QThread::msleep(milliseconds);
    }
    if (!event->signalled)
        return WAIT_TIMEOUT;
    // An auto-reset event gives up its signal to the one wait that saw it.
    if (!event->manualReset)
        event->signalled = false;
    return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle)
{
    if (KernelObject *object = lookup(handle, KernelObject::Kind::File)) {
        auto *file = static_cast<FileObject *>(object);
        // Closing a handle cancels its read; the event no longer waits for it.
        if (file->pending.active && !file->pending.complete) {
            // The event stays unsignalled, so a later INFINITE wait on it fails instead of
            // reading.
            if (EventObject *event = eventOf(file->pending.overlapped))
                event->readFor = nullptr;
        }
        // Destroying the FileObject also destroys its connection.
        return destroyObject(handle, KernelObject::Kind::File) ? TRUE : FALSE;
    }
    if (KernelObject *object = lookup(handle, KernelObject::Kind::Event)) {
        auto *event = static_cast<EventObject *>(object);
        // Clearing hEvent in the caller's OVERLAPPED means a later completion of that read finds
        // no event to signal.
        if (event->readFor && event->readFor->pending.active && !event->readFor->pending.complete)
            event->readFor->pending.overlapped->hEvent = nullptr;
        return destroyObject(handle, KernelObject::Kind::Event) ? TRUE : FALSE;
    }
    // Handles of other kinds, such as device-info sets and notifications, also end here.
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
