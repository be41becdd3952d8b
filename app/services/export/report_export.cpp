/*
 * Writes a report table to a CSV, XLSX or PDF file. writeFile() moves the work to a pool thread
 * and waits for it; writeFileNow() makes the chosen format in a temporary file beside the target
 * and puts it in place once complete. The formats read cells by column kind, with money held as
 * whole cents. Progress and the cancel flag are passed down to the row loops, and a cancelled
 * export ends in a StateError, as a failed one does.
 */
#include "services/export/report_export.h"

#include "core/cents.h"
#include "core/errors.h"
#include "core/quantities.h"
#include "platform/file_dialogs.h"
#include "platform/file_system.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFuture>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <xlsxwriter.h>

namespace {

using Kind = ReportColumn::Kind;

const QString writeFailed = QStringLiteral("No se pudo guardar el archivo.");
const QString cancelled = QStringLiteral("Exportación cancelada.");

// These kinds are right-aligned in the PDF and may carry a sum formula in the workbook.
bool isNumberKind(Kind kind)
{
    return kind == Kind::Integer || kind == Kind::Money || kind == Kind::Quantity;
}

// The rows in order: details, adjustments, the total row.
QList<QVariantList> allRows(const ReportTable& table)
{
    QList<QVariantList> rows = table.rows;
    rows << table.adjustments;
    // A table without rows gets no total row, so an empty report does not show a lone line of
    // totals.
    if (table.hasTotalRow() && !rows.isEmpty())
        rows << table.totalRow();
    return rows;
}

// A row may be shorter than the list of columns; its absent cells count as empty.
QVariant cellAt(const QVariantList& row, int column)
{
    return column < row.size() ? row.at(column) : QVariant();
}

// A cell as plain text for CSV: no symbol, no grouping, decimal point.
QString plainText(const ReportColumn& column, const QVariant& cell)
{
    // Labels are tested before the kind, since one may stand in a column of numbers, where
    // converting it would give 0.
    if (ReportTable::isLabel(column, cell))
        return cell.toString();
    if (!cell.isValid() || cell.isNull())
        return {};
    switch (column.kind) {
    case Kind::Text:
        return cell.toString();
    case Kind::Integer:
        return QString::number(cell.toLongLong());
    case Kind::Money:
        return Cents::fromCents(cell.toLongLong()).inputText();
    case Kind::Quantity:
        return Quantities::format(cell.toDouble());
    case Kind::Date:
        return cell.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case Kind::DateTime:
        return cell.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    }
    return {};
}

// The apostrophe is added before quoting, so it ends up inside the quotes. Numbers pass isText as
// false, which leaves the minus of a negative amount alone.
QString csvField(QString text, bool isText)
{
    // A spreadsheet runs a cell that starts like a formula: such a text is
    // written as text.
    if (isText && !text.isEmpty() &&
        (text.front() == QLatin1Char('=') || text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-') ||
         text.front() == QLatin1Char('@') || text.front() == QLatin1Char('\t') || text.front() == QLatin1Char('\r')))
        text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled, then the whole is enclosed: a "b", c becomes "a ""b"", c".
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString documentFontFamily()
{
    // A static local is initialised once, even when several exports start together, so the fonts
    // are registered a single time.
    static const QString family = [] {
        for (const char* file : {":/fonts/LiberationSans-Regular.ttf", ":/fonts/LiberationSans-Bold.ttf"}) {
            if (QFile::exists(QString::fromLatin1(file)))
                QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        }
        return QStringLiteral("Liberation Sans");
    }();
    return family;
}

QFont documentFont(double pointSize, bool bold)
{
    QFont font(documentFontFamily());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// Layout of the PDF in points (A4 portrait, 15 mm margins).
constexpr double marginPt = 42.5;
// One height for header, detail and total rows; rowsPerPage() and the painting both count on it.
constexpr double rowPt = 14.0;
constexpr double headTopPt = 56.0; // title and subtitle on every page
constexpr double footPt = 20.0;

// A4 is 842 points high, which leaves 667 for rows, or 47 of them. At least 1 is returned because
// pdfJob() divides by the result.
int rowsPerPage(const QPageLayout& layout)
{
    const double height = layout.fullRect(QPageLayout::Point).height();
    return std::max(1, int(std::floor((height - 2 * marginPt - headTopPt - rowPt - footPt) / rowPt)));
}

// Calls progress each time the share of rows done reaches a new percent.
class RowProgress {
public:
    RowProgress(qsizetype rows, ReportExport::Progress progress) : m_rows(rows), m_progress(std::move(progress)) {}

    void rowDone()
    {
        ++m_done;
        if (!m_progress)
            return;
        // The count is capped at the total, so painting a page again cannot pass 100. With 300
        // rows a new percent comes after each third row.
        const int percent = m_rows > 0 ? int(std::min<qsizetype>(m_done, m_rows) * 100 / m_rows) : 100;
        if (percent != m_last) {
            m_last = percent;
            m_progress(percent);
        }
    }

private:
    qsizetype m_rows;
    qsizetype m_done = 0;
    // Starts below 0 so that 0 percent is reported too.
    int m_last = -1;
    ReportExport::Progress m_progress;
};

// A null pointer means the export cannot be cancelled. The flag is atomic because it may be set
// from another thread while rows are written.
bool stopped(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

QString asciiSlug(const QString& text)
{
    // Decomposing splits an accented letter into its base letter and a mark; the mark is then
    // dropped, so "í" leaves "i".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    for (const QChar ch : decomposed) {
        if (ch.isLetterOrNumber() && ch.unicode() < 128)
            out += ch.toLower();
        else if (ch == QLatin1Char(' ') || ch == QLatin1Char('-') || ch == QLatin1Char('_') || ch == QLatin1Char(':'))
            out += QLatin1Char('-');
    }
    // "Ventas: día" has become "ventas--dia" by now and ends as "ventas-dia". Leading and trailing
    // hyphens go afterwards.
    while (out.contains(QStringLiteral("--")))
        out.replace(QStringLiteral("--"), QStringLiteral("-"));
    while (out.startsWith(QLatin1Char('-')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out;
}

} // namespace

QString ReportExport::extension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Csv:
        return QStringLiteral("csv");
    case ExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case ExportFormat::Pdf:
        return QStringLiteral("pdf");
    }
    return {};
}

// "Ventas por día" with the period "mayo" as CSV gives "ventas-por-dia_mayo.csv". The period is
// added as it stands, so the caller must pass text fit for a file name.
QString ReportExport::fileName(const QString& reportName, const QString& periodText, ExportFormat format)
{
    QString name = asciiSlug(reportName);
    // A name without a single ASCII letter or digit leaves an empty slug.
    if (name.isEmpty())
        name = QStringLiteral("reporte");
    if (!periodText.isEmpty())
        name += QLatin1Char('_') + periodText;
    return name + QLatin1Char('.') + extension(format);
}

std::optional<QByteArray> ReportExport::csv(const ReportTable& table, const Progress& progress,
                                            const std::atomic<bool>* cancel)
{
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding and show accents
    // correctly.
    QByteArray bytes("\xEF\xBB\xBF");
    QStringList header;
    for (const ReportColumn& c : table.columns)
        header << csvField(c.title, true);
    bytes += (header.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
    const QList<QVariantList> rows = allRows(table);
    RowProgress done(rows.size(), progress);
    for (const QVariantList& row : rows) {
        // No value means cancelled; an empty table still gives the mark and the header line.
        if (stopped(cancel))
            return std::nullopt;
        QStringList fields;
        for (int i = 0; i < table.columns.size(); ++i) {
            const ReportColumn& c = table.columns.at(i);
            fields << csvField(plainText(c, cellAt(row, i)), c.kind == Kind::Text);
        }
        bytes += (fields.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
        done.rowDone();
    }
    return bytes;
}

// Measures the columns and counts the pages now, then leaves a function that paints one page at a
// time. That function keeps its own copy of the table but only the pointer to the cancel flag, so
// the flag must outlive the job.
PrintJob ReportExport::pdfJob(const ReportTable& table, const QString& currencySymbol, Progress progress,
                              const std::atomic<bool>* cancel)
{
    PrintJob job;
    job.title = table.title;
    // The page has no margins of its own because the painting adds marginPt itself.
    job.pageFormat = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    const QList<QVariantList> rows = allRows(table);
    const int perPage = rowsPerPage(job.pageFormat);
    // Rounds up: 100 rows at 47 a page need 3 pages. An empty table still gets one page with its
    // title and header.
    job.pageCount = std::max<int>(1, int((rows.size() + perPage - 1) / perPage));
    // Row numbers from here on belong to the total row, which is painted bold.
    const int detailRows = int(table.rows.size() + table.adjustments.size());
    const QSizeF pagePt = job.pageFormat.fullRect(QPageLayout::Point).size();

    // Column widths in points, from the widest text of each column (header
    // included), shrunk to the page when they do not fit.
    const QFont body = documentFont(8.5, false);
    const QFont bold = documentFont(8.5, true);
    // The drawing font also measures the columns: widths use the bold form, so that header and
    // total fit as well.
    const QFontMetricsF bodyMetrics(body);
    const QFontMetricsF boldMetrics(bold);
    // Metrics of a screen font: scaled to points by its own resolution.
    const double toPt = 72.0 / std::max(1.0, double(QFontMetricsF(body).fontDpi()));
    QList<double> widths;
    for (int i = 0; i < table.columns.size(); ++i) {
        double w = boldMetrics.horizontalAdvance(table.columns.at(i).title);
        for (const QVariantList& row : rows)
            w = std::max(w, boldMetrics.horizontalAdvance(
                                ReportTable::displayText(table.columns.at(i), cellAt(row, i), currencySymbol)));
        // The 8 points cover the inset of 3 on either side of a cell, with 2 to spare.
        widths << w * toPt + 8.0;
    }
    const double available = pagePt.width() - 2 * marginPt;
    double sum = 0;
    for (double w : widths)
        sum += w;
    // Columns shrink in proportion: 600 points in a space of 510 are multiplied by 0.85, so 60
    // becomes 51. Text that no longer fits is cut with an ellipsis when drawn.
    if (sum > available) {
        for (double& w : widths)
            w = w * available / sum;
    }
    const int pageCount = job.pageCount;
    // Shared, so that copies of the painting function go on with the same count from page to page.
    auto done = std::make_shared<RowProgress>(rows.size(), std::move(progress));
    job.paintPage = [table, rows, perPage, detailRows, widths, pageCount, currencySymbol, body, bold, done,
                     cancel](QPainter& painter, int page) {
        // A page skipped here stays blank; writeFileNow() sees the same flag and discards the
        // document.
        if (stopped(cancel))
            return;
        const double scale = painter.device()->logicalDpiX() / 72.0;
        painter.save();
        // pt() multiplies by what this divides by, so a length v ends as v units of the painter
        // handed in. In between, coordinates are in device pixels, the same as the font metrics
        // and the device height used below.
        painter.scale(1.0 / scale, 1.0 / scale);
        auto pt = [scale](double v) { return v * scale; };
        auto drawText = [&](const QRectF& box, const QString& text, Qt::Alignment align, const QFont& font) {
            painter.setFont(font);
            // Measured for this device, not the screen, so that text is shortened exactly where
            // the box ends on paper.
            const QFontMetricsF metrics(font, painter.device());
            painter.drawText(box, align | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, box.width()));
        };
        double y = marginPt;
        drawText(QRectF(pt(marginPt), pt(y), pt(500), pt(20)), table.title, Qt::AlignLeft, documentFont(14, true));
        y += 22;
        drawText(QRectF(pt(marginPt), pt(y), pt(500), pt(14)), table.subtitle, Qt::AlignLeft, documentFont(9, false));
        // Rows start at a fixed height even without a subtitle, as rowsPerPage() assumes.
        y = marginPt + headTopPt;
        // Draws one row at the current y and moves y down by a row, so the calls must follow the
        // order on the page.
        auto drawRow = [&](const QVariantList& row, bool header, bool strong) {
            double x = marginPt;
            for (int i = 0; i < table.columns.size(); ++i) {
                const ReportColumn& c = table.columns.at(i);
                const QString text = header ? c.title : ReportTable::displayText(c, cellAt(row, i), currencySymbol);
                const Qt::Alignment align = isNumberKind(c.kind) ? Qt::AlignRight : Qt::AlignLeft;
                drawText(QRectF(pt(x + 3), pt(y), pt(widths.at(i) - 6), pt(rowPt)), text, align,
                         header || strong ? bold : body);
                x += widths.at(i);
            }
            y += rowPt;
            if (header || strong) {
                painter.setPen(QPen(Qt::black, pt(0.6)));
                // y has already moved on: the header's line goes below it, the total's line goes
                // back up to its top edge. x now stands at the right edge of the last column.
                const double lineY = header ? y : y - rowPt;
                painter.drawLine(QPointF(pt(marginPt), pt(lineY)), QPointF(pt(x), pt(lineY)));
            }
        };
        drawRow({}, true, false);
        // Pages count from 0: with 100 rows at 47 a page, page 2 paints rows 94 to 99.
        const int first = page * perPage;
        const int last = std::min<int>(int(rows.size()), first + perPage);
        for (int r = first; r < last; ++r) {
            if (stopped(cancel))
                break;
            drawRow(rows.at(r), false, r >= detailRows);
            done->rowDone();
        }
        // Already in device pixels, so it is not passed through pt().
        const double pageHeight = painter.device()->height();
        drawText(QRectF(pt(marginPt), pageHeight - pt(marginPt), pt(500), pt(12)),
                 QStringLiteral("Página %1 de %2").arg(page + 1).arg(pageCount), Qt::AlignLeft, documentFont(8, false));
        painter.restore();
    };
    return job;
}

// Returns false both when cancelled and when writing fails; the caller tells them apart by the
// flag and removes what was left on disk.
bool ReportExport::_writeXlsx(const ReportTable& table, const QString& path, const Progress& progress,
                              const std::atomic<bool>* cancel)
{
    const QByteArray file = QFile::encodeName(path);
    // The library's temporary files go to the target's folder instead of the system's temporary
    // one.
    const QByteArray tmpdir = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options{};
    // Keeps only the current row in memory, so large reports stay cheap. In exchange rows must be
    // written from top to bottom: going back to an earlier row would lose the cell.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    if (!book)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Reporte");
    lxw_format* titleFormat = workbook_add_format(book);
    format_set_bold(titleFormat);
    format_set_font_size(titleFormat, 14);
    lxw_format* headerFormat = workbook_add_format(book);
    format_set_bold(headerFormat);
    format_set_bottom(headerFormat, LXW_BORDER_THIN);
    auto numberFormat = [book](const char* pattern, bool strong) {
        lxw_format* f = workbook_add_format(book);
        format_set_num_format(f, pattern);
        if (strong) {
            format_set_bold(f);
            format_set_top(f, LXW_BORDER_THIN);
        }
        return f;
    };
    // In these pairs index 0 is for detail rows and index 1 for the total row, bold with a line
    // above.
    lxw_format* money[2] = {numberFormat("#,##0.00", false), numberFormat("#,##0.00", true)};
    lxw_format* integer[2] = {numberFormat("0", false), numberFormat("0", true)};
    lxw_format* quantity[2] = {numberFormat("#,##0.###", false), numberFormat("#,##0.###", true)};
    lxw_format* date[2] = {numberFormat("dd/mm/yyyy", false), numberFormat("dd/mm/yyyy", true)};
    lxw_format* dateTime[2] = {numberFormat("dd/mm/yyyy hh:mm", false), numberFormat("dd/mm/yyyy hh:mm", true)};
    lxw_format* text[2] = {nullptr, workbook_add_format(book)};
    format_set_bold(text[1]);
    format_set_top(text[1], LXW_BORDER_THIN);

    const std::string title = table.title.toStdString();
    const std::string subtitle = table.subtitle.toStdString();
    worksheet_write_string(sheet, 0, 0, title.c_str(), titleFormat);
    if (!subtitle.empty())
        worksheet_write_string(sheet, 1, 0, subtitle.c_str(), nullptr);
    // Rows count from 0: the title is in row 0, the subtitle in row 1, the header in row 3, and
    // the details start at row 4, which a spreadsheet shows as 5.
    constexpr lxw_row_t headerRow = 3;
    QList<double> widths;
    for (int i = 0; i < table.columns.size(); ++i) {
        const std::string h = table.columns.at(i).title.toStdString();
        worksheet_write_string(sheet, headerRow, lxw_col_t(i), h.c_str(), headerFormat);
        // Widths are counted in characters, with 2 added for air, and grow with the cells below.
        widths << table.columns.at(i).title.size() + 2.0;
    }
    // The total row is left out because it is written with formulas after the loop.
    const QList<QVariantList> details = table.rows + table.adjustments;
    const qsizetype count = details.size();
    lxw_row_t row = headerRow + 1;
    int lastPercent = -1;
    for (qsizetype r = 0; r < count; ++r, ++row) {
        if (cancel && cancel->load()) {
            // Closing is also what frees the workbook, so it is needed even when the result is
            // thrown away.
            workbook_close(book);
            return false;
        }
        const QVariantList& cells = details.at(r);
        for (int i = 0; i < table.columns.size(); ++i) {
            const ReportColumn& c = table.columns.at(i);
            const QVariant v = cellAt(cells, i);
            const lxw_col_t colIndex = lxw_col_t(i);
            if (!v.isValid() || v.isNull())
                continue;
            double width = 0;
            switch (c.kind) {
            case Kind::Text: {
                const QString t = v.toString();
                const std::string s = t.toStdString();
                worksheet_write_string(sheet, row, colIndex, s.c_str(), text[0]);
                width = t.size();
                break;
            }
            case Kind::Integer:
                worksheet_write_number(sheet, row, colIndex, double(v.toLongLong()), integer[0]);
                width = QString::number(v.toLongLong()).size();
                break;
            case Kind::Money:
                // Cents become units, 12345 to 123.45, so the cell holds a real number and the
                // format supplies the separators.
                worksheet_write_number(sheet, row, colIndex, double(v.toLongLong()) / 100.0, money[0]);
                width = Cents::fromCents(v.toLongLong()).format(QString()).size() + 1;
                break;
            case Kind::Quantity:
                worksheet_write_number(sheet, row, colIndex, v.toDouble(), quantity[0]);
                width = Quantities::format(v.toDouble()).size() + 2;
                break;
            case Kind::Date:
            case Kind::DateTime: {
                // A plain date is given a time, since the structure below needs both parts.
                const QDateTime when = c.kind == Kind::Date ? v.toDate().startOfDay() : v.toDateTime();
                lxw_datetime dt{when.date().year(), when.date().month(),  when.date().day(),
                                when.time().hour(), when.time().minute(), double(when.time().second())};
                worksheet_write_datetime(sheet, row, colIndex, &dt, c.kind == Kind::Date ? date[0] : dateTime[0]);
                // The lengths of dd/mm/yyyy and dd/mm/yyyy hh:mm.
                width = c.kind == Kind::Date ? 10 : 16;
                break;
            }
            }
            widths[i] = std::max(widths.at(i), width + 2.0);
        }
        // Taken from the row's index, so it stays below 100 here: the last of 200 rows gives 99.
        // writeFileNow() reports 100 once the file is in place.
        const int percent = count > 0 ? int(r * 100 / count) : 100;
        if (progress && percent != lastPercent) {
            lastPercent = percent;
            progress(percent);
        }
    }
    // The total row: formulas over the rows above, with their value for
    // readers that do not calculate.
    if (table.hasTotalRow() && count > 0) {
        const QVariantList totals = table.totalRow();
        for (int i = 0; i < table.columns.size(); ++i) {
            const ReportColumn& c = table.columns.at(i);
            const lxw_col_t colIndex = lxw_col_t(i);
            const QVariant v = cellAt(totals, i);
            if (c.summed && isNumberKind(c.kind)) {
                char first[16], last[16];
                lxw_rowcol_to_cell(first, headerRow + 1, colIndex);
                // After the loop row is one past the last detail: ten details in the second column
                // give =SUM(B5:B14).
                lxw_rowcol_to_cell(last, row - 1, colIndex);
                const std::string formula = "=SUM(" + std::string(first) + ":" + std::string(last) + ")";
                // Scaled like the detail cells, so the stored value matches what the formula gives
                // when calculated.
                const double value = c.kind == Kind::Money     ? double(v.toLongLong()) / 100.0
                                     : c.kind == Kind::Integer ? double(v.toLongLong())
                                                               : v.toDouble();
                lxw_format* f = c.kind == Kind::Money ? money[1] : c.kind == Kind::Integer ? integer[1] : quantity[1];
                worksheet_write_formula_num(sheet, row, colIndex, formula.c_str(), f, value);
            } else if (v.isValid() && !v.isNull() && !v.toString().isEmpty()) {
                const std::string s = v.toString().toStdString();
                worksheet_write_string(sheet, row, colIndex, s.c_str(), text[1]);
            } else {
                // Empty cells are written too, so that the line above the total runs unbroken
                // across the columns.
                worksheet_write_blank(sheet, row, colIndex,
                                      c.kind == Kind::Date       ? date[1]
                                      : c.kind == Kind::DateTime ? dateTime[1]
                                                                 : text[1]);
            }
        }
    }
    // Widths are set after the rows: constant memory mode writes the columns
    // when the workbook closes.
    for (int i = 0; i < widths.size(); ++i)
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), std::min(widths.at(i), 60.0), nullptr);
    // Title and header stay in view while the details scroll.
    worksheet_freeze_panes(sheet, headerRow + 1, 0);
    // Much of the file is put together on closing, so an error such as a full disk may first show
    // here.
    return workbook_close(book) == LXW_NO_ERROR;
}

// Runs on the calling thread until the file is finished. The target is replaced only after the new
// content is complete, so a failed or cancelled export leaves an earlier file of that name as it
// was.
void ReportExport::writeFileNow(const ReportTable& table, ExportFormat format, const QString& path,
                                const QString& currencySymbol, const Progress& progress,
                                const std::atomic<bool>* cancel)
{
    if (path.isEmpty())
        throw StateError(writeFailed);
    // Same folder as the target, so the final replacement stays within one file system; the random
    // part keeps two exports to the same path apart.
    const QString temp =
        path + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".part");
    bool ok = false;
    switch (format) {
    case ExportFormat::Csv: {
        const std::optional<QByteArray> text = csv(table, progress, cancel);
        ok = text && !stopped(cancel) && FileDialogs::writeFile(temp, *text);
        break;
    }
    case ExportFormat::Pdf: {
        // An empty result counts as a failure; a cancelled one may hold blank pages, hence the
        // test of the flag before writing.
        const QByteArray pdf = Printing::renderPdf(pdfJob(table, currencySymbol, progress, cancel));
        ok = !pdf.isEmpty() && !stopped(cancel) && FileDialogs::writeFile(temp, pdf);
        break;
    }
    case ExportFormat::Xlsx:
        // The library writes this file itself, so its content is flushed to disk here, before it
        // takes the target's place.
        ok = _writeXlsx(table, temp, progress, cancel) && FileSystem::syncFile(temp);
        break;
    }
    // Tested before ok, because cancelling also leaves ok false and would otherwise be reported as
    // a failed save. Cancelling after this point has no effect.
    if (cancel && cancel->load()) {
        QFile::remove(temp);
        throw StateError(cancelled);
    }
    // The replacement is not tried unless the temporary file was written in full.
    if (!ok || !FileSystem::replaceFile(temp, path)) {
        QFile::remove(temp);
        throw StateError(writeFailed);
    }
    // Flushes the folder as well, since the new name is recorded there and not in the file.
    FileSystem::syncFolder(QFileInfo(path).absolutePath());
    if (progress)
        progress(100);
}

// The arguments are taken by value because the caller may be gone while the export runs. progress
// is called on the pool thread, so a callback that touches widgets must pass the call on to their
// thread.
QCoro::Task<void> ReportExport::writeFile(ReportTable table, ExportFormat format, QString path, QString currencySymbol,
                                          Progress progress, std::shared_ptr<std::atomic<bool>> cancel)
{
    // A QPromise cannot be copied, so it sits behind a shared pointer held by both the job and
    // this coroutine.
    struct Shared {
        QPromise<void> promise;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    QFuture<void> future = shared->promise.future();
    shared->promise.start();
    // Holding the shared cancel flag keeps it alive for as long as the raw pointer is used inside.
    auto job = [shared, table = std::move(table), format, path, currencySymbol, progress, cancel]() {
        try {
            writeFileNow(table, format, path, currencySymbol, progress, cancel.get());
        } catch (...) {
            // An exception must not leave a pool thread, which would end the program; it is kept
            // and thrown again in the coroutine.
            shared->error = std::current_exception();
        }
        // Comes last, after the error is stored, because finishing wakes the coroutine that reads
        // it. It is reached on failure too, or the wait would never end.
        shared->promise.finish();
    };
    QThreadPool::globalInstance()->start(std::move(job));
    co_await future;
    if (shared->error)
        std::rethrow_exception(shared->error);
}
