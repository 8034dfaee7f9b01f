#pragma once
// The program's one window: owns every device object, shows the state of the remote control as
// pictures and turns presses on them into the four commands.
//
// The bodies live beside this file, one file per concern: construction and destruction
// (tarnokhotel.cpp), view states (ViewStates.cpp), picture commands (PictureCommands.cpp),
// device notifications (DeviceNotifications.cpp), the configuration file (ConfigurationFile.cpp)
// and the about box (AboutBox.cpp).
#include "GetDevice.h"
#include "ProgramDevice.h"
#include "ReadMaster.h"
#include "TarnokRerovFunctions.h"
#include "USB.h"
#include "WorkerStart.h"
#include "windows_api.h"

#include <QMainWindow>
#include <QString>

#include <initializer_list>

class QMovie;
class Ui_TarnokRerov;

class TarnokRerov : public QMainWindow
{
    Q_OBJECT

public:
    explicit TarnokRerov(QWidget *parent = nullptr);
    // Waits for a running transfer first: a worker is never destroyed while it runs.
    ~TarnokRerov() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

public slots:
    void checkDeviceConnection(bool);
    void SaveCurrentConfiguration();
    void getSavedConfiguration();
    bool LoadHEXFile();
    void program_status_changed(bool);
    void Read_Status_Changed(bool);

private slots:
    void on_InfoButton_clicked();

private:
    // Tests reach the flags and the device objects through this, not through a public API.
    friend class TarnokRerovTestAccess;

    void initLoaderAnimations();
    bool refreshDeviceState();
    // False when nothing runs: the last thread has not ended yet, or a new one could not be made,
    // which ends as that transfer's failure through its end view.
    bool startTransfer(WorkerStart &start, bool &success, QWidget *cross, std::initializer_list<QWidget *> staleTicks,
                       void (TarnokRerov::*endView)(bool));
    void hideResultTicks();
    void showDeviceConnected();
    void showDeviceDisconnected();
    bool askForSaveFileName();
    // Asks before an existing file is replaced under a name that the save dialog did not see.
    bool mayReplace(const QString &name);

    USB usb;
    TarnokRerovFunctions functions;
    QString fileName;
    Ui_TarnokRerov *ui;
    ReadMaster master;
    ProgramDevice programDevice;
    GetDevice getDevice;
    WorkerStart masterStart{master};
    WorkerStart programStart{programDevice};
    bool notificationRegistered = false;
    bool readDone = false;
    bool configSaved = false;
    bool fileLoaded = false;
    bool programDone = false;
    // From the press that starts a transfer until its end view: set only when that press made the
    // worker's thread, whose end signal then is sure to come.
    bool transferUnderWay = false;
    QMovie *readLoader = nullptr;
    QMovie *progLoader = nullptr;
    HDEVNOTIFY deviceNotify = nullptr;
};
