// The udev rule must give access to exactly the remotes that the device search looks for.
#include "RemoteProtocol.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

class TestUdevRule : public QObject {
    Q_OBJECT
private slots:
    void everyRemoteAndNothingElseGetsTheSeatUsersAccess();
};

void TestUdevRule::everyRemoteAndNothingElseGetsTheSeatUsersAccess()
{
    QFile rules(QStringLiteral(UDEV_RULE_FILE));
    QVERIFY2(rules.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(rules.fileName()));

    // The pattern accepts one exact shape of rule line with lowercase four-digit hex IDs, so any
    // other line that is neither empty nor a comment fails the test instead of being skipped.
    static const char pattern[] =
        R"re(^SUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess"$)re";
    const QRegularExpression rule(QString::fromLatin1(pattern));
    QSet<QString> granted;
    for (const QString &line : QString::fromUtf8(rules.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = rule.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        // Each rule is turned into the search's spelling: vendor 7a4f and product 1007 become
        // VID_7A4F&PID_1007, so the two sets compare directly.
        granted.insert(QStringLiteral("VID_%1&PID_%2").arg(match.captured(1), match.captured(2)).toUpper());
    }

    QSet<QString> searched;
    for (const char *id : RemoteProtocol::DeviceIds)
        searched.insert(QString::fromLatin1(id));
    // The equality fails both for a remote without a rule and for a rule granting a device that is
    // not searched for.
    QCOMPARE(granted, searched);
}

QTEST_GUILESS_MAIN(TestUdevRule)
#include "tst_udev_rule.moc"
