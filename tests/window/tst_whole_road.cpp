// A user's whole road on the simulated system, through presses and dialogs only: read a master,
// save its configuration, program a slave; another day load the file and program more slaves,
// one of which will not take it; and remotes pulled out and put back on the way.
#include "ChunkPlan.h"
#include "WindowTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace WindowTest;
using Answer = DialogAnswerer::Answer;

class TestWholeRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readSaveProgramLoadProgram();
};

void TestWholeRoad::initTestCase()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void TestWholeRoad::readSaveProgramLoadProgram()
{
    QTemporaryDir folder;
    const QString file = folder.filePath("master.hex");

    {
        // The master, plugged in before the program starts.
        ShownWindow day(true);
        QVERIFY(day.exposed);
        SimulatedHidSystem &system = day.system;
        SimulatedRemote &master = *day.remote;
        TarnokRerov &window = day.window;
        const Ui_TarnokRerov &ui = day.access.ui();
        TransferWatch watch(day.access);
        QVERIFY(ui.UsbConnectedGreen->isVisible());
        QVERIFY(ui.DeviceConnectedGreen->isVisible());

        click(window, ui.ActiveRemoteLabel);
        QTRY_COMPARE(watch.readEnds, 1);
        QVERIFY(ui.MasterReadOK->isVisible());
        QVERIFY(!ui.ReadNotSuccessLabel->isVisible());
        // The first poll after the read opens the save and program groups.
        QTRY_VERIFY(ui.ActiveSaveLabel->isVisible());
        QVERIFY(ui.ActiveProgramSlaveRemote->isVisible());

        {
            DialogAnswerer answerer({{Answer::Accept, file}});
            click(window, ui.SaveCurrentConfigLabel);
        }
        QCOMPARE(fileContent(file), masterImage());
        QVERIFY(ui.SaveCurrentOK->isVisible());

        master.pullOut();
        QVERIFY(ui.UsbNotConnectedRed->isVisible());
        QVERIFY(ui.DeviceNotConnectedRed->isVisible());
        QVERIFY(ui.ActiveSaveLabel->isVisible());
        QVERIFY(!ui.ActiveProgramSlaveRemote->isVisible());

        SimulatedRemote &slave = system.plugRemote(0x3F8D, 0x0004);
        slave.setImage(slaveImage());
        QVERIFY(ui.UsbConnectedGreen->isVisible());
        QVERIFY(ui.DeviceConnectedGreen->isVisible());
        click(window, ui.ActiveProgramSlaveRemote);
        QTRY_COMPARE(watch.programEnds, 1);
        QCOMPARE(slave.image(), masterImage());
        QVERIFY(ui.ProgSlaveOK->isVisible());
        QVERIFY(!ui.ProgNotSuccessLabel->isVisible());
        slave.pullOut();
    }

    // Another day, without the master: the saved file instead, and a slave plugged in once the
    // program runs.
    ShownWindow day(false);
    QVERIFY(day.exposed);
    SimulatedHidSystem &system = day.system;
    TarnokRerov &window = day.window;
    const TarnokRerovTestAccess &access = day.access;
    const Ui_TarnokRerov &ui = access.ui();
    TransferWatch watch(access);
    SimulatedRemote &second = system.plugRemote(0x7A4F, 0x1001);
    second.setImage(slaveImage());
    QVERIFY(ui.DeviceConnectedGreen->isVisible());
    QVERIFY(!ui.ActiveProgramSlaveRemote->isVisible());

    {
        DialogAnswerer answerer({{Answer::Accept, file}});
        click(window, ui.ActiveBox3Symbol);
    }
    QVERIFY(ui.ConfigOKLabel->isVisible());
    // The poll after the load takes the grey program pictures away.
    QTRY_VERIFY(!ui.DeactiveProgramSlaveRemote->isVisible());
    click(window, ui.ProgramToSlaveLabel);
    QTRY_COMPARE(watch.programEnds, 1);
    QCOMPARE(second.image(), masterImage());
    QVERIFY(ui.ProgSlaveOK->isVisible());
    second.pullOut();

    // This one keeps its old content from the third chunk on.
    SimulatedRemote &stubborn = system.plugRemote();
    stubborn.setImage(slaveImage());
    stubborn.keepOldContentFrom(RemoteProtocol::ImageSpace, chunkPlan().at(2).address);
    QTRY_VERIFY(ui.ActiveProgramSlaveRemote->isVisible());
    click(window, ui.ActiveProgramSlaveArrowDown);
    QTRY_COMPARE(watch.programEnds, 2);
    const int kept = chunkPlan().at(2).offset;
    QCOMPARE(stubborn.image(), masterImage().left(kept) + slaveImage().mid(kept));
    // The red cross over the tick.
    QVERIFY(ui.ProgNotSuccessLabel->isVisible());
    QVERIFY(!access.programDone());

    stubborn.pullOut();
    QVERIFY(ui.UsbNotConnectedRed->isVisible());
    QVERIFY(!ui.UsbConnectedGreen->isVisible());
    QVERIFY(ui.DeviceNotConnectedRed->isVisible());
    QVERIFY(ui.ProgNotSuccessLabel->isVisible());
    QVERIFY(ui.ActiveBox3Symbol->isVisible());
    QVERIFY(!ui.ActiveProgramSlaveRemote->isVisible());

    stubborn.plugBackIn();
    QVERIFY(ui.UsbConnectedGreen->isVisible());
    QVERIFY(!ui.UsbNotConnectedRed->isVisible());
    QVERIFY(ui.DeviceConnectedGreen->isVisible());
    QVERIFY(!ui.DeviceNotConnectedRed->isVisible());
    QVERIFY(ui.ActiveProgramSlaveRemote->isVisible());
}

QTEST_MAIN(TestWholeRoad)
#include "tst_whole_road.moc"
