#pragma once
// What the window tests share: presses where a person's would land, dialogs answered by the
// test, a transfer's hold on the device, the ends of transfers as the window saw them, images.
#include "DeviceLockHolder.h"
#include "SimulatedHidSystem.h"
#include "TestImages.h"
#include "WindowTestAccess.h"

#include <QFileDialog>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace WindowTest {

using TestImages::masterImage;
using TestImages::slaveImage;

// The pictures of one group by object name, as the view rules name them.
struct GroupPictures {
    const char *name;
    QStringList coloured;
    QStringList grey;
};
// Read, save, load and program group, in this order.
extern const QList<GroupPictures> Groups;

// The window's widget of that object name (a missing one ends the test program).
QWidget *widget(const TarnokRerov &window, const QString &name);

// Writes a file (fails the test when it cannot), and reads one back: null when there is none.
void writeFile(const QString &path, const QByteArray &content);
QByteArray fileContent(const QString &path);

// A point of `picture` that no visible picture above it covers, in the window's coordinates;
// (-1, -1) when it is covered whole.
QPoint uncoveredPoint(const TarnokRerov &window, const QWidget *picture);
// A press and release with `button` on the window's QWindow at that point (for a hidden picture:
// the centre of its place), as a person's click.
void click(TarnokRerov &window, const QWidget *picture, Qt::MouseButton button = Qt::LeftButton);

// A shown window on the simulated system, with a remote control (holding the master's image)
// plugged in before it was made, unless asked otherwise.
struct ShownWindow {
    explicit ShownWindow(bool withRemote = true);
    // As after a good read of the master: every group active, the image the master's.
    void afterGoodRead();
    // One poll of the remote, as the window's timer runs it.
    void poll();

    SimulatedHidSystem system;
    SimulatedRemote *remote;
    TarnokRerov window;
    TarnokRerovTestAccess access{window};
    bool exposed = false;
};

// Counts the start and end views the window has shown: its own slots run before these counts move.
class TransferWatch : public QObject {
public:
    enum class PollAfterTheEnd {
        Resumes,
        // Stopped again as the end is counted, before it can fire: the end view and the remote's
        // record stay the transfer's while the test looks at them.
        StaysStopped,
    };
    explicit TransferWatch(const TarnokRerovTestAccess &window, PollAfterTheEnd poll = PollAfterTheEnd::Resumes);
    int readStarts = 0;
    int readEnds = 0;
    int programStarts = 0;
    int programEnds = 0;
};

// Answers the modal dialogs that come up while it lives, one reply each, in order; a dialog
// beyond the replies is cancelled. Answers every overwrite question as `question` says (Yes
// unless a test says otherwise).
class DialogAnswerer : public QObject {
public:
    enum class Answer {
        Accept, // as the user's OK, with the dialog's own checks
        Cancel,
        // Hands the name back past the dialog's checks, as a platform's dialog or a file
        // removed after choosing it can
        Force,
    };
    enum class Question {
        Yes,
        No,
        Close, // its window closed, as with Escape or the title bar
        Return, // the Return key, which takes the box's default button
    };
    struct Reply {
        Answer answer;
        QString fileName;
        // Runs while the dialog is up, just before it is answered: what a poll or a remote pulled
        // out does meanwhile.
        std::function<void()> whileAsked = {};
    };
    struct SeenDialog {
        QString caption;
        QStringList nameFilters;
        QString directory;
        QString proposedFile;
        QFileDialog::AcceptMode mode;
    };

    explicit DialogAnswerer(QList<Reply> replies = {});

    Question question = Question::Yes;
    QList<SeenDialog> dialogs;
    QStringList confirmations;

private:
    void look();

    QList<Reply> replies;
    QTimer timer;
    QPointer<QWidget> answered;
};

} // namespace WindowTest
