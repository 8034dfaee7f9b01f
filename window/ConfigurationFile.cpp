// The configuration file: the 1024 bytes of the configuration image, raw, in a ".hex" file.
#include "tarnokhotel.h"

#include "ConfigurationFileFormat.h"
#include "PictureGroups.h"
#include "RemoteProtocol.h"
#include "TarnokRerovForm.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

const QString HexFilter = QStringLiteral("Hex Files (*.hex)");

} // namespace

bool TarnokRerov::askForSaveFileName()
{
    fileName = QFileDialog::getSaveFileName(this, tr("Save as..."), "untitled.hex", HexFilter);
    if (!fileName.isEmpty() && QFileInfo(fileName).suffix().isEmpty()) {
        fileName += ".hex";
        // The dialog asked about the name as typed, not about this one.
        if (QFileInfo::exists(fileName) && !mayReplace(fileName))
            fileName.clear();
    }
    if (!fileName.isEmpty())
        return true;
    // Cancelled, in the dialog or at the question.
    if (readDone)
        ui->MasterReadOK->show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    return false;
}

bool TarnokRerov::mayReplace(const QString &name)
{
    const QString question = tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(name).fileName());
    return QMessageBox::warning(this, tr("Save as..."), question, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

void TarnokRerov::SaveCurrentConfiguration()
{
    if (!askForSaveFileName()) {
        ui->SaveCurrentOK->hide();
        return;
    }
    // Only a whole image is saved: not the empty one of a failed read, nor one while a read is under way.
    const std::optional<QByteArray> image = functions.TryCopyEEPROMData();
    if (image && image->size() == RemoteProtocol::ImageSize && ConfigurationFileFormat::write(fileName, *image)) {
        ui->SaveCurrentOK->show();
        configSaved = true;
        fileLoaded = false;
    } else {
        // No tick for a save that failed, nor the tick of an earlier one at the next poll.
        ui->SaveCurrentOK->hide();
        configSaved = false;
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
    const std::optional<QByteArray> image = ConfigurationFileFormat::read(name);
    if (!image || !functions.TryReplaceEEPROMData(*image)) {
        qDebug() << "File cannot be loaded";
        // A chosen file that failed: no load tick for it, neither now (the polls while the dialog
        // was up may have drawn the last load's) nor at the next poll. A cancel keeps the last
        // load's, whose image is still the one in memory.
        if (!name.isEmpty()) {
            fileLoaded = false;
            ui->ConfigOKLabel->hide();
            // Without a good read nothing is left to program from, as the next poll would show.
            if (!readDone)
                PictureGroups::setActive(*ui, PictureGroups::Group::Program, false);
        }
        return false;
    }
    return true;
}

void TarnokRerov::getSavedConfiguration()
{
    programDone = LoadHEXFile();
}
