/*
 * Turns customers and suppliers into list rows and draws them. Two models answer the same set of
 * roles, and one delegate paints a row from those roles alone, so it never needs to know which
 * kind of contact it shows. Replacing the rows resets a model, while customer balances arrive
 * separately and only announce changed data. The button rectangles are computed from the row's
 * rectangle by two static functions that painting, clicks and tooltips share, so what is drawn and
 * what reacts stay in the same place.
 */
#include "ui/customers/contact_list.h"

#include "ui/widgets/row_painting.h"
#include "ui/theme/theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using namespace ContactRoles;

namespace {

// A reference, so no colour is copied while this file's statics are being initialized, when
// another file's globals may not be set up yet.
const QColor& teal = Theme::tagTeal;

// Trims the parts and drops the blank ones, so no separator is left dangling: {"", " 999 ", "a@b"}
// gives "999  ·  a@b", and only blank parts give an empty string.
QString joinParts(const QStringList& parts)
{
    QStringList kept;
    for (const QString& p : parts) {
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    }
    return kept.join(QStringLiteral("  ·  "));
}

// The limit itself is not compact: a row 559 pixels wide is, one of 560 is not.
bool compactRow(const QRect& r)
{
    return r.width() < ContactRowDelegate::compactBelow;
}

} // namespace

// ---- customers ------------------------------------------------------------

CustomerRowsModel::CustomerRowsModel(QObject* parent) : QAbstractListModel(parent) {}

void CustomerRowsModel::setCustomers(QList<Customer> customers)
{
    // The reset makes attached views drop their selection and indexes. The balances are left
    // alone: they are keyed by customer id, not by row, so they still match after the rows change.
    beginResetModel();
    m_customers = std::move(customers);
    endResetModel();
}

int CustomerRowsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent must report 0.
    return parent.isValid() ? 0 : int(m_customers.size());
}

QString CustomerRowsModel::badgeOf(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

QString CustomerRowsModel::subtitleOf(const Customer& c)
{
    // The type means nothing without a number, so a blank number leaves the whole part empty and
    // joinParts() drops it.
    const QString doc = c.docNumber.trimmed().isEmpty() ? QString() : c.docType + QLatin1Char(' ') + c.docNumber.trimmed();
    return joinParts({doc, c.phone, c.email});
}

QVariant CustomerRowsModel::data(const QModelIndex& index, int role) const
{
    // A view may still ask with an index from a longer list, and at() must not be called past the
    // end.
    if (!index.isValid() || index.row() >= m_customers.size())
        return {};
    const Customer& c = m_customers.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return c.name;
    case BadgeTextRole:
        return badgeOf(c.name);
    case BadgeIconRole:
        return QString();
    case ChipTextRole: {
        // A customer without an entry gets a default amount, which counts as a zero balance and
        // adds no account text.
        const Cents owed = m_balances.value(c.id);
        QString chip = c.isWholesale ? QStringLiteral("Mayorista") : QString();
        if (!owed.isZero()) {
            // A negative balance is money in the customer's favour; it is negated so that the text
            // shows no minus sign. A wholesale customer owing 15.50 gets "Mayorista · Debe S/
            // 15.50", and one with -2.00 gets "Mayorista · A favor S/ 2.00".
            const QString account = owed > Cents() ? QStringLiteral("Debe ") + owed.format(m_symbol)
                                                   : QStringLiteral("A favor ") + (-owed).format(m_symbol);
            chip = chip.isEmpty() ? account : chip + QStringLiteral(" · ") + account;
        }
        return chip;
    }
    case ChipColorRole:
        // Only a debt is shown in the error colour; credit in favour and a plain wholesale chip
        // are teal.
        return m_balances.value(c.id) > Cents() ? Theme::error : teal;
    case ChipIconRole:
        // This gives an icon even for a customer without a chip; the delegate looks at the chip's
        // text first and then paints nothing.
        return m_balances.value(c.id).isZero() ? QStringLiteral("storefront") : QStringLiteral("account_balance_wallet");
    case SubtitleRole:
        return subtitleOf(c);
    case IdRole:
        return c.id;
    default:
        return {};
    }
}

void CustomerRowsModel::setBalances(QHash<QString, Cents> balances, QString currencySymbol)
{
    m_balances = std::move(balances);
    m_symbol = std::move(currencySymbol);
    // No reset here, so selection and scroll position survive. All rows are announced because any
    // chip may have changed. With an empty list the last row would be -1, which has no valid
    // index.
    if (!m_customers.isEmpty())
        emit dataChanged(index(0), index(int(m_customers.size()) - 1));
}

// ---- suppliers ------------------------------------------------------------

SupplierRowsModel::SupplierRowsModel(QObject* parent) : QAbstractListModel(parent) {}

void SupplierRowsModel::setSuppliers(QList<Supplier> suppliers, QHash<QString, int> productCounts)
{
    beginResetModel();
    m_suppliers = std::move(suppliers);
    // The counts change inside the same reset as the suppliers, so a view never reads new rows
    // with old counts.
    m_counts = std::move(productCounts);
    endResetModel();
}

int SupplierRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_suppliers.size());
}

QString SupplierRowsModel::subtitleOf(const Supplier& s)
{
    const QString ruc = s.ruc.trimmed().isEmpty() ? QString() : QStringLiteral("RUC ") + s.ruc.trimmed();
    return joinParts({ruc, s.contactName, s.phone, s.email});
}

QString SupplierRowsModel::chipOf(int productCount)
{
    if (productCount <= 0)
        return {};
    return QString::number(productCount) + (productCount == 1 ? QStringLiteral(" producto") : QStringLiteral(" productos"));
}

QVariant SupplierRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_suppliers.size())
        return {};
    const Supplier& s = m_suppliers.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return s.name;
    case BadgeTextRole:
        // Empty on purpose: the badge shows the icon below instead of a letter.
        return QString();
    case BadgeIconRole:
        return QStringLiteral("local_shipping");
    case ChipTextRole:
        // A supplier missing from the counts reads as 0, for which chipOf() gives no chip.
        return chipOf(m_counts.value(s.id));
    case ChipColorRole:
        return Theme::seed;
    case ChipIconRole:
        return QStringLiteral("inventory_2");
    case SubtitleRole:
        return subtitleOf(s);
    case IdRole:
        return s.id;
    default:
        return {};
    }
}

// ---- the row --------------------------------------------------------------

QRect ContactRowDelegate::deleteRect(const QRect& r)
{
    // Placed from the right edge. For a row at 0,0 of 800 by 64, right() is 799, so the button
    // starts at 799 - 12 - 104 = 683 and spans y 13 to 48.
    const int w = compactRow(r) ? 40 : 104;
    return QRect(r.right() - 12 - w, r.center().y() - 18, w, 36);
}

QRect ContactRowDelegate::editRect(const QRect& r)
{
    // Derived from the delete button, so changing that one's width or margin moves this one too.
    // In the 800-pixel row it covers x 587 to 678, leaving 4 pixels before 683.
    const QRect del = deleteRect(r);
    const int w = compactRow(r) ? 40 : 92;
    return QRect(del.left() - 4 - w, del.top(), w, del.height());
}

void ContactRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view uses the same painter for other rows, so the pen, font and render hint set here
    // must be undone by the restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (hovered)
        painter->fillRect(r, QColor(0xF3, 0xF4, 0xF6));
    painter->setPen(Theme::divider);
    // bottom() is the row's last pixel line, so the divider stays inside this row and the next one
    // does not paint over it.
    painter->drawLine(r.left() + 16, r.bottom(), r.right() - 16, r.bottom());

    const QRect badge(r.left() + 16, r.center().y() - 20, 40, 40);
    // A copy, so that lowering the alpha does not touch the theme's own colour.
    QColor tint = Theme::seed;
    tint.setAlphaF(0.12);
    RowPainting::paintBadge(painter, badge, Theme::seed, tint, index.data(BadgeTextRole).toString(),
                            index.data(BadgeIconRole).toString());

    const QRect edit = editRect(r);
    const QRect del = deleteRect(r);
    const int textLeft = badge.right() + 14;
    const int textRight = edit.left() - 8;

    const QString chip = index.data(ChipTextRole).toString();
    const QString chipIcon = index.data(ChipIconRole).toString();
    // The chip's room, with its 8-pixel gap, is set aside before the name is shortened. In the
    // 800-pixel row the text runs from 69 to 579; a 100-pixel chip leaves 510 - 108 = 402 for the
    // name, so the chip ends at 579 at the latest.
    const int chipW = chip.isEmpty() ? 0 : RowPainting::chipWidth(chip, !chipIcon.isEmpty()) + 8;

    QFont titleFont = option.font;
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    const QFontMetrics titleMetrics(titleFont);
    const int titleY = r.top() + 11;
    const QString name = titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                 std::max(20, textRight - textLeft - chipW));
    painter->setFont(titleFont);
    painter->setPen(Theme::text);
    painter->drawText(QRect(textLeft, titleY, textRight - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (!chip.isEmpty()) {
        // Measured from the shortened name, so the chip follows what is really drawn. The 10 is
        // half the height of the name's box.
        RowPainting::paintChip(painter, textLeft + titleMetrics.horizontalAdvance(name) + 8, titleY + 10, chip,
                               index.data(ChipColorRole).value<QColor>(), chipIcon);
    }

    QFont smallFont = option.font;
    smallFont.setPixelSize(12);
    painter->setFont(smallFont);
    painter->setPen(Theme::mutedText);
    const QFontMetrics smallMetrics(smallFont);
    painter->drawText(QRect(textLeft, titleY + 23, textRight - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      smallMetrics.elidedText(index.data(SubtitleRole).toString(), Qt::ElideRight,
                                              std::max(0, textRight - textLeft)));

    const bool compact = compactRow(r);
    // The position is read at paint time, since the option only tells that the row is hovered, not
    // which button.
    const QPoint mouse = option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
    RowPainting::paintButton(painter, edit, QStringLiteral("edit"), QStringLiteral("Editar"), Theme::seed, compact,
                             hovered && edit.contains(mouse));
    RowPainting::paintButton(painter, del, QStringLiteral("delete"), QStringLiteral("Eliminar"), Theme::error, compact,
                             hovered && del.contains(mouse));
    painter->restore();
}

QSize ContactRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), rowHeight);
}

bool ContactRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    // Acts on the release, not the press; other events are reported as not handled.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(pos))
        return false;
    // The buttons lie inside the row, so they are tested before the row as a whole; otherwise a
    // click on "Eliminar" would count as a row click.
    if (deleteRect(option.rect).contains(pos))
        emit deleteRequested(index.row());
    else if (editRect(option.rect).contains(pos))
        emit editRequested(index.row());
    else
        emit rowClicked(index.row());
    return true;
}

bool ContactRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    // A wide row already shows the texts on its buttons, so only compact rows need these tooltips.
    // Everything else goes to the base class.
    if (event->type() == QEvent::ToolTip && compactRow(option.rect)) {
        if (editRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Editar"), view);
            return true;
        }
        if (deleteRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Eliminar"), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
