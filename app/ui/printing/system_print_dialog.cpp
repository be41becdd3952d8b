#include "ui/printing/system_print_dialog.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/printing.h"

namespace {

QCoro::Task<bool> openPrintDialog(QPrinter& printer)
{
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, QApplication::activeWindow());
    dialog->setObjectName(QStringLiteral("printDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    co_return result == QDialog::Accepted;
}

} // namespace

void SystemPrintDialog::install()
{
    Printing::setDialogOpener(&openPrintDialog);
}
