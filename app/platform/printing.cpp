#include "platform/printing.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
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

std::unique_ptr<PrinterAccess>& access()
{
    static std::unique_ptr<PrinterAccess> instance;
    return instance;
}

// A PDF document at the job's page size, painted from the paper's corner.
bool writePdf(QIODevice& device, const PrintJob& job)
{
    QPdfWriter writer(&device);
    writer.setTitle(job.title);
    writer.setCreator(QStringLiteral("Kalmora"));
    writer.setPageLayout(
        QPageLayout(job.pageFormat.pageSize(), job.pageFormat.orientation(), QMarginsF(0, 0, 0, 0)));
    return Printing::paintJob(writer, job);
}

} // namespace

QStringList Printing::printerNames()
{
    return access() ? access()->printerNames() : QStringList();
}

bool Printing::paintJob(QPagedPaintDevice& device, const PrintJob& job)
{
    if (!job.paintPage || job.pageCount < 1)
        return false;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    const double sx = device.logicalDpiX() / 72.0;
    const double sy = device.logicalDpiY() / 72.0;
    for (int page = 0; page < job.pageCount; ++page) {
        if (page > 0 && !device.newPage())
            return false;
        painter.save();
        painter.scale(sx, sy);
        try {
            job.paintPage(painter, page);
        } catch (...) {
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
    return access() && access()->printToPrinter(printerName, job);
}

QCoro::Task<bool> Printing::printWithDialog(PrintJob job)
{
    DialogSeam& answers = seam();
    if (!answers.answers.empty()) {
        const DialogAnswer answer = answers.answers.front();
        answers.answers.pop_front();
        ++answers.answered;
        if (!answer.pdfPath)
            co_return false;
        QFile file(*answer.pdfPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            co_return false;
        const bool painted = writePdf(file, job);
        file.close();
        co_return painted && file.error() == QFileDevice::NoError;
    }

    if (!access())
        throw StateError(QStringLiteral("No hay un diálogo de impresión disponible."));
    QCoro::Task<bool> printing = access()->printWithDialog(std::move(job));
    co_return co_await std::move(printing);
}

QByteArray Printing::renderPdf(const PrintJob& job)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!writePdf(buffer, job))
        throw AppError(QStringLiteral("No se pudo generar el documento PDF."));
    buffer.close();
    return bytes;
}

void Printing::setAccess(std::unique_ptr<PrinterAccess> printers)
{
    access() = std::move(printers);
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
