// The window object itself: what it is made of, what it does while it is built, its slots, how it
// ends during a transfer, and its about box.
#include "ChunkPlan.h"
#include "PictureGroups.h"
#include "SimulatedHidSystem.h"
#include "WindowTestSupport.h"

#include <QMessageBox>
#include <QMovie>
#include <QTextDocument>
#include <QtTest>

using namespace WindowTest;

namespace {

using Remote = SimulatedRemote;

// The ticks and the busy animations.
QList<QWidget *> resultMarks(const Ui_TarnokRerov &ui)
{
    // Used with shown(): right after construction none of these may be visible, since no read,
    // save, load or program run has happened yet.
    return {ui.MasterReadOK, ui.SaveCurrentOK, ui.ConfigOKLabel, ui.ProgSlaveOK, ui.ReadLoader, ui.ProgInProgress};
}

// Which of these four are visible tells how the probe ended: an identified remote shows
// DeviceNotconnectedGrey and DeviceConnectedGreen, a refused or silent one shows both greys and
// DeviceNotConnectedRed.
QList<QWidget *> deviceMarks(const Ui_TarnokRerov &ui)
{
    return {ui.DeviceNotconnectedGrey, ui.DeviceNotConnectedRed, ui.DeviceConnectedGrey, ui.DeviceConnectedGreen};
}

// Goes by isHidden rather than isVisible, so the check works before the window is shown, when no
// child counts as visible. Names come back in the list's order, so a comparison also checks the
// order.
QStringList shown(const QList<QWidget *> &widgets)
{
    QStringList names;
    for (const QWidget *widget : widgets)
        if (!widget->isHidden())
            names << widget->objectName();
    return names;
}

// The probe leaves one grey and one coloured picture of these four: with no remote plugged in,
// UsbNotConnectedRed and UsbConnectedGrey; with one, UsbNotConnectedGrey and UsbConnectedGreen.
QList<QWidget *> usbMarks(const Ui_TarnokRerov &ui)
{
    return {ui.UsbNotConnectedGrey, ui.UsbNotConnectedRed, ui.UsbConnectedGrey, ui.UsbConnectedGreen};
}

// The red crosses of a failed master read and of a failed program run.
QList<QWidget *> crosses(const Ui_TarnokRerov &ui)
{
    return {ui.ReadNotSuccessLabel, ui.ProgNotSuccessLabel};
}

// How the remote plugged in before the window is made answers its probe.
enum Answer { Identifies, OtherKind, Silent };

} // namespace

// Each test makes its SimulatedHidSystem before the window, so the probe the window runs while it
// is built meets that system's devices.
class TestWindowObject : public QObject {
    Q_OBJECT
private slots:
    void builtAsAFixedWhiteWindow();
    void probeWithoutARemote();
    void probeWithARemote_data();
    void probeWithARemote();
    void devicesSharedAndWired();
    void slotsInTheirOrder();
    void closingDuringATransferWaitsForIt_data();
    void closingDuringATransferWaitsForIt();
    void refreshDeviceState_data();
    void refreshDeviceState();
    void aboutBox();
};

// The window is never shown here, so only what construction itself does is checked. Equal minimum,
// maximum and current sizes make the window fixed.
void TestWindowObject::builtAsAFixedWhiteWindow()
{
    SimulatedHidSystem system;
    TarnokRerov window;
    TarnokRerovTestAccess access(window);

    QCOMPARE(window.windowTitle(), QString("tarnok Rerov"));
    QCOMPARE(window.styleSheet(), QString("background-color: white;"));
    QCOMPARE(window.size(), QSize(595, 439));
    QCOMPARE(window.minimumSize(), QSize(595, 439));
    QCOMPARE(window.maximumSize(), QSize(595, 439));
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(window.windowIcon().availableSizes().size(), 5);

    QCOMPARE(access.readLoader()->fileName(), QString(":ZezazaduvezarGraphics/Loader.gif"));
    QCOMPARE(access.progLoader()->fileName(), QString(":ZezazaduvezarGraphics/LoaderProg.gif"));
    QCOMPARE(access.ui().ReadLoader->movie(), access.readLoader());
    QCOMPARE(access.ui().ProgInProgress->movie(), access.progLoader());
    QCOMPARE(access.readLoader()->state(), QMovie::Running);
    QCOMPARE(access.progLoader()->state(), QMovie::Running);
    QCOMPARE(access.readLoader()->parent(), &window);
    QCOMPARE(access.progLoader()->parent(), &window);

    // The five state flags start false; no notification handle and no file name exist before the
    // first paint, save or load.
    for (bool flag : {access.notificationRegistered(), access.readDone(), access.configSaved(), access.fileLoaded(),
                      access.programDone()})
        QVERIFY(!flag);
    QVERIFY(!access.deviceNotify());
    QVERIFY(access.fileName().isEmpty());
}

// A device that is not a remote is plugged in before the window is built.
void TestWindowObject::probeWithoutARemote()
{
    SimulatedHidSystem system;
    const QString mouse = system.plugOtherDevice(0x046D, 0xC077);
    TarnokRerov window;
    const Ui_TarnokRerov &ui = TarnokRerovTestAccess(window).ui();

    QCOMPARE(shown(usbMarks(ui)), (QStringList{"UsbNotConnectedRed", "UsbConnectedGrey"}));
    QCOMPARE(shown(resultMarks(ui) + deviceMarks(ui) + crosses(ui)), QStringList());
    // No view chosen: every group keeps the form's pictures until the first poll.
    for (PictureGroups::Group group : PictureGroups::AllGroups)
        for (const QWidget *picture : PictureGroups::coloured(ui, group) + PictureGroups::grey(ui, group))
            QVERIFY2(!picture->isHidden(), qPrintable(picture->objectName()));
    // The probe writes no report to a device that is not a remote.
    QVERIFY(system.reportsWrittenTo(mouse).isEmpty());
}

// Three vendor and product pairs that identify, then two rows reusing the first pair, where the
// remote answers as another kind or not at all. The answer column holds an Answer as an int, so no
// metatype has to be declared for the enum.
void TestWindowObject::probeWithARemote_data()
{
    QTest::addColumn<quint16>("vendorId");
    QTest::addColumn<quint16>("productId");
    QTest::addColumn<int>("answer"); // Answer
    QTest::newRow("VID_7A4F&PID_1007") << quint16(0x7A4F) << quint16(0x1007) << int(Identifies);
    QTest::newRow("VID_3F8D&PID_0004") << quint16(0x3F8D) << quint16(0x0004) << int(Identifies);
    QTest::newRow("VID_7A4F&PID_1001") << quint16(0x7A4F) << quint16(0x1001) << int(Identifies);
    QTest::newRow("remote of another kind") << quint16(0x7A4F) << quint16(0x1007) << int(OtherKind);
    QTest::newRow("remote that does not answer") << quint16(0x7A4F) << quint16(0x1007) << int(Silent);
}

void TestWindowObject::probeWithARemote()
{
    QFETCH(quint16, vendorId);
    QFETCH(quint16, productId);
    QFETCH(int, answer);
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote(vendorId, productId);
    // A different kind word makes identification stop after the first memory access request.
    if (answer == OtherKind)
        remote.setKindWord(0x2040);
    if (answer == Silent)
        remote.addFault(ReplyFault::NoAnswer);
    TarnokRerov window;
    const Ui_TarnokRerov &ui = TarnokRerovTestAccess(window).ui();

    // Before the window is shown: the status request, then the identification, which stops at
    // the first request that is not answered.
    const QList<quint16> identification =
        answer == Identifies ? QList<quint16>{RemoteProtocol::IdentifyCode, RemoteProtocol::MemoryAccessCode,
                                              RemoteProtocol::ReadMemoryCode, RemoteProtocol::MemoryAccessCode}
        : answer == OtherKind ? QList<quint16>{RemoteProtocol::IdentifyCode, RemoteProtocol::MemoryAccessCode}
                              : QList<quint16>{RemoteProtocol::IdentifyCode};
    // Traced for the three cases: Identifies gives StatusRequest, IdentifyCode, MemoryAccessCode,
    // ReadMemoryCode, MemoryAccessCode (five codes); OtherKind gives StatusRequest, IdentifyCode,
    // MemoryAccessCode (three); Silent gives StatusRequest, IdentifyCode (two).
    QCOMPARE(remote.writtenCodes(), QList<quint16>{quint16(RemoteProtocol::StatusRequest)} + identification);
    // All of this happened in the constructor, before any show.
    QVERIFY(!window.isVisible());

    QCOMPARE(shown(usbMarks(ui)), (QStringList{"UsbNotConnectedGrey", "UsbConnectedGreen"}));
    const QStringList answered{"DeviceNotconnectedGrey", "DeviceConnectedGreen"};
    const QStringList refused{"DeviceNotconnectedGrey", "DeviceNotConnectedRed", "DeviceConnectedGrey"};
    QCOMPARE(shown(deviceMarks(ui)), answer == Identifies ? answered : refused);
    // No transfer has failed yet, so no red cross either.
    QCOMPARE(shown(resultMarks(ui) + crosses(ui)), QStringList());
    // Only an identified remote makes the read group's picture active; the save group stays hidden
    // in every row.
    QCOMPARE(ui.ActiveRemoteLabel->isHidden(), answer != Identifies);
    QCOMPARE(ui.DeactiveRemoteLabel->isHidden(), answer == Identifies);
    QVERIFY(ui.ActiveSaveLabel->isHidden());
}

// The three workers share the window's one functions object, so they all go through the same image
// and device.
void TestWindowObject::devicesSharedAndWired()
{
    SimulatedHidSystem system;
    TarnokRerov window;
    TarnokRerovTestAccess access(window);

    QCOMPARE(access.master().functions, &access.functions());
    QCOMPARE(access.programDevice().functions, &access.functions());
    QCOMPARE(access.getDevice().functions, &access.functions());
    QVERIFY(access.master().success);
    QVERIFY(access.programDevice().success);
    // The poll timer already runs once the window is built, before any show.
    QVERIFY(access.getDevice().timer->isActive());

    // The poll drives the view.
    QVERIFY(access.ui().DeviceNotConnectedRed->isHidden());
    // Emitting get_Device by hand drives checkDeviceConnection directly: false shows the red
    // picture, true hides it again.
    emit access.getDevice().get_Device(false);
    QVERIFY(!access.ui().DeviceNotConnectedRed->isHidden());
    emit access.getDevice().get_Device(true);
    QVERIFY(access.ui().DeviceNotConnectedRed->isHidden());

    // The workers' signals reach their slots.
    emit access.master().Read_Status(true);
    QTRY_VERIFY(!access.ui().ReadLoader->isHidden());
    emit access.master().Read_Status(false);
    QTRY_VERIFY(access.ui().ReadLoader->isHidden());
    emit access.programDevice().write_status(true);
    QTRY_VERIFY(!access.ui().ProgInProgress->isHidden());
    emit access.programDevice().write_status(false);
    QTRY_VERIFY(access.ui().ProgInProgress->isHidden());
}

// Looks only at the methods TarnokRerov declares itself, past those inherited from QMainWindow:
// exactly seven, all slots, checked one by one for signature, return type and access, in
// declaration order.
void TestWindowObject::slotsInTheirOrder()
{
    SimulatedHidSystem system;
    TarnokRerov window;
    const QMetaObject *meta = window.metaObject();
    QCOMPARE(meta->className(), "TarnokRerov");
    QCOMPARE(meta->superClass(), &QMainWindow::staticMetaObject);

    struct Slot {
        const char *signature;
        const char *result;
        QMetaMethod::Access access;
    };
    const Slot expected[] = {
        {"checkDeviceConnection(bool)", "void", QMetaMethod::Public},
        {"SaveCurrentConfiguration()", "void", QMetaMethod::Public},
        {"getSavedConfiguration()", "void", QMetaMethod::Public},
        {"LoadHEXFile()", "bool", QMetaMethod::Public},
        {"program_status_changed(bool)", "void", QMetaMethod::Public},
        {"Read_Status_Changed(bool)", "void", QMetaMethod::Public},
        {"on_InfoButton_clicked()", "void", QMetaMethod::Private},
    };
    // Any signal, slot or invokable method added to the class changes this count and fails the
    // test.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), int(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.methodSignature(), QByteArray(expected[i].signature));
        QCOMPARE(method.typeName(), expected[i].result);
        QCOMPARE(method.access(), expected[i].access);
    }
}

void TestWindowObject::closingDuringATransferWaitsForIt_data()
{
    QTest::addColumn<bool>("programming");
    QTest::newRow("master read") << false;
    QTest::newRow("programming run") << true;
}

// The worker is held at its LED command until the window goes, and the remote leaves that command
// unanswered, so the transfer still has a read bound to wait out when the window goes; it still
// runs to its end, on objects that are all still there.
void TestWindowObject::closingDuringATransferWaitsForIt()
{
    QFETCH(bool, programming);
    SimulatedHidSystem system;
    SimulatedRemote &remote = system.plugRemote();
    remote.setImage(masterImage());
    // Scoped to the LED command, so only that request goes unanswered and every other request is
    // replied to.
    remote.addFault(ReplyFault::NoAnswer, FaultScope(RemoteProtocol::LedOnCode));
    remote.holdAt(RemoteProtocol::LedOnCode);
    auto window = std::make_unique<TarnokRerov>();
    TarnokRerovTestAccess access(*window);
    // The flags and the image are set by hand rather than by a read, so either press starts its
    // transfer at once; showDeviceConnected makes the pressed pictures active.
    access.readDone() = true;
    access.functions().ReplaceEEPROMData(slaveImage());
    access.showDeviceConnected();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The record is the transfer's alone: no poll identifies the remote before the worker holds it.
    access.getDevice().timer->stop();
    remote.clearRecord();

    const Ui_TarnokRerov &ui = access.ui();
    click(*window, programming ? ui.ActiveProgramSlaveRemote : ui.ActiveRemoteLabel);
    // Here the worker is stopped at the LED command. Releasing it just before destroying the
    // window puts the destruction in the middle of the transfer, so the checks after reset hold
    // only if the transfer still ran to its end.
    QVERIFY(remote.waitUntilHeld());
    remote.releaseHold();
    window.reset();

    // Every chunk went out, and memory access was switched off at the end.
    const QList<quint16> codes = remote.writtenCodes();
    // A read writes two more ReadMemoryCode requests than there are chunks, a program run exactly
    // one WriteMemoryCode per chunk: with four chunks, six for a read and four for a program run.
    QCOMPARE(codes.count(programming ? RemoteProtocol::WriteMemoryCode : RemoteProtocol::ReadMemoryCode), chunkPlan().size() + 2 * !programming);
    QCOMPARE(codes.last(), RemoteProtocol::MemoryAccessCode);
    QVERIFY(!remote.memoryAccess());
    // Only a program run changes the remote's image, and then to the image that was put in place
    // by hand.
    if (programming)
        QCOMPARE(remote.image(), slaveImage());
}

// present plugs a remote in, holdDevice keeps the device lock held through the refresh, result is
// refreshDeviceState's expected return, and viewConnected is whether the green device picture ends
// up visible.
void TestWindowObject::refreshDeviceState_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("holdDevice");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("viewConnected");
    // A held device makes the refresh give false and leave the view as it was, even with a remote
    // that would answer.
    QTest::newRow("remote answers") << true << false << true << true;
    QTest::newRow("no remote") << false << false << false << false;
    QTest::newRow("transfer holds the device") << true << true << false << false;
}

void TestWindowObject::refreshDeviceState()
{
    QFETCH(bool, present);
    QFETCH(bool, holdDevice);
    QFETCH(bool, result);
    QFETCH(bool, viewConnected);
    SimulatedHidSystem system;
    TarnokRerov window;
    TarnokRerovTestAccess access(window);
    if (present)
        system.plugRemote();
    // Taken before the refresh, to show that the refresh leaves the USB marks as the constructor's
    // probe set them.
    const QStringList usbBefore = shown(usbMarks(access.ui()));
    // The holder takes the device lock; releasing it before the refresh leaves the lock held only
    // in the third row.
    DeviceLockHolder holder(access.functions());
    if (!holdDevice)
        holder.release();

    QCOMPARE(access.refreshDeviceState(), result);
    QCOMPARE(access.ui().DeviceConnectedGreen->isHidden(), !viewConnected);
    // Without an answer no view is chosen, and the USB marks are the probe's alone.
    QCOMPARE(access.ui().DeviceNotConnectedRed->isHidden(), true);
    QCOMPARE(shown(usbMarks(access.ui())), usbBefore);
    QVERIFY(!holder.gaveUpWaiting());
}

void TestWindowObject::aboutBox()
{
    SimulatedHidSystem system;
    TarnokRerov window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton *> buttons;
    QWidget *parent = nullptr;
    // QMessageBox::information runs its own event loop, so the box is read and closed from a zero
    // timer that fires inside that loop; the click below returns only once Ok has been pressed.
    QTimer::singleShot(0, this, [&] {
        // The box may not yet be the active modal widget when the timer fires, so QTRY waits for
        // it.
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        title = box->windowTitle();
        text = box->text();
        format = box->textFormat();
        icon = box->icon();
        buttons = box->buttons();
        parent = box->parentWidget();
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(TarnokRerovTestAccess(window).ui().InfoButton, Qt::LeftButton);

    QCOMPARE(title, QString("Information"));
    QCOMPARE(text, QString("tarnok Rerov Software<br>"
                           "Version 1.0<br>"
                           "<a href='http://www.tarnok.example'>www.tarnok.example</a><br>"
                           "app icons by <font color='#868789'>tarnok Rerov artwork</font>"));
    // With AutoText, text that might be rich is shown as rich text, so the link and the colour are
    // drawn rather than printed as tags.
    QVERIFY(Qt::mightBeRichText(text));
    QCOMPARE(format, Qt::AutoText);
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(parent, &window);
    // Once Ok has closed the box, no modal widget is left.
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestWindowObject)
#include "tst_window_object.moc"
