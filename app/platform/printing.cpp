/*
 * Paints print jobs page by page onto a printer or into a PDF. Printers are reached through the
 * PrinterAccess installed with setAccess(); without one, printerNames() is empty, direct printing
 * returns false and the dialog throws StateError. Queued dialog answers are used before that
 * access is consulted, and write a PDF instead. The Aside functions move the work to the global
 * thread pool and resume the awaiting coroutine with its result. The queue and the installed
 * access are statics without a lock, so they are read before work moves to the pool.
 */
#include "platform/printing.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPromise>
#include <QThreadPool>
#include <deque>
#include <exception>

#include "core/errors.h"

namespace {

// Answers are consumed from the front; answered also counts the cancelled ones, until
// clearDialogAnswers() resets it.
struct DialogSeam {
    std::deque<Printing::DialogAnswer> answers;
    int answered = 0;
};

DialogSeam& seam()
{
    static DialogSeam instance;
    return instance;
}

// Shared, so that a job printing on a worker thread keeps the access it
// started with should another be installed meanwhile.
std::shared_ptr<PrinterAccess>& access()
{
    static std::shared_ptr<PrinterAccess> instance;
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

// What a job run on a worker thread gave, or the exception it threw.
template <typename T>
struct Outcome {
    T value{};
    std::exception_ptr error;
};

// Runs work on a worker thread of the pool; the awaiting coroutine resumes
// on its own thread with work's result, or work's exception rethrown.
template <typename T>
QCoro::Task<T> aside(std::function<T()> work)
{
    // QPromise is move-only; sharing it keeps the lambda copyable and the promise alive until the
    // worker finishes it.
    auto promise = std::make_shared<QPromise<Outcome<T>>>();
    QFuture<Outcome<T>> done = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() {
        Outcome<T> outcome;
        try {
            outcome.value = work();
        } catch (...) {
            // An exception must not leave a pool thread, so it travels inside the outcome and is
            // rethrown after the co_await.
            outcome.error = std::current_exception();
        }
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    Outcome<T> outcome = co_await done;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.value);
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
    // Jobs paint in points, 72 to the inch. At 1200 dpi the factor is 1200 / 72 = 16.67, so a
    // width of 595 points covers about 9917 device units.
    const double sx = device.logicalDpiX() / 72.0;
    const double sy = device.logicalDpiY() / 72.0;
    for (int page = 0; page < job.pageCount; ++page) {
        // The painter begins on the first page, so a job of three pages calls newPage() twice.
        if (page > 0 && !device.newPage())
            return false;
        // Saved and restored around each page: otherwise the scale would multiply from page to
        // page, and pen or transform changes would carry over.
        painter.save();
        painter.scale(sx, sy);
        try {
            job.paintPage(painter, page);
        } catch (...) {
            // The painter is ended before the exception leaves, so the device is no longer being
            // painted on when the caller handles it.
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
    QCoro::Task<DialogPrint> printing = printThroughDialog(std::move(job));
    const DialogPrint done = co_await std::move(printing);
    co_return done.printed;
}

QCoro::Task<DialogPrint> Printing::printThroughDialog(PrintJob job)
{
    DialogSeam& answers = seam();
    if (!answers.answers.empty()) {
        const DialogAnswer answer = answers.answers.front();
        answers.answers.pop_front();
        ++answers.answered;
        DialogPrint done;
        // No path stands for a cancelled dialog: the default result goes back and no file is
        // touched.
        if (!answer.pdfPath)
            co_return done;
        const QString path = *answer.pdfPath;
        std::function<bool()> write = [path, job]() {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            const bool painted = writePdf(file, job);
            file.close();
            // Checked after close(), because buffered bytes may fail to reach the disk only then.
            return painted && file.error() == QFileDevice::NoError;
        };
        done.printed = co_await aside<bool>(std::move(write));
        if (done.printed)
            done.printerName = answer.printerName;
        co_return done;
    }

    if (!access())
        throw StateError(QStringLiteral("No hay un diálogo de impresión disponible."));
    QCoro::Task<DialogPrint> printing = access()->printWithDialog(std::move(job));
    co_return co_await std::move(printing);
}

QByteArray Printing::renderPdf(const PrintJob& job)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Painting failure becomes an exception here, so an empty or partial document is never
    // returned as a result.
    if (!writePdf(buffer, job))
        throw AppError(QStringLiteral("No se pudo generar el documento PDF."));
    buffer.close();
    return bytes;
}

QCoro::Task<QByteArray> Printing::renderPdfAside(PrintJob job)
{
    std::function<QByteArray()> render = [job = std::move(job)]() { return renderPdf(job); };
    co_return co_await aside<QByteArray>(std::move(render));
}

QCoro::Task<bool> Printing::printToPrinterAside(QString printerName, PrintJob job)
{
    if (!access())
        co_return false;
    const std::shared_ptr<PrinterAccess> printers = access();
    std::function<bool()> print = [printers, printerName, job = std::move(job)]() {
        return printers->printToPrinter(printerName, job);
    };
    co_return co_await aside<bool>(std::move(print));
}

QCoro::Task<bool> Printing::paintJobAside(QPagedPaintDevice& device, PrintJob job)
{
    // Only a pointer crosses to the worker: the caller must keep the device alive, and leave it
    // alone, until the task completes.
    QPagedPaintDevice* target = &device;
    std::function<bool()> paint = [target, job = std::move(job)]() { return paintJob(*target, job); };
    co_return co_await aside<bool>(std::move(paint));
}

void Printing::setAccess(std::unique_ptr<PrinterAccess> printers)
{
    // Passing null uninstalls the access; a job already on a worker keeps its own reference.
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
