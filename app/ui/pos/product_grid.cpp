/*
 * Supplies the products to the grid and paints their tiles. The model treats a product with an
 * empty id as one whose page is not in memory; the delegate takes the whole product from the model
 * instead of going through roles. Painting leans on two caches, pixmaps of rounded shapes and
 * laid-out texts, whose keys hold what the result depends on. The font is the exception: it is in
 * no key, so paint() empties the text cache when the view's font changes.
 */
#include "ui/pos/product_grid.h"

#include "core/cents.h"
#include "core/quantities.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QTextLayout>
#include <array>
#include <cmath>

namespace {

// The wholesale price line: a kind of price, no state.
const QColor& kWholesale = Theme::tagTeal;

// The lines of text wrapped at width, at most maxLines, the last one cut
// with "…" when more would follow.
QStringList wrappedLines(const QFont& font, const QString& text, qreal width, int maxLines)
{
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < maxLines) {
        // Invalid once the text is used up, so a short text gives fewer lines than maxLines.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Has to come before the line's length is read: the width decides how many characters fit.
        line.setLineWidth(width);
        // True on the last line allowed while text remains after it. Eliding then starts from that
        // line's beginning and takes in the whole remainder, which is what brings the "…".
        const bool last = lines.size() + 1 == maxLines && line.textStart() + line.textLength() < text.size();
        if (last)
            lines << fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, width).trimmed();
        else
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

QVariant ProductGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // A tile whose page is not in memory is blank until it is read again.
    const Product& p = productAt(index.row());
    if (p.id.isEmpty())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return p.name;
    case Qt::ToolTipRole:
        return p.barcode.isEmpty() ? p.name : p.name + QStringLiteral("\n") + p.barcode;
    default:
        return {};
    }
}

Qt::ItemFlags ProductGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A tile whose page is not in memory cannot be chosen until it is read.
    const Product& product = productAt(index.row());
    if (product.id.isEmpty())
        return Qt::NoItemFlags;
    // A stock of 0 blocks a product only when its stock is controlled. paint() greys the tile by
    // the same condition, so the two have to change together.
    if (product.stockControl && product.stock <= 0)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int ProductTileDelegate::tileWidthFor(int gridWidth)
{
    // Each grid cell is a tile and the gap after it.
    const int w = std::max(gridWidth, 1);
    // Rounding the columns up keeps a tile from exceeding maxTileWidth. Were that 180 and the gap
    // 12, a grid of 800 px would give 800 / 192 = 4.2, so 5 columns, and tiles of 160 - 12 = 148
    // px.
    const int columns = std::max(1, int(std::ceil(double(w) / double(maxTileWidth + gap))));
    // The floor of 60 wins in a very narrow grid, where the division could even go below zero.
    return std::max(60, w / columns - gap);
}

QString ProductTileDelegate::priceText(const Product& p) const
{
    return Cents::orZero(p.salePrice).format(m_symbol);
}

QString ProductTileDelegate::wholesaleText(const Product& p) const
{
    // Written as a negated "greater than" so that a price that is not a number is left out too,
    // along with 0 and negatives.
    if (!(p.wholesalePrice > 0) || !m_showWholesale)
        return {};
    QString t = QStringLiteral("Mayor: ") + Cents::orZero(p.wholesalePrice).format(m_symbol);
    if (p.wholesaleMinQty > 0)
        t += QStringLiteral(" (desde ") + Quantities::format(p.wholesaleMinQty) + QStringLiteral(")");
    return t;
}

QString ProductTileDelegate::stockText(const Product& p)
{
    if (!p.stockControl)
        return QStringLiteral("Disponible");
    // Stock may be negative; that reads as sold out as well.
    if (p.stock <= 0)
        return QStringLiteral("Agotado");
    return QStringLiteral("Stock: ") + Quantities::format(p.stock);
}

QPixmap ProductTileDelegate::shape(QSize size, qreal dpr, const QPen& pen, const QColor& fill, int radius) const
{
    const bool outlined = pen.style() != Qt::NoPen;
    // The seven values are all qint32, so the array has no padding and its bytes can serve as the
    // key. The ratio is kept in thousandths: 1.25 becomes 1250. Without an outline, colour and
    // width count as 0, whatever the pen holds.
    const std::array<qint32, 7> look{size.width(), size.height(), qint32(qRound(dpr * 1000)),
                                     qint32(outlined ? pen.color().rgba() : 0), outlined ? pen.width() : 0,
                                     qint32(fill.rgba()), radius};
    const QByteArray key(reinterpret_cast<const char*>(look.data()), qsizetype(sizeof look));
    if (const auto known = m_shapes.constFind(key); known != m_shapes.constEnd())
        return *known;
    // The cache is dropped whole at 256 entries; shapes still in use are simply drawn again.
    if (m_shapes.size() >= 256) // sizes come and go with the window
        m_shapes.clear();
    // Sized in device pixels: 100 x 40 at a ratio of 1.5 is 150 x 60. With the ratio set on the
    // pixmap, the drawing below stays in logical units.
    QPixmap made(size * dpr);
    made.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined, and the corners outside the curve are never painted.
    made.fill(Qt::transparent);
    QPainter p(&made);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.setBrush(fill);
    // Half a pixel inwards, so that a 1 px outline falls on whole pixels and is not cut at the
    // edge.
    const qreal inset = outlined ? 0.5 : 0.0;
    p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()).adjusted(inset, inset, -inset, -inset), radius, radius);
    // The painter has to let go of the pixmap before it is copied into the cache.
    p.end();
    m_shapes.insert(key, made);
    return made;
}

QStaticText ProductTileDelegate::laidOut(const QString& key, const QFont& font, qreal wrapWidth,
                                         const std::function<QString()>& text) const
{
    // text is not called for a known key, which spares the eliding and wrapping on a repaint. The
    // key must therefore name everything but the font that shapes the result.
    if (const QStaticText* known = m_texts.object(key))
        return *known;
    auto* made = new QStaticText(text());
    made->setTextFormat(Qt::PlainText);
    made->setPerformanceHint(QStaticText::AggressiveCaching);
    // A negative width means the text is not wrapped.
    if (wrapWidth >= 0)
        made->setTextWidth(wrapWidth);
    made->prepare(QTransform(), font);
    // Copied before the insert: the cache owns the object from then on and may delete it.
    const QStaticText out = *made;
    m_texts.insert(key, made);
    return out;
}

QStaticText ProductTileDelegate::oneLine(QChar role, const QFont& font, const QString& text) const
{
    // The role keeps equal texts in different fonts apart, such as the chip's 's' and the price's
    // 'p'.
    return laidOut(role + text, font, -1, [&text] { return text; });
}

QStaticText ProductTileDelegate::elided(QChar role, const QFont& font, const QString& text, qreal width) const
{
    // The separator keeps the width from running into the text: 12 with "3 kg" and 123 with " kg"
    // would otherwise share a key.
    return laidOut(role + QString::number(width) + QLatin1Char('\x1f') + text, font, -1,
                   [&] { return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width); });
}

// The name in up to two lines, the second cut with "…" when more would follow.
void ProductTileDelegate::drawName(QPainter* p, const QRectF& rect, const QString& name) const
{
    const QFont& font = p->font();
    const QString width = QString::number(rect.width()) + QLatin1Char('\x1f');
    const QStaticText whole = laidOut(QLatin1Char('n') + width + name, font, rect.width(), [&name] { return name; });
    const QFontMetricsF fm(font);
    // Halfway between two lines and three. At a spacing of 16 the limit is 40: two lines take
    // about 32 and pass, three take about 48 and are cut below.
    if (whole.size().height() < 2.5 * fm.lineSpacing()) {
        p->drawStaticText(rect.topLeft(), whole);
        return;
    }
    // A longer name: its two lines, the second cut, each laid out once.
    QStringList lines; // cut only when a line is not kept
    // Wraps at most once for both lines, and not at all when both are cached.
    const auto line = [&](int i) {
        if (lines.isEmpty())
            lines = wrappedLines(font, name, rect.width(), 2);
        return lines.value(i);
    };
    p->drawStaticText(rect.topLeft(), laidOut(QLatin1Char('1') + width + name, font, -1, [&] { return line(0); }));
    p->drawStaticText(rect.topLeft() + QPointF(0, fm.lineSpacing()),
                      laidOut(QLatin1Char('2') + width + name, font, -1, [&] { return line(1); }));
}

QSize ProductTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {m_tileWidth, tileHeight};
}

void ProductTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The index has to come straight from ProductGridModel; behind a proxy model the cast fails
    // and nothing is drawn.
    const auto* model = qobject_cast<const ProductGridModel*>(index.model());
    if (!model)
        return;
    // A tile whose page is being read again is drawn once it is there.
    const Product& product = model->productAt(index.row());
    if (product.id.isEmpty())
        return;
    const bool out = product.stockControl && product.stock <= 0;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // A sold-out tile shows neither hover nor selection, in keeping with flags().
    const bool hovered = (option.state & QStyle::State_MouseOver) && !out;
    const bool selected = (option.state & QStyle::State_Selected) && !out;
    const qreal dpr = p->device()->devicePixelRatioF();
    const QPen cardPen(selected ? Theme::seed : (hovered ? Theme::seedLight : Theme::border), selected ? 2 : 1);
    p->drawPixmap(option.rect.topLeft(),
                  shape(option.rect.size(), dpr, cardPen, out ? Theme::unavailableSurface : Theme::surface, 12));

    const QRectF inner = card.adjusted(12, 10, -12, -10);
    if (option.font != m_textsFont) {
        m_texts.clear();
        m_textsFont = option.font;
    }
    QFont nameFont = option.font;
    nameFont.setPixelSize(Theme::FontSize::small);
    nameFont.setWeight(QFont::DemiBold);
    p->setFont(nameFont);
    p->setPen(out ? Theme::mutedText : Theme::text);
    drawName(p, inner, product.name);

    // From the bottom up: the stock chip, the wholesale line, the price.
    QFont chipFont = option.font;
    chipFont.setPixelSize(Theme::FontSize::micro);
    chipFont.setWeight(QFont::DemiBold);
    const QStaticText stock = oneLine(QLatin1Char('s'), chipFont, stockText(product));
    QColor chipColor = Theme::statusColor(Theme::Status::ok);
    // Sold out comes before low. With a minimum of 5, a stock of 5 is already low and 6 is not; a
    // minimum of 0 gives no warning.
    if (out)
        chipColor = Theme::statusColor(Theme::Status::failed);
    else if (product.stockControl && product.minStock > 0 && product.stock <= product.minStock)
        chipColor = Theme::statusColor(Theme::Status::pending);
    const QFontMetricsF chipFm(chipFont);
    // The 16 px are the 8 on either side of the text. Rounding up gives a whole width, as shape()
    // works in whole sizes.
    const QRectF chip(inner.left(), inner.bottom() - 20, std::ceil(stock.size().width() + 16), 20);
    QColor tint = chipColor;
    tint.setAlphaF(0.12);
    p->drawPixmap(chip.topLeft(), shape(chip.size().toSize(), dpr, Qt::NoPen, tint, 10));
    p->setFont(chipFont);
    p->setPen(chipColor);
    p->drawStaticText(QPointF(chip.left() + 8, chip.top() + (chip.height() - chipFm.height()) / 2), stock);

    // From here y is the bottom edge of the next line up.
    qreal y = chip.top() - 4;
    const QString wholesale = wholesaleText(product);
    if (!wholesale.isEmpty()) {
        QFont small = option.font;
        small.setPixelSize(Theme::FontSize::micro);
        p->setFont(small);
        p->setPen(kWholesale);
        const QFontMetricsF fm(small);
        // drawStaticText() places the top left corner, not the baseline, so the full height of the
        // font is taken off y.
        p->drawStaticText(QPointF(inner.left(), y - fm.descent() - fm.ascent()),
                          elided(QLatin1Char('w'), small, wholesale, inner.width()));
        // Moved only when the wholesale line is drawn; otherwise the price sits right above the
        // chip.
        y -= fm.lineSpacing();
    }
    QFont priceFont = option.font;
    priceFont.setPixelSize(Theme::FontSize::heading);
    priceFont.setWeight(QFont::Bold);
    p->setFont(priceFont);
    p->setPen(out ? Theme::mutedText : Theme::seed);
    const QFontMetricsF pfm(priceFont);
    p->drawStaticText(QPointF(inner.left(), y - pfm.descent() - pfm.ascent()),
                      oneLine(QLatin1Char('p'), priceFont, priceText(product)));
    p->restore();
}
