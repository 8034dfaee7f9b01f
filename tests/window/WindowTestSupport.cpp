/*
 * Helpers the window tests share. They find widgets by name, write and read files, and press a
 * picture where it can be seen. ShownWindow plugs in a simulated remote and shows the window.
 * TransferWatch counts transfer signals queued behind the window's own slots. DialogAnswerer
 * checks on a timer for a new modal widget and answers it through queued calls, so the dialog's
 * own handling returns first.
 */
#include "WindowTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegion>
#include <QtTest>

namespace WindowTest {

namespace {
// Period of DialogAnswerer's timer; each tick looks once for a new modal widget.
constexpr int LookIntervalMs = 10;
} // namespace

// Names must match the form's object names exactly: widget() looks each one up by name and ends
// the program on any miss.
const QList<GroupPictures> Groups = {
    {"read group",
     {"ActivBox1Label", "ActiveRemoteLabel", "ActiveArrowUp", "getDataFromMasterLabel"},
     {"DeactiveBox1Label", "DeactiveRemoteLabel", "DeactiveArrowUpLabel", "getDataFromMasterGreyLabel"}},
    {"save group",
     {"ActiveSaveBoxLabel", "ActiveSaveLabel", "SaveCurrentConfigLabel"},
     {"DeavticeSaveBoxLabel", "DeactiveSaveLabel", "SaveCurrentConfigGreyLabel"}},
    {"load group",
     {"ActiveBox3", "ActiveBox3Symbol", "getSavedConfigLabel"},
     {"DeactiveBox3", "DeactiveBox3Symbol", "getSavedConfigGrey"}},
    {"program group",
     {"ActiveProgramSlaveBox", "ActiveProgramSlaveRemote", "ActiveProgramSlaveArrowDown", "ProgramToSlaveLabel"},
     {"DeactiveProgramSlaveBox", "DeactiveProgramSlaveRemote", "DeactiveProgramSlaveArrowDown",
      "ProgramToSlaveGrey"}},
};

QWidget *widget(const TarnokRerov &window, const QString &name)
{
    auto *found = window.findChild<QWidget *>(name);
    if (!found)
        qFatal("the window has no widget %s", qPrintable(name));
    return found;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // On failure QVERIFY and QCOMPARE return from writeFile at once and mark the current test
    // failed; the caller keeps running.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray content = file.readAll();
    // An empty file can read back as a null QByteArray. Making it an empty non-null one keeps it
    // apart from the null returned when the file could not be opened.
    return content.isNull() ? QByteArray("") : content;
}

QPoint uncoveredPoint(const TarnokRerov &window, const QWidget *picture)
{
    const QWidget *parent = picture->parentWidget();
    QRegion region(picture->geometry());
    const QObjectList siblings = parent->children();
    // Only siblings after the picture in its parent's child list are subtracted, because later
    // children are stacked above earlier ones and only they can cover it.
    for (int i = siblings.indexOf(const_cast<QWidget *>(picture)) + 1; i < siblings.size(); ++i) {
        const auto *above = qobject_cast<const QWidget *>(siblings.at(i));
        if (above && !above->isHidden())
            region -= above->geometry();
    }
    QRect largest;
    // The centre of the largest remaining rectangle is used. Example: a picture at (0,0) sized
    // 100x40, with a sibling covering its left 30x40, leaves the rect x 30..99, y 0..39, whose
    // centre is (64,19).
    for (const QRect &rect : region)
        if (rect.width() * rect.height() > largest.width() * largest.height())
            largest = rect;
    // Geometry is in the parent's coordinates, so the point is mapped up to the window, where the
    // mouse events go.
    return largest.isEmpty() ? QPoint(-1, -1) : parent->mapTo(&window, largest.center());
}

void click(TarnokRerov &window, const QWidget *picture, Qt::MouseButton button)
{
    // Where a hidden picture would be, the press lands on whatever is seen there.
    const QPoint point = picture->isHidden() ? picture->parentWidget()->mapTo(&window, picture->geometry().center())
                                             : uncoveredPoint(window, picture);
    // A picture covered whole has no point a person could press, so the test fails instead of
    // pressing something else.
    QVERIFY2(point.x() >= 0, qPrintable(picture->objectName() + " is covered whole"));
    // Sent to the QWindow rather than to the widget, so the press is routed to whichever widget is
    // on top at that point, as a real click would be.
    QTest::mousePress(window.windowHandle(), button, Qt::NoModifier, point);
    QTest::mouseRelease(window.windowHandle(), button, Qt::NoModifier, point);
}

// Members are built in declaration order (system, remote, window), so the remote is plugged in
// before the window is constructed, but its image is set only after that.
ShownWindow::ShownWindow(bool withRemote) : remote(withRemote ? &system.plugRemote() : nullptr)
{
    if (remote)
        remote->setImage(masterImage());
    window.show();
    exposed = QTest::qWaitForWindowExposed(&window);
}

void ShownWindow::afterGoodRead()
{
    access.functions().ReplaceEEPROMData(masterImage());
    access.readDone() = true;
    access.showDeviceConnected();
}

void ShownWindow::poll()
{
    // Called by name through the meta-object system; the test fails if run cannot be invoked that
    // way.
    QVERIFY(QMetaObject::invokeMethod(&access.getDevice(), "run"));
}

TransferWatch::TransferWatch(const TarnokRerovTestAccess &window, PollAfterTheEnd poll)
{
    QTimer *pollTimer = window.getDevice().timer;
    const bool holdPoll = poll == PollAfterTheEnd::StaysStopped;
    const auto counter = [pollTimer, holdPoll](int &starts, int &ends) {
        return [pollTimer, holdPoll, &starts, &ends](bool started) {
            ++(started ? starts : ends);
            if (!started && holdPoll)
                pollTimer->stop();
        };
    };
    // Queued to this thread after the window's own connections, so each count moves after the
    // window's slot has run for the same signal, and in the same round of events: the poll that
    // the end view restarts cannot have fired yet.
    connect(&window.master(), &ReadMaster::Read_Status, this, counter(readStarts, readEnds), Qt::QueuedConnection);
    connect(&window.programDevice(), &ProgramDevice::write_status, this, counter(programStarts, programEnds),
            Qt::QueuedConnection);
}

DialogAnswerer::DialogAnswerer(QList<Reply> replies) : replies(std::move(replies))
{
    connect(&timer, &QTimer::timeout, this, &DialogAnswerer::look);
    timer.start(LookIntervalMs);
}

// Answers by queued calls: a dialog's accept can open a question of its own, which this timer
// can only answer once it has returned.
void DialogAnswerer::look()
{
    // answered stops a box that is still up from being answered twice. As a QPointer it clears
    // when that dialog is deleted, so a later dialog at the same address counts as new.
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == answered)
        return;
    answered = modal;

    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        confirmations << box->text();
        // Close and Return act on the box itself. Yes and No press the matching button, and a box
        // without that button is rejected.
        if (question == Question::Close) {
            QMetaObject::invokeMethod(box, "close", Qt::QueuedConnection);
        } else if (question == Question::Return) {
            QMetaObject::invokeMethod(box, [box] { QTest::keyClick(box, Qt::Key_Return); }, Qt::QueuedConnection);
        } else if (QAbstractButton *button = box->button(question == Question::Yes ? QMessageBox::Yes : QMessageBox::No)) {
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
        }
        return;
    }
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    if (!dialog)
        return;
    // Recorded before the reply is applied, so proposedFile is what the dialog offered, not the
    // name the test types.
    dialogs << SeenDialog{dialog->windowTitle(), dialog->nameFilters(), dialog->directory().absolutePath(),
                          dialog->selectedFiles().value(0), dialog->acceptMode()};
    const Reply reply = replies.isEmpty() ? Reply{Answer::Cancel, {}} : replies.takeFirst();
    if (reply.whileAsked)
        reply.whileAsked();
    // Typed into the name field, as selectFile leaves the field alone while it has the focus.
    if (!reply.fileName.isEmpty()) {
        if (auto *name = dialog->findChild<QLineEdit *>("fileNameEdit"))
            name->setText(reply.fileName);
        else
            dialog->selectFile(reply.fileName);
    }
    switch (reply.answer) {
    case Answer::Accept:
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        break;
    case Answer::Cancel:
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        break;
    case Answer::Force:
        // Ends the dialog as Accepted through done(), which does not go through accept() and the
        // name checks it makes.
        QMetaObject::invokeMethod(
            dialog, [dialog] { static_cast<QDialog *>(dialog)->done(QDialog::Accepted); }, Qt::QueuedConnection);
        break;
    }
}

} // namespace WindowTest
