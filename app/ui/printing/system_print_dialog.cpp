#include "ui/printing/system_print_dialog.h"

#include <QApplication>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include "printing/system_printers.h"
#include "ui/widgets/confirm_dialog.h"

namespace {

QCoro::Task<bool> openPrintDialog(QPrinter& printer)
{
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, QApplication::activeWindow());
    dialog->setObjectName(QStringLiteral("printDialog"));
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    // Deleted only after the wait has resumed: a dialog deleting itself on
    // close would take the finished() signal with it.
    const int result = co_await openDialog(dialog.data());
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace

void SystemPrintDialog::install()
{
    Printing::setAccess(std::make_unique<SystemPrinters>(&openPrintDialog));
}
