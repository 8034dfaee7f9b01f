#pragma once
// A fake of the machine's hidraw calls for the tests of the Linux backend, over a real folder (a
// temporary one) that stands for /dev.
//
//   FakeHidrawMachine machine;                // a fake kernel, a folder and a backend over both
//   machine.kernel.plug("hidraw0");           // listed, and its file appears in the folder
//   auto handle = machine.system.open(machine.path("hidraw0"));
//   machine.kernel.send("hidraw0", report);   // every open descriptor of the node gets it
//   machine.kernel.pullOut("hidraw0");        // the file goes, every descriptor of it fails
//
// Each plug-in is a device of its own: a descriptor opened before a pull-out never reaches the
// device plugged in again under the same name. Its clock stands still until a test moves it
// (poll waits in real time all the same). Thread-safe.
#include "HidInterfaceNames.h"
#include "HidrawHidSystem.h"
#include "HidrawKernel.h"

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

class FakeHidrawKernel : public HidrawKernel {
public:
    explicit FakeHidrawKernel(const QString &folder);
    ~FakeHidrawKernel() override;

    void plug(const QString &node, quint16 vendorId = 0x7A4F, quint16 productId = 0x1007);
    // As the kernel does it: the node's file goes first and every descriptor of it fails from
    // then on; sysfs lists the device a while longer when `stillListed`.
    void pullOut(const QString &node, bool stillListed = false);
    // Opens fail with EACCES until udev has set the node's permissions.
    void setAccessible(const QString &node, bool accessible);
    // Opens fail with `error` although the file's permissions allow them, as when a security
    // module or a device cgroup refuses the node (0: they go through again).
    void failOpens(const QString &node, int error);
    // The info ioctl fails with `error` (0: it answers again).
    void failInfoIoctl(const QString &node, int error);
    // The info ioctl answers with other ids than the listed ones.
    void answerInfoWith(const QString &node, quint16 vendorId, quint16 productId);
    // Writes fail with `error` while the device stays plugged in (0: they go through again).
    void failWrites(const QString &node, int error);
    // Writes take only the first `bytes` of a report (0: the whole report again).
    void takeWritesShort(const QString &node, int bytes);
    void advanceClock(std::chrono::milliseconds by);
    // An input report as the kernel hands it over, without the id byte: every open descriptor of
    // the node gets it.
    void send(const QString &node, const QByteArray &report);
    // While held, a thread waiting in poll does not wake for what arrives, as one that the
    // scheduler has not run yet: another thread can read it first (a pull-out still wakes it).
    void holdPollers(bool held);
    // Sends `reply` after every report written to the node.
    void answerWrites(const QString &node, const QByteArray &reply);
    // Returns once a thread waits in poll.
    void waitForPoll() const;

    int kernelOpens(const QString &node) const; // successful opens of the device plugged in now
    int openDescriptors() const;
    int badCloses() const; // of descriptors that were not open
    int listings() const;
    int accessChecks(const QString &node) const;
    QList<QByteArray> written(const QString &node) const;
    QList<int> pollTimeouts() const;

    std::vector<HidrawListing> listNodes() override;
    int access(const char *path, int mode) override;
    int open(const char *path, int flags) override;
    int close(int fd) override;
    ssize_t read(int fd, void *buffer, size_t size) override;
    ssize_t write(int fd, const void *buffer, size_t size) override;
    int poll(pollfd *fds, nfds_t count, int timeoutMs) override;
    int ioctl(int fd, unsigned long request, void *argument) override;
    Clock::time_point now() override;

private:
    struct Device {
        QString node;
        quint16 vendorId = 0, productId = 0;
        quint16 infoVendorId = 0, infoProductId = 0;
        bool present = true;
        bool listed = true;
        bool accessible = true;
        int openError = 0;
        int infoError = 0;
        int writeError = 0;
        int shortWrite = 0;
        int opens = 0;
        int accessChecks = 0;
        QList<QByteArray> written;
        QByteArray reply;
    };
    struct Descriptor {
        std::shared_ptr<Device> device;
        std::deque<QByteArray> input;
    };

    Device &existing(const QString &node) const; // lock held; fatal when never plugged
    std::shared_ptr<Device> deviceAt(const char *path) const; // lock held
    void deliver(const Device *device, const QByteArray &report); // lock held

    const QString folder;
    QTemporaryDir graveyard; // pulled-out nodes' files, so that a new file never reuses their inode
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<QString, std::shared_ptr<Device>> devices; // by node name: the last plugged in
    std::map<int, Descriptor> descriptors;
    int nextDescriptor = 100;
    int polling = 0;
    bool pollersHeld = false;
    int bad = 0;
    int listCount = 0;
    int funeral = 0;
    QList<int> timeouts;
    Clock::time_point clock = Clock::now();
};

// A fake kernel, a temporary folder for /dev, and the backend over both.
struct FakeHidrawMachine {
    QTemporaryDir dev;
    FakeHidrawKernel kernel{dev.path()};
    HidrawHidSystem system{kernel, dev.path()};

    // The interface path the backend gives the node.
    static QString path(const QString &node, quint16 vendorId = 0x7A4F, quint16 productId = 0x1007)
    {
        return HidInterfaceNames::interfacePath(vendorId, productId, node);
    }
};
