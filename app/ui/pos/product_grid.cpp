#include "ui/pos/product_grid.h"

#include "core/cents.h"
#include "core/quantities.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextLayout>
#include <cmath>

namespace {

const QColor kTeal{0x00, 0x69, 0x5C};
const QColor kRed{0xC6, 0x28, 0x28};
const QColor kOrange{0xEF, 0x6C, 0x00};
const QColor kGreen{0x2E, 0x7D, 0x32};

// Draws up to maxLines of wrapped text in rect, the last one cut with "…".
int drawWrapped(QPainter* p, const QRectF& rect, const QString& text, int maxLines)
{
    const QFontMetricsF fm(p->font());
    QTextLayout layout(text, p->font());
    layout.beginLayout();
    qreal y = rect.top();
    int lines = 0;
    while (lines < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        ++lines;
        const bool last = lines == maxLines && line.textStart() + line.textLength() < text.size();
        if (last) {
            const QString rest = fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, rect.width());
            p->drawText(QPointF(rect.left(), y + fm.ascent()), rest.trimmed());
        } else {
            // The line is shaped already: drawing it shapes nothing again.
            line.draw(p, QPointF(rect.left(), y));
        }
        y += fm.lineSpacing();
    }
    layout.endLayout();
    return int(y - rect.top());
}

// The card behind a tile: an antialiased rounded rectangle is the dearest
// thing a tile draws, and every tile of a grid has the same size, so each
// look is drawn once into a pixmap and copied after.
QPixmap tileCard(QSize size, qreal dpr, const QColor& pen, int penWidth, const QColor& fill)
{
    const QString key = QStringLiteral("kalmora-tile-card-%1x%2@%3-%4-%5-%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(dpr)
                            .arg(pen.rgba())
                            .arg(penWidth)
                            .arg(fill.rgba());
    QPixmap card;
    if (QPixmapCache::find(key, &card))
        return card;
    card = QPixmap(size * dpr);
    card.setDevicePixelRatio(dpr);
    card.fill(Qt::transparent);
    QPainter p(&card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pen, penWidth));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.end();
    QPixmapCache::insert(key, card);
    return card;
}

} // namespace

QVariant ProductGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Product& p = productAt(index.row());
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
    if (!index.isValid() || index.row() >= rowCount())
        return Qt::NoItemFlags;
    if (productAt(index.row()).stock <= 0)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int ProductTileDelegate::tileWidthFor(int gridWidth)
{
    // Each grid cell is a tile and the gap after it.
    const int w = std::max(gridWidth, 1);
    const int columns = std::max(1, int(std::ceil(double(w) / double(maxTileWidth + gap))));
    return std::max(60, w / columns - gap);
}

QString ProductTileDelegate::priceText(const Product& p) const
{
    return Cents::orZero(p.salePrice).format(m_symbol);
}

QString ProductTileDelegate::wholesaleText(const Product& p) const
{
    if (!(p.wholesalePrice > 0) || !m_showWholesale)
        return {};
    QString t = QStringLiteral("Mayor: ") + Cents::orZero(p.wholesalePrice).format(m_symbol);
    if (p.wholesaleMinQty > 0)
        t += QStringLiteral(" (desde ") + Quantities::format(p.wholesaleMinQty) + QStringLiteral(")");
    return t;
}

QString ProductTileDelegate::stockText(const Product& p)
{
    if (p.stock <= 0)
        return QStringLiteral("Agotado");
    return QStringLiteral("Stock: ") + Quantities::format(p.stock);
}

QSize ProductTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {m_tileWidth, tileHeight};
}

void ProductTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ProductGridModel*>(index.model());
    if (!model)
        return;
    const Product& product = model->productAt(index.row());
    const bool out = product.stock <= 0;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool hovered = (option.state & QStyle::State_MouseOver) && !out;
    const bool selected = (option.state & QStyle::State_Selected) && !out;
    p->drawPixmap(option.rect.topLeft(),
                  tileCard(option.rect.size(), p->device()->devicePixelRatioF(),
                           selected ? Theme::seed : (hovered ? QColor(0xC7, 0xD2, 0xFE) : Theme::border),
                           selected ? 2 : 1, out ? QColor(0xFA, 0xFA, 0xFA) : QColor(Qt::white)));

    const QRectF inner = card.adjusted(12, 10, -12, -10);
    QFont nameFont = option.font;
    nameFont.setPixelSize(13);
    nameFont.setWeight(QFont::DemiBold);
    p->setFont(nameFont);
    p->setPen(out ? Theme::mutedText : Theme::text);
    drawWrapped(p, inner, product.name, 2);

    // From the bottom up: the stock chip, the wholesale line, the price.
    QFont chipFont = option.font;
    chipFont.setPixelSize(11);
    chipFont.setWeight(QFont::DemiBold);
    const QString stock = stockText(product);
    QColor chipColor = kGreen;
    if (out)
        chipColor = kRed;
    else if (product.minStock > 0 && product.stock <= product.minStock)
        chipColor = kOrange;
    const QFontMetricsF chipFm(chipFont);
    const QRectF chip(inner.left(), inner.bottom() - 20, chipFm.horizontalAdvance(stock) + 16, 20);
    QColor tint = chipColor;
    tint.setAlphaF(0.12);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawRoundedRect(chip, 10, 10);
    p->setFont(chipFont);
    p->setPen(chipColor);
    p->drawText(chip, Qt::AlignCenter, stock);

    qreal y = chip.top() - 4;
    const QString wholesale = wholesaleText(product);
    if (!wholesale.isEmpty()) {
        QFont small = option.font;
        small.setPixelSize(11);
        p->setFont(small);
        p->setPen(kTeal);
        const QFontMetricsF fm(small);
        p->drawText(QPointF(inner.left(), y - fm.descent()),
                    fm.elidedText(wholesale, Qt::ElideRight, inner.width()));
        y -= fm.lineSpacing();
    }
    QFont priceFont = option.font;
    priceFont.setPixelSize(16);
    priceFont.setWeight(QFont::Bold);
    p->setFont(priceFont);
    p->setPen(out ? Theme::mutedText : Theme::seed);
    const QFontMetricsF pfm(priceFont);
    p->drawText(QPointF(inner.left(), y - pfm.descent()), priceText(product));
    p->restore();
}
