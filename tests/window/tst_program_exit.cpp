// How the program ends: its own main(), built with a hook that closes the window once shown
// (CloseWhenShown.cpp), runs as a person starts it, on this machine's HID system.
#include <QProcess>
#include <QtTest>

class TestProgramExit : public QObject {
    Q_OBJECT
private slots:
    void closingTheWindowEndsTheProgramCleanly();
};

// The window registers for device notifications on its first paint and is closed after it; what
// goes wrong on the way out (a crash, a hang, an abort, a sanitizer's report) shows in how it ends.
void TestProgramExit::closingTheWindowEndsTheProgramCleanly()
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CLOSING_PROGRAM), QStringList());
    QVERIFY2(process.waitForFinished(120000), "the program ends by itself");
    const QByteArray errors = process.readAllStandardError();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, errors.constData());
    QVERIFY2(process.exitCode() == 0, errors.constData());
}

QTEST_GUILESS_MAIN(TestProgramExit)
#include "tst_program_exit.moc"
