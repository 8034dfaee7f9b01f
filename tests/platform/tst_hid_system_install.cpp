// Nothing reaches the machine's HID devices unless a HID system was installed.
#include <QProcess>
#include <QtTest>

class TestHidSystemInstall : public QObject {
    Q_OBJECT
private slots:
    void searchWithoutAnInstalledSystemFailsLoudly();
};

// Runs the helper program and expects it to crash within 30 seconds rather than exit normally,
// with the fatal message on standard error naming the missing HID system.
void TestHidSystemInstall::searchWithoutAnInstalledSystemFailsLoudly()
{
    QProcess program;
    program.start(QStringLiteral(NOT_INSTALLED_PROGRAM), QStringList());
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QVERIFY2(program.readAllStandardError().contains("No HID system installed"), "the fatal message names the cause");
}

QTEST_GUILESS_MAIN(TestHidSystemInstall)
#include "tst_hid_system_install.moc"
