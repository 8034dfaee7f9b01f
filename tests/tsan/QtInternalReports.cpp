// Two kinds of race are dropped here, both wholly inside Qt.
//
// Some of Qt's threads run nothing of ours: QThreadPool's, to which QtGui hands image conversion
// and scaling, and the QtTest watchdog. They hand memory to and fro under Qt's own futex-based
// mutexes, which nothing annotates because no call of ours passes them, so TSan reports races
// between Qt's own allocations, frees and pthread calls (GLib's, under Qt's event dispatcher in
// those threads, count as Qt's). A data race is dropped here only when
// it lies wholly inside Qt: every access in it was made by Qt's own code (the first frame below
// TSan's interceptor is in a Qt library), and at least one of them in a thread that at that
// moment ran no code of ours; the other access may also be one whose stack TSan has lost. Every
// access our instrumented code makes, Qt's inline header code included, keeps its report, as do
// races between two of our threads calling into Qt.
//
// The other: the GUI thread's list of posted events, to which a worker's queued signal and the
// GUI thread's own posts both add under the list's mutex, a futex inside libQt5Core that TSan does
// not see and that no call of ours passes. Our code never touches that list, so a race every access of
// which Qt made inside the list's own storage is Qt's alone.

#include <QCoreApplication>
#include <private/qthread_p.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>

// TSan's report inspection interface, exported by its runtime.
extern "C" int __tsan_get_report_data(void *report, const char **description, int *count,
                                      int *stackCount, int *mopCount, int *locCount,
                                      int *mutexCount, int *threadCount, int *uniqueTidCount,
                                      void **sleepTrace, unsigned long traceSize);
extern "C" int __tsan_get_report_mop(void *report, unsigned long index, int *tid, void **address,
                                     int *size, int *write, int *atomic, void **trace,
                                     unsigned long traceSize);

namespace __tsan {
struct ReportDesc;
bool OnReport(const ReportDesc *report, bool suppressed);
} // namespace __tsan

namespace {

constexpr unsigned long TraceSize = 64;

enum class Module { Runtime, Qt, Ours, Other };

// Where the program itself is mapped: the first object that dl_iterate_phdr() reports.
const void *programBase()
{
    static const void *const base = [] {
        const void *found = nullptr;
        dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *data) {
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    const ElfW(Phdr) &header = info->dlpi_phdr[i];
                    if (header.p_type == PT_LOAD && header.p_offset == 0) {
                        *static_cast<const void **>(data) =
                            reinterpret_cast<const void *>(info->dlpi_addr + header.p_vaddr);
                        break;
                    }
                }
                return 1;
            },
            &found);
        return found;
    }();
    return base;
}

Module moduleOf(void *pc)
{
    Dl_info info{};
    if (!dladdr(pc, &info) || !info.dli_fname)
        return Module::Other;
    if (info.dli_fbase == programBase())
        return Module::Ours;
    const char *name = std::strrchr(info.dli_fname, '/');
    name = name ? name + 1 : info.dli_fname;
    if (std::strncmp(name, "libtsan.", 8) == 0)
        return Module::Runtime;
    // GLib counts as Qt: it is the event loop under Qt's dispatcher, and in Qt's pooled threads
    // its slice allocator hands memory between threads in ways that TSan cannot see either.
    if (std::strncmp(name, "libQt5", 6) == 0 || std::strstr(info.dli_fname, "/qt5/plugins/")
        || std::strncmp(name, "libglib-2.0.", 12) == 0)
        return Module::Qt;
    return Module::Other;
}

struct Access {
    bool stackKept = false; // TSan could restore the access's stack
    bool madeByQt = false;
    bool touchesOurs = false;
    const void *address = nullptr;
};

// True when the address lies in the storage of the GUI thread's posted-event list, where the
// workers' queued signals go.
bool inPostedEventList(const void *address)
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return false;
    const QPostEventList &list = QThreadData::get2(application->thread())->postEventList;
    const char *storage = reinterpret_cast<const char *>(list.constData());
    const char *end = reinterpret_cast<const char *>(list.constData() + list.capacity());
    return storage && address >= storage && address < end;
}

Access accessOf(void *report, unsigned long index)
{
    int tid = 0, size = 0, write = 0, atomic = 0;
    void *address = nullptr;
    void *trace[TraceSize] = {};
    Access access;
    if (!__tsan_get_report_mop(report, index, &tid, &address, &size, &write, &atomic, trace, TraceSize))
        return access;
    access.address = address;
    bool first = true;
    for (void *pc : trace) {
        if (!pc)
            break;
        const Module module = moduleOf(pc);
        if (module == Module::Runtime)
            continue;
        if (first) {
            access.stackKept = true;
            access.madeByQt = module == Module::Qt;
        }
        first = false;
        if (module == Module::Ours)
            access.touchesOurs = true;
    }
    return access;
}

bool whollyInsideQt(void *report)
{
    const char *description = nullptr;
    int count = 0, stacks = 0, mops = 0, locations = 0, mutexes = 0, threads = 0, tids = 0;
    void *sleepTrace[TraceSize] = {};
    if (!__tsan_get_report_data(report, &description, &count, &stacks, &mops, &locations, &mutexes,
                                &threads, &tids, sleepTrace, TraceSize)
        || std::strcmp(description, "data-race") != 0 || mops == 0)
        return false;
    bool someThreadOnlyInQt = false;
    bool allInPostedEventList = true;
    bool someStackLost = false;
    for (int i = 0; i < mops; ++i) {
        const Access access = accessOf(report, i);
        // An access whose stack TSan no longer has, which a long run under load makes likelier,
        // tells nothing either way; the others must be Qt's all the same.
        if (!access.stackKept) {
            someStackLost = true;
            continue;
        }
        if (!access.madeByQt)
            return false;
        if (!access.touchesOurs)
            someThreadOnlyInQt = true;
        if (!inPostedEventList(access.address))
            allInPostedEventList = false;
    }
    return someThreadOnlyInQt || (allInPostedEventList && !someStackLost);
}

struct DroppedCount {
    int reports = 0;
    ~DroppedCount()
    {
        if (reports)
            std::fprintf(stderr, "qt_tsan_annotations: %d race reports lay wholly inside Qt\n", reports);
    }
} dropped;

} // namespace

// TSan's own hook for every report it is about to print; true drops it.
bool __tsan::OnReport(const ReportDesc *report, bool suppressed)
{
    if (suppressed)
        return true;
    if (!whollyInsideQt(const_cast<ReportDesc *>(report)))
        return false;
    ++dropped.reports;
    return true;
}
