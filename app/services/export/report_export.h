#pragma once

#include "core/report_table.h"
#include "platform/printing.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

// A report or list written to a file a spreadsheet or a person reads.
enum class ExportFormat { Csv, Xlsx, Pdf };

class ReportExport {
public:
    // "csv", "xlsx", "pdf".
    static QString extension(ExportFormat format);
    // The proposed file name: the report's name and the period, letters
    // without accents, blanks as "-" ("ventas-por-producto_2026-03-01_2026-03-31.xlsx").
    static QString fileName(const QString& reportName, const QString& periodText, ExportFormat format);

    // Reports how far the export is (0..100) from the thread doing it.
    using Progress = std::function<void(int percent)>;

    // CSV: UTF-8 with a byte-order mark, comma separated, amounts with a
    // decimal point and no grouping ("1234.50"), dates dd/MM/yyyy, a header
    // line and the total row last. A text that a spreadsheet would take for
    // a formula (starting with = + - @) gets a leading apostrophe. progress
    // follows the rows; a cancel stops it (none then).
    static std::optional<QByteArray> csv(const ReportTable& table, const Progress& progress = {},
                                         const std::atomic<bool>* cancel = nullptr);
    // An A4 document: the title, the subtitle, the header on every page, the
    // rows and the total row, with "Página n de m" at the foot. progress
    // follows the rows as they are painted; after a cancel nothing more is
    // painted. cancel must outlive the job.
    static PrintJob pdfJob(const ReportTable& table, const QString& currencySymbol, Progress progress = {},
                           const std::atomic<bool>* cancel = nullptr);

    // Writes the table to path in the format: the whole file or nothing (a
    // temporary file beside it, renamed over path at the end). Runs on a
    // worker thread; progress is called there, and cancel stops it (nothing
    // written). Throws StateError "No se pudo guardar el archivo." when the
    // file cannot be written, and "Exportación cancelada." when cancelled.
    static QCoro::Task<void> writeFile(ReportTable table, ExportFormat format, QString path, QString currencySymbol,
                                       Progress progress = {}, std::shared_ptr<std::atomic<bool>> cancel = {});

    // The same, synchronously on the calling thread.
    static void writeFileNow(const ReportTable& table, ExportFormat format, const QString& path,
                             const QString& currencySymbol, const Progress& progress = {},
                             const std::atomic<bool>* cancel = nullptr);

private:
    static bool _writeXlsx(const ReportTable& table, const QString& path, const Progress& progress,
                           const std::atomic<bool>* cancel);
};
