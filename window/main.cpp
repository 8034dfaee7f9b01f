#include "HidSystem.h"
#include "HidapiHidSystem.h"
#include "tarnokhotel.h"

#include <QApplication>

#include <cstdio>
#include <exception>

// The window is declared after the application, so it goes first, also when an exception leaves
// the event loop; the failure is reported once both are gone.
int main(int argc, char *argv[])
{
    HidSystem::install(&HidapiHidSystem::instance());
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
