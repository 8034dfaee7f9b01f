// Saving and loading the configuration file through Qt's own dialogs, answered by the test.
#include "CapturedMessages.h"
#include "WindowTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace WindowTest;
using Answer = DialogAnswerer::Answer;
using Question = DialogAnswerer::Question;

namespace {

const QByteArray NoFile; // a null array: the file is not there

// Writes beyond `bytes` fail with EFBIG while it lives, for root as for anybody.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit previous{};
    void (*previousHandler)(int);
};

// This thread's file access is checked as an unprivileged user's while it lives, for root too,
// whom folder permissions do not stop otherwise; files it makes are that user's.
class UnprivilegedFileAccess {
public:
    static constexpr uid_t Nobody = 65534;
    UnprivilegedFileAccess()
    {
        if (geteuid() != 0)
            return;
        previousGroup = setfsgid(Nobody);
        previousUser = setfsuid(Nobody);
        dropped = true;
    }
    ~UnprivilegedFileAccess()
    {
        if (!dropped)
            return;
        setfsuid(previousUser);
        setfsgid(previousGroup);
    }
    // False where root may not take another user's ids (setfsuid answers the current id to an invalid one).
    bool inForce() const { return !dropped || uid_t(setfsuid(uid_t(-1))) == Nobody; }
    uid_t saver() const { return dropped ? Nobody : geteuid(); }

private:
    bool dropped = false;
    int previousUser = 0;
    int previousGroup = 0;
};

// A folder's permissions while it lives; its owner gets them all back afterwards.
class FolderPermissions {
public:
    FolderPermissions(const QString &folder, mode_t mode) : folder(QFile::encodeName(folder))
    {
        set = chmod(this->folder.constData(), mode) == 0;
    }
    ~FolderPermissions() { chmod(folder.constData(), 0700); }
    bool set = false;

private:
    const QByteArray folder;
};

struct stat statOf(const QString &path)
{
    struct stat status {};
    stat(QFile::encodeName(path).constData(), &status);
    return status;
}

void addReadDoneRows()
{
    QTest::addColumn<bool>("readDone");
    QTest::newRow("after a good read") << true;
    QTest::newRow("without a good read") << false;
}

// The result ticks that are shown, by object name.
QStringList shownTicks(const Ui_TarnokRerov &ui)
{
    QStringList names;
    for (const QWidget *tick : {ui.MasterReadOK, ui.SaveCurrentOK, ui.ConfigOKLabel, ui.ProgSlaveOK})
        if (!tick->isHidden())
            names << tick->objectName();
    return names;
}

// A shown window whose image is set, and a folder for the files.
struct FileFixture {
    explicit FileFixture(const QByteArray &image = masterImage(), bool withRemote = false) : shown(withRemote)
    {
        shown.access.functions().ReplaceEEPROMData(image);
    }
    QString path(const QString &name) const { return folder.filePath(name); }
    QByteArray image() const { return shown.access.functions().CopyEEPROMData(); }
    // The marks and focus that a cancelled save must change: the save tick shown, the read tick
    // hidden, the focus on a button.
    void beforeACancel(bool readDone)
    {
        shown.access.readDone() = readDone;
        shown.access.ui().SaveCurrentOK->show();
        shown.access.ui().MasterReadOK->hide();
        shown.access.ui().InfoButton->setFocus();
    }

    ShownWindow shown;
    QTemporaryDir folder;
    CapturedMessages messages;
};

} // namespace

Q_DECLARE_METATYPE(DialogAnswerer::Answer)
Q_DECLARE_METATYPE(DialogAnswerer::Question)

class TestConfigurationFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dialogsAsked();
    void save_data();
    void save();
    void replacingUnderTheAppendedName_data();
    void replacingUnderTheAppendedName();
    void saveThatCannotBeWrittenKeepsTheOldFile();
    void failedSaveLeavesNoTick_data();
    void failedSaveLeavesNoTick();
    void saveInAFolder_data();
    void saveInAFolder();
    void saveDuringATransfer();
    void cancelledSave_data();
    void cancelledSave();
    void load_data();
    void load();
    void cancelledLoad_data();
    void cancelledLoad();
    void loadDuringATransfer();
    void loadByPress_data();
    void loadByPress();
    void failedLoadLeavesNoLoadTick_data();
    void failedLoadLeavesNoLoadTick();
    void readImageIsInNoFile_data();
    void readImageIsInNoFile();
    void goodLoadLeavesOnlyItsTick();
    void savedFileLoadsBack();
    void getSavedConfigurationKeepsTheResult_data();
    void getSavedConfigurationKeepsTheResult();
};

void TestConfigurationFile::initTestCase()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void TestConfigurationFile::dialogsAsked()
{
    FileFixture fixture;
    DialogAnswerer answerer;
    fixture.shown.window.SaveCurrentConfiguration();
    fixture.shown.window.LoadHEXFile();

    QCOMPARE(answerer.dialogs.size(), 2);
    const DialogAnswerer::SeenDialog &save = answerer.dialogs[0];
    QCOMPARE(save.caption, QString("Save as..."));
    QCOMPARE(save.mode, QFileDialog::AcceptSave);
    QCOMPARE(save.nameFilters, QStringList{"Hex Files (*.hex)"});
    QCOMPARE(save.proposedFile, QDir::current().absoluteFilePath("untitled.hex"));
    const DialogAnswerer::SeenDialog &open = answerer.dialogs[1];
    QCOMPARE(open.caption, QString("Open File"));
    QCOMPARE(open.mode, QFileDialog::AcceptOpen);
    QCOMPARE(open.nameFilters, QStringList{"Hex Files (*.hex)"});
    QCOMPARE(open.directory, QDir::currentPath());
}

void TestConfigurationFile::save_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("before"); // at the file that is written
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("saved");

    const QByteArray master = masterImage();
    const QByteArray old(1024, 'o');
    QTest::newRow("good image") << master << "config.hex" << NoFile << "config.hex" << master << true;
    QTest::newRow("name without a suffix") << master << "config" << NoFile << "config.hex" << master << true;
    QTest::newRow("another suffix is kept") << master << "config.bin" << NoFile << "config.bin" << master << true;
    QTest::newRow("over a longer file") << master << "config.hex" << QByteArray(5000, 'x') << "config.hex" << master
                                        << true;
    QTest::newRow("empty image after a failed read") << QByteArray() << "config.hex" << NoFile << "config.hex"
                                                     << NoFile << false;
    QTest::newRow("empty image over an old file") << QByteArray() << "config.hex" << old << "config.hex" << old
                                                  << false;
    QTest::newRow("image of another length") << master.left(1000) << "config.hex" << NoFile << "config.hex"
                                             << NoFile << false;
}

void TestConfigurationFile::save()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, typed);
    QFETCH(QByteArray, before);
    QFETCH(QString, written);
    QFETCH(QByteArray, after);
    QFETCH(bool, saved);
    FileFixture fixture(image);
    if (!before.isNull())
        writeFile(fixture.path(written), before);
    fixture.shown.access.fileLoaded() = true;
    DialogAnswerer answerer({{Answer::Accept, fixture.path(typed)}});

    fixture.shown.window.SaveCurrentConfiguration();

    QCOMPARE(fixture.shown.access.fileName(), fixture.path(written));
    QCOMPARE(fileContent(fixture.path(written)), after);
    QCOMPARE(answerer.confirmations.size(), int(!before.isNull()));
    QCOMPARE(fixture.shown.access.ui().SaveCurrentOK->isHidden(), !saved);
    QCOMPARE(fixture.shown.access.configSaved(), saved);
    QCOMPARE(fixture.shown.access.fileLoaded(), !saved);
    QCOMPARE(fixture.messages.texts(), QStringList{QString("config file size %1").arg(after.size())});
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(fixture.folder.path()).entryList(QDir::Files).size(), int(!after.isNull()));
}

void TestConfigurationFile::replacingUnderTheAppendedName_data()
{
    QTest::addColumn<Answer>("dialog");
    QTest::addColumn<Question>("question");
    QTest::addColumn<bool>("replaced");
    // Qt's own dialog checks the name it was given; a platform's dialog may hand it back unchecked.
    const QList<QPair<const char *, Answer>> dialogs = {{"Qt's dialog", Answer::Accept},
                                                        {"a platform's dialog", Answer::Force}};
    for (const auto &dialog : dialogs) {
        QTest::newRow(qPrintable(QString(dialog.first) + ", Yes")) << dialog.second << Question::Yes << true;
        QTest::newRow(qPrintable(QString(dialog.first) + ", No")) << dialog.second << Question::No << false;
        QTest::newRow(qPrintable(QString(dialog.first) + ", question closed"))
            << dialog.second << Question::Close << false;
        QTest::newRow(qPrintable(QString(dialog.first) + ", Return (the question's default)"))
            << dialog.second << Question::Return << false;
    }
}

// "config" typed where config.hex is: the dialog saw a new name, so the window asks about the one
// that is written. Declined, it is a cancelled save.
void TestConfigurationFile::replacingUnderTheAppendedName()
{
    QFETCH(Answer, dialog);
    QFETCH(Question, question);
    QFETCH(bool, replaced);
    FileFixture fixture;
    TarnokRerovTestAccess &access = fixture.shown.access;
    fixture.beforeACancel(true);
    const QString path = fixture.path("config.hex");
    const QByteArray old(1024, 'o');
    writeFile(path, old);
    DialogAnswerer answerer({{dialog, fixture.path("config")}});
    answerer.question = question;

    fixture.shown.window.SaveCurrentConfiguration();

    QCOMPARE(answerer.dialogs.size(), 1);
    QCOMPARE(answerer.confirmations.size(), 1);
    QVERIFY2(answerer.confirmations.first().contains("config.hex"), qPrintable(answerer.confirmations.first()));
    QCOMPARE(fileContent(path), replaced ? masterImage() : old);
    QCOMPARE(access.fileName(), replaced ? path : QString());
    QCOMPARE(access.ui().SaveCurrentOK->isHidden(), !replaced);
    QCOMPARE(access.configSaved(), replaced);
    QCOMPARE(fixture.messages.texts(), replaced ? QStringList{"config file size 1024"} : QStringList());
    QCOMPARE(QDir(fixture.folder.path()).entryList(QDir::Files), QStringList{"config.hex"});
    if (!replaced) {
        QVERIFY(!access.ui().MasterReadOK->isHidden());
        QTRY_VERIFY(fixture.shown.window.isActiveWindow());
        QVERIFY(fixture.shown.window.hasFocus());
    }
}

void TestConfigurationFile::saveThatCannotBeWrittenKeepsTheOldFile()
{
    FileFixture fixture;
    const QByteArray old(1024, 'o');
    writeFile(fixture.path("config.hex"), old);
    DialogAnswerer answerer({{Answer::Accept, fixture.path("config.hex")}});
    {
        FileSizeLimit limit(100);
        fixture.shown.window.SaveCurrentConfiguration();
    }
    QCOMPARE(answerer.confirmations.size(), 1);
    QCOMPARE(fileContent(fixture.path("config.hex")), old);
    QVERIFY(fixture.shown.access.ui().SaveCurrentOK->isHidden());
    QVERIFY(!fixture.shown.access.configSaved());
    QCOMPARE(fixture.messages.texts(), QStringList{"config file size 1024"});
    QCOMPARE(QDir(fixture.folder.path()).entryList(QDir::Files), QStringList{"config.hex"});
}

void TestConfigurationFile::failedSaveLeavesNoTick_data()
{
    QTest::addColumn<QString>("failing"); // the name the failed save is given
    QTest::addColumn<bool>("wholeImage");
    QTest::newRow("no file can be made there") << "missing/b.hex" << true;
    QTest::newRow("no whole image to save") << "b.hex" << false;
}

// A good save, a failed one, a good one again, each followed by a poll of the remote that answers:
// the tick of the first save must not stand for the second, at once or at the poll.
void TestConfigurationFile::failedSaveLeavesNoTick()
{
    QFETCH(QString, failing);
    QFETCH(bool, wholeImage);
    ShownWindow shown;
    QVERIFY(shown.exposed);
    shown.afterGoodRead();
    const Ui_TarnokRerov &ui = shown.access.ui();
    QTemporaryDir folder;
    DialogAnswerer answerer({{Answer::Accept, folder.filePath("a.hex")},
                             {Answer::Force, folder.filePath(failing)},
                             {Answer::Accept, folder.filePath("c.hex")}});
    const auto saveThenPoll = [&](bool succeeds) {
        shown.window.SaveCurrentConfiguration();
        for (int poll = 0; poll < 2; ++poll) {
            QCOMPARE(ui.SaveCurrentOK->isHidden(), !succeeds);
            QCOMPARE(shown.access.configSaved(), succeeds);
            QVERIFY(QMetaObject::invokeMethod(&shown.access.getDevice(), "run"));
        }
    };

    saveThenPoll(true);
    if (!wholeImage)
        shown.access.functions().ReplaceEEPROMData(QByteArray());
    saveThenPoll(false);
    QVERIFY(!QFile::exists(folder.filePath(failing)));
    QCOMPARE(shown.access.functions().CopyEEPROMData(), wholeImage ? masterImage() : QByteArray());
    shown.access.functions().ReplaceEEPROMData(masterImage());
    saveThenPoll(true);
    QCOMPARE(answerer.dialogs.size(), 3);
    QCOMPARE(fileContent(folder.filePath("c.hex")), masterImage());
}

void TestConfigurationFile::saveInAFolder_data()
{
    QTest::addColumn<bool>("folderTakesNewFiles");
    QTest::addColumn<int>("oldFileMode"); // -1: there is no old file
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("open folder: a new file replaces the old") << true << 0666 << true << false;
    QTest::newRow("closed folder, writable file: written in place") << false << 0666 << true << true;
    QTest::newRow("closed folder, read-only file: kept whole") << false << 0444 << false << false;
    QTest::newRow("closed folder, no file: none made") << false << -1 << false << false;
}

// Saved by an unprivileged user over a file of another's (root's, when the test runs as root),
// with a hard link to the old file beside it.
void TestConfigurationFile::saveInAFolder()
{
    QFETCH(bool, folderTakesNewFiles);
    QFETCH(int, oldFileMode);
    QFETCH(bool, saved);
    QFETCH(bool, inPlace);
    FileFixture fixture;
    const QString path = fixture.path("config.hex");
    const QString link = fixture.path("link.hex");
    const QByteArray old(1024, 'o');
    const bool oldFile = oldFileMode >= 0;
    QStringList names;
    if (oldFile) {
        writeFile(path, old);
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
        QCOMPARE(chmod(QFile::encodeName(path).constData(), mode_t(oldFileMode)), 0);
        names << "config.hex" << "link.hex";
    } else if (saved) {
        names << "config.hex";
    }
    const struct stat before = statOf(path);
    DialogAnswerer answerer({{Answer::Accept, path}});
    uid_t saver = 0;
    {
        FolderPermissions permissions(fixture.folder.path(), folderTakesNewFiles ? 0777 : 0555);
        QVERIFY(permissions.set);
        UnprivilegedFileAccess unprivileged;
        if (!unprivileged.inForce())
            QSKIP("Root here may not check file access as another user, and folder permissions do not stop root");
        if (!QFileInfo(fixture.folder.path()).isDir())
            QSKIP("The temporary folder lies where an unprivileged user cannot reach it");
        saver = unprivileged.saver();
        fixture.shown.window.SaveCurrentConfiguration();
    }

    QCOMPARE(answerer.confirmations.size(), int(oldFile));
    QCOMPARE(fileContent(path), saved ? masterImage() : oldFile ? old : NoFile);
    QCOMPARE(fixture.shown.access.ui().SaveCurrentOK->isHidden(), !saved);
    QCOMPARE(fixture.shown.access.configSaved(), saved);
    QCOMPARE(fixture.messages.texts(), QStringList{QString("config file size %1").arg(oldFile || saved ? 1024 : 0)});
    if (oldFile) {
        // A new file is the saver's, and the link keeps the old one; a file written in place stays
        // what it was, and the link sees the new content.
        const bool newFile = saved && !inPlace;
        const struct stat after = statOf(path);
        QCOMPARE(after.st_ino != before.st_ino, newFile);
        QCOMPARE(after.st_uid, newFile ? saver : before.st_uid);
        QCOMPARE(fileContent(link), inPlace ? masterImage() : old);
    }
    // No temporary file is left behind.
    QCOMPARE(QDir(fixture.folder.path()).entryList(QDir::Files, QDir::Name), names);
}

void TestConfigurationFile::saveDuringATransfer()
{
    FileFixture fixture;
    DialogAnswerer answerer({{Answer::Accept, fixture.path("config.hex")}});
    DeviceLockHolder holder(fixture.shown.access.functions());
    fixture.shown.window.SaveCurrentConfiguration();
    QVERIFY(!holder.gaveUpWaiting());
    holder.release();

    QVERIFY(!QFile::exists(fixture.path("config.hex")));
    QVERIFY(fixture.shown.access.ui().SaveCurrentOK->isHidden());
    QVERIFY(!fixture.shown.access.configSaved());
}

void TestConfigurationFile::cancelledSave_data()
{
    QTest::addColumn<bool>("readDone");
    QTest::addColumn<bool>("savedBefore");
    QTest::newRow("after a good read") << true << false;
    QTest::newRow("without a good read") << false << false;
    QTest::newRow("after a good save") << true << true;
}

// With a remote that answers: the cancel takes the tick away, and the next poll brings back only
// the tick of a file that still holds the image.
void TestConfigurationFile::cancelledSave()
{
    QFETCH(bool, readDone);
    QFETCH(bool, savedBefore);
    FileFixture fixture(masterImage(), true);
    TarnokRerovTestAccess &access = fixture.shown.access;
    QList<DialogAnswerer::Reply> replies{{Answer::Cancel, {}}};
    if (savedBefore)
        replies.prepend({Answer::Accept, fixture.path("a.hex")});
    DialogAnswerer answerer(replies);
    if (savedBefore)
        fixture.shown.window.SaveCurrentConfiguration();
    fixture.beforeACancel(readDone);

    fixture.shown.window.SaveCurrentConfiguration();

    QCOMPARE(answerer.dialogs.size(), 1 + int(savedBefore));
    QVERIFY(access.fileName().isEmpty());
    QVERIFY(access.ui().SaveCurrentOK->isHidden());
    QCOMPARE(access.ui().MasterReadOK->isHidden(), !readDone);
    QCOMPARE(access.configSaved(), savedBefore);
    QCOMPARE(fixture.messages.texts(), savedBefore ? QStringList{"config file size 1024"} : QStringList());
    // Back to the front, with the focus on the window itself.
    QTRY_VERIFY(fixture.shown.window.isActiveWindow());
    QVERIFY(fixture.shown.window.hasFocus());
    fixture.shown.poll();
    QCOMPARE(access.ui().SaveCurrentOK->isHidden(), !savedBefore);
}

void TestConfigurationFile::load_data()
{
    QTest::addColumn<QString>("kind"); // "file", "directory" or "missing"
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("1024 bytes") << "file" << masterImage() << true;
    QTest::newRow("empty file") << "file" << QByteArray("") << false;
    QTest::newRow("1023 bytes") << "file" << masterImage().left(1023) << false;
    QTest::newRow("1025 bytes") << "file" << masterImage() + 'x' << false;
    QTest::newRow("a directory") << "directory" << QByteArray() << false;
    QTest::newRow("a file that is gone") << "missing" << QByteArray() << false;
}

void TestConfigurationFile::load()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);
    FileFixture fixture(slaveImage());
    const QString path = fixture.path("config.hex");
    if (kind == "file")
        writeFile(path, content);
    else if (kind == "directory")
        QVERIFY(QDir(fixture.folder.path()).mkdir("config.hex"));
    // The dialog itself refuses a directory or a missing file; other dialogs may not.
    DialogAnswerer answerer({{kind == "file" ? Answer::Accept : Answer::Force, path}});

    QCOMPARE(fixture.shown.window.LoadHEXFile(), loaded);

    QCOMPARE(answerer.dialogs.size(), 1);
    QCOMPARE(fixture.image(), loaded ? content : slaveImage());
    QCOMPARE(fixture.messages.texts(), loaded ? QStringList() : QStringList{"File cannot be loaded"});
}

void TestConfigurationFile::cancelledLoad_data()
{
    addReadDoneRows();
}

void TestConfigurationFile::cancelledLoad()
{
    QFETCH(bool, readDone);
    FileFixture fixture;
    fixture.shown.access.readDone() = readDone;
    fixture.shown.access.ui().MasterReadOK->hide();
    DialogAnswerer answerer({{Answer::Cancel, {}}});

    QVERIFY(!fixture.shown.window.LoadHEXFile());

    QCOMPARE(fixture.image(), masterImage());
    QCOMPARE(fixture.shown.access.ui().MasterReadOK->isHidden(), !readDone);
    QCOMPARE(fixture.messages.texts(), readDone ? QStringList() : QStringList{"File cannot be loaded"});
}

void TestConfigurationFile::loadDuringATransfer()
{
    FileFixture fixture(slaveImage());
    writeFile(fixture.path("config.hex"), masterImage());
    DialogAnswerer answerer({{Answer::Accept, fixture.path("config.hex")}});
    auto holder = std::make_unique<DeviceLockHolder>(fixture.shown.access.functions());
    QVERIFY(!fixture.shown.window.LoadHEXFile());
    QVERIFY(!holder->gaveUpWaiting());
    holder.reset();

    QCOMPARE(fixture.image(), slaveImage());
    QCOMPARE(fixture.messages.texts(), QStringList{"File cannot be loaded"});
}

void TestConfigurationFile::loadByPress_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("good file") << masterImage() << true;
    QTest::newRow("short file") << masterImage().left(1000) << false;
}

// A press on the load group with a remote present and nothing read yet (the program group grey);
// a poll during the dialog gives the same view.
void TestConfigurationFile::loadByPress()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);
    ShownWindow shown;
    QVERIFY(shown.exposed);
    shown.access.configSaved() = true;
    QTemporaryDir folder;
    writeFile(folder.filePath("config.hex"), content);
    const Ui_TarnokRerov &ui = shown.access.ui();
    for (QWidget *tick : {ui.SaveCurrentOK, ui.MasterReadOK, ui.ProgSlaveOK, ui.ConfigOKLabel})
        tick->show();
    DialogAnswerer answerer({{Answer::Accept, folder.filePath("config.hex")}});

    click(shown.window, ui.getSavedConfigLabel);

    QCOMPARE(answerer.dialogs.size(), 1);
    for (QWidget *tick : {ui.SaveCurrentOK, ui.MasterReadOK, ui.ProgSlaveOK})
        QVERIFY(tick->isHidden());
    QCOMPARE(ui.ConfigOKLabel->isHidden(), !loaded);
    QCOMPARE(shown.access.fileLoaded(), loaded);
    QCOMPARE(shown.access.configSaved(), !loaded);
    QVERIFY(!shown.access.readDone());
    for (const QString &name : Groups[3].coloured)
        QVERIFY2(widget(shown.window, name)->isHidden() != loaded, qPrintable(name));
}

void TestConfigurationFile::failedLoadLeavesNoLoadTick_data()
{
    QTest::addColumn<Answer>("answer"); // to the second load's dialog
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("transferHoldsTheImage");
    QTest::addColumn<bool>("kept"); // the first load's tick and flag stand after the second load
    QTest::newRow("a 1023-byte file") << Answer::Accept << "short.hex" << false << false;
    QTest::newRow("a file that is gone") << Answer::Force << "gone.hex" << false << false;
    QTest::newRow("a transfer holds the image") << Answer::Accept << "b.hex" << true << false;
    QTest::newRow("cancelled") << Answer::Cancel << QString() << false << true;
}

// A good load of a.hex, then a second load, with a poll while its dialog is up that draws a.hex's
// tick again, then a good load. After the second the image is still a.hex's, but it came from
// the last load only when that was cancelled: a file that failed leaves no load tick, at once
// or at a poll, and no program group.
void TestConfigurationFile::failedLoadLeavesNoLoadTick()
{
    QFETCH(Answer, answer);
    QFETCH(QString, file);
    QFETCH(bool, transferHoldsTheImage);
    QFETCH(bool, kept);
    ShownWindow shown;
    QVERIFY(shown.exposed);
    const Ui_TarnokRerov &ui = shown.access.ui();
    QTemporaryDir folder;
    writeFile(folder.filePath("a.hex"), slaveImage());
    writeFile(folder.filePath("b.hex"), masterImage());
    writeFile(folder.filePath("short.hex"), masterImage().left(1023));
    std::unique_ptr<DeviceLockHolder> holder;
    bool hiddenByThePress = false;
    bool drawnWhileAsked = false;
    const auto pollWhileAsked = [&] {
        hiddenByThePress = ui.ConfigOKLabel->isHidden();
        shown.poll();
        drawnWhileAsked = !ui.ConfigOKLabel->isHidden();
        // Taken after the poll, which a held device would skip.
        if (transferHoldsTheImage)
            holder = std::make_unique<DeviceLockHolder>(shown.access.functions());
    };
    DialogAnswerer answerer({{Answer::Accept, folder.filePath("a.hex")},
                             {answer, file.isEmpty() ? QString() : folder.filePath(file), pollWhileAsked},
                             {Answer::Accept, folder.filePath("b.hex")}});

    click(shown.window, ui.getSavedConfigLabel);
    QCOMPARE(shownTicks(ui), QStringList{"ConfigOKLabel"});
    QVERIFY(shown.access.fileLoaded());
    shown.poll();
    CapturedMessages messages;

    click(shown.window, ui.getSavedConfigLabel);
    if (holder) {
        QVERIFY(!holder->gaveUpWaiting());
        holder.reset();
    }

    QCOMPARE(answerer.dialogs.size(), 2);
    QVERIFY(hiddenByThePress);
    QVERIFY(drawnWhileAsked);
    const QStringList ticks = kept ? QStringList{"ConfigOKLabel"} : QStringList();
    for (int poll = 0; poll <= 2; ++poll) {
        if (poll > 0)
            shown.poll();
        QCOMPARE(shownTicks(ui), ticks);
        QCOMPARE(shown.access.fileLoaded(), kept);
        for (const QString &name : Groups[3].coloured)
            QVERIFY2(widget(shown.window, name)->isHidden() != kept, qPrintable(name));
    }
    QCOMPARE(shown.access.functions().CopyEEPROMData(), slaveImage());
    QCOMPARE(messages.texts(), QStringList{"File cannot be loaded"});
    QVERIFY(answerer.confirmations.isEmpty());

    click(shown.window, ui.getSavedConfigLabel);
    QCOMPARE(answerer.dialogs.size(), 3);
    QCOMPARE(shownTicks(ui), QStringList{"ConfigOKLabel"});
    QVERIFY(shown.access.fileLoaded());
    QCOMPARE(shown.access.functions().CopyEEPROMData(), masterImage());
}

void TestConfigurationFile::readImageIsInNoFile_data()
{
    QTest::addColumn<bool>("saved"); // the image before the read was saved; else loaded
    QTest::newRow("saved before") << true;
    QTest::newRow("loaded before") << false;
}

// The image in memory is in a file, saved or loaded; a good read brings another one from the
// remote. Its end takes the file's tick and flag away before any poll has redrawn the view (the
// poll is held back here), and neither comes back with the remote pulled out or plugged in.
void TestConfigurationFile::readImageIsInNoFile()
{
    QFETCH(bool, saved);
    ShownWindow shown;
    QVERIFY(shown.exposed);
    const TarnokRerovTestAccess &access = shown.access;
    const Ui_TarnokRerov &ui = access.ui();
    QTemporaryDir folder;
    const QString file = folder.filePath("m1.hex");
    if (!saved)
        writeFile(file, masterImage());
    QWidget *const fileGroup = saved ? ui.SaveCurrentConfigLabel : ui.getSavedConfigLabel;
    QWidget *const fileTick = saved ? ui.SaveCurrentOK : ui.ConfigOKLabel;
    bool &fileFlag = saved ? access.configSaved() : access.fileLoaded();
    TransferWatch watch(access, TransferWatch::PollAfterTheEnd::StaysStopped);
    DialogAnswerer answerer({{Answer::Accept, file}, {Answer::Accept, saved ? folder.filePath("m2.hex") : file}});

    if (saved) {
        click(shown.window, ui.ActiveRemoteLabel);
        QTRY_COMPARE(watch.readEnds, 1);
        shown.poll();
    }
    click(shown.window, fileGroup);
    QVERIFY(!fileTick->isHidden());
    QVERIFY(fileFlag);
    QCOMPARE(fileContent(file), masterImage());

    shown.remote->setImage(slaveImage());
    const int readsBefore = watch.readEnds;
    click(shown.window, ui.ActiveRemoteLabel);
    QTRY_COMPARE(watch.readEnds, readsBefore + 1);
    QVERIFY(access.readDone());
    QCOMPARE(access.functions().CopyEEPROMData(), slaveImage());
    const auto onlyTheReadTick = [&](const char *when) {
        QVERIFY2(shownTicks(ui) == QStringList{"MasterReadOK"}, qPrintable(when + (": " + shownTicks(ui).join(' '))));
        QVERIFY2(!fileFlag, when);
    };
    onlyTheReadTick("at the read's end");
    shown.remote->pullOut();
    onlyTheReadTick("pulled out");
    shown.remote->plugBackIn();
    onlyTheReadTick("plugged back in");
    shown.poll();
    onlyTheReadTick("at a poll");

    click(shown.window, fileGroup);
    QCOMPARE(answerer.dialogs.size(), 2);
    QVERIFY(!fileTick->isHidden());
    QVERIFY(fileFlag);
}

// Read, saved and programmed, then a load whose dialog sees a poll and the remote pulled out,
// both drawing the read's and the save's ticks again: after the load only its own tick is shown,
// with no remote and with one.
void TestConfigurationFile::goodLoadLeavesOnlyItsTick()
{
    ShownWindow shown;
    QVERIFY(shown.exposed);
    const TarnokRerovTestAccess &access = shown.access;
    const Ui_TarnokRerov &ui = access.ui();
    QTemporaryDir folder;
    writeFile(folder.filePath("b.hex"), slaveImage());
    QStringList drawnWhileAsked;
    const auto pollAndPullOut = [&] {
        shown.poll();
        shown.remote->pullOut();
        drawnWhileAsked = shownTicks(ui);
    };
    DialogAnswerer answerer(
        {{Answer::Accept, folder.filePath("m.hex")}, {Answer::Accept, folder.filePath("b.hex"), pollAndPullOut}});
    TransferWatch watch(access);
    click(shown.window, ui.ActiveRemoteLabel);
    QTRY_COMPARE(watch.readEnds, 1);
    shown.poll();
    click(shown.window, ui.SaveCurrentConfigLabel);
    click(shown.window, ui.ActiveProgramSlaveRemote);
    QTRY_COMPARE(watch.programEnds, 1);
    QCOMPARE(shownTicks(ui), (QStringList{"MasterReadOK", "SaveCurrentOK", "ProgSlaveOK"}));

    click(shown.window, ui.getSavedConfigLabel);

    QCOMPARE(answerer.dialogs.size(), 2);
    QCOMPARE(drawnWhileAsked, (QStringList{"MasterReadOK", "SaveCurrentOK"}));
    QCOMPARE(access.functions().CopyEEPROMData(), slaveImage());
    QVERIFY(access.fileLoaded());
    QCOMPARE(shownTicks(ui), QStringList{"ConfigOKLabel"});
    shown.poll();
    QCOMPARE(shownTicks(ui), QStringList{"ConfigOKLabel"});
    shown.remote->plugBackIn();
    QCOMPARE(shownTicks(ui), QStringList{"ConfigOKLabel"});
    shown.poll();
    QCOMPARE(shownTicks(ui), QStringList{"ConfigOKLabel"});
}

void TestConfigurationFile::savedFileLoadsBack()
{
    FileFixture fixture;
    const QString path = fixture.path("config.hex");
    DialogAnswerer answerer({{Answer::Accept, path}, {Answer::Accept, path}});
    fixture.shown.window.SaveCurrentConfiguration();
    fixture.shown.access.functions().ReplaceEEPROMData(slaveImage());

    QVERIFY(fixture.shown.window.LoadHEXFile());

    QCOMPARE(fixture.image(), masterImage());
}

void TestConfigurationFile::getSavedConfigurationKeepsTheResult_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("good file") << masterImage() << true;
    QTest::newRow("long file") << masterImage() + masterImage() << false;
}

void TestConfigurationFile::getSavedConfigurationKeepsTheResult()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);
    FileFixture fixture(slaveImage());
    writeFile(fixture.path("config.hex"), content);
    fixture.shown.access.programDone() = !loaded;
    DialogAnswerer answerer({{Answer::Accept, fixture.path("config.hex")}});

    fixture.shown.window.getSavedConfiguration();

    QCOMPARE(fixture.shown.access.programDone(), loaded);
    QCOMPARE(fixture.image(), loaded ? content : slaveImage());
}

QTEST_MAIN(TestConfigurationFile)
#include "tst_configuration_file.moc"
