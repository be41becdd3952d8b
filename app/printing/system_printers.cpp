#include "printing/system_printers.h"

#include <QPrinter>
#include <QPrinterInfo>

#include "core/errors.h"

namespace {

// The job's paper and margins; the document is painted from the paper's
// corner, since it places its content itself.
void configure(QPrinter& printer, const PrintJob& job)
{
    printer.setDocName(job.title);
    printer.setCreator(QStringLiteral("Kalmora"));
    if (!printer.setPageLayout(job.pageFormat)) {
        // Some printers refuse the margins; the paper size is what matters.
        printer.setPageSize(job.pageFormat.pageSize());
        printer.setPageOrientation(job.pageFormat.orientation());
    }
    printer.setFullPage(true);
}

bool printedWell(const QPrinter& printer)
{
    return printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
}

} // namespace

SystemPrinters::SystemPrinters(DialogOpener opener) : m_opener(std::move(opener)) {}

QStringList SystemPrinters::printerNames()
{
    return QPrinterInfo::availablePrinterNames();
}

bool SystemPrinters::printToPrinter(const QString& printerName, const PrintJob& job)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        return false;
    QPrinter printer(info, QPrinter::HighResolution);
    if (!printer.isValid())
        return false;
    configure(printer, job);
    if (!Printing::paintJob(printer, job))
        return false;
    return printedWell(printer);
}

QCoro::Task<DialogPrint> SystemPrinters::printWithDialog(PrintJob job)
{
    // Copied before the first suspension: the access may be replaced
    // meanwhile.
    DialogOpener open = m_opener;
    if (!open)
        throw StateError(QStringLiteral("No hay un diálogo de impresión disponible."));
    QPrinter printer(QPrinter::HighResolution);
    configure(printer, job);
    DialogPrint done;
    const bool accepted = co_await open(printer);
    if (!accepted)
        co_return done;
    // The dialog hands back its own paper (US Letter for a PDF file, the
    // printer's default otherwise); the document decides its page: the
    // 80 mm roll and a label keep their size. The printer, the file and the
    // copies chosen stay.
    configure(printer, job);
    // Painted on a worker thread: the window stays responsive meanwhile.
    const bool painted = co_await Printing::paintJobAside(printer, std::move(job));
    if (!painted)
        co_return done;
    done.printed = printedWell(printer);
    if (done.printed && printer.outputFileName().isEmpty())
        done.printerName = printer.printerName();
    co_return done;
}
