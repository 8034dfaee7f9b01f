// The configuration file: the 1024 bytes of the configuration image, raw, in a ".hex" file.
#include "tarnokhotel.h"

#include "RemoteProtocol.h"
#include "TarnokRerovForm.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString HexFilter = QStringLiteral("Hex Files (*.hex)");

// The image, or nothing: a file of any other length (or none that can be read whole) is refused.
std::optional<QByteArray> readImageFile(const QString &name)
{
    // A cancelled dialog's empty name opens nothing.
    if (name.isEmpty())
        return std::nullopt;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly) || file.size() != RemoteProtocol::ImageSize)
        return std::nullopt;
    QByteArray image(RemoteProtocol::ImageSize, '\0');
    QDataStream stream(&file);
    if (stream.readRawData(image.data(), image.size()) != image.size() || stream.status() != QDataStream::Ok)
        return std::nullopt;
    return image;
}

// Through a temporary file that replaces the old one only once it is complete, so that a failed
// save leaves the configuration that was there. Unbuffered, so that a short write (a full disk)
// shows here: after a buffered write that fell short, commit() still reports success.
bool writeImageFile(const QString &name, const QByteArray &image)
{
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    QDataStream stream(&file);
    return stream.writeRawData(image.constData(), image.size()) == image.size() && file.commit();
}

} // namespace

bool TarnokRerov::askForSaveFileName()
{
    fileName = QFileDialog::getSaveFileName(this, tr("Save as..."), "untitled.hex", HexFilter);
    if (!fileName.isEmpty()) {
        if (QFileInfo(fileName).suffix().isEmpty())
            fileName += ".hex";
        return true;
    }
    if (readDone)
        ui->MasterReadOK->show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    return false;
}

void TarnokRerov::SaveCurrentConfiguration()
{
    if (!askForSaveFileName()) {
        ui->SaveCurrentOK->hide();
        return;
    }
    // Only a whole image is saved: not the empty one of a failed read, nor one while a read is under way.
    const std::optional<QByteArray> image = functions.TryCopyEEPROMData();
    if (image && image->size() == RemoteProtocol::ImageSize && writeImageFile(fileName, *image)) {
        ui->SaveCurrentOK->show();
        configSaved = true;
        fileLoaded = false;
    }
    qDebug() << "config file size" << QFileInfo(fileName).size();
}

bool TarnokRerov::LoadHEXFile()
{
    const QString name = QFileDialog::getOpenFileName(this, tr("Open File"), QDir::currentPath(), HexFilter);
    if (name.isEmpty() && readDone) {
        ui->MasterReadOK->show();
        return false;
    }
    // The image is not replaced while a transfer holds it.
    const std::optional<QByteArray> image = readImageFile(name);
    if (!image || !functions.TryReplaceEEPROMData(*image)) {
        qDebug() << "File cannot be loaded";
        return false;
    }
    return true;
}

void TarnokRerov::getSavedConfiguration()
{
    programDone = LoadHEXFile();
}
