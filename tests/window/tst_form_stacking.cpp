// What a person sees and where a press lands on the form, where its pictures overlap:
// later labels lie above earlier ones, and with the window's white style sheet a visible
// label covers whatever lies beneath it inside its rectangle.
#include <QLabel>
#include <QMainWindow>
#include <QMovie>
#include <QRegion>
#include <QtTest>

#include "TarnokRerovForm.h"

namespace {

// The grey pictures of the four picture groups.
const QStringList GreyPictures = {
    "DeactiveBox1Label", "DeactiveRemoteLabel", "DeactiveArrowUpLabel", "getDataFromMasterGreyLabel",
    "DeavticeSaveBoxLabel", "DeactiveSaveLabel", "SaveCurrentConfigGreyLabel",
    "DeactiveBox3", "DeactiveBox3Symbol", "getSavedConfigGrey",
    "DeactiveProgramSlaveBox", "DeactiveProgramSlaveRemote", "DeactiveProgramSlaveArrowDown", "ProgramToSlaveGrey",
};
// The two busy-animation labels. Arrow rows that compare grey against colour hide them, since the
// animation rows below show them lying above both arrows and they would otherwise cut into the
// measured overlap.
const QStringList Animations = {"ReadLoader", "ProgInProgress"};

// The form on a window dressed as the window object dresses it: white style sheet and
// both busy animations in their labels, held at their first frame.
class ShownForm {
public:
    // The movies are declared before the window and form, so they are built first and destroyed
    // last: the labels that show them are torn down while the movies still exist.
    ShownForm()
        : readLoader(":ZezazaduvezarGraphics/Loader.gif"), progLoader(":ZezazaduvezarGraphics/LoaderProg.gif")
    {
        // The uncovered helper treats the order of the central widget's children as stacking
        // order, later above earlier, which is the order in which this call creates them.
        form.setupUi(&window);
        // plainWhite compares against pure white, so its meaning rests on this sheet painting
        // every label's background white.
        window.setStyleSheet("background-color: white;");
        form.ReadLoader->setMovie(&readLoader);
        form.ProgInProgress->setMovie(&progLoader);
        // The movies are never started, so every grab in a row sees the same frame.
        readLoader.jumpToFrame(0);
        progLoader.jumpToFrame(0);
        // Shown here for every row. Only the press test also waits for exposure, because grab()
        // renders the widgets without the window system.
        window.show();
    }

    QWidget *child(const QString &name) const
    {
        // Only direct children match, and this returns null when no child has the name, so every
        // name in the tables must be a direct child of the central widget.
        return form.centralWidget->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
    }

    void hide(const QStringList &names) const
    {
        // An empty list hides nothing, which is the plain layout.
        for (const QString &name : names)
            child(name)->hide();
    }

    // The part of a widget's rectangle that no visible widget created after it covers.
    QRegion uncovered(QWidget *widget) const
    {
        // Starts from the whole rectangle in central-widget coordinates and removes each later
        // sibling. For example, a widget at (0,0) sized 100x100 with a visible later sibling at
        // (50,0) of the same size keeps only x 0 to 49.
        QRegion region(widget->geometry());
        const QObjectList children = form.centralWidget->children();
        // Starting one past the widget skips the widget itself and every sibling beneath it, which
        // cannot cover it.
        for (int i = children.indexOf(widget) + 1; i < children.size(); ++i) {
            // Children that are not widgets cast to null and are skipped.
            auto *above = qobject_cast<QWidget *>(children.at(i));
            // isHidden reads only the widget's own hidden flag, so siblings hidden through hide()
            // stop counting as covers.
            if (above && !above->isHidden())
                region -= above->geometry();
        }
        return region;
    }

    QMovie readLoader;
    QMovie progLoader;
    QMainWindow window;
    Ui_TarnokRerov form;
};

// Pixels of the central widget's picture, or of one widget's own picture, in central
// widget coordinates, compared inside a region.
bool samePixels(const QImage &seen, const QImage &own, QPoint ownOrigin, const QRegion &region)
{
    // Rectangle bounds are inclusive, hence the <= tests. A point (110,50) in the central widget's
    // picture is compared with (10,10) of a picture whose origin is (100,40).
    for (const QRect &rect : region)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (seen.pixel(x, y) != own.pixel(x - ownOrigin.x(), y - ownOrigin.y()))
                    return false;
    // An empty region gives true without comparing anything, so callers first check that the
    // region is not empty.
    return true;
}

QImage picture(QWidget *widget)
{
    // A grab paints the widget together with its own children. Converting to RGB32 lets pixel
    // values from different grabs be compared directly.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether a widget's own picture is nothing but the white background inside a region.
bool plainWhite(QWidget *widget, const QRegion &region)
{
    const QImage own = picture(widget);
    // Shifts the region from central-widget coordinates into the widget's own: with the widget at
    // (100,40), the point (110,50) becomes (10,10).
    for (const QRect &rect : region.translated(-widget->pos()))
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (own.pixel(x, y) != qRgb(255, 255, 255))
                    return false;
    return true;
}

// Records which widgets a mouse press reaches.
class PressRecorder : public QObject {
public:
    // The names of the filtered widgets that saw a press, in the order they saw it.
    QStringList pressed;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A press a label does not accept travels to its parent, not to siblings beneath it. The
        // central widget itself has no filter, so only the widget hit directly is recorded.
        if (event->type() == QEvent::MouseButtonPress)
            pressed << watched->objectName();
        // Returning false lets the press go on to its widget as usual, so the recorder changes
        // nothing about delivery.
        return false;
    }
};

} // namespace

// Every row builds a fresh ShownForm, so hiding done in one row never carries over to the next.
class FormStackingTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs each _data slot first, and its rows feed the test slot of the same name.
    void upperPictureIsSeenOverLower_data();
    void upperPictureIsSeenOverLower();
    void lowerPictureIsSeenOnceUpperHidden_data();
    void lowerPictureIsSeenOnceUpperHidden();
    void pressGoesToTopmostVisibleLabel_data();
    void pressGoesToTopmostVisibleLabel();
};

void FormStackingTest::upperPictureIsSeenOverLower_data()
{
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    // Widgets hidden before measuring, so that the upper picture and the lower one meet with
    // nothing else visible above them.
    QTest::addColumn<QStringList>("hidden");

    QTest::newRow("read cross over read tick") << "ReadNotSuccessLabel" << "MasterReadOK" << QStringList();
    QTest::newRow("program cross over program tick") << "ProgNotSuccessLabel" << "ProgSlaveOK" << QStringList();
    QTest::newRow("USB red cross over grey cross") << "UsbNotConnectedRed" << "UsbNotConnectedGrey" << QStringList();
    QTest::newRow("USB green tick over grey tick") << "UsbConnectedGreen" << "UsbConnectedGrey" << QStringList();
    QTest::newRow("remote red cross over grey cross")
        << "DeviceNotConnectedRed" << "DeviceNotconnectedGrey" << QStringList();
    QTest::newRow("remote green tick over grey tick")
        << "DeviceConnectedGreen" << "DeviceConnectedGrey" << QStringList();

    QTest::newRow("grey master remote over colour") << "DeactiveRemoteLabel" << "ActiveRemoteLabel" << QStringList();
    QTest::newRow("grey up arrow over colour") << "DeactiveArrowUpLabel" << "ActiveArrowUp" << Animations;
    QTest::newRow("grey read words over colour")
        << "getDataFromMasterGreyLabel" << "getDataFromMasterLabel" << QStringList();
    QTest::newRow("grey save symbol over colour") << "DeactiveSaveLabel" << "ActiveSaveLabel" << QStringList();
    QTest::newRow("grey save words over colour")
        << "SaveCurrentConfigGreyLabel" << "SaveCurrentConfigLabel" << QStringList();
    QTest::newRow("grey folder over colour") << "DeactiveBox3Symbol" << "ActiveBox3Symbol" << QStringList();
    QTest::newRow("grey load words over colour") << "getSavedConfigGrey" << "getSavedConfigLabel" << QStringList();
    QTest::newRow("grey slave remote over colour")
        << "DeactiveProgramSlaveRemote" << "ActiveProgramSlaveRemote" << QStringList();
    QTest::newRow("grey down arrow over colour")
        << "DeactiveProgramSlaveArrowDown" << "ActiveProgramSlaveArrowDown" << Animations;
    QTest::newRow("grey program words over colour") << "ProgramToSlaveGrey" << "ProgramToSlaveLabel" << QStringList();

    QTest::newRow("read animation over grey up arrow") << "ReadLoader" << "DeactiveArrowUpLabel" << QStringList();
    // With the grey group hidden, the coloured arrow lies directly under the animation, as it does
    // when the group is active.
    QTest::newRow("read animation over colour up arrow") << "ReadLoader" << "ActiveArrowUp" << GreyPictures;
    QTest::newRow("program animation over grey down arrow")
        << "ProgInProgress" << "DeactiveProgramSlaveArrowDown" << QStringList();
    QTest::newRow("program animation over colour down arrow")
        << "ProgInProgress" << "ActiveProgramSlaveArrowDown" << GreyPictures;
}

void FormStackingTest::upperPictureIsSeenOverLower()
{
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    QFETCH(QStringList, hidden);
    ShownForm shown;
    // Hiding happens before any grab, so the central widget's picture reflects it.
    shown.hide(hidden);
    QWidget *top = shown.child(upper);
    QWidget *beneath = shown.child(lower);

    // One grab of the whole visible composition, which both comparisons below read.
    const QImage seen = picture(shown.form.centralWidget);
    // Where the upper picture is itself uncovered and also lies over the lower one.
    const QRegion overlap = shown.uncovered(top) & beneath->geometry();
    // Guards the comparisons below, which would pass trivially on an empty region.
    QVERIFY(!overlap.isEmpty());
    // If the upper picture were only white there, the match below would not tell it apart from the
    // white window background.
    QVERIFY2(!plainWhite(top, overlap), "the upper picture shows nothing there");
    QVERIFY2(samePixels(seen, picture(top), top->pos(), overlap), "the upper picture is not what is seen");
    // The lower picture would look different there, so it is really hidden.
    QVERIFY(!samePixels(seen, picture(beneath), beneath->pos(), overlap));
}

void FormStackingTest::lowerPictureIsSeenOnceUpperHidden_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QStringList>("hidden");

    QTest::newRow("read tick without its cross") << "MasterReadOK" << QStringList{"ReadNotSuccessLabel"};
    QTest::newRow("program tick without its cross") << "ProgSlaveOK" << QStringList{"ProgNotSuccessLabel"};
    QTest::newRow("USB grey cross without the red") << "UsbNotConnectedGrey" << QStringList{"UsbNotConnectedRed"};
    QTest::newRow("remote grey tick without the green")
        << "DeviceConnectedGrey" << QStringList{"DeviceConnectedGreen"};
    QTest::newRow("colour master remote, grey group hidden") << "ActiveRemoteLabel" << GreyPictures;
    QTest::newRow("colour up arrow, grey group and animation hidden")
        << "ActiveArrowUp" << GreyPictures + Animations;
    QTest::newRow("colour read words, grey group hidden") << "getDataFromMasterLabel" << GreyPictures;
    QTest::newRow("colour folder, grey group hidden") << "ActiveBox3Symbol" << GreyPictures;
    QTest::newRow("colour down arrow, grey group and animation hidden")
        << "ActiveProgramSlaveArrowDown" << GreyPictures + Animations;
}

void FormStackingTest::lowerPictureIsSeenOnceUpperHidden()
{
    QFETCH(QString, lower);
    QFETCH(QStringList, hidden);
    ShownForm shown;
    shown.hide(hidden);
    QWidget *widget = shown.child(lower);

    // With the listed covers hidden, the widget must be what is seen everywhere no visible later
    // sibling lies.
    const QRegion region = shown.uncovered(widget);
    QVERIFY(!region.isEmpty());
    QVERIFY(!plainWhite(widget, region));
    QVERIFY(samePixels(picture(shown.form.centralWidget), picture(widget), widget->pos(), region));
}

void FormStackingTest::pressGoesToTopmostVisibleLabel_data()
{
    QTest::addColumn<QPoint>("place"); // in the central widget
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QString>("receiver"); // empty: no label nor the button

    // Each place is tried with successive layers hidden, so the expected receiver steps one layer
    // down per row.
    const QPoint readTick(129, 234);
    QTest::newRow("read tick place, cross shown") << readTick << QStringList() << "ReadNotSuccessLabel";
    QTest::newRow("read tick place, cross hidden") << readTick << QStringList{"ReadNotSuccessLabel"} << "MasterReadOK";
    // With both marks hidden, the press reaches the grey remote picture beneath them, which is
    // shown by default.
    QTest::newRow("read tick place, both marks hidden")
        << readTick << QStringList{"ReadNotSuccessLabel", "MasterReadOK"} << "DeactiveRemoteLabel";

    const QPoint masterRemote(100, 200);
    QTest::newRow("master remote, grey shown") << masterRemote << QStringList() << "DeactiveRemoteLabel";
    QTest::newRow("master remote, grey hidden") << masterRemote << GreyPictures << "ActiveRemoteLabel";

    const QPoint upArrow(60, 165);
    QTest::newRow("up arrow under animation") << upArrow << QStringList() << "ReadLoader";
    QTest::newRow("up arrow, animation hidden") << upArrow << Animations << "DeactiveArrowUpLabel";
    QTest::newRow("up arrow, animation and grey hidden") << upArrow << GreyPictures + Animations << "ActiveArrowUp";

    const QPoint downArrow(470, 160);
    QTest::newRow("down arrow under animation") << downArrow << QStringList() << "ProgInProgress";
    QTest::newRow("down arrow, animation hidden") << downArrow << Animations << "DeactiveProgramSlaveArrowDown";
    QTest::newRow("down arrow, animation and grey hidden")
        << downArrow << GreyPictures + Animations << "ActiveProgramSlaveArrowDown";

    const QPoint readBox(24, 128);
    QTest::newRow("read box corner, grey shown") << readBox << QStringList() << "DeactiveBox1Label";
    QTest::newRow("read box corner, grey hidden") << readBox << GreyPictures << "ActivBox1Label";
    const QPoint programBox(570, 300);
    QTest::newRow("program box corner, grey shown") << programBox << QStringList() << "DeactiveProgramSlaveBox";
    QTest::newRow("program box corner, grey hidden") << programBox << GreyPictures << "ActiveProgramSlaveBox";

    const QPoint saveWords(220, 280);
    QTest::newRow("save words, grey shown") << saveWords << QStringList() << "SaveCurrentConfigGreyLabel";
    QTest::newRow("save words, grey hidden") << saveWords << GreyPictures << "SaveCurrentConfigLabel";
    const QPoint loadSymbol(370, 205);
    QTest::newRow("folder, grey shown") << loadSymbol << QStringList() << "DeactiveBox3Symbol";
    QTest::newRow("folder, grey hidden") << loadSymbol << GreyPictures << "ActiveBox3Symbol";

    const QPoint usbSymbol(304, 378);
    QTest::newRow("USB symbol over the plug") << usbSymbol << QStringList() << "UsbSymbolLabel";
    QTest::newRow("USB plug, symbol hidden") << usbSymbol << QStringList{"UsbSymbolLabel"} << "UsbLabel";
    const QPoint usbCross(340, 350);
    QTest::newRow("USB cross place") << usbCross << QStringList() << "UsbNotConnectedRed";
    QTest::newRow("USB cross place, both crosses hidden")
        << usbCross << QStringList{"UsbNotConnectedRed", "UsbNotConnectedGrey"} << "ConnectionLabel";

    QTest::newRow("logo on the header") << QPoint(100, 50) << QStringList() << "TarnokLogoLabel";
    QTest::newRow("header, logo hidden") << QPoint(100, 50) << QStringList{"TarnokLogoLabel"}
                                         << "TarnokHeadingLabel";
    QTest::newRow("info button") << QPoint(563, 395) << QStringList() << "InfoButton";
    // No filtered child lies under this point, so the press reaches only widgets without a
    // recorder.
    QTest::newRow("between the boxes") << QPoint(8, 200) << QStringList() << QString();
}

void FormStackingTest::pressGoesToTopmostVisibleLabel()
{
    QFETCH(QPoint, place);
    QFETCH(QStringList, hidden);
    QFETCH(QString, receiver);
    ShownForm shown;
    // Events sent through the window handle need an exposed window; the pixel tests skip this
    // because grab() does not.
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    shown.hide(hidden);
    PressRecorder recorder;
    // Filters every direct child, covering each possible receiver in the tables.
    for (QObject *child : shown.form.centralWidget->children())
        child->installEventFilter(&recorder);

    // Through the window, so that Qt picks the widget under the point as for a real click.
    const QPoint inWindow = shown.form.centralWidget->mapTo(&shown.window, place);
    QTest::mousePress(shown.window.windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
    // Releasing the button leaves no button held at the end of the row.
    QTest::mouseRelease(shown.window.windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);

    // Comparing the whole list demands exactly one receiver, or none for an empty name.
    QCOMPARE(recorder.pressed, receiver.isEmpty() ? QStringList() : QStringList{receiver});
}

// Supplies main(), which creates the application object the widgets need and runs each test slot
// in turn.
QTEST_MAIN(FormStackingTest)
#include "tst_form_stacking.moc"
