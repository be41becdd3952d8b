/*
 * Turns products into the texts and flags of a list row, then draws that row and handles the mouse
 * on it. The model answers roles from the product in memory plus the context set by setContext,
 * and the delegate reads only those roles, so a new piece of row text starts in data and is then
 * placed in paint. Painting, clicks and tooltips share menuRect, which keeps the drawn options
 * button and its active area the same.
 */
#include "ui/products/product_list.h"

#include "core/cents.h"
#include "core/quantities.h"
#include "ui/theme/theme.h"
#include "ui/widgets/row_painting.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

ProductListModel::ProductListModel(ProductRepo repo, QObject* parent) : ProductPages(std::move(repo), parent) {}

void ProductListModel::setContext(const QList<Category>& categories, const QString& currencySymbol,
                                  bool showWholesale)
{
    QHash<QString, QString> names;
    for (const Category& c : categories)
        names.insert(c.id, c.name);
    // The screen sets the context on each load, so an unchanged one returns here without
    // repainting the rows.
    if (names == m_categoryNames && currencySymbol == m_symbol && showWholesale == m_showWholesale)
        return;
    m_categoryNames = std::move(names);
    m_symbol = currencySymbol;
    m_showWholesale = showWholesale;
    // An empty list has no first or last index to report. No roles are named, which tells views
    // that all of them may have changed.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

bool ProductListModel::isLowStock(const Product& p)
{
    // With a minimum of 5, a stock of 5 is already low and 5.5 is not. A minimum of 0 turns the
    // warning off, even when the stock is negative.
    return p.stockControl && p.minStock > 0 && p.stock <= p.minStock;
}

QString ProductListModel::subtitleOf(const Product& p) const
{
    QStringList parts;
    if (!p.barcode.isEmpty())
        parts << QStringLiteral("Cód. ") + p.barcode;
    if (!p.sku.isEmpty())
        parts << QStringLiteral("SKU: ") + p.sku;
    if (p.categoryId) {
        // A category id without a known name is left out of the subtitle instead of showing the
        // raw id.
        const QString name = m_categoryNames.value(*p.categoryId);
        if (!name.isEmpty())
            parts << name;
    }
    return parts.join(QStringLiteral("  ·  "));
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // A row whose page is not in memory is blank until it is read again.
    const Product& p = productAt(index.row());
    if (p.id.isEmpty())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return p.name;
    case BadgeRole:
        return p.name.isEmpty() ? QStringLiteral("?") : p.name.left(1).toUpper();
    case SubtitleRole:
        return subtitleOf(p);
    case LowStockRole:
        return isLowStock(p);
    case InactiveRole:
        return !p.active;
    case PriceRole:
        // Read as the decimal it is, as the cart charges it and the tiles,
        // receipts and labels show it (2.675 is S/ 2.68 everywhere).
        return Cents::orZero(p.salePrice).format(m_symbol);
    case WholesaleRole:
        return m_showWholesale && p.wholesalePrice > 0
                   ? QStringLiteral("Mayor: ") + Cents::orZero(p.wholesalePrice).format(m_symbol)
                   : QString();
    case StockRole:
        if (!p.stockControl)
            return QStringLiteral("Sin control de stock");
        return QStringLiteral("Stock: ") + Quantities::format(p.stock);
    case IdRole:
        return p.id;
    default:
        return {};
    }
}

QRect ProductRowDelegate::menuRect(const QRect& rowRect)
{
    // QRect::right() is the last pixel inside, so a row at x 0 and 800 wide has right 799 and its
    // button starts at 799 - 40 - 4 = 755.
    return QRect(rowRect.right() - menuWidth - 4, rowRect.top(), menuWidth, rowRect.height());
}

void ProductRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A row whose page is being read again is drawn once it is there.
    if (!index.data(ProductListModel::IdRole).isValid())
        return;
    // The painter is shared with the other rows, so its pen, font and hints are put back by the
    // restore at the end. The early return above comes before the save, so the two stay paired.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, QColor(0xF3, 0xF4, 0xF6));

    // Divider under the row.
    painter->setPen(Theme::divider);
    painter->drawLine(r.left() + 16, r.bottom(), r.right() - 16, r.bottom());

    // Badge.
    const QRect badge(r.left() + 16, r.center().y() - 20, 40, 40);
    QColor tint = Theme::seed;
    tint.setAlphaF(0.12);
    RowPainting::paintBadge(painter, badge, Theme::seed, tint, index.data(ProductListModel::BadgeRole).toString(), {});
    const QFont base = option.font;

    // The layout is worked out from the right end inwards. In a row 800 wide at x 0 the button
    // starts at 755, the trailing column at 755 - 110 - 4 = 641, and text may run from 55 + 14 =
    // 69 up to 633.
    const QRect menu = menuRect(r);
    const QRect trailing(menu.left() - trailingWidth - 4, r.top(), trailingWidth, r.height());
    const int textLeft = badge.right() + 14;
    const int textRight = trailing.left() - 8;

    // Title line: the name, then the chips.
    const bool low = index.data(ProductListModel::LowStockRole).toBool();
    const bool inactive = index.data(ProductListModel::InactiveRole).toBool();
    QFont titleFont = base;
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    const QFontMetrics titleMetrics(titleFont);
    // Room for the chips is set aside before the name is shortened, so a long name loses letters
    // rather than pushing the chips into the trailing column. The 40 and 24 allow for what
    // surrounds each chip's text; the low stock chip needs more because it also has an icon.
    int chipsWidth = 0;
    QFont chipFont = base;
    chipFont.setPixelSize(11);
    const QFontMetrics chipMetrics(chipFont);
    if (low)
        chipsWidth += chipMetrics.horizontalAdvance(QStringLiteral("Stock bajo")) + 40;
    if (inactive)
        chipsWidth += chipMetrics.horizontalAdvance(QStringLiteral("Inactivo")) + 24;
    const int titleY = r.top() + 12;
    const QString name = titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                 std::max(20, textRight - textLeft - chipsWidth));
    painter->setFont(titleFont);
    painter->setPen(Theme::text);
    painter->drawText(QRect(textLeft, titleY, textRight - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter, name);
    // The chips follow the shortened name as it was drawn, so a short name has them right beside
    // it.
    int x = textLeft + titleMetrics.horizontalAdvance(name) + 8;
    if (low)
        x += RowPainting::paintChip(painter, x, titleY + 10, QStringLiteral("Stock bajo"), Theme::warning,
                                    QStringLiteral("warning")) +
             6;
    if (inactive)
        RowPainting::paintChip(painter, x, titleY + 10, QStringLiteral("Inactivo"), Theme::mutedText, QString());

    // Subtitle.
    QFont smallFont = base;
    smallFont.setPixelSize(12);
    painter->setFont(smallFont);
    painter->setPen(Theme::mutedText);
    const QFontMetrics smallMetrics(smallFont);
    painter->drawText(QRect(textLeft, titleY + 24, textRight - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      smallMetrics.elidedText(index.data(ProductListModel::SubtitleRole).toString(), Qt::ElideRight,
                                              textRight - textLeft));

    // Trailing column: price, wholesale, stock.
    const QString wholesale = index.data(ProductListModel::WholesaleRole).toString();
    const int lines = wholesale.isEmpty() ? 2 : 3;
    // The block is centred by its line count. In a row 68 high at y 0 the centre is 33, so three
    // lines start at 33 - 24 - 1 = 8 and two at 33 - 16 - 1 = 16.
    int y = r.center().y() - lines * 16 / 2 - 1;
    QFont priceFont = base;
    priceFont.setPixelSize(14);
    priceFont.setBold(true);
    painter->setFont(priceFont);
    painter->setPen(Theme::text);
    painter->drawText(QRect(trailing.left(), y, trailing.width(), 18), Qt::AlignRight | Qt::AlignVCenter,
                      index.data(ProductListModel::PriceRole).toString());
    y += 17;
    painter->setFont(smallFont);
    if (!wholesale.isEmpty()) {
        painter->setPen(Theme::mutedText);
        painter->drawText(QRect(trailing.left(), y, trailing.width(), 16), Qt::AlignRight | Qt::AlignVCenter, wholesale);
        y += 16;
    }
    painter->setPen(low ? Theme::warning : Theme::mutedText);
    painter->drawText(QRect(trailing.left(), y, trailing.width(), 16), Qt::AlignRight | Qt::AlignVCenter,
                      index.data(ProductListModel::StockRole).toString());

    // Options button.
    painter->setFont(Theme::iconFont(22));
    painter->setPen(Theme::mutedText);
    painter->drawText(menu, Qt::AlignCenter, QStringLiteral("more_vert"));
    painter->restore();
}

QSize ProductRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The view's width, never more: no row grows past a list that got
    // narrower, so nothing scrolls sideways and the right end stays in sight.
    return QSize(1, rowHeight);
}

bool ProductRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    // Only the release of the left button inside the row counts as a click. For other events false
    // is returned, which leaves them to the view.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
        return false;
    if (menuRect(option.rect).contains(mouse->position().toPoint()))
        emit menuRequested(index.row(), mouse->globalPosition().toPoint());
    else
        emit rowClicked(index.row());
    return true;
}

bool ProductRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && menuRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Opciones"), view);
        return true;
    }
    // Elsewhere in the row the base class asks the model for a tooltip, and data has none to give.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
