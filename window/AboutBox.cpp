// The about box behind the info button.
#include "tarnokhotel.h"

#include <QMessageBox>

namespace {

// Rich text, which the box's automatic text format shows as such.
const QString AboutText = QStringLiteral(
    "tarnok Rerov Software<br>"
    "Version 1.0<br>"
    "<a href='http://www.tarnok.example'>www.tarnok.example</a><br>"
    "app icons by <font color='#868789'>tarnok Rerov artwork</font>");

} // namespace

void TarnokRerov::on_InfoButton_clicked()
{
    // Modal, and parented to the window; it returns once Ok, its only button, is pressed.
    QMessageBox::information(this, "Information", AboutText, QMessageBox::Ok, QMessageBox::NoButton);
}
