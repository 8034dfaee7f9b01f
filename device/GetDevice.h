#pragma once

#include <QThread>

class QTimer;
class TarnokRerovFunctions;

// The device poll: every 300 ms, in the thread that owns it (the GUI thread; the thread itself
// is never started), identifies the remote and reports the result through get_Device.
// A poll that finds a transfer holding the device is skipped and reports nothing.
class GetDevice : public QThread
{
    Q_OBJECT

public:
    GetDevice();

    TarnokRerovFunctions *functions = nullptr;
    QTimer *timer;

signals:
    void get_Device(bool status);

public slots:
    void run() override;
};
