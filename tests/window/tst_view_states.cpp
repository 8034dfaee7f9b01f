// The view rules: which pictures the window shows for a remote control that answers, for none,
// and at the start and end of each transfer. Every widget a rule sets starts
// from the opposite of what the rule gives it; every widget a rule keeps starts shown in one run
// of the row and hidden in the other, and must come out as it went in.
#include "ChunkPlan.h"
#include "SimulatedHidSystem.h"
#include "WindowTestSupport.h"

#include <QtTest>

using namespace WindowTest;

namespace {

// Any marks a flag that addRows expands into both values. The loop counters 0 and 1 are compared
// against No and Yes as integers; readDone and fileLoaded go through bool(), so the tables give
// them only No or Yes.
enum Flag { No, Yes, Any };

// The two rule tables below, by the view operation they hold for.
const char *const RemoteAnswers = "remote answers";
// Each string is both the prefix of a data-row name and the operation column that viewRules
// compares to pick which view call to make.
const char *const NoUsableRemote = "no usable remote";

// Holds the four flags to set on the window before the call, and the letters for what each group
// and mark must show after it.
struct ViewRow {
    const char *name;
    Flag readDone, configSaved, fileLoaded, programDone;
    // Read, save, load, program group: 'A' active, 'G' grey.
    const char *groups;
    // One letter per mark column: 's' shown, 'h' hidden, 'k' kept.
    const char *marks;
};

// Marks: MasterReadOK, ReadNotSuccessLabel, SaveCurrentOK, ConfigOKLabel.
const QStringList ConnectedMarks = {"MasterReadOK", "ReadNotSuccessLabel", "SaveCurrentOK", "ConfigOKLabel"};
// Example: "loaded" sets only fileLoaded and greys the save group (second letter 'G'). It must
// show ConfigOKLabel (fourth mark 's') and hide the other three marks.
const ViewRow ConnectedTable[] = {
    {"nothing read or loaded", No, Any, No, Any, "AGAG", "kkhh"},
    {"loaded", No, No, Yes, No, "AGAA", "hhhs"},
    {"loaded, programmed", No, No, Yes, Yes, "AGAA", "hkhs"},
    {"read", Yes, No, No, No, "AAAA", "skkh"},
    {"read, programmed", Yes, No, No, Yes, "AAAA", "kkkh"},
    {"read, saved", Yes, Yes, No, No, "AAAA", "kksk"},
    {"read, saved, programmed", Yes, Yes, No, Yes, "AAAA", "kksh"},
};

// Marks: MasterReadOK, SaveCurrentOK, ConfigOKLabel, ProgSlaveOK.
const QStringList DisconnectedMarks = {"MasterReadOK", "SaveCurrentOK", "ConfigOKLabel", "ProgSlaveOK"};
// Here ProgSlaveOK takes the mark column that ReadNotSuccessLabel has in the connected table; that
// cross's rule comes from the fixed rules instead.
const ViewRow DisconnectedTable[] = {
    {"nothing read or loaded", No, Any, No, Any, "GGGG", "hhhh"},
    {"loaded", No, No, Yes, No, "GGAG", "hhsk"},
    {"loaded, programmed", No, No, Yes, Yes, "GGAG", "kksh"},
    {"read", Yes, No, No, No, "AGGG", "kkkk"},
    {"read, programmed", Yes, No, No, Yes, "AGGG", "skkh"},
    {"read, saved", Yes, Yes, No, No, "AAGG", "sskk"},
    {"read, saved, programmed", Yes, Yes, No, Yes, "AAGG", "sskh"},
};

// Widget name -> the visibility the call must leave: 's', 'h' or 'k'.
using Rules = QMap<QString, char>;
} // namespace
// Registering the map type lets it be a QTest column. The macro has to sit at global scope, so the
// anonymous namespace is closed around it.
Q_DECLARE_METATYPE(Rules)
namespace {

// Each group's coloured widgets are shown when its letter is 'A' and its grey widgets are shown
// otherwise; then each mark takes its letter as is. row.groups needs at least Groups.size()
// letters and row.marks at least markNames.size().
Rules rulesOf(const ViewRow &row, const QStringList &markNames)
{
    Rules rules;
    for (int g = 0; g < Groups.size(); ++g) {
        const bool active = row.groups[g] == 'A';
        for (const QString &name : Groups[g].coloured)
            rules[name] = active ? 's' : 'h';
        for (const QString &name : Groups[g].grey)
            rules[name] = active ? 'h' : 's';
    }
    for (int m = 0; m < markNames.size(); ++m)
        rules[markNames[m]] = row.marks[m];
    return rules;
}

// Fixed rules are written after the row's, so they win for any widget both name. Each concrete
// flag combination gives two data rows, kept shown and kept hidden, and each Any flag doubles
// that. Example: "nothing read or loaded" has two Any flags, giving 2×2×2 = 8 rows, and each other
// row gives 2, so 20 per table.
void addRows(const char *operation, const ViewRow *table, int size, const QStringList &markNames, const Rules &fixed)
{
    for (int r = 0; r < size; ++r) {
        const ViewRow &row = table[r];
        Rules rules = rulesOf(row, markNames);
        for (auto it = fixed.begin(); it != fixed.end(); ++it)
            rules[it.key()] = it.value();
        for (int saved = 0; saved < 2; ++saved) {
            if (row.configSaved != Any && saved != row.configSaved)
                continue;
            for (int programmed = 0; programmed < 2; ++programmed) {
                if (row.programDone != Any && programmed != row.programDone)
                    continue;
                // Running with kept widgets both shown and hidden proves the call leaves them
                // alone, instead of happening to set the value they already had.
                for (bool keptShown : {true, false}) {
                    QString name = QString(operation) + ": " + row.name;
                    if (row.configSaved == Any)
                        name += saved ? ", saved before" : ", never saved";
                    if (row.programDone == Any)
                        name += programmed ? ", programmed before" : ", never programmed";
                    name += keptShown ? " | kept shown" : " | kept hidden";
                    // Row names must be unique within a test function; the Any suffixes and the
                    // kept suffix are what keep them apart.
                    QTest::newRow(qPrintable(name)) << QString(operation) << bool(row.readDone) << bool(saved)
                                                    << bool(row.fileLoaded) << bool(programmed) << rules << keptShown;
                }
            }
        }
    }
}

// Sets each widget to the opposite of what its rule gives it, and each kept one as asked.
void presetAgainst(const TarnokRerov &window, const Rules &rules, bool keptShown)
{
    // A 'k' widget starts as keptShown, an 's' widget starts hidden and an 'h' widget starts
    // shown. So a call that never touches a widget fails that widget's rule.
    for (auto it = rules.begin(); it != rules.end(); ++it)
        widget(window, it.key())->setVisible(it.value() == 'k' ? keptShown : it.value() == 'h');
}

void checkRules(const TarnokRerov &window, const Rules &rules, bool keptShown)
{
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        // isHidden reports only the widget's own explicit state, independent of whether the window
        // itself is on screen.
        const bool shown = it.value() == 's' || (it.value() == 'k' && keptShown);
        QVERIFY2(widget(window, it.key())->isHidden() != shown,
                 qPrintable(it.key() + (shown ? " should be shown" : " should be hidden")));
    }
}

// Members are built in declaration order, so the simulated HID system exists before the window and
// outlives it. access is built from window, so it must come after it.
struct Fixture {
    SimulatedHidSystem system;
    TarnokRerov window;
    TarnokRerovTestAccess access{window};

    // The access getters return references, so these assignments set the window's own flags
    // directly before a view call.
    void setFlags(bool readDone, bool configSaved, bool fileLoaded, bool programDone)
    {
        access.readDone() = readDone;
        access.configSaved() = configSaved;
        access.fileLoaded() = fileLoaded;
        access.programDone() = programDone;
    }
};

} // namespace

// Each test function builds its own Fixture or ShownWindow, so no widget state carries over
// between rows.
class TestViewStates : public QObject {
    Q_OBJECT
private slots:
    void viewRules_data();
    void viewRules();
    void failureCrossesWithoutARemote_data();
    void failureCrossesWithoutARemote();
    void pollChoosesTheView_data();
    void pollChoosesTheView();
    void readStarts_data();
    void readStarts();
    void programmingTickThroughARead_data();
    void programmingTickThroughARead();
    void readEnds_data();
    void readEnds();
    void programmingStarts();
    void programmingEnds_data();
    void programmingEnds();
};

void TestViewStates::viewRules_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("readDone");
    QTest::addColumn<bool>("configSaved");
    QTest::addColumn<bool>("fileLoaded");
    QTest::addColumn<bool>("programDone");
    QTest::addColumn<Rules>("rules");
    QTest::addColumn<bool>("keptShown");

    // The remote's marks; the program group's marks and the grey tick are never touched.
    const Rules connected{{"DeviceConnectedGreen", 's'}, {"DeviceNotconnectedGrey", 's'},
                          {"DeviceNotConnectedRed", 'h'}, {"DeviceConnectedGrey", 'k'},
                          {"ProgSlaveOK", 'k'},           {"ProgNotSuccessLabel", 'k'}};
    // std::size gives the 7 table rows, which addRows expands into 20 data rows.
    addRows(RemoteAnswers, ConnectedTable, int(std::size(ConnectedTable)), ConnectedMarks, connected);
    // Both workers' success is true: the crosses are hidden.
    const Rules disconnected{{"DeviceConnectedGreen", 'h'},   {"DeviceConnectedGrey", 's'},
                             {"DeviceNotconnectedGrey", 's'}, {"DeviceNotConnectedRed", 's'},
                             {"ReadNotSuccessLabel", 'h'},    {"ProgNotSuccessLabel", 'h'}};
    addRows(NoUsableRemote, DisconnectedTable, int(std::size(DisconnectedTable)), DisconnectedMarks, disconnected);
}

void TestViewStates::viewRules()
{
    QFETCH(QString, operation);
    QFETCH(bool, readDone);
    QFETCH(bool, configSaved);
    QFETCH(bool, fileLoaded);
    QFETCH(bool, programDone);
    QFETCH(Rules, rules);
    QFETCH(bool, keptShown);
    Fixture fixture;
    // The flags are set before presetting and before the call, because the view operation reads
    // them to choose groups and marks.
    fixture.setFlags(readDone, configSaved, fileLoaded, programDone);
    presetAgainst(fixture.window, rules, keptShown);

    // Any operation other than RemoteAnswers takes the disconnected branch.
    if (operation == RemoteAnswers)
        fixture.access.showDeviceConnected();
    else
        fixture.access.showDeviceDisconnected();

    checkRules(fixture.window, rules, keptShown);
}

void TestViewStates::failureCrossesWithoutARemote_data()
{
    QTest::addColumn<bool>("readSucceeded");
    QTest::addColumn<bool>("programmingSucceeded");
    for (bool read : {true, false})
        for (bool programming : {true, false})
            QTest::newRow(qPrintable(QString("read %1, programming %2")
                                         .arg(read ? "succeeded" : "failed", programming ? "succeeded" : "failed")))
                << read << programming;
}

// The crosses follow the workers' last results, whatever the flags.
void TestViewStates::failureCrossesWithoutARemote()
{
    QFETCH(bool, readSucceeded);
    QFETCH(bool, programmingSucceeded);
    Fixture fixture;
    const Ui_TarnokRerov &ui = fixture.access.ui();
    // Both starting visibilities run on the same window, showing that the crosses follow the
    // success flags and not their earlier state.
    for (bool shownBefore : {true, false}) {
        fixture.access.master().success = readSucceeded;
        fixture.access.programDevice().success = programmingSucceeded;
        ui.ReadNotSuccessLabel->setVisible(shownBefore);
        ui.ProgNotSuccessLabel->setVisible(shownBefore);
        fixture.access.showDeviceDisconnected();
        QCOMPARE(ui.ReadNotSuccessLabel->isHidden(), readSucceeded);
        QCOMPARE(ui.ProgNotSuccessLabel->isHidden(), programmingSucceeded);
    }
}

void TestViewStates::pollChoosesTheView_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("remote answers") << true;
    QTest::newRow("no usable remote") << false;
}

void TestViewStates::pollChoosesTheView()
{
    QFETCH(bool, answered);
    Fixture fixture;
    const Ui_TarnokRerov &ui = fixture.access.ui();
    // The answered argument alone must pick between the two views.
    fixture.window.checkDeviceConnection(answered);
    QCOMPARE(ui.DeviceConnectedGreen->isHidden(), !answered);
    QCOMPARE(ui.DeviceNotConnectedRed->isHidden(), answered);
    // The load group is active only with a remote that answers, as nothing was loaded.
    QCOMPARE(ui.ActiveBox3->isHidden(), !answered);
}

void TestViewStates::readStarts_data()
{
    QTest::addColumn<bool>("programCross");
    QTest::newRow("program cross over its tick") << true;
    QTest::newRow("program tick alone") << false;
}

void TestViewStates::readStarts()
{
    QFETCH(bool, programCross);
    Fixture fixture;
    const Ui_TarnokRerov &ui = fixture.access.ui();
    // readDone and the shown widgets stand for a finished earlier read, which the start of a new
    // read must visibly clear.
    fixture.access.readDone() = true;
    for (QWidget *widget : {ui.ProgSlaveOK, ui.ActiveArrowUp, ui.MasterReadOK})
        widget->show();
    ui.ProgNotSuccessLabel->setVisible(programCross);
    ui.ReadLoader->hide();

    // true starts a read; the same call with false ends it, as readEnds exercises.
    fixture.window.Read_Status_Changed(true);

    QVERIFY(!fixture.access.readDone());
    QVERIFY(ui.ProgNotSuccessLabel->isHidden());
    // The tick that the cross covered stood for a failed run and goes with it; a tick alone stays.
    QCOMPARE(ui.ProgSlaveOK->isHidden(), programCross);
    // getDevice's timer stops while the read runs; readEnds checks that it restarts at 300 ms.
    QVERIFY(!fixture.access.getDevice().timer->isActive());
    QVERIFY(ui.ActiveArrowUp->isHidden());
    QVERIFY(ui.MasterReadOK->isHidden());
    QVERIFY(!ui.ReadLoader->isHidden());
}

void TestViewStates::programmingTickThroughARead_data()
{
    QTest::addColumn<bool>("runSucceeds");
    QTest::newRow("failed run, then a read") << false;
    QTest::newRow("good run, then a read") << true;
}

// Through the window's presses: a run, then a read of the same remote, then a poll.
void TestViewStates::programmingTickThroughARead()
{
    QFETCH(bool, runSucceeds);
    // The window must be exposed before clicks are sent to its labels.
    ShownWindow shown;
    QVERIFY(shown.exposed);
    shown.afterGoodRead();
    const Ui_TarnokRerov &ui = shown.access.ui();
    TransferWatch watch(shown.access);
    // A slave; a failing one keeps its old content from the third chunk on.
    shown.remote->setImage(slaveImage());
    if (!runSucceeds)
        shown.remote->keepOldContentFrom(RemoteProtocol::ImageSpace, chunkPlan().at(2).address);

    click(shown.window, ui.ProgramToSlaveLabel);
    // QTRY_COMPARE runs the event loop until the count reaches 1 or its timeout passes, because
    // the transfer ends asynchronously.
    QTRY_COMPARE(watch.programEnds, 1);
    QVERIFY(!ui.ProgSlaveOK->isHidden());
    QCOMPARE(ui.ProgNotSuccessLabel->isHidden(), runSucceeds);

    click(shown.window, ui.getDataFromMasterLabel);
    QTRY_COMPARE(watch.readEnds, 1);
    // The check runs straight after the read and again after one call of the device's run slot,
    // invoked by name. The tick stays only when the earlier run succeeded, and the cross stays
    // hidden.
    for (int poll = 0; poll < 2; ++poll) {
        QVERIFY(ui.ProgNotSuccessLabel->isHidden());
        QCOMPARE(ui.ProgSlaveOK->isHidden(), !runSucceeds);
        QVERIFY(QMetaObject::invokeMethod(&shown.access.getDevice(), "run"));
    }
}

void TestViewStates::readEnds_data()
{
    QTest::addColumn<bool>("succeeded");
    QTest::newRow("read succeeded") << true;
    QTest::newRow("read failed") << false;
}

void TestViewStates::readEnds()
{
    QFETCH(bool, succeeded);
    Fixture fixture;
    const Ui_TarnokRerov &ui = fixture.access.ui();
    // The read is started first so that the end call follows a real start. fileLoaded is set
    // afterwards to show that ending a read clears it.
    fixture.window.Read_Status_Changed(true);
    fixture.access.fileLoaded() = true;
    fixture.access.master().success = succeeded;
    // The cross starts opposite its expected state: shown when the read succeeds, hidden when it
    // fails.
    ui.ReadNotSuccessLabel->setVisible(succeeded);

    fixture.window.Read_Status_Changed(false);

    QCOMPARE(fixture.access.readDone(), succeeded);
    QVERIFY(!fixture.access.fileLoaded());
    // After a failed read the cross covers the tick.
    QCOMPARE(ui.ReadNotSuccessLabel->isHidden(), succeeded);
    QVERIFY(!ui.MasterReadOK->isHidden());
    QVERIFY(!ui.ActiveArrowUp->isHidden());
    QVERIFY(ui.ReadLoader->isHidden());
    QVERIFY(fixture.access.getDevice().timer->isActive());
    // 300 ms is the interval the timer gets when a read ends.
    QCOMPARE(fixture.access.getDevice().timer->interval(), 300);
}

void TestViewStates::programmingStarts()
{
    Fixture fixture;
    const Ui_TarnokRerov &ui = fixture.access.ui();
    // As in readStarts, every widget the start view must hide begins shown and ProgInProgress
    // begins hidden. The cross also begins shown, to show that the start view leaves it.
    fixture.access.programDone() = true;
    for (QWidget *widget : {ui.ActiveProgramSlaveArrowDown, ui.ProgSlaveOK, ui.ProgNotSuccessLabel})
        widget->show();
    ui.ProgInProgress->hide();

    fixture.window.program_status_changed(true);

    QVERIFY(!fixture.access.getDevice().timer->isActive());
    QVERIFY(!fixture.access.programDone());
    QVERIFY(ui.ActiveProgramSlaveArrowDown->isHidden());
    QVERIFY(ui.ProgSlaveOK->isHidden());
    QVERIFY(!ui.ProgInProgress->isHidden());
    // The press hides the cross; the start view leaves it.
    QVERIFY(!ui.ProgNotSuccessLabel->isHidden());
}

void TestViewStates::programmingEnds_data()
{
    QTest::addColumn<bool>("succeeded");
    QTest::newRow("programming succeeded") << true;
    QTest::newRow("programming failed") << false;
}

void TestViewStates::programmingEnds()
{
    QFETCH(bool, succeeded);
    Fixture fixture;
    const Ui_TarnokRerov &ui = fixture.access.ui();
    // Starting first stops the timer, so the timer check after the end proves the end call
    // restarts it.
    fixture.window.program_status_changed(true);
    fixture.access.programDevice().success = succeeded;
    // The cross starts opposite its expected state, as in readEnds.
    ui.ProgNotSuccessLabel->setVisible(succeeded);

    fixture.window.program_status_changed(false);

    QCOMPARE(fixture.access.programDone(), succeeded);
    QCOMPARE(ui.ProgNotSuccessLabel->isHidden(), succeeded);
    QVERIFY(fixture.access.getDevice().timer->isActive());
    QVERIFY(!ui.ActiveProgramSlaveArrowDown->isHidden());
    QVERIFY(!ui.ProgSlaveOK->isHidden());
    QVERIFY(ui.ProgInProgress->isHidden());
}

// QTEST_MAIN creates a QApplication, which the widgets built by these tests require.
QTEST_MAIN(TestViewStates)
#include "tst_view_states.moc"
