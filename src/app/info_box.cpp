/*
 * Opens an information box without blocking the caller; Qt deletes the box once it is closed.
 */
#include "app/info_box.h"

#include <QMessageBox>

void InfoBox::show(QWidget* parent, const QString& title, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("infoBox"));
    box->open();
}
