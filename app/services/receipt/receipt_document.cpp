/*
 * Turns a sale, its company and its optional electronic document data into a painted receipt on an
 * 80 mm roll or an A4 sheet. The constructor gathers the shared texts in Facts, then layRoll or
 * layA4 builds the content from Pieces and records drawing calls in a Layout. A Piece knows its
 * height before it is painted, which gives the roll page its length and the A4 item rows their
 * scale. Painting replays the recorded calls in order and measures nothing again. Lengths are
 * points unless a name or comment says millimetres.
 */
#include "services/receipt/receipt_document.h"

#include "services/receipt/company_logo.h"
#include "services/receipt/receipt_texts.h"

#include "core/cents.h"

#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/dates.h"
#include "core/money.h"
#include "core/quantities.h"
#include "core/errors.h"
#include "core/sale_amounts.h"
#include "core/tax_type.h"
#include "services/barcode/barcode_painter.h"
#include "services/receipt/amount_in_words.h"

namespace {

constexpr double pointsPerMm = 72.0 / 25.4;

// A4 in points and the room of the wide layout's boxes.
constexpr double a4Width = 210 * pointsPerMm;
constexpr double a4Height = 297 * pointsPerMm;
// The constants below follow from this margin and the page height of 841.89: the full box is
// 841.89 - 2 x 28 = 785.89, the lower offset is half the page, 420.94, and the half box is that
// less 30, 390.94. Change one and the others must be worked out again.
constexpr double a4Margin = 28;
constexpr double a4FullBox = 785.8897637795275;
constexpr double a4HalfBox = 390.94488188976374;
constexpr double a4LowerOffset = 420.94488188976374;

const QColor ruleGrey(117, 117, 117);

// Liberation Sans has the metrics of Helvetica: the document is laid out the
// same on every machine. The faces are embedded as resources; when they are
// not linked in, the system's copy (or a Helvetica substitute) is used.
void loadFonts()
{
    // The static makes the registration run once per process. The results of the calls are not
    // looked at, since a missing face is covered by the style hint set in font(). Qt needs its GUI
    // application object to exist before fonts are registered.
    static const bool loaded = [] {
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/LiberationSans-Regular.ttf"));
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/LiberationSans-Bold.ttf"));
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/LiberationSans-Italic.ttf"));
        return true;
    }();
    (void)loaded;
}

QFont font(double size, bool bold = false, bool italic = false)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::Helvetica);
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    // Hinting would fit glyph widths to the pixels of one device, and lines measured here could
    // then break or align differently on another.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Text is measured at 72 dots per inch, so that one unit is one point
// whatever device the document is painted on.
const QPaintDevice* measureDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        // 72 dots per inch is 72 / 0.0254 = 2834.6 dots per metre, rounded to 2835 because QImage
        // takes a whole number.
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

// A laid-out piece of the document: its height at the width it was built
// for, and how to draw it with its top-left corner at a point.
struct Piece {
    double height = 0;
    // Empty for pure space, as gap() makes it, so code that combines pieces tests it before the
    // call. Calling an empty std::function throws.
    std::function<void(QPainter&, QPointF)> draw;
};
using Pieces = std::vector<Piece>;

Piece gap(double height)
{
    return {height, {}};
}

QTextOption textOption(Qt::Alignment align, bool wrap)
{
    QTextOption option(align);
    // A word longer than the line, such as a hash, is broken inside the word rather than running
    // out of its column.
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    return option;
}

double naturalWidth(const QString& s, const QFont& f)
{
    // Lays the text out on one unwrapped line. Callers add a little to the result before using it
    // as a column width, so that rounding does not push the last word to a second line.
    QTextLayout layout(s, f, measureDevice());
    layout.setTextOption(textOption(Qt::AlignLeft, false));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

// Text wrapped to width; with cut, one line clipped at the width instead.
Piece text(QString s, const QFont& f, double width, Qt::Alignment align, bool cut = false)
{
    // QTextLayout breaks at the Unicode line separator and not at "\n", so line breaks in an
    // address or a footer have to be converted. "\r\n" goes first, or the "\r" would be left in
    // the text.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\n', QChar::LineSeparator);
    // Shared because std::function needs a callable that can be copied and QTextLayout cannot be.
    // Copies of the piece draw the same finished layout.
    auto layout = std::make_shared<QTextLayout>(s, f, measureDevice());
    layout->setTextOption(textOption(align, !cut));
    double y = 0;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        // The width must be set before the height is read, since it decides which words, and so
        // which fonts, fall on the line. The sum of the line heights becomes the height of the
        // piece.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (cut)
            break;
    }
    layout->endLayout();
    return {y, [layout, width, cut, y](QPainter& painter, QPointF at) {
                if (cut) {
                    painter.save();
                    // Intersecting keeps a clip that the caller has already set. No pen is set
                    // here or below: the text takes the painter's current colour, which is how
                    // voidMark() draws the same kind of piece in red.
                    painter.setClipRect(QRectF(at, QSizeF(width, y)), Qt::IntersectClip);
                    layout->draw(&painter, at);
                    painter.restore();
                } else {
                    layout->draw(&painter, at);
                }
            }};
}

Piece stack(Pieces pieces)
{
    double height = 0;
    for (const Piece& p : pieces)
        height += p.height;
    // The position is the callback's own copy, so moving it down from piece to piece does not
    // affect the caller. Gaps draw nothing but still move it.
    return {height, [pieces = std::move(pieces)](QPainter& painter, QPointF at) {
                for (const Piece& p : pieces) {
                    if (p.draw)
                        p.draw(painter, at);
                    at.ry() += p.height;
                }
            }};
}

// Pieces side by side, each at its horizontal offset.
Piece row(std::vector<std::pair<double, Piece>> cells)
{
    double height = 0;
    // The tallest cell sets the height of the row, and the cells are aligned at their tops. A
    // product name that wraps to two lines therefore pushes down the next row and not its own
    // amounts.
    for (const auto& cell : cells)
        height = std::max(height, cell.second.height);
    return {height, [cells = std::move(cells)](QPainter& painter, QPointF at) {
                for (const auto& [x, piece] : cells)
                    if (piece.draw)
                        piece.draw(painter, at + QPointF(x, 0));
            }};
}

// The width split in parts (flex factors); returns each part's offset and width.
std::vector<std::pair<double, double>> split(double width, std::initializer_list<int> parts)
{
    int total = 0;
    for (int p : parts)
        total += p;
    std::vector<std::pair<double, double>> cells;
    double x = 0;
    for (int p : parts) {
        // Parts 5, 2 and 3 of a width of 200 give widths 100, 40 and 60 at offsets 0, 100 and 140.
        // The cells touch, so any space between columns has to come from the alignment of the
        // texts.
        const double w = width * p / total;
        cells.emplace_back(x, w);
        x += w;
    }
    return cells;
}

// Cells of texts in parts of the width, each with its alignment.
Piece columns(double width, std::initializer_list<int> parts,
              const std::vector<std::tuple<QString, QFont, Qt::Alignment>>& texts)
{
    const auto cells = split(width, parts);
    std::vector<std::pair<double, Piece>> placed;
    for (size_t i = 0; i < cells.size() && i < texts.size(); ++i) {
        const auto& [s, f, align] = texts[i];
        placed.emplace_back(cells[i].first, text(s, f, cells[i].second, align));
    }
    return row(std::move(placed));
}

// A label at the left and its value at the right of the width.
Piece labelValue(const QString& label, const QString& value, const QFont& f, double width)
{
    // The label gets its natural width, but at most 60% of the row, so that a long one wraps and
    // leaves room for the value. In a width of 200 the label takes up to 120, then come 4 points
    // of space, and the value has at least 76.
    const double labelWidth = std::min(naturalWidth(label, f) + 0.5, width * 0.6);
    const double valueWidth = width - labelWidth - 4;
    return row({{0, text(label, f, labelWidth, Qt::AlignLeft)},
                {labelWidth + 4, text(value, f, valueWidth, Qt::AlignRight)}});
}

// A thin frame of the given width around a piece built for the width less
// the padding.
Piece framed(const Piece& inner, double width, double padX, double padY, double line)
{
    // The inner piece must already be built for the width less twice padX; that is not checked
    // here. The frame is pulled in by half the line thickness because a pen paints on both sides
    // of its path, and the stroke would otherwise stick out of the width.
    const double height = inner.height + 2 * padY;
    return {height, [inner, width, height, padX, padY, line](QPainter& painter, QPointF at) {
                painter.save();
                painter.setPen(QPen(Qt::black, line));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(
                    QRectF(at, QSizeF(width, height)).adjusted(line / 2, line / 2, -line / 2, -line / 2));
                painter.restore();
                if (inner.draw)
                    inner.draw(painter, at + QPointF(padX, padY));
            }};
}

// Moves a piece right by dx (to centre a narrower piece in a column).
Piece shifted(const Piece& piece, double dx)
{
    return {piece.height, [piece, dx](QPainter& painter, QPointF at) {
                if (piece.draw)
                    piece.draw(painter, at + QPointF(dx, 0));
            }};
}

// The image scaled to fit a box of width x height, placed in it by align.
Piece picture(const QImage& image, double width, double height, Qt::Alignment align)
{
    // The piece keeps the full height of the box even when the image fills less of it. An image of
    // 600 x 100 in a box of 170 x 40 becomes 170 x 28.3 and sits 5.8 points down. Small images are
    // enlarged in the same way. The caller must not pass a null image.
    QSizeF size = QSizeF(image.size()).scaled(QSizeF(width, height), Qt::KeepAspectRatio);
    double x = 0;
    if (align & Qt::AlignHCenter)
        x = (width - size.width()) / 2;
    const QRectF target(QPointF(x, (height - size.height()) / 2), size);
    return {height, [image, target](QPainter& painter, QPointF at) {
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(target.translated(at), image);
                painter.restore();
            }};
}

Piece qrCode(const QString& data, double size, double width)
{
    // The symbol is computed once, when the piece is built, and each painting reuses it. The
    // square is centred in the width and takes the same room however much data it holds.
    const auto shape = BarcodePainter::shape(BarcodePainter::Symbology::qr, data);
    const double x = (width - size) / 2;
    return {size, [shape, size, x](QPainter& painter, QPointF at) {
                BarcodePainter::paint(painter, QRectF(at + QPointF(x, 0), QSizeF(size, size)), shape, true,
                                      Qt::black);
            }};
}

Piece horizontalRule(double width, double thickness, double space)
{
    // The space is counted on both sides: a rule 0.5 thick with a space of 3 takes 6.5 points of
    // height and is drawn 3 points down.
    return {space * 2 + thickness, [width, thickness, space](QPainter& painter, QPointF at) {
                painter.fillRect(QRectF(at + QPointF(0, space), QSizeF(width, thickness)), Qt::black);
            }};
}

// A dashed rule of "-" at 8 points across the whole column, 4 above and below.
Piece divider(double width)
{
    // The lower limit keeps the division below from meeting a width of zero. With a dash 2.5 wide,
    // a column of 204 gets 81 dashes, rounded down so that they fit; cutting the text to one line
    // makes sure that a rounding difference cannot wrap the last dash.
    const double dash = std::max(naturalWidth(QStringLiteral("-"), font(8)), 0.5);
    const int count = std::max(1, int(std::floor(width / dash)));
    return stack({gap(4), text(QString(count, u'-'), font(8), width, Qt::AlignLeft, true), gap(4)});
}

// Everything both layouts derive from the sale.
struct Facts {
    QString title;
    QString number;
    QString qr;
    // Empty when there is no electronic document or when it was accepted; the layouts then leave
    // the line out.
    std::optional<QString> status;
    QImage logo;
    QString symbol;
    // Present only for the document types that amountInWords() accepts.
    std::optional<QString> words;
    bool copia = false;
    bool anulada = false;

    // Stored amounts are whole cents; they are read as such (the decimal
    // value, halves away from zero) whatever an older row holds.
    QString money(double amount) const { return Cents::orZero(amount).format(symbol); }
    // "#,##0.00" without a currency symbol.
    static QString plain(double amount) { return Cents::orZero(amount).format(QString()).mid(1); }
};

// The rate the sale was recorded under, as stored ("18", "10.5"): the label
// of a reprint matches the amounts it prints.
QString taxLabel(const Company& company, const Sale& sale)
{
    return company.taxName + QStringLiteral(" (") + QString::number(sale.taxRate, 'g', 6) + QStringLiteral("%):");
}

// The sale's bases by tax type ("Op. gravada:", and "Op. exonerada:",
// "Op. inafecta:" when the sale has such lines): the exonerated and
// unaffected bases from its items, the taxed one what is left of the stored
// subtotal.
std::vector<std::pair<QString, double>> taxBases(const Sale& sale)
{
    const SaleAmounts split = sale.bases();
    std::vector<std::pair<QString, double>> rows;
    // The taxed base is listed even when it is zero, while the other two rows appear only above
    // zero.
    rows.emplace_back(QStringLiteral("Op. gravada:"), split.gravada.toDouble());
    if (split.exonerada > Cents())
        rows.emplace_back(QStringLiteral("Op. exonerada:"), split.exonerada.toDouble());
    if (split.inafecta > Cents())
        rows.emplace_back(QStringLiteral("Op. inafecta:"), split.inafecta.toDouble());
    return rows;
}

// The rows above TOTAL, in the order they add up: the lines' worth and the
// discount (when there is one), the taxed base and the tax.
std::vector<std::pair<QString, QString>> totalLines(const Company& company, const Sale& sale, const Facts& f)
{
    std::vector<std::pair<QString, QString>> rows;
    // Both rows appear together or not at all. With a sale total of 90 including tax and discounts
    // of 10, they read 100 and "- 10", which leads back to the 90 printed as the total.
    if (const Cents discount = ReceiptDocument::discountOf(sale); discount > Cents()) {
        rows.emplace_back(QStringLiteral("Subtotal:"), f.money(ReceiptDocument::grossOf(sale).toDouble()));
        rows.emplace_back(QStringLiteral("Descuento:"), QStringLiteral("- ") + f.money(discount.toDouble()));
    }
    for (const auto& [label, amount] : taxBases(sale))
        rows.emplace_back(label, f.money(amount));
    // The tax is the stored amount and is not computed again from the rate, so a reprint shows the
    // figures of the original sale.
    rows.emplace_back(taxLabel(company, sale), f.money(sale.tax));
    return rows;
}

// "ANULADA" across the area, large, in a pale red that leaves the receipt
// readable. Turned, it is drawn as shapes: the word is also written among
// the heading's lines, where a reader of the text finds it.
std::function<void(QPainter&)> voidMark(QRectF area, double size)
{
    const QFont f = font(size, true);
    const QString word = ReceiptTexts::anulada();
    // The extra 2 points keep the word on one line at its own measured width.
    const double width = naturalWidth(word, f) + 2;
    const Piece mark = text(word, f, width, Qt::AlignHCenter);
    return [area, mark, width](QPainter& painter) {
        painter.save();
        // The origin moves to the centre of the area before the turn, so the word rotates about
        // its own middle. Qt turns clockwise for positive angles, so -30 makes the word rise to
        // the right. The alpha of 110 out of 255 lets the text underneath show through.
        painter.translate(area.center());
        painter.rotate(-30);
        painter.setPen(QColor(198, 40, 40, 110));
        mark.draw(painter, QPointF(-width / 2, -mark.height / 2));
        painter.restore();
    };
}

// Returns the roll's content from top to bottom, built for a column w points wide. A field that is
// empty adds no piece, so it leaves no blank line and the paper gets shorter. The order of the
// calls is the order on paper.
Pieces rollPieces(const ReceiptContent& c, const Facts& f, double w)
{
    const Company& company = c.company;
    const Sale& sale = c.sale;
    const auto centred = Qt::AlignHCenter;
    Pieces p;
    if (!f.logo.isNull()) {
        p.push_back(picture(f.logo, w, 60, Qt::AlignHCenter));
        p.push_back(gap(6));
    }
    p.push_back(text(company.name.toUpper(), font(11, true), w, centred));
    // The legal name is printed only when it adds something. The comparison uses the stored names
    // without outer blanks, not the capitals printed above, so names that differ only in case are
    // both printed.
    if (!company.legalName.trimmed().isEmpty() && company.legalName.trimmed() != company.name.trimmed())
        p.push_back(text(company.legalName, font(8), w, centred));
    if (!company.ruc.isEmpty())
        p.push_back(text(ReceiptTexts::ruc(company.ruc), font(8), w, centred));
    if (!company.address.isEmpty())
        p.push_back(text(company.address, font(8), w, centred));
    if (!company.phone.isEmpty())
        p.push_back(text(ReceiptTexts::phone(company.phone), font(8), w, centred));
    if (!sale.branchName.isEmpty())
        p.push_back(text(ReceiptTexts::branch(sale.branchName), font(8, true), w, centred));
    p.push_back(gap(6));
    p.push_back(text(f.title, font(10, true), w, centred));
    p.push_back(text(f.number, font(10, true), w, centred));
    if (f.copia)
        p.push_back(text(ReceiptTexts::copia(), font(10, true), w, centred));
    if (f.anulada)
        p.push_back(text(ReceiptTexts::anulada(), font(10, true), w, centred));
    if (sale.isWholesale()) {
        const QString label = ReceiptTexts::wholesale();
        // The 8 points held back are the two paddings of 4 given to framed(). In a column of 204,
        // a label 59 wide gives an inner width of 60 and a frame of 68, which is then shifted by
        // (204 - 68) / 2 = 68 to stand in the middle.
        const double inner = std::min(naturalWidth(label, font(8, true)) + 1, w - 8);
        const Piece frame = framed(text(label, font(8, true), inner, centred), inner + 8, 4, 1.5, 0.8);
        p.push_back(gap(3));
        p.push_back(shifted(frame, (w - inner - 8) / 2));
    }
    p.push_back(divider(w));

    const QFont body = font(8);
    p.push_back(labelValue(ReceiptTexts::dateLabel(), Dates::full(sale.date), body, w));
    p.push_back(labelValue(ReceiptTexts::customerLabel(), sale.customerName, body, w));
    if (!sale.customerDoc.isEmpty())
        p.push_back(labelValue(ReceiptTexts::documentLabel(), sale.customerDoc, body, w));
    p.push_back(labelValue(ReceiptTexts::sellerLabel(), sale.userName, body, w));
    p.push_back(divider(w));

    const QFont head = font(8, true);
    p.push_back(columns(w, {5, 2, 3},
                        {{ReceiptTexts::descriptionHead(), head, Qt::AlignLeft},
                         {ReceiptTexts::quantityHead(), head, Qt::AlignRight},
                         {ReceiptTexts::amountHead(), head, Qt::AlignRight}}));
    p.push_back(gap(2));
    for (const SaleItem& item : sale.items) {
        // The name has a line to itself across the whole column, and the figures follow below it.
        // On a narrow roll a long name would otherwise wrap inside half the width.
        p.push_back(text(item.productName, body, w, Qt::AlignLeft));
        p.push_back(columns(w, {5, 2, 3},
                            {{ReceiptTexts::unitPrice(f.money(item.unitPrice)), body, Qt::AlignLeft},
                             {Quantities::format(item.quantity), body, Qt::AlignRight},
                             {f.money(ReceiptDocument::itemWorth(item).toDouble()), body, Qt::AlignRight}}));
        // The amount above is the line's worth before its discount, so this row shows what comes
        // off it: a stored total of 45 with a discount of 5 prints 50 and then "- 5". Leaving the
        // row out would make the lines appear to add up to too much.
        if (const Cents off = Cents::orZero(item.discount); off > Cents())
            p.push_back(labelValue(ReceiptTexts::itemDiscount(), QStringLiteral("- ") + f.money(off.toDouble()),
                                   body, w));
        p.push_back(gap(3));
    }
    p.push_back(divider(w));

    // These rows come from the same function as those of the A4 layout and totalRows(), so the
    // breakdown is the same wherever it is shown.
    for (const auto& [label, amount] : totalLines(company, sale, f))
        p.push_back(labelValue(label, amount, body, w));
    p.push_back(labelValue(ReceiptTexts::totalLabel(), f.money(sale.total), font(11, true), w));
    if (f.words) {
        p.push_back(gap(2));
        p.push_back(text(*f.words, font(7), w, Qt::AlignLeft));
    }
    p.push_back(gap(4));
    for (const auto& [label, amount] : ReceiptTexts::paymentLines(sale))
        p.push_back(labelValue(label, f.money(amount), body, w));
    if (sale.changeGiven > 0)
        p.push_back(labelValue(ReceiptTexts::changeLabel(), f.money(sale.changeGiven), body, w));
    p.push_back(divider(w));

    p.push_back(qrCode(f.qr, 90, w));
    p.push_back(gap(6));
    if (!company.receiptFooter.trimmed().isEmpty()) {
        p.push_back(text(company.receiptFooter, font(8, false, true), w, centred));
        p.push_back(gap(2));
    }
    // Without electronic document data the receipt says that it is an internal document. With it
    // come the status, if there is one, the hash and the closing sentence.
    if (!c.cpe) {
        p.push_back(text(ReceiptTexts::internalDocument(), font(6), w, centred));
    } else {
        if (f.status)
            p.push_back(text(*f.status, font(8, true), w, centred));
        if (!c.cpe->hash.isEmpty())
            p.push_back(text(ReceiptTexts::hash(c.cpe->hash), font(6), w, centred));
        p.push_back(text(ReceiptTexts::closingSentence(f.title, c.sunatUrl), font(6), w, centred));
    }
    return p;
}

} // namespace

// The finished page: its size in points and the drawing calls in painting order, so later ones lie
// on top. The calls own copies of what they need and do not refer to the ReceiptContent, which may
// be gone by the time they run.
struct ReceiptDocument::Layout {
    QSizeF page;
    std::vector<std::function<void(QPainter&)>> draws;

    void place(const Piece& piece, QPointF at)
    {
        // The piece and its position are captured by value, because the caller's piece is usually
        // a local that ends with the layout function.
        if (piece.draw)
            draws.push_back([piece, at](QPainter& painter) { piece.draw(painter, at); });
    }
};

namespace {

void layRoll(ReceiptDocument::Layout& layout, const ReceiptContent& c, const Facts& f)
{
    const double width = 80;
    const double left = c.ticketBox.leftMm;
    // A box reaching past the paper is cut at the right edge. With left 4 and width 72, the right
    // margin is 4 and the column 72 mm, or 204.1 points. With left 10 and width 75, the right
    // margin would be -5, becomes 0, and the column is 70 mm.
    const double right = std::clamp(width - left - c.ticketBox.widthMm, 0.0, width);
    const double column = std::max(width - left - right, 1.0) * pointsPerMm;
    // The content has to be stacked before the page size is set, since its height decides the
    // length of the paper. Ten points stay free above and below.
    const Piece content = stack(rollPieces(c, f, column));
    // Whole points, so that a page size rounded by a printer never cuts it.
    layout.page = QSizeF(width * pointsPerMm, std::ceil(10 + content.height + 10));
    layout.place(content, QPointF(left * pointsPerMm, 10));
    if (f.anulada)
        layout.draws.push_back(voidMark(QRectF(left * pointsPerMm, 10, column, content.height), 34));
}

// Lays out one receipt in two columns: company, document and QR code at the left; items and totals
// at the right. The page is a whole A4 sheet for each A4 paper kind; what changes is the box, the
// part of the sheet that the receipt may fill, with the font size s and the width of the items. In
// the two-receipt kind, slot picks the upper half for 0 and the lower half for other values.
void layA4(ReceiptDocument::Layout& layout, const ReceiptContent& c, const Facts& f)
{
    const Company& company = c.company;
    const Sale& sale = c.sale;
    layout.page = QSizeF(a4Width, a4Height);
    const double inner = a4Height - 2 * a4Margin;

    double top = a4Margin;
    double box = a4FullBox;
    double s = 10;
    double itemsWidth = 335;
    if (c.paper != ReceiptPaper::a4Full) {
        box = a4HalfBox;
        s = 8.5;
        itemsWidth = 340;
        if (c.paper == ReceiptPaper::a4Two && c.slot != 0) {
            // The lower receipt starts at 28 + 420.94 = 448.94. The half box of 390.94 would end
            // at 839.88, inside the bottom margin, so it is cut to 785.89 - 420.94 = 364.94 and
            // ends at 813.89, exactly 28 above the edge.
            top += a4LowerOffset;
            // The lower receipt stays inside the sheet's margins.
            box = std::min(box, inner - a4LowerOffset);
        }
    }

    // Left column.
    const double lw = 170;
    Pieces upper;
    if (!f.logo.isNull()) {
        upper.push_back(picture(f.logo, lw, 40, Qt::AlignLeft));
        upper.push_back(gap(4));
    }
    upper.push_back(text(company.name.toUpper(), font(s + 2, true), lw, Qt::AlignLeft));
    if (!company.ruc.isEmpty())
        upper.push_back(text(ReceiptTexts::ruc(company.ruc), font(s), lw, Qt::AlignLeft));
    if (!company.address.isEmpty())
        upper.push_back(text(company.address, font(s), lw, Qt::AlignLeft));
    if (!company.phone.isEmpty())
        upper.push_back(text(ReceiptTexts::phone(company.phone), font(s), lw, Qt::AlignLeft));
    if (!sale.branchName.isEmpty())
        upper.push_back(text(ReceiptTexts::branch(sale.branchName), font(s, true), lw, Qt::AlignLeft));
    upper.push_back(gap(6));
    // The two lines are built 8 points narrower than the column to make room for the frame's
    // padding of 4 on each side.
    upper.push_back(framed(stack({text(f.title, font(s, true), lw - 8, Qt::AlignHCenter),
                                  text(f.number, font(s, true), lw - 8, Qt::AlignHCenter)}),
                           lw, 4, 4, 0.8));
    if (f.copia || f.anulada)
        upper.push_back(gap(3));
    if (f.copia)
        upper.push_back(text(ReceiptTexts::copia(), font(s + 1, true), lw, Qt::AlignHCenter));
    if (f.anulada)
        upper.push_back(text(ReceiptTexts::anulada(), font(s + 1, true), lw, Qt::AlignHCenter));
    if (sale.isWholesale()) {
        upper.push_back(gap(3));
        upper.push_back(text(ReceiptTexts::wholesale(), font(s, true), lw, Qt::AlignLeft));
    }
    upper.push_back(gap(6));
    upper.push_back(text(ReceiptTexts::dateLabel() + QLatin1Char(' ') + Dates::full(sale.date), font(s), lw, Qt::AlignLeft));
    upper.push_back(text(ReceiptTexts::customerLabel() + QLatin1Char(' ') + sale.customerName, font(s), lw, Qt::AlignLeft));
    if (!sale.customerDoc.isEmpty())
        upper.push_back(text(ReceiptTexts::documentLabel() + QLatin1Char(' ') + sale.customerDoc, font(s), lw, Qt::AlignLeft));
    upper.push_back(text(ReceiptTexts::sellerLabel() + QLatin1Char(' ') + sale.userName, font(s), lw, Qt::AlignLeft));

    Pieces lower;
    lower.push_back(qrCode(f.qr, 60, lw));
    if (c.cpe && !c.cpe->hash.isEmpty())
        lower.push_back(text(ReceiptTexts::hash(c.cpe->hash), font(s - 3), lw, Qt::AlignHCenter));
    if (f.status)
        lower.push_back(text(*f.status, font(s - 1, true), lw, Qt::AlignHCenter));
    if (!company.receiptFooter.trimmed().isEmpty())
        lower.push_back(text(company.receiptFooter, font(s - 1, false, true), lw, Qt::AlignHCenter));

    const Piece upperPiece = stack(std::move(upper));
    // Both blocks are complete before the lower one is placed, because its position needs both
    // heights. It ends at the bottom of the box when there is room. When the upper block is too
    // tall for that, the lower one starts right below it instead of being painted over it.
    const Piece lowerPiece = stack(std::move(lower));
    layout.place(upperPiece, QPointF(a4Margin, top));
    // The free space pushes the QR code and what follows it to the bottom.
    const double lowerTop = std::max(top + upperPiece.height, top + box - lowerPiece.height);
    layout.place(lowerPiece, QPointF(a4Margin, lowerTop));

    // The grey rule between the columns.
    const double ruleX = a4Margin + lw + 8;
    layout.draws.push_back([ruleX, top, box](QPainter& painter) {
        painter.fillRect(QRectF(ruleX, top, 0.5, box), ruleGrey);
    });

    // Right column.
    const double rx = ruleX + 0.5 + 8;
    // With the present constants the rule stands at 206, this column starts at 214.5 and its width
    // is 595.28 - 28 - 214.5 = 352.78.
    const double rw = a4Width - a4Margin - rx;
    const QFont body = font(s);
    const QFont head = font(s, true);
    const Piece heads = columns(rw, {6, 1, 2, 2},
                                {{ReceiptTexts::descriptionHead(), head, Qt::AlignLeft},
                                 {ReceiptTexts::quantityHead(), head, Qt::AlignRight},
                                 {ReceiptTexts::unitPriceHead(), head, Qt::AlignRight},
                                 {ReceiptTexts::amountHead(), head, Qt::AlignRight}});
    const Piece rule = horizontalRule(rw, 0.5, 3);

    // The rows are built at itemsWidth and not at the column's width, because the whole block is
    // scaled afterwards. Their parts 6, 1, 2, 2 repeat those of the headings, so a change to one
    // set has to be made in the other.
    Pieces itemRows;
    for (const SaleItem& item : sale.items) {
        itemRows.push_back(
            columns(itemsWidth, {6, 1, 2, 2},
                    {{item.productName, body, Qt::AlignLeft},
                     {Quantities::format(item.quantity), body, Qt::AlignRight},
                     {Facts::plain(item.unitPrice), body, Qt::AlignRight},
                     {Facts::plain(ReceiptDocument::itemWorth(item).toDouble()), body, Qt::AlignRight}}));
        // The discount goes in the amount column, under the worth it reduces. The empty cells are
        // there to keep it in the fourth part.
        if (const Cents off = Cents::orZero(item.discount); off > Cents())
            itemRows.push_back(
                columns(itemsWidth, {6, 1, 2, 2},
                        {{QStringLiteral("   ") + ReceiptTexts::itemDiscount(), body, Qt::AlignLeft},
                         {QString(), body, Qt::AlignRight},
                         {QString(), body, Qt::AlignRight},
                         {QStringLiteral("-") + Facts::plain(off.toDouble()), body, Qt::AlignRight}}));
        itemRows.push_back(gap(1.5));
    }
    const Piece items = stack(std::move(itemRows));

    Pieces totalRows;
    for (const auto& [label, amount] : totalLines(company, sale, f))
        totalRows.push_back(labelValue(label, amount, body, rw));
    totalRows.push_back(labelValue(ReceiptTexts::totalLabel(), f.money(sale.total), head, rw));
    if (f.words)
        totalRows.push_back(text(*f.words, font(s - 1), rw, Qt::AlignLeft));
    for (const auto& [label, amount] : ReceiptTexts::paymentLines(sale))
        totalRows.push_back(labelValue(label, f.money(amount), body, rw));
    if (sale.changeGiven > 0)
        totalRows.push_back(labelValue(ReceiptTexts::changeLabel(), f.money(sale.changeGiven), body, rw));
    // The totals are built before any item is placed, because their height decides how much room
    // the items get.
    const Piece totals = stack(std::move(totalRows));

    // The item rows shrink as a whole, from the top-left, to the room left.
    const double room = box - heads.height - rule.height * 2 - totals.height;
    // Starts at 1, so that items are only ever made smaller. With room for 300 and rows 400 high
    // the scale is 0.75. The room is held at zero or above, since the other parts alone may exceed
    // the box and a negative scale would mirror the rows. A sale without items skips the division
    // by its height.
    double scale = 1;
    if (items.height > 0)
        scale = std::min(scale, std::max(room, 0.0) / items.height);
    // Keeps the scaled rows within the column. At present 352.78 / 335 and 352.78 / 340 are both
    // above 1, so the height decides; a wider itemsWidth would make this limit count.
    scale = std::min(scale, rw / itemsWidth);

    double y = top;
    layout.place(heads, QPointF(rx, y));
    y += heads.height;
    layout.place(rule, QPointF(rx, y));
    y += rule.height;
    const QPointF itemsAt(rx, y);
    layout.draws.push_back([items, itemsAt, scale](QPainter& painter) {
        // The scale must not outlast this block: the calls after it draw the lower rule and the
        // totals at full size. Moving to the block's corner first keeps that corner in place while
        // the rows shrink towards it.
        painter.save();
        painter.translate(itemsAt);
        painter.scale(scale, scale);
        if (items.draw)
            items.draw(painter, QPointF(0, 0));
        painter.restore();
    });
    // Moves on by the height as drawn, not as built, so the totals follow directly below the last
    // item.
    y += items.height * scale;
    layout.place(rule, QPointF(rx, y));
    y += rule.height;
    layout.place(totals, QPointF(rx, y));
    // Added last so that the mark lies over both columns. It is centred on this receipt's box, so
    // with two receipts on a sheet it does not mark the other one.
    if (f.anulada)
        layout.draws.push_back(voidMark(QRectF(a4Margin, top, a4Width - 2 * a4Margin, box), 72));
}

} // namespace

ReceiptDocument::ReceiptDocument(const ReceiptContent& content)
    : m_paper(content.paper)
{
    // The fonts come first, because the layouts below measure text; measured with a substitute
    // face, lines would break in other places than they are painted for. All measuring ends with
    // this constructor, and the content is not needed afterwards.
    loadFonts();
    Facts facts;
    facts.title = title(content.cpe);
    facts.number = number(content.sale, content.cpe);
    facts.qr = qrText(content.company, content.sale, content.cpe);
    if (content.cpe)
        facts.status = statusLine(*content.cpe);
    facts.logo = ReceiptDocument::logo(content.company);
    facts.symbol = content.company.currencySymbol;
    facts.words = amountInWords(content.company, content.sale, content.cpe);
    facts.copia = content.copia;
    facts.anulada = content.sale.status == QLatin1String("anulada");

    auto layout = std::make_shared<Layout>();
    if (content.paper == ReceiptPaper::roll80)
        layRoll(*layout, content, facts);
    else
        layA4(*layout, content, facts);
    m_layout = std::move(layout);
    m_jobTitle = facts.title + QStringLiteral(" ") + facts.number;
}

std::vector<std::pair<QString, QString>> ReceiptDocument::totalRows(const Company& company, const Sale& sale)
{
    // The symbol is the one member of Facts that totalLines() uses, through money(), so the rest
    // can stay empty.
    Facts facts;
    facts.symbol = company.currencySymbol;
    return totalLines(company, sale, facts);
}

QSizeF ReceiptDocument::pageSize() const
{
    return m_layout->page;
}

void ReceiptDocument::paint(QPainter& painter) const
{
    // One painter unit must be one point here; the caller sets the scale to the device. The black
    // pen matters because the text pieces draw in whatever colour the painter has.
    painter.save();
    painter.setPen(Qt::black);
    for (const auto& draw : m_layout->draws)
        draw(painter);
    painter.restore();
}

namespace {

QPageSize pageSizeOf(const QSizeF& points, ReceiptPaper::Value paper)
{
    // The roll's height goes back from points to millimetres, so 720 points become 254 mm, while
    // the width is given as the plain 80. ExactMatch stops Qt from replacing the size with a
    // standard one that is merely close.
    if (paper != ReceiptPaper::roll80)
        return QPageSize(QPageSize::A4);
    return QPageSize(QSizeF(80, points.height() / pointsPerMm), QPageSize::Millimeter,
                     QStringLiteral("Ticket 80 mm"), QPageSize::ExactMatch);
}

} // namespace

PrintJob ReceiptDocument::pdfJob() const
{
    PrintJob job;
    job.title = m_jobTitle;
    job.pageFormat = QPageLayout(pageSizeOf(m_layout->page, m_paper), QPageLayout::Portrait, QMarginsF());
    // A receipt is one page however many items it has: the roll grows longer and the A4 layout
    // shrinks its rows.
    job.pageCount = 1;
    // The job holds the layout through the shared pointer and not through this object, so it can
    // still be painted after the document has been destroyed.
    auto layout = m_layout;
    job.paintPage = [layout](QPainter& painter, int) {
        painter.save();
        painter.setPen(Qt::black);
        for (const auto& draw : layout->draws)
            draw(painter);
        painter.restore();
    };
    return job;
}

PrintJob ReceiptDocument::printJob() const
{
    // Takes over the title and the painting of the PDF job and replaces only the page format. The
    // margins do not move or reflow anything, because the layout was fixed in the constructor.
    PrintJob job = pdfJob();
    const double margin = m_paper == ReceiptPaper::roll80 ? 5 : 20;
    job.pageFormat = QPageLayout(pageSizeOf(m_layout->page, m_paper), QPageLayout::Portrait,
                                 QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
    return job;
}

// The result is also the first part of the job title and is passed to the closing sentence of the
// roll, so a changed wording shows up there as well.
QString ReceiptDocument::title(const std::optional<CpeInfo>& cpe)
{
    if (!cpe)
        return QStringLiteral("NOTA DE VENTA");
    if (cpe->tipoDoc == QLatin1String("01"))
        return QStringLiteral("FACTURA ELECTRÓNICA");
    if (cpe->tipoDoc == QLatin1String("03"))
        return QStringLiteral("BOLETA DE VENTA ELECTRÓNICA");
    if (cpe->tipoDoc == QLatin1String("07"))
        return QStringLiteral("NOTA DE CRÉDITO ELECTRÓNICA");
    if (cpe->tipoDoc == QLatin1String("08"))
        return QStringLiteral("NOTA DE DÉBITO ELECTRÓNICA");
    return QStringLiteral("COMPROBANTE");
}

QString ReceiptDocument::number(const Sale& sale, const std::optional<CpeInfo>& cpe)
{
    return cpe ? cpe->numero : sale.receiptNumber();
}

std::optional<QString> ReceiptDocument::statusLine(const CpeInfo& cpe)
{
    // The order of the tests matters: a test document says so even when it is also pending or
    // accepted, and a pending one is never reported as not accepted.
    if (cpe.demo)
        return QStringLiteral("COMPROBANTE DE PRUEBA - SIN VALOR FISCAL");
    if (cpe.pendiente)
        return QStringLiteral("PENDIENTE DE ENVÍO A SUNAT");
    if (cpe.aceptado)
        return std::nullopt;
    return QStringLiteral("NO ACEPTADO POR SUNAT");
}

std::optional<QString> ReceiptDocument::amountInWords(const Company& company, const Sale& sale,
                                                     const std::optional<CpeInfo>& cpe)
{
    if (!cpe || (cpe->tipoDoc != QLatin1String("01") && cpe->tipoDoc != QLatin1String("03")))
        return std::nullopt;
    return AmountInWords::sonText(Cents::orZero(sale.total), company.currencySymbol);
}

Cents ReceiptDocument::grossOf(const Sale& sale)
{
    // Adds the discounts back to the figure they were taken from. With a subtotal of 100, a total
    // of 118 and discounts of 10, the result is 128 when prices include tax and 110 when they do
    // not.
    return (sale.pricesIncludeTax ? Cents::orZero(sale.total) : Cents::orZero(sale.subtotal)) + discountOf(sale);
}

Cents ReceiptDocument::discountOf(const Sale& sale)
{
    // Joins the discount on the whole sale with those on its lines: 5 on the sale and 2 and 3 on
    // two items give 10. Values are converted to cents before they are added, so no fractions
    // build up.
    Cents discount = Cents::orZero(sale.discount);
    for (const SaleItem& item : sale.items)
        discount += Cents::orZero(item.discount);
    return discount;
}

Cents ReceiptDocument::itemWorth(const SaleItem& item)
{
    // The stored total of a line is already reduced, so its discount is added back: 45 and 5 give
    // 50.
    return Cents::orZero(item.total) + Cents::orZero(item.discount);
}


QString ReceiptDocument::qrText(const Company& company, const Sale& sale, const std::optional<CpeInfo>& cpe)
{
    // A QR text delivered with the electronic document is used unchanged; the sale's own data
    // steps in when there is none.
    if (cpe && !cpe->qr.isEmpty())
        return cpe->qr;
    return qrData(company, sale);
}

QString ReceiptDocument::qrData(const Company& company, const Sale& sale)
{
    // The position of a field tells a reader what it is, so the order is fixed and a missing
    // customer document becomes "-" rather than an empty place. The number is filled with zeros to
    // eight digits, 42 as "00000042", and a longer one is kept whole.
    const QStringList fields{
        company.ruc,
        QStringLiteral("NV"),
        sale.series,
        QString::number(sale.number).rightJustified(8, u'0'),
        Cents::orZero(sale.tax).inputText(),
        Cents::orZero(sale.total).inputText(),
        Dates::shortDate(sale.date),
        sale.customerDoc.isEmpty() ? QStringLiteral("-") : sale.customerDoc,
    };
    return fields.join(u'|');
}

QImage ReceiptDocument::logo(const Company& company)
{
    // An image that fits within 600 x 600 stays as it is. A larger one is reduced with its
    // proportions kept, so 1200 x 800 becomes 600 x 400. A null image tells the layouts to leave
    // out the logo and the space below it.
    QImage image = CompanyLogo::decode(company.logo);
    if (image.isNull())
        return {};
    // No need to carry a photograph's pixels into a receipt.
    if (image.width() > 600 || image.height() > 600)
        image = image.scaled(600, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
