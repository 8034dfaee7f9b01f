#include <QApplication>
#include <QMainWindow>

#include "TarnokRerovForm.h"

// A bare main window carrying the form stands in for the window object until it exists.
// Declared after the application, the window is destroyed before it, also on an exception.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    Ui_TarnokRerov form;
    form.setupUi(&window);
    window.show();
    return application.exec();
}
