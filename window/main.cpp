#include "HidSystem.h"
#include "tarnokhotel.h"

#include <QApplication>

#ifndef _WIN32
#include "HidrawHidSystem.h"
#endif

#include <cstdio>
#include <exception>

// The window is declared after the application, so it goes first, also when an exception leaves
// the event loop; the failure is reported once both are gone.
int main(int argc, char *argv[])
{
#ifndef _WIN32
    // The device code reaches the machine's HID devices through this system; on Windows it calls
    // the system's own functions.
    HidSystem::install(&HidrawHidSystem::instance());
#endif
    try {
        QApplication application(argc, argv);
        TarnokRerov window;
        window.show();
        return application.exec();
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "tarnok Rerov stopped: %s\n", failure.what());
    } catch (const char *failure) {
        std::fprintf(stderr, "tarnok Rerov stopped: %s\n", failure);
    } catch (...) {
        std::fprintf(stderr, "tarnok Rerov stopped by an unknown failure\n");
    }
    return 1;
}
