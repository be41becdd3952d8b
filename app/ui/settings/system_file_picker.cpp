/*
 * Supplies FilePicker with a coroutine that opens a dialog for one existing image file and returns
 * its path, or nullopt when nothing was chosen.
 */
#include "ui/settings/system_file_picker.h"

#include "platform/file_picker.h"
#include "ui/widgets/confirm_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

namespace {

QCoro::Task<std::optional<QString>> openFileDialog(FilePicker::Request request)
{
    QStringList patterns;
    // The extensions come without a dot: "png" and "jpg" become the filter "Imágenes (*.png
    // *.jpg)".
    for (const QString& extension : request.extensions)
        patterns << QStringLiteral("*.") + extension;
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), request.title);
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(QStringLiteral("Imágenes (%1)").arg(patterns.join(u' ')));
    const int result = co_await openDialog(dialog.data());
    std::optional<QString> chosen;
    // The dialog is a child of the active window and can be destroyed with it during the wait, so
    // the pointer is tested before each use.
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().first();
    if (dialog)
        dialog->deleteLater();
    co_return chosen;
}

} // namespace

void SystemFilePicker::install()
{
    FilePicker::setOpener(&openFileDialog);
}
