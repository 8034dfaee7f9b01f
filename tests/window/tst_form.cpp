// The form as uic builds it: the widget table, the window around it, the texts, and the
// one slot connected by name.
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include "TarnokRerovForm.h"

namespace {

// One expected direct child of the central widget, as setupUi creates it.
struct Row {
    const char *name;
    const char *className;
    // The geometry relative to the central widget, compared exactly.
    QRect geometry;
    // PointingHandCursor marks a widget that sets a cursor of its own; ArrowCursor marks one that
    // shows the window's.
    Qt::CursorShape cursor;
    bool mouseTracking;
    Qt::FocusPolicy focus;
    // A null pixmap reports 0 x 0, which is what the two animation rows expect.
    QSize picture; // the label's picture or the button's icon; 0 x 0 for the animation labels
};

// The children of the central widget in creation order.
const Row Rows[] = {
    {"ConnectionLabel", "QLabel", {17, 320, 521, 91}, Qt::ArrowCursor, false, Qt::NoFocus, {514, 85}},
    {"PcLevel", "QLabel", {153, 334, 71, 61}, Qt::ArrowCursor, false, Qt::NoFocus, {64, 64}},
    {"Dot1Level", "QLabel", {227, 345, 31, 16}, Qt::ArrowCursor, false, Qt::NoFocus, {24, 24}},
    {"Dot2Level", "QLabel", {254, 345, 31, 16}, Qt::ArrowCursor, false, Qt::NoFocus, {24, 24}},
    {"UsbLabel", "QLabel", {282, 343, 46, 51}, Qt::ArrowCursor, false, Qt::NoFocus, {48, 48}},
    {"UsbSymbolLabel", "QLabel", {297, 370, 16, 16}, Qt::ArrowCursor, false, Qt::NoFocus, {20, 20}},
    {"UsbNotConnectedGrey", "QLabel", {331, 341, 21, 21}, Qt::ArrowCursor, false, Qt::NoFocus, {20, 20}},
    {"UsbNotConnectedRed", "QLabel", {331, 341, 21, 21}, Qt::ArrowCursor, false, Qt::NoFocus, {20, 20}},
    {"UsbConnectedGrey", "QLabel", {331, 372, 21, 20}, Qt::ArrowCursor, false, Qt::NoFocus, {20, 20}},
    {"UsbConnectedGreen", "QLabel", {331, 372, 21, 21}, Qt::ArrowCursor, false, Qt::NoFocus, {20, 20}},
    {"Dot3Label", "QLabel", {362, 345, 31, 16}, Qt::ArrowCursor, false, Qt::NoFocus, {24, 24}},
    {"Dot4Label", "QLabel", {389, 345, 31, 16}, Qt::ArrowCursor, false, Qt::NoFocus, {24, 24}},
    {"DeviceLabel", "QLabel", {416, 338, 51, 51}, Qt::ArrowCursor, false, Qt::NoFocus, {50, 50}},
    {"DeviceNotconnectedGrey", "QLabel", {477, 341, 21, 20}, Qt::ArrowCursor, false, Qt::NoFocus, {20, 20}},
    {"DeviceNotConnectedRed", "QLabel", {477, 341, 21, 21}, Qt::ArrowCursor, false, Qt::NoFocus, {20, 20}},
    {"DeviceConnectedGrey", "QLabel", {477, 372, 21, 20}, Qt::ArrowCursor, false, Qt::NoFocus, {20, 20}},
    {"DeviceConnectedGreen", "QLabel", {477, 372, 21, 20}, Qt::ArrowCursor, false, Qt::NoFocus, {20, 20}},
    {"TarnokHeadingLabel", "QLabel", {16, 9, 564, 101}, Qt::ArrowCursor, false, Qt::NoFocus, {561, 96}},
    {"TarnokLogoLabel", "QLabel", {36, 32, 221, 41}, Qt::ArrowCursor, false, Qt::NoFocus, {215, 33}},
    {"ActivBox1Label", "QLabel", {16, 120, 136, 191}, Qt::PointingHandCursor, true, Qt::NoFocus, {136, 187}},
    {"ActiveRemoteLabel", "QLabel", {63, 166, 81, 81}, Qt::PointingHandCursor, true, Qt::NoFocus, {75, 75}},
    {"ActiveArrowUp", "QLabel", {37, 141, 51, 51}, Qt::PointingHandCursor, true, Qt::NoFocus, {50, 50}},
    {"DeactiveBox1Label", "QLabel", {16, 120, 136, 191}, Qt::ArrowCursor, false, Qt::NoFocus, {136, 187}},
    {"DeactiveRemoteLabel", "QLabel", {63, 160, 81, 91}, Qt::ArrowCursor, false, Qt::NoFocus, {75, 75}},
    {"DeactiveArrowUpLabel", "QLabel", {37, 140, 51, 51}, Qt::ArrowCursor, false, Qt::NoFocus, {50, 50}},
    {"ActiveSaveBoxLabel", "QLabel", {157, 120, 141, 191}, Qt::PointingHandCursor, true, Qt::NoFocus, {136, 187}},
    {"ActiveSaveLabel", "QLabel", {184, 163, 81, 81}, Qt::PointingHandCursor, true, Qt::NoFocus, {75, 75}},
    {"DeavticeSaveBoxLabel", "QLabel", {157, 120, 137, 191}, Qt::ArrowCursor, false, Qt::NoFocus, {136, 187}},
    {"DeactiveSaveLabel", "QLabel", {184, 163, 81, 81}, Qt::ArrowCursor, false, Qt::NoFocus, {75, 75}},
    {"ActiveBox3", "QLabel", {298, 120, 141, 191}, Qt::PointingHandCursor, true, Qt::NoFocus, {136, 187}},
    {"ActiveBox3Symbol", "QLabel", {331, 170, 81, 71}, Qt::PointingHandCursor, true, Qt::NoFocus, {75, 75}},
    {"DeactiveBox3", "QLabel", {298, 120, 137, 191}, Qt::ArrowCursor, false, Qt::NoFocus, {136, 187}},
    {"DeactiveBox3Symbol", "QLabel", {331, 170, 79, 71}, Qt::ArrowCursor, false, Qt::NoFocus, {75, 75}},
    {"ActiveProgramSlaveBox", "QLabel", {440, 120, 141, 191}, Qt::PointingHandCursor, true, Qt::StrongFocus, {136, 187}},
    {"ActiveProgramSlaveRemote", "QLabel", {486, 157, 81, 81}, Qt::PointingHandCursor, true, Qt::StrongFocus, {75, 75}},
    {"ActiveProgramSlaveArrowDown", "QLabel", {450, 140, 46, 51}, Qt::PointingHandCursor, true, Qt::StrongFocus, {50, 50}},
    {"DeactiveProgramSlaveBox", "QLabel", {440, 120, 141, 191}, Qt::ArrowCursor, false, Qt::NoFocus, {136, 187}},
    {"DeactiveProgramSlaveRemote", "QLabel", {486, 157, 81, 81}, Qt::ArrowCursor, false, Qt::NoFocus, {75, 75}},
    {"DeactiveProgramSlaveArrowDown", "QLabel", {450, 140, 51, 51}, Qt::ArrowCursor, false, Qt::NoFocus, {50, 50}},
    {"MasterReadOK", "QLabel", {117, 222, 24, 24}, Qt::PointingHandCursor, true, Qt::NoFocus, {20, 20}},
    {"ReadLoader", "QLabel", {35, 140, 52, 51}, Qt::ArrowCursor, false, Qt::NoFocus, {0, 0}},
    {"ConfigOKLabel", "QLabel", {405, 222, 24, 24}, Qt::ArrowCursor, false, Qt::NoFocus, {20, 20}},
    {"ProgSlaveOK", "QLabel", {538, 222, 23, 26}, Qt::ArrowCursor, false, Qt::NoFocus, {20, 20}},
    {"ProgInProgress", "QLabel", {454, 135, 51, 54}, Qt::ArrowCursor, false, Qt::NoFocus, {0, 0}},
    {"SaveCurrentOK", "QLabel", {264, 222, 22, 26}, Qt::ArrowCursor, false, Qt::NoFocus, {20, 20}},
    {"InfoButton", "QPushButton", {549, 380, 30, 32}, Qt::PointingHandCursor, false, Qt::StrongFocus, {26, 26}},
    {"ProgNotSuccessLabel", "QLabel", {538, 222, 23, 26}, Qt::ArrowCursor, false, Qt::NoFocus, {20, 20}},
    {"getDataFromMasterLabel", "QLabel", {26, 260, 117, 42}, Qt::PointingHandCursor, true, Qt::NoFocus, {115, 35}},
    {"getDataFromMasterGreyLabel", "QLabel", {26, 260, 117, 42}, Qt::ArrowCursor, false, Qt::NoFocus, {115, 35}},
    {"SaveCurrentConfigLabel", "QLabel", {172, 260, 107, 42}, Qt::PointingHandCursor, true, Qt::NoFocus, {102, 39}},
    {"SaveCurrentConfigGreyLabel", "QLabel", {172, 260, 107, 42}, Qt::ArrowCursor, false, Qt::NoFocus, {102, 39}},
    {"getSavedConfigLabel", "QLabel", {314, 260, 102, 39}, Qt::PointingHandCursor, true, Qt::NoFocus, {102, 39}},
    {"getSavedConfigGrey", "QLabel", {314, 260, 102, 39}, Qt::ArrowCursor, false, Qt::NoFocus, {102, 39}},
    {"ProgramToSlaveLabel", "QLabel", {457, 260, 105, 38}, Qt::PointingHandCursor, true, Qt::NoFocus, {102, 35}},
    {"ProgramToSlaveGrey", "QLabel", {457, 260, 105, 38}, Qt::ArrowCursor, false, Qt::NoFocus, {102, 35}},
    {"ZezazAduvezarLabel", "QLabel", {297, 40, 162, 41}, Qt::ArrowCursor, false, Qt::NoFocus, {155, 18}},
    {"ConnectionStatusLabel", "QLabel", {37, 341, 97, 44}, Qt::ArrowCursor, false, Qt::NoFocus, {90, 35}},
    {"ReadNotSuccessLabel", "QLabel", {117, 222, 24, 24}, Qt::ArrowCursor, false, Qt::NoFocus, {20, 20}},
};

// The form's members by name, so that a misspelt or missing member fails to compile.
QHash<QString, QWidget *> membersByName(const Ui_TarnokRerov &form)
{
    // A table name that is missing here gives a null value from the hash, so widgetTable's
    // comparison fails for that row.
    return {
        {"ConnectionLabel", form.ConnectionLabel},
        {"PcLevel", form.PcLevel},
        {"Dot1Level", form.Dot1Level},
        {"Dot2Level", form.Dot2Level},
        {"UsbLabel", form.UsbLabel},
        {"UsbSymbolLabel", form.UsbSymbolLabel},
        {"UsbNotConnectedGrey", form.UsbNotConnectedGrey},
        {"UsbNotConnectedRed", form.UsbNotConnectedRed},
        {"UsbConnectedGrey", form.UsbConnectedGrey},
        {"UsbConnectedGreen", form.UsbConnectedGreen},
        {"Dot3Label", form.Dot3Label},
        {"Dot4Label", form.Dot4Label},
        {"DeviceLabel", form.DeviceLabel},
        {"DeviceNotconnectedGrey", form.DeviceNotconnectedGrey},
        {"DeviceNotConnectedRed", form.DeviceNotConnectedRed},
        {"DeviceConnectedGrey", form.DeviceConnectedGrey},
        {"DeviceConnectedGreen", form.DeviceConnectedGreen},
        {"TarnokHeadingLabel", form.TarnokHeadingLabel},
        {"TarnokLogoLabel", form.TarnokLogoLabel},
        {"ActivBox1Label", form.ActivBox1Label},
        {"ActiveRemoteLabel", form.ActiveRemoteLabel},
        {"ActiveArrowUp", form.ActiveArrowUp},
        {"DeactiveBox1Label", form.DeactiveBox1Label},
        {"DeactiveRemoteLabel", form.DeactiveRemoteLabel},
        {"DeactiveArrowUpLabel", form.DeactiveArrowUpLabel},
        {"ActiveSaveBoxLabel", form.ActiveSaveBoxLabel},
        {"ActiveSaveLabel", form.ActiveSaveLabel},
        {"DeavticeSaveBoxLabel", form.DeavticeSaveBoxLabel},
        {"DeactiveSaveLabel", form.DeactiveSaveLabel},
        {"ActiveBox3", form.ActiveBox3},
        {"ActiveBox3Symbol", form.ActiveBox3Symbol},
        {"DeactiveBox3", form.DeactiveBox3},
        {"DeactiveBox3Symbol", form.DeactiveBox3Symbol},
        {"ActiveProgramSlaveBox", form.ActiveProgramSlaveBox},
        {"ActiveProgramSlaveRemote", form.ActiveProgramSlaveRemote},
        {"ActiveProgramSlaveArrowDown", form.ActiveProgramSlaveArrowDown},
        {"DeactiveProgramSlaveBox", form.DeactiveProgramSlaveBox},
        {"DeactiveProgramSlaveRemote", form.DeactiveProgramSlaveRemote},
        {"DeactiveProgramSlaveArrowDown", form.DeactiveProgramSlaveArrowDown},
        {"MasterReadOK", form.MasterReadOK},
        {"ReadLoader", form.ReadLoader},
        {"ConfigOKLabel", form.ConfigOKLabel},
        {"ProgSlaveOK", form.ProgSlaveOK},
        {"ProgInProgress", form.ProgInProgress},
        {"SaveCurrentOK", form.SaveCurrentOK},
        {"InfoButton", form.InfoButton},
        {"ProgNotSuccessLabel", form.ProgNotSuccessLabel},
        {"getDataFromMasterLabel", form.getDataFromMasterLabel},
        {"getDataFromMasterGreyLabel", form.getDataFromMasterGreyLabel},
        {"SaveCurrentConfigLabel", form.SaveCurrentConfigLabel},
        {"SaveCurrentConfigGreyLabel", form.SaveCurrentConfigGreyLabel},
        {"getSavedConfigLabel", form.getSavedConfigLabel},
        {"getSavedConfigGrey", form.getSavedConfigGrey},
        {"ProgramToSlaveLabel", form.ProgramToSlaveLabel},
        {"ProgramToSlaveGrey", form.ProgramToSlaveGrey},
        {"ZezazAduvezarLabel", form.ZezazAduvezarLabel},
        {"ConnectionStatusLabel", form.ConnectionStatusLabel},
        {"ReadNotSuccessLabel", form.ReadNotSuccessLabel},
    };
}

// setupUi connects slots by name, so on_InfoButton_clicked is reached through the child named
// InfoButton; Q_OBJECT is needed for the slot to be found.
class InfoSlotWindow : public QMainWindow {
    Q_OBJECT
public:
    // Counts the clicks that reached the slot.
    int infoClicks = 0;
private slots:
    void on_InfoButton_clicked() { ++infoClicks; }
};

} // namespace

class FormTest : public QObject {
    Q_OBJECT

private slots:
    // Makes one row per table entry, named after the widget.
    void widgetTable_data();
    void widgetTable();
    // Compares the whole list of names at once, so a change of order shows in a single diff.
    void childrenInCreationOrder();
    void windowAroundTheCentralWidget();
    // Covers a window with no name and a window that already has one.
    void objectNameOfTheWindow_data();
    void objectNameOfTheWindow();
    void textsStayEmptyAndPicturesStay();
    void infoButtonShowsOnlyItsIcon();
    void infoButtonClickReachesTheSlotByName();
};

// The row's only value is the index into Rows, so the table stays the single source of the
// expected values.
void FormTest::widgetTable_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(Rows)); ++i)
        QTest::newRow(Rows[i].name) << i;
}

// Each row builds its own window, so no row's checks depend on another's.
void FormTest::widgetTable()
{
    QFETCH(int, index);
    const Row &row = Rows[index];
    QMainWindow window;
    Ui_TarnokRerov form;
    form.setupUi(&window);

    const QObjectList children = form.centralWidget->children();
    // The count is checked first, so at(index) stays in range and any extra or missing child fails
    // every row.
    QCOMPARE(children.size(), int(std::size(Rows)));
    // qobject_cast gives null if the child is not a widget, which QVERIFY then reports.
    auto *widget = qobject_cast<QWidget *>(children.at(index));
    QVERIFY(widget);
    QCOMPARE(widget->objectName(), QString::fromLatin1(row.name));
    // QCOMPARE compares two C strings by content, not by pointer.
    QCOMPARE(widget->metaObject()->className(), row.className);
    // A missing member gives nullptr, which cannot equal the widget.
    QCOMPARE(membersByName(form).value(row.name), widget);
    QCOMPARE(widget->geometry(), row.geometry);
    // Only the marked widgets carry a cursor of their own; the rest show the window's arrow.
    QCOMPARE(widget->testAttribute(Qt::WA_SetCursor), row.cursor == Qt::PointingHandCursor);
    QCOMPARE(widget->cursor().shape(), row.cursor);
    QCOMPARE(widget->hasMouseTracking(), row.mouseTracking);
    QCOMPARE(widget->focusPolicy(), row.focus);
    // The window is never shown; isHidden is true only for a widget hidden explicitly, and the
    // form hides none.
    QVERIFY(!widget->isHidden());

    if (auto *label = qobject_cast<QLabel *>(widget)) {
        // Qt::ReturnByValue returns a copy of the pixmap, whose size is 0 x 0 when the label has
        // none.
        QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), row.picture);
        QVERIFY(!label->hasScaledContents());
        // AlignLeft | AlignVCenter is QLabel's default, so the form sets no alignment of its own.
        QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        auto *button = qobject_cast<QPushButton *>(widget);
        QVERIFY(button);
        // The icon must hold exactly one pixmap size, the row's 26 x 26.
        QCOMPARE(button->icon().availableSizes(), QList<QSize>{row.picture});
    }
}

// widgetTable checks each index on its own, and this check gives the full order in one message.
void FormTest::childrenInCreationOrder()
{
    QMainWindow window;
    Ui_TarnokRerov form;
    form.setupUi(&window);
    QStringList names;
    // children() lists every QObject child, so a non-widget child would also show up here.
    for (QObject *child : form.centralWidget->children())
        names << child->objectName();
    QStringList expected;
    for (const Row &row : Rows)
        expected << QString::fromLatin1(row.name);
    QCOMPARE(names, expected);
}

void FormTest::windowAroundTheCentralWidget()
{
    QMainWindow window;
    Ui_TarnokRerov form;
    form.setupUi(&window);

    // The size and the minimum size are the same 600 x 462.
    QCOMPARE(window.size(), QSize(600, 462));
    QCOMPARE(window.minimumSize(), QSize(600, 462));
    QCOMPARE(window.windowTitle(), QString("Tarnok Rerov"));

    QCOMPARE(window.centralWidget(), form.centralWidget);
    QCOMPARE(form.centralWidget->objectName(), QString("centralWidget"));
    QCOMPARE(window.menuBar(), form.menuBar);
    QCOMPARE(form.menuBar->objectName(), QString("menuBar"));
    // The menu bar's geometry is the one the form sets, read without showing the window.
    QCOMPARE(form.menuBar->geometry(), QRect(0, 0, 600, 31));
    QVERIFY(form.menuBar->actions().isEmpty());
    QCOMPARE(window.statusBar(), form.statusBar);
    QCOMPARE(form.statusBar->objectName(), QString("statusBar"));
    QVERIFY(form.statusBar->currentMessage().isEmpty());
}

// setupUi names the window only when it has no name yet, so an existing name stays.
void FormTest::objectNameOfTheWindow_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("none yet") << QString() << QString("TarnokRerov");
    QTest::newRow("already named") << QString("mainWindow") << QString("mainWindow");
}

void FormTest::objectNameOfTheWindow()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QMainWindow window;
    window.setObjectName(before);
    Ui_TarnokRerov form;
    form.setupUi(&window);
    QCOMPARE(window.objectName(), after);
}

// Only direct children of the central widget are counted.
void FormTest::textsStayEmptyAndPicturesStay()
{
    QMainWindow window;
    Ui_TarnokRerov form;
    form.setupUi(&window);

    int pictures = 0;
    for (QLabel *label : form.centralWidget->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        QVERIFY2(label->text().isEmpty(), qPrintable(label->objectName()));
        if (!label->pixmap(Qt::ReturnByValue).isNull())
            ++pictures;
    }
    // The table has 58 rows, one of them the QPushButton and two of them the 0 x 0 animation
    // labels, which leaves 55 labels with a picture.
    QCOMPARE(pictures, 55);
    // The animation labels stay empty until the window gives them their movies.
    for (QLabel *label : {form.ReadLoader, form.ProgInProgress}) {
        QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(!label->movie());
    }
}

void FormTest::infoButtonShowsOnlyItsIcon()
{
    QMainWindow window;
    Ui_TarnokRerov form;
    form.setupUi(&window);

    QVERIFY(form.InfoButton->text().isEmpty());
    QVERIFY(form.InfoButton->isFlat());
    // The icon size is 29 x 31, but the pixmap asked for at that size comes back at the file's 26
    // x 26.
    QCOMPARE(form.InfoButton->iconSize(), QSize(29, 31));
    const QIcon icon = form.InfoButton->icon();
    QVERIFY(!icon.isNull());
    const QImage expected(":/ZezazaduvezarGraphics/info/info-26.png");
    // The icon is the file at its own size, in the normal mode and the off state.
    QCOMPARE(icon.pixmap(QSize(29, 31), QIcon::Normal, QIcon::Off).size(), QSize(26, 26));
    // Both sides are converted to one format, so that the comparison is of pixels and not of
    // formats.
    QCOMPARE(icon.pixmap(QSize(26, 26), QIcon::Normal, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void FormTest::infoButtonClickReachesTheSlotByName()
{
    InfoSlotWindow window;
    Ui_TarnokRerov form;
    form.setupUi(&window);
    // The window is shown and exposed, so that the mouse click is delivered to the button.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(form.InfoButton, Qt::LeftButton);
    // A single click must reach the slot once, through the connection that setupUi made by name.
    QCOMPARE(window.infoClicks, 1);
}

// The .moc include below is needed for the Q_OBJECT classes declared in this file.
QTEST_MAIN(FormTest)
#include "tst_form.moc"
