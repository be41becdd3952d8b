/*
 * Turns a sale into a printed receipt or into PDF bytes. Printing first asks for this computer's
 * thermal settings: when enabled, the sale goes out as ESC/POS text, and otherwise it is laid out
 * as a page by ReceiptDocument and sent to the company's printer or the system dialog. The state
 * kept between calls is in the preferences, where the slot of a shared A4 sheet is read before
 * printing and moved on afterwards.
 */
#include "services/receipt/receipt_service.h"

#include "core/errors.h"
#include "platform/deployment_settings.h"
#include "platform/printing.h"
#include "services/escpos/escpos_receipt.h"
#include "services/escpos/thermal_printer.h"
#include "services/receipt/receipt_document.h"

// Layout and slot are the caller's choice here; only the roll's box is read from the preferences.
// The stored slot is neither read nor moved, so building a PDF uses up no half of a shared sheet.
QCoro::Task<QByteArray> ReceiptService::buildTicket(AppDatabase& db, Company company, Sale sale, std::optional<CpeInfo> cpe,
                                                    ReceiptPaper::Value paper, int slot, bool copia)
{
    const ReceiptPaper::TicketBox box = co_await ReceiptPaper::ticketBox(db);
    const ReceiptDocument document({std::move(company), std::move(sale), std::move(cpe), paper, slot, box,
                                    DeploymentSettings::sunatUrl(), copia});
    PrintJob job = document.pdfJob();
    co_return co_await Printing::renderPdfAside(std::move(job));
}

QCoro::Task<ReceiptPrint> ReceiptService::printTicket(AppDatabase& db, Company company, Sale sale, std::optional<CpeInfo> cpe,
                                                      bool copia)
{
    ReceiptPrint done;
    const ThermalPrinterSettings thermal = co_await ThermalPrinterSettings::load(db);
    // This path ends before the paper preferences are read, so the stored layout and slot have no
    // effect on it and stay as they were.
    if (thermal.enabled) {
        ReceiptContent content;
        content.company = std::move(company);
        content.sale = std::move(sale);
        content.cpe = std::move(cpe);
        content.sunatUrl = DeploymentSettings::sunatUrl();
        content.copia = copia;
        const TicketText text = EscPosReceipt::text(content);
        co_await ThermalPrinter::printWith(thermal, text);
        done.printed = true;
        co_return done;
    }
    const ReceiptPaper::Value paper = co_await ReceiptPaper::current(db);
    int slot = 0;
    if (paper == ReceiptPaper::a4Two)
        slot = co_await ReceiptPaper::slot(db);
    const ReceiptPaper::TicketBox box = co_await ReceiptPaper::ticketBox(db);
    // Copied out before company is moved into the document below; the name is still needed to
    // choose the printer and for the error text.
    const QString printerName = company.printerName.trimmed();
    const ReceiptDocument document({std::move(company), std::move(sale), std::move(cpe), paper, slot, box,
                                    DeploymentSettings::sunatUrl(), copia});

    PrintJob job = document.printJob();
    // A configured name that is not installed here leads to the dialog, not to an error.
    if (!printerName.isEmpty() && Printing::printerNames().contains(printerName)) {
        done.printed = co_await Printing::printToPrinterAside(printerName, std::move(job));
        if (!done.printed)
            throw AppError(QStringLiteral("La impresora \"%1\" no acepto el comprobante.").arg(printerName));
    } else {
        // The printer chosen in the dialog is told to the caller, which may
        // offer to print on it directly from now on.
        const DialogPrint chosen = co_await Printing::printThroughDialog(std::move(job));
        done.printed = chosen.printed;
        done.dialogPrinter = chosen.printerName;
    }

    // Slot 0 becomes 1, and any other stored number goes back to 0. A refused job has thrown
    // before this point and a dialog that did not print leaves printed false, so in both cases the
    // same half is used next time.
    if (paper == ReceiptPaper::a4Two && done.printed)
        co_await ReceiptPaper::setSlot(db, slot == 0 ? 1 : 0);
    co_return done;
}

QString ReceiptService::qrData(const Company& company, const Sale& sale)
{
    return ReceiptDocument::qrData(company, sale);
}
