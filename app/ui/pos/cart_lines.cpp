/*
 * Keeps a list model in step with the cart and paints each of its lines as a row with clickable
 * areas. CartLinesModel::sync compares the new lines with the stored ones and reports the smallest
 * change it recognises, so the view can keep its selection and scroll position. CartLineDelegate
 * reads whole CartLine values straight from that model. Its static rect functions are shared by
 * paint and editorEvent, which keeps what is drawn and what reacts to a click in the same place.
 */
#include "ui/pos/cart_lines.h"

#include "core/cents.h"
#include "core/quantities.h"
#include "core/tax_type.h"
#include "ui/theme/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {
// The wholesale price chip: a kind of price, no state.
const QColor& kTeal = Theme::tagTeal;
// Room for the quantity between the minus and plus buttons; quantityRect uses it, so a change also
// moves the minus and discount buttons.
constexpr int kQtyWidth = 34;
} // namespace

// Tries the cheap cases in turn: same products in the same order, one new product at the front,
// one line gone. Anything else, such as a reordering or two lines added at once, falls through to
// a full reset. Lines are matched by product id.
void CartLinesModel::sync(const QList<CartLine>& lines)
{
    // Compares n product ids from the two offsets on. It does no bounds check, so the callers
    // compare the counts first.
    auto sameOrder = [](const QList<CartLine>& a, const QList<CartLine>& b, qsizetype offsetA, qsizetype offsetB,
                        qsizetype n) {
        for (qsizetype i = 0; i < n; ++i) {
            if (a[i + offsetA].product.id != b[i + offsetB].product.id)
                return false;
        }
        return true;
    };
    const qsizetype oldCount = m_lines.size();
    const qsizetype newCount = lines.size();
    if (oldCount == newCount && sameOrder(m_lines, lines, 0, 0, newCount)) {
        for (qsizetype i = 0; i < newCount; ++i) {
            const CartLine& a = m_lines[i];
            const CartLine& b = lines[i];
            // One differing field is enough to replace the whole line, but rows where these fields
            // all match send no signal and are not repainted.
            if (a.quantity != b.quantity || a.unitPrice != b.unitPrice || a.atWholesale != b.atWholesale ||
                a.discountAmount != b.discountAmount || a.discountPercent != b.discountPercent) {
                m_lines[i] = b;
                emit dataChanged(index(int(i)), index(int(i)));
            }
        }
        return;
    }
    // Old [A, B] and new [C, A, B] match here: the old list from 0 equals the new one from 1, so C
    // is inserted as row 0.
    if (newCount == oldCount + 1 && sameOrder(m_lines, lines, 0, 1, oldCount)) {
        beginInsertRows({}, 0, 0);
        m_lines.prepend(lines.first());
        endInsertRows();
        return;
    }
    if (newCount + 1 == oldCount) {
        // Starts at the last row, which is the answer when no earlier row differs: [A, B, C]
        // becoming [A, B] leaves removed at 2, while [A, B, C] becoming [A, C] stops at 1.
        qsizetype removed = newCount;
        for (qsizetype i = 0; i < newCount; ++i) {
            if (m_lines[i].product.id != lines[i].product.id) {
                removed = i;
                break;
            }
        }
        // The removal is tried on a copy, because the first difference does not prove that just
        // one line went: [A, B, C] becoming [A, D] also stops at 1, yet [A, C] is not [A, D], and
        // the reset below has to handle it. The model must not change before beginRemoveRows.
        QList<CartLine> rest = m_lines;
        rest.removeAt(removed);
        if (sameOrder(rest, lines, 0, 0, newCount)) {
            beginRemoveRows({}, int(removed), int(removed));
            m_lines.removeAt(removed);
            endRemoveRows();
            // The counts and ids now agree, so this second pass takes the first branch and goes no
            // deeper.
            sync(lines); // a changed price elsewhere (wholesale by volume)
            return;
        }
    }
    // A reset makes an attached view drop its current row and selection, which is why it comes
    // last.
    beginResetModel();
    m_lines = lines;
    endResetModel();
}

int CartLinesModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent yields zero.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant CartLinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const CartLine& l = m_lines[index.row()];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return l.product.name + QStringLiteral(" x") + Quantities::format(l.quantity);
    if (role == Qt::ToolTipRole) // the name may be cut on the line
        return l.product.name;
    return {};
}

QString CartLineDelegate::unitText(const CartLine& line, const QString& symbol)
{
    // A product sold by weight is priced by the kg, not by the piece.
    return line.unitCents().format(symbol) +
           (line.product.soldByWeight ? QStringLiteral(" /kg") : QStringLiteral(" c/u"));
}

QRect CartLineDelegate::plusRect(const QRect& row)
{
    // The buttons are laid out from the right edge, each placed from the one after it. For a row
    // at x 0 and 400 wide, right() is 399: plus starts at 399 - 78 - 6 - 28 = 287, the quantity at
    // 253, minus at 225 and the discount button at 195.
    const int right = row.right() - amountWidth - 6;
    return {right - buttonSize, row.center().y() - buttonSize / 2, buttonSize, buttonSize};
}

QRect CartLineDelegate::quantityRect(const QRect& row)
{
    const QRect plus = plusRect(row);
    return {plus.left() - kQtyWidth, plus.top(), kQtyWidth, buttonSize};
}

QRect CartLineDelegate::minusRect(const QRect& row)
{
    const QRect qty = quantityRect(row);
    return {qty.left() - buttonSize, qty.top(), buttonSize, buttonSize};
}

QRect CartLineDelegate::discountRect(const QRect& row)
{
    const QRect minus = minusRect(row);
    return {minus.left() - buttonSize - 2, minus.top(), buttonSize, buttonSize};
}

QSize CartLineDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The width is the view's: a line never asks for more room than the
    // list has, so nothing scrolls sideways after the list got narrower.
    return {1, rowHeight};
}

void CartLineDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Works on a CartLinesModel directly; with a proxy model in between the cast gives null and
    // the row stays blank.
    const auto* model = qobject_cast<const CartLinesModel*>(index.model());
    if (!model)
        return;
    const CartLine& line = model->lineAt(index.row());
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected)
        p->fillRect(r, Theme::selection);
    // The divider below every line but the last.
    if (index.row() < model->rowCount() - 1) {
        p->setPen(Theme::divider);
        p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    }
    const QRect minus = minusRect(r);
    const QRect discountButton = discountRect(r);
    // The text may use what is left of the discount button. In the 400 wide row this is 195 - 6 =
    // 189, so the text area starts at 4 and is 185 wide.
    const int textRight = discountButton.left() - 6;
    const QRect textArea(r.left() + 4, r.top() + 8, textRight - r.left() - 4, r.height() - 16);

    QFont nameFont = option.font;
    nameFont.setPixelSize(Theme::FontSize::small);
    nameFont.setWeight(QFont::DemiBold);
    p->setFont(nameFont);
    p->setPen(Theme::text);
    const QFontMetrics nfm(nameFont);
    p->drawText(QRect(textArea.left(), textArea.top(), textArea.width(), nfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nfm.elidedText(line.product.name, Qt::ElideRight, textArea.width()));

    QFont small = option.font;
    small.setPixelSize(Theme::FontSize::micro);
    p->setFont(small);
    p->setPen(Theme::mutedText);
    const QFontMetrics sfm(small);
    const QString unit = unitText(line, m_symbol);
    const int y2 = textArea.top() + nfm.height() + 4;
    p->drawText(QRect(textArea.left(), y2, textArea.width(), sfm.height()), Qt::AlignLeft | Qt::AlignVCenter, unit);
    // chipLeft is the running x position on the second line: after the unit price comes the
    // discount, if there is one, and then the wholesale chip.
    int chipLeft = textArea.left() + sfm.horizontalAdvance(unit) + 6;
    if (line.hasDiscount()) {
        // "-10%" or "-S/ 1.00": the line's own discount, in the theme's
        // colour for money given away.
        const QString off = line.discountPercent > 0
                                ? QStringLiteral("-") + TaxTypes::rateText(line.discountPercent) + QLatin1Char('%')
                                : QStringLiteral("-") + line.discountCents().format(m_symbol);
        QFont offFont = small;
        offFont.setWeight(QFont::DemiBold);
        p->setFont(offFont);
        p->setPen(kTeal);
        const QFontMetrics ofm(offFont);
        // Clamped because a long unit price can push chipLeft past the text area, which would make
        // the width negative.
        const int room = std::max(0, textArea.right() - chipLeft);
        p->drawText(QRect(chipLeft, y2, room, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    ofm.elidedText(off, Qt::ElideRight, room));
        chipLeft += ofm.horizontalAdvance(off) + 6;
        p->setFont(small);
        p->setPen(Theme::mutedText);
    }
    if (line.atWholesale) {
        const int x = chipLeft;
        const QString chip = QStringLiteral("Mayoreo");
        QFont chipFont = small;
        chipFont.setPixelSize(Theme::FontSize::tiny);
        chipFont.setWeight(QFont::DemiBold);
        const QFontMetrics cfm(chipFont);
        const QRect chipRect(x, y2, cfm.horizontalAdvance(chip) + 12, sfm.height());
        QColor tint = kTeal;
        tint.setAlphaF(0.12);
        p->setPen(Qt::NoPen);
        p->setBrush(tint);
        p->drawRoundedRect(chipRect, 8, 8);
        p->setFont(chipFont);
        p->setPen(kTeal);
        p->drawText(chipRect, Qt::AlignCenter, chip);
    }

    // The line's discount: a flat tag, filled while the line has one.
    p->setFont(Theme::iconFont(16));
    p->setPen(line.hasDiscount() ? kTeal : Theme::mutedText);
    // The text is the icon's name, which the icon font set above draws as a single glyph.
    p->drawText(discountButton, Qt::AlignCenter, QStringLiteral("local_offer"));

    // Minus and plus: round outlined buttons with the icon.
    for (const auto& [rect, icon] : {std::pair{minus, QStringLiteral("remove")}, std::pair{plusRect(r), QStringLiteral("add")}}) {
        p->setPen(QPen(Theme::border, 1));
        p->setBrush(Theme::surface);
        // The circle is inset by 2 on each side, so 24 pixels are drawn while the full 28 pixel
        // square takes the click.
        p->drawEllipse(QRectF(rect).adjusted(2, 2, -2, -2));
        p->setFont(Theme::iconFont(16));
        p->setPen(Theme::seed);
        p->drawText(rect, Qt::AlignCenter, icon);
    }
    QFont qtyFont = option.font;
    qtyFont.setPixelSize(Theme::FontSize::body);
    qtyFont.setWeight(QFont::Bold);
    p->setFont(qtyFont);
    p->setPen(Theme::text);
    p->drawText(quantityRect(r), Qt::AlignCenter, Quantities::format(line.quantity));

    QFont amountFont = option.font;
    amountFont.setPixelSize(Theme::FontSize::small);
    amountFont.setWeight(QFont::DemiBold);
    p->setFont(amountFont);
    const QRect amount(r.right() - amountWidth, r.top(), amountWidth, r.height());
    p->drawText(amount, Qt::AlignRight | Qt::AlignVCenter, line.amount().format(m_symbol));
    p->restore();
}

bool CartLineDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    // Acts on the release of the left button, and the signals carry just the row number. Returning
    // true marks the event as handled; presses, other buttons and clicks outside the four areas go
    // on to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            const QPoint pos = me->position().toPoint();
            if (discountRect(option.rect).contains(pos)) {
                emit discountClicked(index.row());
                return true;
            }
            if (minusRect(option.rect).contains(pos)) {
                emit minusClicked(index.row());
                return true;
            }
            if (plusRect(option.rect).contains(pos)) {
                emit plusClicked(index.row());
                return true;
            }
            if (quantityRect(option.rect).contains(pos)) {
                emit quantityClicked(index.row());
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
