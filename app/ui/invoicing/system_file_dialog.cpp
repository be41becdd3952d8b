/*
 * Supplies the file dialogs layer with two openers, one for opening and one for saving, both
 * running the same coroutine. Each call creates a QFileDialog, waits for it and yields the chosen
 * path, or no value when nothing was chosen.
 */
#include "ui/invoicing/system_file_dialog.h"

#include "platform/file_dialogs.h"
#include "ui/widgets/confirm_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

namespace {

// Prefers the active window as parent, then the first visible top-level one. Null is possible and
// gives a dialog without a parent.
QWidget* ventana()
{
    QWidget* w = QApplication::activeWindow();
    if (w)
        return w;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* t : tops) {
        if (t->isVisible())
            return t;
    }
    return nullptr;
}

// For "pdf" and "xml" the result is "Archivos (*.pdf *.xml)". Extensions come without the dot; an
// empty list gives an empty string, and mostrar then sets no filter.
QString filtro(const QStringList& extensiones)
{
    if (extensiones.isEmpty())
        return {};
    QStringList patterns;
    for (const QString& e : extensiones)
        patterns << QStringLiteral("*.") + e;
    return QStringLiteral("Archivos (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QCoro::Task<std::optional<QString>> mostrar(FileDialogs::Request request, bool guardar)
{
    // The parent window may be destroyed while the coroutine waits, taking the dialog with it.
    // QPointer then turns null, and the check after the wait avoids touching a deleted object.
    QPointer<QFileDialog> dialog = new QFileDialog(ventana(), request.title);
    dialog->setObjectName(QStringLiteral("systemFileDialog"));
    dialog->setAcceptMode(guardar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet, while opening requires an existing file.
    dialog->setFileMode(guardar ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QString carpeta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!carpeta.isEmpty())
        dialog->setDirectory(carpeta);
    if (const QString f = filtro(request.extensions); !f.isEmpty())
        dialog->setNameFilter(f);
    if (guardar && !request.suggestedName.isEmpty())
        dialog->selectFile(request.suggestedName);
    const int result = co_await openDialog(dialog.data());
    std::optional<QString> path;
    if (dialog) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            path = dialog->selectedFiles().first();
        dialog->deleteLater();
    }
    co_return path;
}

} // namespace

void SystemFileDialog::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    FileDialogs::setOpeners([](FileDialogs::Request r) { return mostrar(std::move(r), false); },
                            [](FileDialogs::Request r) { return mostrar(std::move(r), true); });
}
