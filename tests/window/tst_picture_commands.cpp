// Presses on the window's pictures, landing where a person's would: each coloured picture starts
// its group's command on the press, with any button; nothing else reacts; nothing reacts while a
// transfer runs; and nothing on the GUI thread waits for the device while a transfer holds it.
#include "ThreadStarts.h"
#include "WindowTestSupport.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace WindowTest;
using ThreadStarts::NextStart;

namespace {

enum Command { Read, Save, Load, Program };

// Where a transfer stands when the view is asked for.
enum class Gap { WorkerWaitsForTheDevice, EndOnItsWay, StartAndEndOnTheirWay, EndedBeforeStartReturned };

// A press handed to the picture at once, with no event loop run before or after it (a click
// through the window system runs it, and with it the signals already on their way).
void pressWithoutHandlingEvents(QWidget *picture)
{
    const QPointF centre = QRectF(picture->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, QPointF(picture->mapToGlobal(centre.toPoint())), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(picture, &press);
}

bool started(const QThread &worker)
{
    return worker.isRunning() || worker.isFinished();
}

struct Outcome {
    bool read;
    bool program;
    QStringList dialogs;
};

Outcome outcomeOf(const ShownWindow &shown, const DialogAnswerer &answerer)
{
    QStringList captions;
    for (const DialogAnswerer::SeenDialog &dialog : answerer.dialogs)
        captions << dialog.caption;
    return {started(shown.access.master()), started(shown.access.programDevice()), captions};
}

void checkOutcome(const Outcome &outcome, int command)
{
    QCOMPARE(outcome.read, command == Read);
    QCOMPARE(outcome.program, command == Program);
    const QStringList expectedDialogs = command == Save ? QStringList{"Save as..."}
                                      : command == Load ? QStringList{"Open File"}
                                                        : QStringList();
    QCOMPARE(outcome.dialogs, expectedDialogs);
}

QThread &workerOf(const ShownWindow &shown, int transfer)
{
    return transfer == Read ? static_cast<QThread &>(shown.access.master()) : shown.access.programDevice();
}

// Holds the worker's thread inside its first end signal, once the window's own queued slot has
// been posted (it was connected first), so the end view can come while the thread is still in
// run(). Lets go when told, at the latest when it goes, and waits for the thread before its
// connection goes.
class EndSignalGate : public QObject {
public:
    explicit EndSignalGate(QThread &worker) : worker(worker)
    {
        const auto hold = [this](bool started) {
            if (started || held.exchange(true))
                return;
            letGo.acquire();
        };
        if (auto *read = qobject_cast<ReadMaster *>(&worker))
            connect(read, &ReadMaster::Read_Status, this, hold, Qt::DirectConnection);
        else
            connect(static_cast<ProgramDevice *>(&worker), &ProgramDevice::write_status, this, hold,
                    Qt::DirectConnection);
    }
    ~EndSignalGate() override
    {
        release();
        worker.wait();
    }
    void release()
    {
        if (!released.exchange(true))
            letGo.release();
    }

private:
    QThread &worker;
    QSemaphore letGo;
    std::atomic_bool held{false};
    std::atomic_bool released{false};
};

void addTransferRows()
{
    QTest::addColumn<int>("transfer");
    QTest::newRow("read") << int(Read);
    QTest::newRow("programming") << int(Program);
}

// The window follows the remote again: its red cross when it is pulled out, its tick when it is back.
void checkViewFollowsTheRemote(ShownWindow &shown)
{
    const Ui_TarnokRerov &ui = shown.access.ui();
    shown.remote->pullOut();
    QVERIFY(!ui.DeviceNotConnectedRed->isHidden());
    QVERIFY(ui.DeviceConnectedGreen->isHidden());
    shown.remote->plugBackIn();
    QVERIFY(ui.DeviceNotConnectedRed->isHidden());
    QVERIFY(!ui.DeviceConnectedGreen->isHidden());
}

} // namespace

Q_DECLARE_METATYPE(Gap)
Q_DECLARE_METATYPE(NextStart)

class TestPictureCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pressStartsItsGroupsCommand_data();
    void pressStartsItsGroupsCommand();
    void pressTakesAwayTicksThatNoLongerHold_data();
    void pressTakesAwayTicksThatNoLongerHold();
    void pressesThatStartNothing_data();
    void pressesThatStartNothing();
    void pressesDuringATransferAreIgnored_data();
    void pressesDuringATransferAreIgnored();
    void guiThreadNeverWaitsForTheDevice();
    void viewStaysUntilTheTransferEnds_data();
    void viewStaysUntilTheTransferEnds();
    void pressInAWorkersLastMoment_data();
    void pressInAWorkersLastMoment();
    void workerThatCannotStart_data();
    void workerThatCannotStart();
};

void TestPictureCommands::initTestCase()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void TestPictureCommands::pressStartsItsGroupsCommand_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("button");
    const QList<QPair<const char *, Qt::MouseButton>> buttons = {
        {"left", Qt::LeftButton}, {"right", Qt::RightButton}, {"middle", Qt::MiddleButton}};
    for (int command = Read; command <= Program; ++command)
        for (const QString &picture : Groups[command].coloured)
            for (const auto &button : buttons)
                QTest::newRow(qPrintable(picture + ", " + button.first)) << picture << command << int(button.second);
}

void TestPictureCommands::pressStartsItsGroupsCommand()
{
    QFETCH(QString, picture);
    QFETCH(int, command);
    QFETCH(int, button);
    ShownWindow shown;
    QVERIFY(shown.exposed);
    shown.afterGoodRead();
    const Ui_TarnokRerov &ui = shown.access.ui();
    // The marks that a command's press hides.
    for (QWidget *mark : {ui.ReadNotSuccessLabel, ui.ProgNotSuccessLabel, ui.SaveCurrentOK, ui.MasterReadOK,
                          ui.ProgSlaveOK, ui.ConfigOKLabel})
        mark->show();
    TransferWatch watch(shown.access);
    DialogAnswerer answerer; // cancels every dialog
    // A transfer waits here until the press has been looked at.
    DeviceLockHolder holder(shown.access.functions());

    click(shown.window, widget(shown.window, picture), Qt::MouseButton(button));

    switch (command) {
    case Read:
        QVERIFY(ui.ReadNotSuccessLabel->isHidden());
        holder.release();
        QTRY_COMPARE(watch.readEnds, 1);
        break;
    case Program:
        QVERIFY(ui.ActiveProgramSlaveArrowDown->isHidden());
        QVERIFY(ui.ProgNotSuccessLabel->isHidden());
        QVERIFY(!ui.ReadNotSuccessLabel->isHidden());
        holder.release();
        QTRY_COMPARE(watch.programEnds, 1);
        break;
    case Save:
        // Cancelled: no tick, and the read's tick still there.
        QVERIFY(ui.SaveCurrentOK->isHidden());
        QVERIFY(!ui.MasterReadOK->isHidden());
        break;
    case Load:
        // Cancelled after a good read: the read's tick comes back, the others stay hidden.
        QVERIFY(!ui.MasterReadOK->isHidden());
        for (QWidget *tick : {ui.SaveCurrentOK, ui.ProgSlaveOK, ui.ConfigOKLabel})
            QVERIFY(tick->isHidden());
        break;
    }
    checkOutcome(outcomeOf(shown, answerer), command);
}

void TestPictureCommands::pressTakesAwayTicksThatNoLongerHold_data()
{
    addTransferRows();
}

// After a failed transfer the cross covers its tick. The press takes both away before the start
// view comes, so the tick of the failed transfer is never seen on its own. A read's press also
// takes the save and load ticks: the read replaces the image before its end view.
void TestPictureCommands::pressTakesAwayTicksThatNoLongerHold()
{
    QFETCH(int, transfer);
    ShownWindow shown;
    QVERIFY(shown.exposed);
    shown.afterGoodRead();
    const Ui_TarnokRerov &ui = shown.access.ui();
    QWidget *tick = transfer == Read ? ui.MasterReadOK : ui.ProgSlaveOK;
    QWidget *cross = transfer == Read ? ui.ReadNotSuccessLabel : ui.ProgNotSuccessLabel;
    for (QWidget *mark : QList<QWidget *>{tick, cross, ui.SaveCurrentOK, ui.ConfigOKLabel})
        mark->show();
    TransferWatch watch(shown.access);

    pressWithoutHandlingEvents(widget(shown.window, Groups[transfer].coloured.last()));

    QCOMPARE(watch.readStarts + watch.programStarts, 0);
    QVERIFY(tick->isHidden());
    QVERIFY(cross->isHidden());
    QCOMPARE(ui.SaveCurrentOK->isHidden(), transfer == Read);
    QCOMPARE(ui.ConfigOKLabel->isHidden(), transfer == Read);
    QTRY_COMPARE(watch.readEnds + watch.programEnds, 1);
}

void TestPictureCommands::pressesThatStartNothing_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("groupsGrey");
    QTest::addColumn<bool>("pictureHidden");
    QTest::newRow("read tick, which has no filter") << "MasterReadOK" << false << false;
    QTest::newRow("USB link mark") << "UsbConnectedGreen" << false << false;
    QTest::newRow("logo") << "TarnokLogoLabel" << false << false;
    for (const GroupPictures &group : Groups) {
        for (const QString &picture : group.coloured)
            QTest::newRow(qPrintable(picture + ", hidden under its grey twin")) << picture << true << true;
        for (const QString &picture : group.grey)
            QTest::newRow(qPrintable(picture + ", grey")) << picture << true << false;
    }
}

void TestPictureCommands::pressesThatStartNothing()
{
    QFETCH(QString, picture);
    QFETCH(bool, groupsGrey);
    QFETCH(bool, pictureHidden);
    ShownWindow shown(!groupsGrey);
    QVERIFY(shown.exposed);
    if (groupsGrey)
        shown.access.showDeviceDisconnected();
    else
        shown.afterGoodRead();
    shown.access.ui().ReadNotSuccessLabel->hide();
    QCOMPARE(widget(shown.window, picture)->isHidden(), pictureHidden);
    DialogAnswerer answerer;

    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        click(shown.window, widget(shown.window, picture), button);

    checkOutcome(outcomeOf(shown, answerer), -1);
}

void TestPictureCommands::pressesDuringATransferAreIgnored_data()
{
    QTest::addColumn<int>("transfer");
    QTest::addColumn<int>("command");
    for (int transfer : {Read, Program})
        for (int command = Read; command <= Program; ++command)
            QTest::newRow(qPrintable(QString("%1 under way, %2 pressed")
                                         .arg(Groups[transfer].name, Groups[command].name)))
                << transfer << command;
}

// The running worker waits for the device, which the test holds, so the transfer lasts until released.
void TestPictureCommands::pressesDuringATransferAreIgnored()
{
    QFETCH(int, transfer);
    QFETCH(int, command);
    ShownWindow shown;
    QVERIFY(shown.exposed);
    shown.afterGoodRead();
    const Ui_TarnokRerov &ui = shown.access.ui();
    TransferWatch watch(shown.access);
    DialogAnswerer answerer;
    auto holder = std::make_unique<DeviceLockHolder>(shown.access.functions());

    const QThread &running = transfer == Read ? static_cast<QThread &>(shown.access.master())
                                              : static_cast<QThread &>(shown.access.programDevice());
    click(shown.window, widget(shown.window, Groups[transfer].coloured.last()));
    QVERIFY(running.isRunning());
    QTRY_COMPARE(watch.readStarts + watch.programStarts, 1);

    // What each command's press would change first.
    for (QWidget *mark : {ui.ReadNotSuccessLabel, ui.ProgNotSuccessLabel, ui.SaveCurrentOK, ui.ConfigOKLabel})
        mark->show();
    const bool arrowShown = !ui.ActiveProgramSlaveArrowDown->isHidden();
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton})
        click(shown.window, widget(shown.window, Groups[command].coloured.last()), button);

    for (QWidget *mark : {ui.ReadNotSuccessLabel, ui.ProgNotSuccessLabel, ui.SaveCurrentOK, ui.ConfigOKLabel})
        QVERIFY2(!mark->isHidden(), qPrintable(mark->objectName()));
    QCOMPARE(!ui.ActiveProgramSlaveArrowDown->isHidden(), arrowShown);
    QVERIFY(answerer.dialogs.isEmpty());

    holder->release();
    QTRY_COMPARE(watch.readEnds + watch.programEnds, 1);
    QVERIFY(!holder->gaveUpWaiting());
    checkOutcome(outcomeOf(shown, answerer), transfer);
    QCOMPARE(watch.readStarts + watch.programStarts, 1);
}

// The device is held as a transfer holds it, by another thread that only lets go once the checks
// are done: the poll, a device notification and the file commands all come back at once.
void TestPictureCommands::guiThreadNeverWaitsForTheDevice()
{
    ShownWindow shown;
    QVERIFY(shown.exposed);
    shown.afterGoodRead();
    QTemporaryDir folder;
    const QString saved = folder.filePath("saved.hex");
    const QString good = folder.filePath("good.hex");
    writeFile(good, slaveImage());
    const Ui_TarnokRerov &ui = shown.access.ui();
    TransferWatch watch(shown.access);
    QSignalSpy polls(&shown.access.getDevice(), &GetDevice::get_Device);
    DeviceLockHolder holder(shown.access.functions());

    shown.poll();
    QCOMPARE(polls.count(), 0);

    SimulatedRemote &second = shown.system.plugRemote(0x3F8D, 0x0004);
    QVERIFY(!ui.UsbConnectedGreen->isHidden());
    second.pullOut();
    QVERIFY(ui.UsbConnectedGreen->isHidden());
    QVERIFY(!ui.DeviceConnectedGreen->isHidden()); // no identification, so the view stays

    // Save and load are refused: the image is the transfer's.
    {
        DialogAnswerer answerer({{DialogAnswerer::Answer::Accept, saved}});
        click(shown.window, ui.ActiveSaveLabel);
        QCOMPARE(answerer.dialogs.size(), 1);
    }
    QVERIFY(!QFile::exists(saved));
    QVERIFY(ui.SaveCurrentOK->isHidden());
    QVERIFY(!shown.access.configSaved());
    {
        DialogAnswerer answerer({{DialogAnswerer::Answer::Accept, good}});
        click(shown.window, ui.ActiveBox3Symbol);
        QCOMPARE(answerer.dialogs.size(), 1);
    }
    QVERIFY(ui.ConfigOKLabel->isHidden());
    QVERIFY(!shown.access.fileLoaded());

    click(shown.window, ui.ActiveRemoteLabel);
    QVERIFY(shown.access.master().isRunning());
    click(shown.window, ui.ActiveProgramSlaveRemote);
    QVERIFY(!started(shown.access.programDevice()));

    QVERIFY(!holder.gaveUpWaiting());
    holder.release();
    QTRY_COMPARE(watch.readEnds, 1);
    QCOMPARE(shown.access.functions().CopyEEPROMData(), masterImage());
}

void TestPictureCommands::viewStaysUntilTheTransferEnds_data()
{
    QTest::addColumn<int>("transfer");
    QTest::addColumn<Gap>("gap");
    const QList<QPair<const char *, int>> transfers = {{"read", Read}, {"programming", Program}};
    const QList<QPair<const char *, Gap>> gaps = {
        {"worker waits for the device", Gap::WorkerWaitsForTheDevice},
        {"thread ended, its end signal on its way", Gap::EndOnItsWay},
        {"thread ended, its start and end signals on their way", Gap::StartAndEndOnTheirWay},
        {"thread ended before start() returned", Gap::EndedBeforeStartReturned},
    };
    for (const auto &transfer : transfers)
        for (const auto &gap : gaps)
            QTest::newRow(qPrintable(QString("%1, %2").arg(transfer.first, gap.first))) << transfer.second << gap.second;
}

// A view chosen in any of these gaps (by the poll or a notification, whose identification finds
// the device free) would read a running worker's success while it changes, would cover its busy
// view, or would come from flags that the end signal has not set yet; and a press there would
// start a second transfer over the first one's signals.
void TestPictureCommands::viewStaysUntilTheTransferEnds()
{
    QFETCH(int, transfer);
    QFETCH(Gap, gap);
    ShownWindow shown;
    QVERIFY(shown.exposed);
    shown.afterGoodRead();
    const Ui_TarnokRerov &ui = shown.access.ui();
    QThread &worker = workerOf(shown, transfer);
    QWidget *picture = widget(shown.window, Groups[transfer].coloured.last());
    TransferWatch watch(shown.access);
    auto holder = std::make_unique<DeviceLockHolder>(shown.access.functions());
    switch (gap) {
    case Gap::WorkerWaitsForTheDevice:
        click(shown.window, picture);
        QTRY_COMPARE(watch.readStarts + watch.programStarts, 1);
        break;
    case Gap::EndOnItsWay:
        click(shown.window, picture);
        QTRY_COMPARE(watch.readStarts + watch.programStarts, 1);
        holder->release();
        worker.wait();
        break;
    case Gap::StartAndEndOnTheirWay:
        holder->release();
        pressWithoutHandlingEvents(picture);
        worker.wait();
        break;
    case Gap::EndedBeforeStartReturned:
        holder->release();
        ThreadStarts::steer(worker, NextStart::EndsBeforeStartReturns);
        pressWithoutHandlingEvents(picture);
        QVERIFY(worker.isFinished());
        break;
    }

    shown.window.checkDeviceConnection(false);
    QVERIFY(ui.DeviceNotConnectedRed->isHidden());
    QVERIFY(!ui.DeviceConnectedGreen->isHidden());
    pressWithoutHandlingEvents(picture);

    holder->release();
    QTRY_COMPARE(watch.readEnds + watch.programEnds, 1);
    worker.wait();
    QCoreApplication::processEvents();
    QCOMPARE(watch.readStarts + watch.programStarts, 1);
    QCOMPARE(watch.readEnds + watch.programEnds, 1);
    shown.window.checkDeviceConnection(false);
    QVERIFY(!ui.DeviceNotConnectedRed->isHidden());
    QVERIFY(ui.DeviceConnectedGreen->isHidden());
}

void TestPictureCommands::pressInAWorkersLastMoment_data()
{
    addTransferRows();
}

// The end view has come, but the thread has not yet left run(): start() would do nothing there,
// so the press is ignored, touches no success of the running worker, and holds nothing.
void TestPictureCommands::pressInAWorkersLastMoment()
{
    QFETCH(int, transfer);
    ShownWindow shown;
    QVERIFY(shown.exposed);
    shown.afterGoodRead();
    const Ui_TarnokRerov &ui = shown.access.ui();
    QThread &worker = workerOf(shown, transfer);
    QWidget *picture = widget(shown.window, Groups[transfer].coloured.last());
    TransferWatch watch(shown.access);
    EndSignalGate gate(worker);

    click(shown.window, picture);
    QTRY_COMPARE(watch.readEnds + watch.programEnds, 1);
    QVERIFY(worker.isRunning());
    click(shown.window, picture);

    QVERIFY(worker.isRunning());
    QVERIFY(shown.access.master().success);
    QVERIFY(shown.access.programDevice().success);
    QVERIFY(!ui.ActiveProgramSlaveArrowDown->isHidden());
    gate.release();
    QTRY_VERIFY(worker.isFinished());
    QCOMPARE(watch.readStarts + watch.programStarts, 1);

    checkViewFollowsTheRemote(shown);
    if (QTest::currentTestFailed())
        return;
    click(shown.window, picture);
    QTRY_COMPARE(watch.readEnds + watch.programEnds, 2);
    QCOMPARE(watch.readStarts + watch.programStarts, 2);
}

void TestPictureCommands::workerThatCannotStart_data()
{
    QTest::addColumn<int>("transfer");
    QTest::addColumn<NextStart>("failure");
    const QList<QPair<const char *, int>> transfers = {{"read", Read}, {"programming", Program}};
    const QList<QPair<const char *, NextStart>> failures = {
        {"left as Qt on Unix leaves it", NextStart::FailsAsOnUnix},
        {"left finished, as Qt on Windows leaves it", NextStart::FailsAsOnWindows},
    };
    for (const auto &transfer : transfers)
        for (const auto &failure : failures)
            QTest::newRow(qPrintable(QString("%1, %2").arg(transfer.first, failure.first)))
                << transfer.second << failure.second;
}

// No thread is made. The press ends as that transfer's failure: its cross, its flags as a failed
// end leaves them, also at the next poll and with the remote pulled out; nothing is held, and the
// next press, whose thread can be made, runs.
void TestPictureCommands::workerThatCannotStart()
{
    QFETCH(int, transfer);
    QFETCH(NextStart, failure);
    ShownWindow shown;
    QVERIFY(shown.exposed);
    shown.afterGoodRead();
    TarnokRerovTestAccess &access = shown.access;
    const Ui_TarnokRerov &ui = access.ui();
    access.programDone() = true;
    QThread &worker = workerOf(shown, transfer);
    QWidget *cross = transfer == Read ? ui.ReadNotSuccessLabel : ui.ProgNotSuccessLabel;
    QWidget *picture = widget(shown.window, Groups[transfer].coloured.last());
    TransferWatch watch(access);
    QSignalSpy threadsMade(&worker, &QThread::started);

    ThreadStarts::steer(worker, failure);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("QThread::start: Thread stack size error"));
    click(shown.window, picture);
    QCoreApplication::processEvents();

    QCOMPARE(threadsMade.count(), 0);
    QCOMPARE(watch.readStarts + watch.programStarts, 0);
    QVERIFY(!cross->isHidden());
    QVERIFY(!ui.ActiveProgramSlaveArrowDown->isHidden());
    if (transfer == Read) {
        QVERIFY(!access.readDone());
        QVERIFY(!access.fileLoaded());
        QVERIFY(access.programDone());
    } else {
        QVERIFY(!access.programDone());
        QVERIFY(access.readDone());
    }
    // Without a good read the poll greys the save and program groups, and keeps the cross.
    shown.poll();
    QVERIFY(!cross->isHidden());
    for (int group : {int(Save), int(Program)})
        QCOMPARE(widget(shown.window, Groups[group].coloured.first())->isHidden(), transfer == Read);
    // The pulled-out view shows the cross from the worker's success.
    shown.remote->pullOut();
    QVERIFY(!cross->isHidden());
    shown.remote->plugBackIn();
    checkViewFollowsTheRemote(shown);
    if (QTest::currentTestFailed())
        return;

    click(shown.window, picture);
    QTRY_COMPARE(watch.readEnds + watch.programEnds, 1);
    QVERIFY(cross->isHidden());
}

QTEST_MAIN(TestPictureCommands)
#include "tst_picture_commands.moc"
