/*
 * Prints a job or turns it into a PDF; each route ends in paintJob(), which runs the page loop on
 * whichever paged device it is given. The dialog route takes a queued answer first and otherwise
 * awaits the registered opener, both held in process-wide state. Printer routes pass through
 * configure() before painting, while renderPdf() sets up its own writer. A refused job is reported
 * as false, but a missing opener, a failed PDF and whatever a page callback throws come out as
 * exceptions.
 */
#include "platform/printing.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <deque>

#include "core/errors.h"

namespace {

struct DialogSeam {
    std::deque<Printing::DialogAnswer> answers;
    int answered = 0;
};

DialogSeam& seam()
{
    static DialogSeam instance;
    return instance;
}

Printing::DialogOpener& opener()
{
    static Printing::DialogOpener instance;
    return instance;
}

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

} // namespace

QStringList Printing::printerNames()
{
    return QPrinterInfo::availablePrinterNames();
}

bool Printing::paintJob(QPagedPaintDevice& device, const PrintJob& job)
{
    if (!job.paintPage || job.pageCount < 1)
        return false;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    // Pages are painted in points, 72 to the inch, so a 600 dpi device gets a factor of 600 / 72,
    // about 8.33. The axes are scaled apart because their resolutions may differ.
    const double sx = device.logicalDpiX() / 72.0;
    const double sy = device.logicalDpiY() / 72.0;
    for (int page = 0; page < job.pageCount; ++page) {
        // The device starts on its first page, so a new one is asked for only between pages: three
        // pages need two calls.
        if (page > 0 && !device.newPage())
            return false;
        // Saving around each page keeps its pen, font and transform from reaching the next one,
        // and keeps the scale from building up.
        painter.save();
        painter.scale(sx, sy);
        try {
            job.paintPage(painter, page);
        } catch (...) {
            // Undoes the save and releases the device before the exception goes on to the caller.
            painter.restore();
            painter.end();
            throw;
        }
        painter.restore();
    }
    return painter.end();
}

bool Printing::printToPrinter(const QString& printerName, const PrintJob& job)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        return false;
    QPrinter printer(info, QPrinter::HighResolution);
    if (!printer.isValid())
        return false;
    configure(printer, job);
    if (!paintJob(printer, job))
        return false;
    // Painting can finish while the print job itself has failed, so the printer's state is checked
    // as well.
    return printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
}

QCoro::Task<bool> Printing::printWithDialog(PrintJob job)
{
    DialogSeam& answers = seam();
    if (!answers.answers.empty()) {
        const DialogAnswer answer = answers.answers.front();
        answers.answers.pop_front();
        // Counted before the path is looked at, so a cancelled dialog is an answered one too.
        ++answers.answered;
        if (!answer.pdfPath)
            co_return false;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*answer.pdfPath);
        configure(printer, job);
        co_return paintJob(printer, job);
    }

    // A copy in the coroutine stays valid through the wait even if another opener is registered
    // meanwhile.
    DialogOpener open = opener();
    if (!open)
        throw StateError(QStringLiteral("No hay un diálogo de impresión disponible."));
    QPrinter printer(QPrinter::HighResolution);
    // Set up before the wait so that the opener receives a printer that already has the job's
    // title and paper.
    configure(printer, job);
    const bool accepted = co_await open(printer);
    if (!accepted)
        co_return false;
    // The dialog hands back its own paper (US Letter for a PDF file, the
    // printer's default otherwise); the document decides its page: the
    // 80 mm roll and a label keep their size. The printer, the file and the
    // copies chosen stay.
    configure(printer, job);
    if (!paintJob(printer, job))
        co_return false;
    co_return printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
}

QByteArray Printing::renderPdf(const PrintJob& job)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the writer before the buffer is closed and the bytes are
        // returned.
        QPdfWriter writer(&buffer);
        writer.setTitle(job.title);
        writer.setCreator(QStringLiteral("Kalmora"));
        // Zero margins put the origin at the paper's corner, as full page does on a printer.
        writer.setPageLayout(QPageLayout(job.pageFormat.pageSize(), job.pageFormat.orientation(),
                                         QMarginsF(0, 0, 0, 0)));
        if (!paintJob(writer, job))
            throw AppError(QStringLiteral("No se pudo generar el documento PDF."));
    }
    buffer.close();
    return bytes;
}

void Printing::setDialogOpener(DialogOpener open)
{
    opener() = std::move(open);
}

void Printing::setNextDialogAnswer(DialogAnswer answer)
{
    seam().answers.push_back(std::move(answer));
}

int Printing::answeredDialogs()
{
    return seam().answered;
}

int Printing::pendingDialogAnswers()
{
    return int(seam().answers.size());
}

void Printing::clearDialogAnswers()
{
    seam().answers.clear();
    seam().answered = 0;
}
