// Linked into a copy of the program: once the event loop runs and the window has been exposed
// (and so has had its first paint), closes it as a person's click on the close button would.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

class CloseOnceExposed : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow *>(watched)->isExposed()) {
            QCoreApplication::instance()->removeEventFilter(this);
            // Out of the expose handling, from the event loop itself.
            QTimer::singleShot(0, [] {
                for (QWidget *window : QApplication::topLevelWidgets())
                    if (window->isVisible())
                        window->close();
            });
        }
        return false;
    }
};

void closeOnceExposed()
{
    QCoreApplication::instance()->installEventFilter(new CloseOnceExposed(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(closeOnceExposed)
