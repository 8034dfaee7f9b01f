// The compiled-in resource tree: every entry, both spellings of its path, its pixel size,
// what is stored compressed, the busy animations and the icon file.
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QResource>
#include <QSet>
#include <QtTest>

namespace {

const QString Root = QStringLiteral(":/ZezazaduvezarGraphics/");
const QString RootWithoutSlash = QStringLiteral(":ZezazaduvezarGraphics/");

struct Entry {
    const char *path;
    int width;
    int height;
};

// Each picture at the size the form's labels are laid out for.
const Entry Entries[] = {
    {"arrow-down/down2-50-grey.png", 50, 50},
    {"arrow-down/down2-50.png", 50, 50},
    {"arrow-up/up3-50-grey.png", 50, 50},
    {"arrow-up/up3-50.png", 50, 50},
    {"dots/more-24.png", 24, 24},
    {"fail/cancel-20-grey.png", 20, 20},
    {"fail/cancel-20-red.png", 20, 20},
    {"info/info-26.png", 26, 26},
    {"ok/ok-20-green.png", 20, 20},
    {"ok/ok-20-grey.png", 20, 20},
    {"open from file/opened_folder-75-grey.png", 75, 75},
    {"open from file/opened_folder-75.png", 75, 75},
    {"pc/black/workstation-64-black.png", 64, 64},
    {"progress/more-48-prog-1.png", 48, 48},
    {"progress/more-48-prog-2.png", 48, 48},
    {"progress/more-48-prog-3.png", 48, 48},
    {"remote control/remote_control-75-grey.png", 75, 75},
    {"remote control/remote_control-75.png", 75, 75},
    {"remote control/white-outlined/remote_control-50.png", 50, 50},
    {"save/save_as-75-grey.png", 75, 75},
    {"save/save_as-75.png", 75, 75},
    {"tarnok logo/tarnok_web.png", 215, 33},
    {"TextButtons/get_data_from_master.png", 115, 35},
    {"TextButtons/get_data_from_master_grey.png", 115, 35},
    {"TextButtons/get_saved_config.png", 102, 39},
    {"TextButtons/get_saved_config_grey.png", 102, 39},
    {"TextButtons/program_to_slave.png", 102, 35},
    {"TextButtons/program_to_slave_grey.png", 102, 35},
    {"TextButtons/save_current_config.png", 102, 39},
    {"TextButtons/save_current_config_grey.png", 102, 39},
    {"usb/usb_connector-20-black.png", 20, 20},
    {"usb/usb_off-48-black.png", 48, 48},
    {"box-firmware.png", 136, 207},
    {"box-oben.png", 561, 96},
    {"box-unten.png", 514, 85},
    {"box.png", 136, 187},
    {"button1Test.png", 147, 194},
    {"connection-status.png", 90, 35},
    {"rerov_software.png", 155, 18},
    {"Loader.gif", 48, 16},
    {"LoaderProg.gif", 48, 16},
    {"tarnok.ico", 256, 256},
};

} // namespace

// What rcc writes for the tree: registration functions without a name suffix.
int qInitResources();
int qCleanupResources();

class ResourceTreeTest : public QObject {
    Q_OBJECT

private slots:
    void entry_data();
    void entry();
    void treeHoldsExactlyTheEntries();
    void animation_data();
    void animation();
    void iconFileHoldsFiveSizes_data();
    void iconFileHoldsFiveSizes();
    void registrationFunctions();
};

void ResourceTreeTest::entry_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    for (const Entry &entry : Entries)
        QTest::newRow(entry.path) << QString::fromUtf8(entry.path) << QSize(entry.width, entry.height);
}

void ResourceTreeTest::entry()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    for (const QString &root : {Root, RootWithoutSlash}) {
        const QString name = root + path;
        QVERIFY2(QFile::exists(name), qPrintable(name));
        QImageReader reader(name);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(name + ": " + reader.errorString()));
        QCOMPARE(image.size(), size);
        if (path.endsWith(".png"))
            QVERIFY2(image.hasAlphaChannel(), qPrintable(name));
    }

    // The pictures and animations are stored as they are; only the icon file is packed.
    const QResource resource(Root + path);
    QVERIFY(resource.isValid());
    if (path == "tarnok.ico")
        QVERIFY(resource.compressionAlgorithm() != QResource::NoCompression);
    else
        QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
}

void ResourceTreeTest::treeHoldsExactlyTheEntries()
{
    QSet<QString> expected;
    for (const Entry &entry : Entries)
        expected.insert(Root + QString::fromUtf8(entry.path));
    QSet<QString> found;
    QDirIterator it(":/ZezazaduvezarGraphics", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.insert(it.next());
    QCOMPARE(found.size(), 42);
    QCOMPARE(found, expected);
}

void ResourceTreeTest::animation_data()
{
    QTest::addColumn<QString>("path");
    // The window names its animations without the slash after the colon.
    QTest::newRow("master read") << RootWithoutSlash + "Loader.gif";
    QTest::newRow("slave programming") << RootWithoutSlash + "LoaderProg.gif";
}

void ResourceTreeTest::animation()
{
    QFETCH(QString, path);
    QImageReader reader(path);
    QVERIFY(reader.supportsAnimation());
    QCOMPARE(reader.imageCount(), 24);
    QCOMPARE(reader.loopCount(), -1); // without end

    QVector<QImage> frames;
    for (int i = 0; i < 24; ++i) {
        const QImage frame = reader.read();
        QVERIFY2(!frame.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(frame.size(), QSize(48, 16));
        QCOMPARE(reader.nextImageDelay(), 20);
        frames.append(frame.convertToFormat(QImage::Format_ARGB32));
    }

    // Each frame restores the background: a pixel that one frame covers is clear again
    // in a later one instead of keeping what was drawn before.
    bool restored = false;
    for (int i = 1; i < frames.size() && !restored; ++i) {
        for (int y = 0; y < 16 && !restored; ++y)
            for (int x = 0; x < 48 && !restored; ++x)
                restored = qAlpha(frames[i - 1].pixel(x, y)) == 255 && qAlpha(frames[i].pixel(x, y)) == 0;
    }
    QVERIFY(restored);
    // And every frame differs from the one before, so the animation moves all the time.
    for (int i = 1; i < frames.size(); ++i)
        QVERIFY2(frames[i] != frames[i - 1], qPrintable(QString("frame %1").arg(i)));
}

void ResourceTreeTest::iconFileHoldsFiveSizes_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("as the window names it") << RootWithoutSlash + "tarnok.ico";
    QTest::newRow("with the full prefix") << Root + "tarnok.ico";
}

void ResourceTreeTest::iconFileHoldsFiveSizes()
{
    QFETCH(QString, path);
    QImageReader reader(path);
    QCOMPARE(reader.imageCount(), 5);
    const QList<int> sides = {256, 128, 48, 32, 16};
    for (int i = 0; i < sides.size(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), QSize(sides[i], sides[i]));
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(image.depth(), 32);
    }

    const QIcon icon(path);
    const QList<QSize> available = icon.availableSizes();
    for (int side : sides)
        QVERIFY2(available.contains(QSize(side, side)), qPrintable(QString::number(side)));
}

// The tree is registered before main; its own functions take it out and put it back.
void ResourceTreeTest::registrationFunctions()
{
    const QString icon = RootWithoutSlash + "tarnok.ico";
    QVERIFY(QFile::exists(icon));
    // Format version 1 stores no modification times; later formats do.
    QVERIFY(!QResource(icon).lastModified().isValid());

    QCOMPARE(qCleanupResources(), 1);
    QVERIFY(!QFile::exists(icon));
    QCOMPARE(qInitResources(), 1);
    QVERIFY(QFile::exists(icon));
    QImageReader reader(icon);
    QCOMPARE(reader.imageCount(), 5);
}

QTEST_MAIN(ResourceTreeTest)
#include "tst_resources.moc"
