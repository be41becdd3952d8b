/*
 * Builds print jobs that fix their page format and page count at once and paint later: each job's
 * paintPage works out from the page number which labels fall on that page. The PDF and dialog
 * routes share the same jobs, so both lay labels out alike. Lengths are worked out in millimetres
 * or points and turned into device pixels with the factor that inDevicePixels hands to the
 * painting code. The bulk print first gives products without a barcode a code and saves it,
 * because the job takes its own copy of the products.
 */
#include "services/labels/label_service.h"

#include "core/cents.h"

#include "core/errors.h"
#include "platform/printing.h"
#include "services/barcode/barcode_painter.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <sodium.h>

namespace {

// Liberation Sans has the metrics of Helvetica, the font label printers are
// laid out for. It is embedded as a resource where the fonts library is
// linked; elsewhere the system's copy is used.
QString documentFontFamily()
{
    // The static's initialiser runs once, on the first call, so the files are registered a single
    // time. Qt's font database needs the GUI application object, so that call must come after it
    // exists.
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
    // Without kerning, a letter's advance does not depend on its neighbour.
    font.setKerning(false);
    return font;
}

// The name wrapped into at most maxLines lines of width; the last line is
// elided when text remains.
QStringList wrapLines(const QString& text, const QFont& font, QPaintDevice* device, double width, int maxLines)
{
    QStringList lines;
    // Line breaks and runs of spaces become single spaces, so only the width decides where lines
    // end. A blank name gives no lines, and _label then reserves no height for it.
    const QString simple = text.simplified();
    if (simple.isEmpty() || maxLines < 1)
        return lines;
    // Metrics and layout are both tied to the device, so text is measured at the resolution it is
    // drawn with.
    const QFontMetricsF metrics(font, device);
    QTextLayout layout(simple, font, device);
    QTextOption option(Qt::AlignHCenter);
    // A word wider than the line is broken inside instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not only what the layout placed on
        // it, so an ellipsis appears exactly when something is cut. With maxLines 2, a name
        // needing three lines gives its first line and then the rest, elided.
        if (lines.size() == maxLines - 1) {
            lines << metrics.elidedText(simple.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        lines << simple.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void drawCentredLines(QPainter& painter, const QStringList& lines, const QFont& font, double centreX, double top)
{
    const QFontMetricsF metrics(font, painter.device());
    painter.setFont(font);
    double y = top;
    for (const QString& line : lines) {
        const double w = metrics.horizontalAdvance(line);
        // drawText places the baseline, so the ascent is added to the line's top.
        painter.drawText(QPointF(centreX - w / 2, y + metrics.ascent()), line);
        // Lines advance by height(), the same measure that callers use to reserve room for them.
        y += metrics.height();
    }
}

// Runs paint with the painter in device pixels: the printing layer hands
// pages over in points, but fonts set in points must meet the device's own
// resolution to come out at their size. Returns the pixels per millimetre.
template <typename Paint>
void inDevicePixels(QPainter& painter, Paint paint)
{
    const double dpiX = painter.device()->logicalDpiX();
    const double dpiY = painter.device()->logicalDpiY();
    painter.save();
    // One unit becomes one device pixel: at 203 dpi the factor 72 / 203 makes 203 units cover 72
    // points, an inch, and paint gets 203 / 25.4, about 8 pixels per millimetre.
    painter.scale(72.0 / dpiX, 72.0 / dpiY);
    try {
        paint(dpiX / 25.4);
    } catch (...) {
        // Keeps save and restore paired when paint fails, so the caller gets the painter back with
        // its own transform.
        painter.restore();
        throw;
    }
    painter.restore();
}

int pagesFor(int count, int perPage)
{
    // Division rounded up, with at least one page: 15 labels at 14 per page give 2, and no labels
    // still give one page.
    return std::max(1, (count + perPage - 1) / perPage);
}

QString priceText(const QString& symbol, double price)
{
    // The decimal amount rounded to cents (0.555 reads 0.56, as everywhere).
    return symbol + QLatin1Char(' ') + Cents::orZero(price).inputText();
}

bool digitsOnly(const QString& code)
{
    // Compares with ASCII digits because QChar::isDigit also accepts digits of other scripts,
    // which Code 128 cannot pack in pairs. An empty code does not count as digits.
    return !code.isEmpty() && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

// --- single-product labels ---

double LabelService::_barcodeWidthMm(const QString& code, int startDots, double maxWidthMm)
{
    // Code 128 packs two digits into one symbol, so an even run of digits takes half its length;
    // other codes are counted as one symbol per character.
    const int symbols = digitsOnly(code) && code.size() % 2 == 0 ? int(code.size() / 2) : int(code.size());
    for (int dots = startDots; dots > 0; --dots) {
        // A symbol is 11 modules wide; start, check and stop add 11 + 11 + 13 = 35. For 14 digits
        // at 2 dots this is (7 * 11 + 35) * 2 * 25.4 / 203, about 28 mm.
        const double width = (symbols * 11 + 35) * dots * 25.4 / printerDpi;
        if (width <= maxWidthMm)
            return width;
    }
    return maxWidthMm;
}

// Measures the name, bars and number first and then centres them as one block inside a 2 mm
// margin. Lengths in millimetres are multiplied by dpm, while font metrics already come in device
// pixels. An encoding error is passed on to the caller after the painter is restored.
void LabelService::_label(QPainter& painter, const QRectF& box, double dpm, const QString& name,
                          const QString& code, LabelSize size, bool showName, bool showNumber,
                          std::optional<double> nameFontPt)
{
    const LabelSizeInfo& info = labelSizeInfo(size);
    const double margin = 2 * dpm;
    const QRectF inner = box.adjusted(margin, margin, -margin, -margin);

    const QFont nameFont = documentFont(nameFontPt.value_or(info.nameFontPt), true);
    const QFont numberFont = documentFont(info.numberFontPt, false);
    const QFontMetricsF nameMetrics(nameFont, painter.device());
    const QFontMetricsF numberMetrics(numberFont, painter.device());

    // The limit of the width less 5 mm leaves 1 mm more than the two margins take.
    const double barcodeWidth = _barcodeWidthMm(code, info.startDots, info.widthMm - 5) * dpm;
    const double barcodeHeight = info.barcodeHeightMm * dpm;
    const double numberGap = 0.5 * dpm;
    const double nameGap = 0.8 * dpm;
    const double fixedHeight = barcodeHeight + (showNumber ? numberGap + numberMetrics.height() : 0);

    QStringList lines;
    if (showName) {
        // At most three lines, fewer when three would not fit on the label.
        const double room = inner.height() - fixedHeight - nameGap;
        // Rounded down to whole lines, so room for 2.7 lines gives 2. At least one line is kept
        // even when the room is smaller than that.
        const int fit = std::clamp(int(std::floor(room / nameMetrics.height())), 1, 3);
        lines = wrapLines(name, nameFont, painter.device(), inner.width(), fit);
    }
    // The gap counts only when there are name lines, so without a name the bars and number are
    // centred on their own.
    const double nameHeight = lines.isEmpty() ? 0 : lines.size() * nameMetrics.height() + nameGap;
    const double total = nameHeight + fixedHeight;
    double y = inner.top() + (inner.height() - total) / 2;
    const double centreX = inner.center().x();

    painter.save();
    painter.setPen(Qt::black);
    if (size == LabelSize::sample) {
        QPen border(Qt::black);
        // A width of 0.3 points in device pixels, which is 1.25 pixels at 300 dpi.
        border.setWidthF(0.3 * painter.device()->logicalDpiX() / 72.0);
        painter.setPen(border);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        painter.setPen(Qt::black);
    }
    if (!lines.isEmpty()) {
        drawCentredLines(painter, lines, nameFont, centreX, y);
        y += nameHeight;
    }
    // Encoded before drawing, so that a code that cannot be encoded leaves
    // the painter as it was.
    BarcodePainter::Shape bars;
    try {
        bars = BarcodePainter::shape(BarcodePainter::Symbology::code128, code);
    } catch (...) {
        painter.restore();
        throw;
    }
    BarcodePainter::paint(painter, QRectF(centreX - barcodeWidth / 2, y, barcodeWidth, barcodeHeight), bars, false);
    y += barcodeHeight;
    if (showNumber)
        drawCentredLines(painter, {code}, numberFont, centreX, y + numberGap);
    painter.restore();
}

QPageLayout LabelService::labelPageLayout(LabelSize size, bool rotate)
{
    if (size == LabelSize::sample)
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                           QPageLayout::Millimeter);
    const LabelSizeInfo& info = labelSizeInfo(size);
    const QSizeF page = rotate ? QSizeF(info.heightMm, info.widthMm) : QSizeF(info.widthMm, info.heightMm);
    // ExactMatch keeps the label's own size, where the default fuzzy match could snap to a
    // standard paper size close to it. The orientation stays portrait even when rotating, because
    // the swapped width and height already describe the turned page.
    return QPageLayout(QPageSize(page, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

PrintJob LabelService::labelsJob(const QString& code, int copies, const QString& name,
                                 std::optional<double> nameFontPt, bool rotate, bool showNumber, bool showName,
                                 LabelSize size)
{
    // Zero or negative copies print one label.
    copies = std::max(copies, 1);
    const LabelSizeInfo& info = labelSizeInfo(size);
    PrintJob job;
    job.title = QStringLiteral("Etiqueta ") + code;
    job.pageFormat = labelPageLayout(size, rotate);

    if (size == LabelSize::sample) {
        // Labels flow left to right, row after row, onto new pages.
        const QRectF paint = job.pageFormat.paintRect(QPageLayout::Millimeter);
        // The 1e-9 keeps a quotient that should be whole from being floored one too low by
        // rounding. A4 less its margins is 170 mm wide, so labels of 50 mm would make 3 columns.
        // At least one column and one row are kept, since perPage is a divisor below.
        const int columns = std::max(1, int(std::floor(paint.width() / info.widthMm + 1e-9)));
        const int rows = std::max(1, int(std::floor(paint.height() / info.heightMm + 1e-9)));
        const int perPage = columns * rows;
        job.pageCount = pagesFor(copies, perPage);
        // Captures by value because pages are painted after this function returns; info is a
        // reference, but capturing it this way copies the size data itself.
        job.paintPage = [=](QPainter& painter, int page) {
            inDevicePixels(painter, [&](double dpm) {
                const QRectF box(paint.left() * dpm, paint.top() * dpm, info.widthMm * dpm, info.heightMm * dpm);
                const int last = std::min(copies, (page + 1) * perPage);
                for (int i = page * perPage; i < last; ++i) {
                    // The slot on this page, filled row by row: with 3 columns, slot 4 is column 1
                    // of row 1, counted from zero.
                    const int k = i % perPage;
                    _label(painter, box.translated((k % columns) * box.width(), (k / columns) * box.height()), dpm,
                           name, code, size, showName, showNumber, nameFontPt);
                }
            });
        };
        return job;
    }

    // One page per copy, exactly the label's size.
    job.pageCount = copies;
    // The page number is ignored because all the copies are the same.
    job.paintPage = [=](QPainter& painter, int) {
        inDevicePixels(painter, [&](double dpm) {
            const QRectF box(0, 0, info.widthMm * dpm, info.heightMm * dpm);
            if (rotate) {
                // The page is the label turned a quarter: the label's left
                // edge runs along the page's bottom.
                painter.translate(0, box.width());
                // The shift must come before the turn, which goes around the current origin. A
                // label point (x, y) then lands at (y, width - x): for a 50 x 25 mm label, its top
                // left corner goes to the page's bottom left and its bottom right corner to the
                // page's top right. _label can go on working with the unturned box.
                painter.rotate(qRadiansToDegrees(quarterTurn));
            }
            _label(painter, box, dpm, name, code, size, showName, showNumber, nameFontPt);
        });
    };
    return job;
}

QByteArray LabelService::labelsPdf(const QString& code, int copies, const QString& name,
                                   std::optional<double> nameFontPt, bool rotate, bool showNumber, bool showName,
                                   LabelSize size)
{
    return Printing::renderPdf(labelsJob(code, copies, name, nameFontPt, rotate, showNumber, showName, size));
}

// The texts are taken by value because the coroutine may still need them after the caller's own
// strings are gone.
QCoro::Task<bool> LabelService::printLabels(QString code, int copies, QString name, std::optional<double> nameFontPt,
                                            bool rotate, bool showNumber, bool showName, LabelSize size)
{
    PrintJob job = labelsJob(code, copies, name, nameFontPt, rotate, showNumber, showName, size);
    co_return co_await Printing::printWithDialog(std::move(job));
}

// --- internal codes ---

bool LabelService::_isInternal(const QString& code)
{
    // Only the length and the prefix count; the other characters are not checked for being digits.
    return code.size() == internalCodeLength && code.startsWith(QLatin1String("99"));
}

QString LabelService::randomInternalCode()
{
    // Repeated calls are fine: sodium_init returns 1 when the library is already set up, and only
    // a negative result means failure.
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("No hay una fuente aleatoria segura disponible."));
    QString code = QStringLiteral("99");
    // randombytes_uniform gives the ten digits equal chances, without the bias of a plain
    // remainder. Digits are appended as text, so zeros are kept.
    for (int i = 0; i < internalCodeLength - 2; ++i)
        code += QChar(u'0' + int(randombytes_uniform(10)));
    return code;
}

// Draws until a code is free, with no limit on the attempts. The code is looked up but not
// reserved: it counts as taken only once the caller has saved a product with it.
QCoro::Task<QString> LabelService::generateInternalCode(ProductRepo repo)
{
    for (;;) {
        QString code = randomInternalCode();
        const std::optional<Product> existing = co_await repo.byBarcode(code);
        if (!existing)
            co_return code;
    }
}

QCoro::Task<std::optional<QString>> LabelService::tryGenerateInternalCode(ProductRepo repo, int attempts)
{
    // With zero or negative attempts nothing is drawn or looked up, and the answer is none.
    for (int i = 0; i < attempts; ++i) {
        QString code = randomInternalCode();
        const std::optional<Product> existing = co_await repo.byBarcode(code);
        if (!existing)
            co_return code;
    }
    co_return std::nullopt;
}

// --- bulk sheets ---

BulkGrid LabelService::bulkGrid(int perSheet)
{
    if (perSheet != 20 && perSheet != 14 && perSheet != 12 && perSheet != 8)
        perSheet = 14;
    const int rows = perSheet / 2;
    // A4 is 297 mm high, which leaves 285 mm between two 6 mm margins; the 99 mm cell width is
    // likewise half of 210 - 12. With 14 per sheet there are 7 rows of about 40.7 mm.
    const double cellHeight = 285.0 / rows;
    // The scale is 1 at 20 per sheet, where cells are 28.5 mm high. It is about 1.43 at 14 per
    // sheet, and at 8 per sheet the 2.5 is held at 1.7.
    const double scale = std::clamp(cellHeight / 28.5, 1.0, 1.7);
    return BulkGrid{perSheet, rows, 99.0, cellHeight, scale, 11.0 * scale, 17.0 * scale};
}

// Fills lines word by word using an assumed character width, so the result needs no font or
// device. At 14 pt a character counts as 8.4 pt, so a line of 79.2 mm, about 224.5 pt, holds 26
// characters.
int LabelService::_estimatedLines(const QString& name, double sizePt, double widthMm)
{
    const double charWidth = 0.6 * sizePt;
    const double lineWidth = widthMm * pointsPerMm;
    int lines = 1;
    double current = 0;
    bool lineEmpty = true;
    for (const QString& word : name.split(QLatin1Char(' '))) {
        const double w = word.size() * charWidth;
        // The first word is placed whatever its width, so a single overlong word counts as one
        // line here although wrapLines would break it.
        if (!lineEmpty && current + charWidth + w > lineWidth) {
            ++lines;
            current = w;
        } else {
            current = lineEmpty ? w : current + charWidth + w;
        }
        lineEmpty = false;
    }
    return lines;
}

double LabelService::_cellNameFont(const QString& name, double nameFontPt, double cellWidthMm)
{
    double size = nameFontPt;
    // The factor 0.8 must match the name area's width in _cell. The check precedes each step, so
    // the result can end below 6.5: a long name starting at 7.2 goes to 6.7 and then 6.2. A size
    // that starts at 6.5 or less is returned unchanged.
    while (_estimatedLines(name, size, 0.8 * cellWidthMm) > 2 && size > 6.5)
        size -= 0.5;
    return size;
}

double LabelService::_cellBarcodeWidthMm(const QString& code, double cellWidthMm)
{
    const int length = int(code.size());
    int symbols = length;
    // An odd run of digits needs its pairs plus a code change and the single digit left over: 13
    // digits take 6 + 2 = 8 symbols, which is (13 + 3) / 2.
    if (digitsOnly(code))
        symbols = length % 2 == 0 ? length / 2 : (length + 3) / 2;
    // These are the 11 and 35 modules of _barcodeWidthMm at 4 dots each. For 14 digits the width
    // is (7 * 44 + 140) * 25.4 / 203, about 56.1 mm.
    const double width = (symbols * 44 + 140) * 25.4 / printerDpi;
    // The share of the cell is applied last, so it wins over the 30 mm minimum in a narrow cell.
    // In a 99 mm cell the limit is 61.38 mm.
    return std::min(std::max(width, 30.0), 0.62 * cellWidthMm);
}

// Stacks a name area over a row that holds the barcode with its number and, if asked for, the
// price box to its right. The name area keeps its height when the name is short or hidden, so the
// name does not move the bars. Sizes are settled before the painter's state is touched.
void LabelService::_cell(QPainter& painter, const QRectF& cell, double dpm, const Product& product,
                         const QString& code, const QString& currencySymbol, bool showName, bool showPrice,
                         double cellWidthMm, double cellHeightMm, double nameFontPt)
{
    // Encoded first: a code that cannot be encoded fails before any drawing.
    const BarcodePainter::Shape barShape = BarcodePainter::shape(BarcodePainter::Symbology::code128, code);
    // The same formula as in bulkGrid; a change to one needs the other.
    const double scale = std::clamp(cellHeightMm / 28.5, 1.0, 1.7);
    const double barcodeWidthMm = _cellBarcodeWidthMm(code, cellWidthMm);
    const QRectF inner = cell.adjusted(4 * dpm, 1.2 * dpm, -4 * dpm, -1.2 * dpm);

    // Two lines at 1.2 times the font size, turned from points into millimetres, plus 0.6 mm: 14
    // pt gives 33.6 / 2.835 + 0.6, about 12.5 mm. It uses the requested size, not the reduced one,
    // so shrinking a long name leaves the row in place.
    const double nameAreaHeight = (nameFontPt * 2 * 1.2 / 2.835 + 0.6) * dpm;
    const double nameAreaWidth = 0.8 * cellWidthMm * dpm;

    const QFont codeFont = documentFont(7, false);
    const QFontMetricsF codeMetrics(codeFont, painter.device());
    const double barcodeWidth = barcodeWidthMm * dpm;
    const double barcodeHeight = 11 * scale * dpm;
    const double codeGap = 0.4 * dpm;
    const double columnHeight = barcodeHeight + codeGap + codeMetrics.height();

    // The price box: bold text in a rounded frame, shrunk to fit its area.
    const QString price = priceText(currencySymbol, product.salePrice);
    // What remains beside the bars after the two 4 mm insets and a 3 mm gap: 99 - 8 - 56.1 - 3,
    // about 31.9 mm for a 14-digit code.
    const double priceAreaWidth = (cellWidthMm - 8 - barcodeWidthMm - 3) * dpm;
    const double padX = 1.5 * dpm;
    const double padY = 1.2 * dpm;
    const double frameWidth = 1.2 * painter.device()->logicalDpiX() / 72.0;
    QFont priceFont = documentFont(17 * scale, true);
    if (showPrice) {
        // Measures again at each half point and stops at the first size that fits. If none fits,
        // the last size tried stays and the box is capped at the area's width.
        for (double pt = 17 * scale; pt > 4; pt -= 0.5) {
            priceFont.setPointSizeF(pt);
            if (QFontMetricsF(priceFont, painter.device()).horizontalAdvance(price) + 2 * padX + frameWidth <=
                priceAreaWidth)
                break;
        }
    }
    const QFontMetricsF priceMetrics(priceFont, painter.device());
    const double priceBoxWidth =
        std::min(priceMetrics.horizontalAdvance(price) + 2 * padX + frameWidth, std::max(priceAreaWidth, 0.0));
    const double priceBoxHeight = priceMetrics.height() + 2 * padY;

    const double rowHeight = showPrice ? std::max(columnHeight, priceBoxHeight) : columnHeight;
    const double total = nameAreaHeight + rowHeight;
    // A block taller than the inset area would start above the cell when centred; its top is held
    // at the cell's edge, away from the label above.
    const double top = std::max(cell.top(), inner.top() + (inner.height() - total) / 2);

    painter.save();
    painter.setPen(Qt::black);

    if (showName) {
        const QFont nameFont = documentFont(_cellNameFont(product.name, nameFontPt, cellWidthMm), true);
        // The estimate only chose the font size; the real metrics decide the breaks here, and text
        // beyond the second line is elided.
        const QStringList lines = wrapLines(product.name, nameFont, painter.device(), nameAreaWidth, 2);
        const double linesHeight = lines.size() * QFontMetricsF(nameFont, painter.device()).height();
        drawCentredLines(painter, lines, nameFont, cell.center().x(),
                         top + std::max(0.0, (nameAreaHeight - linesHeight) / 2));
    }

    const double rowTop = top + nameAreaHeight;
    // With a price the row spans the inset width and the bars start at its left; without one the
    // bars are centred alone.
    const double rowWidth = showPrice ? inner.width() : barcodeWidth;
    const double rowLeft = cell.center().x() - rowWidth / 2;

    // The lower of the barcode column and the price box is centred against the taller one.
    const double columnTop = rowTop + (rowHeight - columnHeight) / 2;
    const QRectF bars(rowLeft, columnTop, barcodeWidth, barcodeHeight);
    BarcodePainter::paint(painter, bars, barShape, false);
    drawCentredLines(painter, {code}, codeFont, bars.center().x(), bars.bottom() + codeGap);

    if (showPrice && priceAreaWidth > 0) {
        const double areaLeft = rowLeft + barcodeWidth + 3 * dpm;
        const QRectF frame(areaLeft + (priceAreaWidth - priceBoxWidth) / 2,
                           rowTop + (rowHeight - priceBoxHeight) / 2, priceBoxWidth, priceBoxHeight);
        QPen pen(Qt::black);
        pen.setWidthF(frameWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen paints half its width on each side of its path, so the path moves in by that half
        // to keep the stroke within the frame.
        const QRectF stroke = frame.adjusted(frameWidth / 2, frameWidth / 2, -frameWidth / 2, -frameWidth / 2);
        painter.drawRoundedRect(stroke, 3 * dpm, 3 * dpm);
        painter.setPen(Qt::black);
        painter.setFont(priceFont);
        painter.drawText(frame, Qt::AlignCenter, price);
    }
    painter.restore();
}

QPageLayout LabelService::bulkPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                       QPageLayout::Millimeter);
}

PrintJob LabelService::bulkJob(const QList<BulkLabel>& sequence, const BulkOptions& options)
{
    const BulkGrid grid = bulkGrid(options.perSheet);
    PrintJob job;
    job.title = QStringLiteral("Etiquetas");
    job.pageFormat = bulkPageLayout();
    job.pageCount = pagesFor(int(sequence.size()), grid.perSheet);
    // The sequence and options are copied in because painting happens after the caller's objects
    // may be gone; QList shares its data, so this does not duplicate the products.
    job.paintPage = [sequence, options, grid](QPainter& painter, int page) {
        inDevicePixels(painter, [&](double dpm) {
            // The sheet is painted from the paper's corner with 6 mm margins.
            const double margin = 6 * dpm;
            const double cellWidth = grid.cellWidthMm * dpm;
            const double cellHeight = grid.cellHeightMm * dpm;
            const int last = std::min(int(sequence.size()), (page + 1) * grid.perSheet);
            for (int i = page * grid.perSheet; i < last; ++i) {
                // The slot on this sheet: at 14 per sheet, label 17 is on page 1 in slot 3, which
                // is the right column of the second row.
                const int k = i % grid.perSheet;
                const QRectF cell(margin + (k % 2) * cellWidth, margin + (k / 2) * cellHeight, cellWidth, cellHeight);
                _cell(painter, cell, dpm, sequence[i].product, sequence[i].code, options.currencySymbol,
                      options.showName, options.showPrice, grid.cellWidthMm, grid.cellHeightMm, options.nameFontPt);
            }
        });
    };
    return job;
}

QByteArray LabelService::bulkPdf(const QList<BulkLabel>& sequence, const BulkOptions& options)
{
    return Printing::renderPdf(bulkJob(sequence, options));
}

QList<BulkLabel> LabelService::bulkSequence(const QList<Product>& products, int copies)
{
    // Copies of one product stay next to each other; zero or negative copies give an empty
    // sequence.
    QList<BulkLabel> sequence;
    for (const Product& p : products)
        for (int c = 0; c < copies; ++c)
            sequence << BulkLabel{p, p.barcode};
    return sequence;
}

QCoro::Task<BulkResult> LabelService::printBulk(ProductRepo repo, QList<Product> selected, int copies,
                                                BulkOptions options, std::function<void(const Product&)> onCodeSaved)
{
    BulkResult result;
    // Nothing selected ends here with zero counts, before any dialog opens.
    if (selected.isEmpty())
        co_return result;
    // Goes by reference so that new codes land in selected, from which the sequence is built
    // below. That list is the coroutine's own, so the caller learns of the codes through
    // onCodeSaved.
    for (Product& product : selected) {
        // A barcode of spaces alone counts as missing.
        if (!product.barcode.trimmed().isEmpty())
            continue;
        product.barcode = co_await generateInternalCode(repo);
        // Saved before the next code is drawn, so the next lookup can find this one. It also comes
        // before the print dialog, so cancelling the dialog does not take the code back.
        co_await repo.save(product, false);
        if (onCodeSaved)
            onCodeSaved(product);
    }
    const QList<BulkLabel> sequence = bulkSequence(selected, std::clamp(copies, 1, 50));
    PrintJob job = bulkJob(sequence, options);
    result.printed = co_await Printing::printWithDialog(std::move(job));
    // The counts describe the job even when the dialog was cancelled; printed tells the two cases
    // apart.
    result.labels = int(sequence.size());
    // The number per sheet goes through bulkGrid as in bulkJob, so the count matches the pages: a
    // value of 10 is read as 14, and 30 labels take 3 sheets.
    result.sheets = pagesFor(result.labels, bulkGrid(options.perSheet).perSheet);
    co_return result;
}

int LabelService::copiesFromText(const QString& text, int maximum)
{
    bool ok = false;
    // Read as 64 bits so that a number too large for int, such as 5000000000, still parses and is
    // clamped to maximum. One too large even for 64 bits fails to parse and gives 1.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return 1;
    // The maximum must be at least 1, since clamp needs its bounds in order.
    return int(std::clamp<qlonglong>(value, 1, maximum));
}
