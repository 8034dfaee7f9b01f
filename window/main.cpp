#include <QApplication>
#include <QMainWindow>

#include "TarnokRerovForm.h"
#ifndef _WIN32
#include "HidapiHidSystem.h"
#endif

// A bare main window carrying the form stands in for the window object until it exists.
// Declared after the application, the window is destroyed before it, also on an exception.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
#ifndef _WIN32
    // The device code reaches the machine's HID devices through this system; on Windows it calls
    // the system's own functions.
    HidSystem::install(&HidapiHidSystem::instance());
#endif
    QMainWindow window;
    Ui_TarnokRerov form;
    form.setupUi(&window);
    window.show();
    return application.exec();
}
