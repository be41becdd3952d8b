/*
 * Renders cash reports to PDF, prints them and stores them on disk. All the paths but the thermal
 * one go through CashReportDocument, which needs paper and ticket box loaded first. The work runs
 * in coroutines that take the report by value and the database by reference, so the database must
 * outlive the task.
 */
#include "services/cash/cash_report_service.h"

#include "core/errors.h"
#include "platform/app_folders.h"
#include "platform/file_dialogs.h"
#include "platform/file_system.h"
#include "platform/printing.h"
#include "services/cash/cash_report_document.h"
#include "services/escpos/escpos_slip.h"
#include "services/escpos/thermal_printer.h"

#include <QDir>

QCoro::Task<QByteArray> CashReportService::build(AppDatabase& db, CashReport report, ReceiptPaper::Value paper)
{
    const ReceiptPaper::TicketBox box = co_await ReceiptPaper::ticketBox(db);
    const CashReportDocument document(std::move(report), paper, box);
    // The job holds its own share of the layout, so it can be moved into the renderer.
    PrintJob job = document.pdfJob();
    co_return co_await Printing::renderPdfAside(std::move(job));
}

QCoro::Task<bool> CashReportService::print(AppDatabase& db, CashReport report)
{
    const ThermalPrinterSettings thermal = co_await ThermalPrinterSettings::load(db);
    // An enabled thermal printer comes first: the report goes out as text, and neither paper
    // layout nor the company's printer name is consulted.
    if (thermal.enabled) {
        co_await ThermalPrinter::printWith(thermal, EscPosSlip::text(report));
        co_return true;
    }
    const ReceiptPaper::Value paper = co_await ReceiptPaper::current(db);
    const ReceiptPaper::TicketBox box = co_await ReceiptPaper::ticketBox(db);
    // Read before the report is moved into the document below; afterwards the name could be gone.
    const QString printerName = report.company.printerName.trimmed();
    const CashReportDocument document(std::move(report), paper, box);
    // The stored name must equal an installed printer's name exactly; otherwise the user gets the
    // dialog.
    if (!printerName.isEmpty() && Printing::printerNames().contains(printerName)) {
        PrintJob job = document.printJob();
        const bool printed = co_await Printing::printToPrinterAside(printerName, std::move(job));
        // A refusal throws instead of returning false, because callers read false as a cancelled
        // dialog.
        if (!printed)
            throw AppError(QStringLiteral("La impresora \"%1\" no aceptó el reporte de caja.").arg(printerName));
        co_return true;
    }
    co_return co_await Printing::printWithDialog(document.printJob());
}

// Only joins the names; keep() is what creates the folder.
QString CashReportService::keptFolder()
{
    return QDir(AppFolders::dataFolder()).filePath(QStringLiteral("cierres_caja"));
}

QCoro::Task<QString> CashReportService::keep(AppDatabase& db, CashReport report)
{
    const QString folder = keptFolder();
    // The file name is taken before the report is moved into build().
    const QString path = QDir(folder).filePath(report.fileName());
    // A4, which any printer takes, whatever the till's own paper.
    const QByteArray pdf = co_await build(db, std::move(report), ReceiptPaper::a4Full);
    // The order matters: the folder must exist before the write, and the file before its
    // permissions can be set. The first step that fails stops the rest and throws.
    if (!FileSystem::createPrivateFolder(folder) || !FileDialogs::writeFile(path, pdf) || !FileSystem::makePrivate(path))
        throw AppError(QStringLiteral("No se pudo guardar el reporte de caja en %1.").arg(folder));
    co_return path;
}
