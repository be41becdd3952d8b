#pragma once

#include <QCoro/QCoroTask>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QPagedPaintDevice;

// A document to print, painted page by page. Each page is painted in PDF
// points (1/72 inch) with the origin at the top-left corner of the paper;
// the printing layer maps points onto the device. A font set in points still
// meets the device's own resolution: lay text out against a 72-dpi device
// (or undo the painter's scale) so that it keeps its size.
struct PrintJob {
    QString title;
    // The page format asked of the printer: paper size and margins.
    QPageLayout pageFormat;
    int pageCount = 1;
    std::function<void(QPainter& painter, int page)> paintPage;
};

// What a print through the system dialog came to: whether it printed, and
// the printer the user chose there (empty when it went to a file or did not
// print).
struct DialogPrint {
    bool printed = false;
    QString printerName;
};

// The system's printers. Reaching them takes Qt Print Support, which brings
// the widgets: the printing library (app/printing) implements this, and the
// interface layer installs it at start-up (Printing::setAccess).
class PrinterAccess {
public:
    virtual ~PrinterAccess() = default;
    virtual QStringList printerNames() = 0;
    virtual bool printToPrinter(const QString& printerName, const PrintJob& job) = 0;
    virtual QCoro::Task<DialogPrint> printWithDialog(PrintJob job) = 0;
};

// Our layer over the system's printers: a job painted into any paged device,
// into a PDF document, or handed to the installed printer access.
class Printing {
public:
    // The names of the installed printers (none without a printer access).
    static QStringList printerNames();

    // Prints the job on the named printer without any dialog. False when the
    // printer is unknown or did not take the job.
    static bool printToPrinter(const QString& printerName, const PrintJob& job);

    // Opens the system print dialog for the job and prints it on the printer
    // the user chose. False when the user cancelled or the job failed.
    static QCoro::Task<bool> printWithDialog(PrintJob job);
    // The same, telling which printer the user chose.
    static QCoro::Task<DialogPrint> printThroughDialog(PrintJob job);

    // Paints the job into a PDF document at the job's page size.
    static QByteArray renderPdf(const PrintJob& job);
    // The same painted on a worker thread: the awaiting thread (the
    // interface) goes on meanwhile and gets the document when it is done.
    // The job's painter runs there, so it paints from copies of its data
    // (texts, fonts, images; never pixmaps or widgets).
    static QCoro::Task<QByteArray> renderPdfAside(PrintJob job);
    // printToPrinter with the job painted on a worker thread.
    static QCoro::Task<bool> printToPrinterAside(QString printerName, PrintJob job);
    // paintJob on a worker thread, for a device set up for the job that
    // outlives the await and that nothing else uses meanwhile.
    static QCoro::Task<bool> paintJobAside(QPagedPaintDevice& device, PrintJob job);

    // Paints the job on any paged device already set up for it (used by the
    // operations above and by the printer access).
    static bool paintJob(QPagedPaintDevice& device, const PrintJob& job);

    // Installs the printer access for the rest of the run (replacing one
    // installed before).
    static void setAccess(std::unique_ptr<PrinterAccess> access);

    // Test seam: answers for the next dialogs, used in order instead of
    // showing one. An answer with a path prints the job as a PDF file there;
    // an answer without one is a cancelled dialog.
    // An answer may also name the printer the user is taken to have chosen
    // (the job still goes to the file).
    struct DialogAnswer {
        std::optional<QString> pdfPath;
        QString printerName{};
        static DialogAnswer printTo(const QString& path) { return {path, {}}; }
        static DialogAnswer printOn(const QString& printer, const QString& path) { return {path, printer}; }
        static DialogAnswer cancel() { return {std::nullopt, {}}; }
    };
    static void setNextDialogAnswer(DialogAnswer answer);
    // How many dialogs were answered from the seam so far, and how many
    // answers are left (tests check both).
    static int answeredDialogs();
    static int pendingDialogAnswers();
    static void clearDialogAnswers();
};
