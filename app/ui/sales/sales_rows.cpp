/*
 * Feeds a list view with sales, paints their rows and handles the clicks on them. The model is
 * replaced as a whole by setSales and answers the text roles from its lists; chips are worked out
 * anew from the sale, its document and the queued and sending sets whenever they are asked for.
 * The delegate computes one geometry in layout, which sizeHint uses for the row height and paint
 * for drawing, so both must see the same width and chip order. The button rectangles are likewise
 * shared by painting, clicks and tooltips.
 */
#include "ui/sales/sales_rows.h"

#include "core/dates.h"
#include "ui/sales/amounts.h"
#include "ui/widgets/row_painting.h"
#include "ui/sales/sales_rules.h"
#include "ui/theme/theme.h"

#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

const QColor& blueGrey = Theme::tagBlueGrey;
const QColor& orange = Theme::statusPending;
const QColor& teal = Theme::tagTeal;
const QColor& deepPurple = Theme::tagPurple;
const QColor& red = Theme::statusFailed;
const QColor& darkGreen = Theme::statusOk;

constexpr int lineHeight = 24;
constexpr int padding = 12;

// Shared by layout, which measures the receipt number, and paint, which draws it; with differing
// fonts the measured box would cut the number short or leave a gap before the chips.
QFont receiptFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(14);
    f.setBold(true);
    return f;
}

} // namespace

SalesRowsModel::SalesRowsModel(QObject* parent) : QAbstractListModel(parent) {}

// The reset brackets the five moves, so an attached view drops its old indexes and asks for rows
// and sizes anew instead of reading a half-replaced state.
void SalesRowsModel::setSales(QList<Sale> sales, QHash<QString, CpeInfo> documents, QSet<QString> queued,
                              QString symbol, QSet<QString> sending)
{
    beginResetModel();
    m_sales = std::move(sales);
    m_documents = std::move(documents);
    m_queued = std::move(queued);
    m_sending = std::move(sending);
    m_symbol = std::move(symbol);
    endResetModel();
}

std::optional<CpeInfo> SalesRowsModel::documentOf(const QString& saleId) const
{
    const auto it = m_documents.constFind(saleId);
    if (it == m_documents.constEnd())
        return std::nullopt;
    return *it;
}

// Scans the rows in order; an id no longer listed gives -1, which SalesScreen::runAction ignores.
int SalesRowsModel::rowOf(const QString& saleId) const
{
    for (int i = 0; i < m_sales.size(); ++i) {
        if (m_sales.at(i).id == saleId)
            return i;
    }
    return -1;
}

QList<SaleChip> SalesRowsModel::chipsOf(const Sale& sale) const
{
    QList<SaleChip> chips;
    // A status other than "emitida" counts as voided, and the voided chip takes the place of the
    // payment chip.
    if (sale.status != QLatin1String("emitida"))
        chips << SaleChip{QStringLiteral("Anulada"), red, QString()};
    else
        chips << SaleChip{SalesRules::paymentLabel(sale), blueGrey, QString()};
    // A sale can be in both sets, as the sending ones are queued too; testing sending first shows
    // it once, with the more current state.
    if (m_sending.contains(sale.id))
        chips << SaleChip{QStringLiteral("Enviando comprobante a SUNAT…"), orange, QStringLiteral("send")};
    else if (m_queued.contains(sale.id))
        chips << SaleChip{QStringLiteral("Comprobante en cola (sin internet)"), orange, QStringLiteral("schedule_send")};
    // Independent of the chips above: a queued sale that also has a cached document gets both.
    if (const auto doc = documentOf(sale.id)) {
        chips << SaleChip{SalesRules::chipCpe(*doc), SalesRules::colorCpe(*doc), QStringLiteral("verified")};
        if (SalesRules::needsCreditNote(sale, doc))
            chips << SaleChip{QStringLiteral("Requiere nota de crédito"), red, QStringLiteral("report")};
    }
    if (sale.isWholesale())
        chips << SaleChip{QStringLiteral("Mayorista"), teal, QStringLiteral("storefront")};
    if (!sale.branchName.isEmpty())
        chips << SaleChip{sale.branchName, deepPurple, QStringLiteral("store")};
    return chips;
}

int SalesRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children, as Qt expects of list models.
    return parent.isValid() ? 0 : int(m_sales.size());
}

QVariant SalesRowsModel::data(const QModelIndex& index, int role) const
{
    // An invalid or outdated index yields an empty QVariant instead of reaching QList::at out of
    // range.
    if (!index.isValid() || index.row() >= m_sales.size())
        return {};
    const Sale& s = m_sales.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ReceiptRole:
        return s.receiptNumber();
    case VoidedRole:
        return s.status != QLatin1String("emitida");
    case ChipsRole: {
        QStringList texts;
        for (const SaleChip& c : chipsOf(s))
            texts << c.text;
        return texts;
    }
    case SubtitleRole:
        return Dates::full(s.date) + QStringLiteral("  ·  ") + s.customerName + QStringLiteral("  ·  ") + s.userName;
    case TotalRole:
        return Amounts::format(s.total, m_symbol);
    case IdRole:
        return s.id;
    default:
        return {};
    }
}

// ---- the row --------------------------------------------------------------

SaleRowDelegate::SaleRowDelegate(QListView* view) : QStyledItemDelegate(view), m_view(view) {}

// QRect::right() is left + width - 1: for a row at the origin, 800 wide and 100 high, the button
// starts at 799 - 4 - 36 = 759 and its top is (100 - 36) / 2 = 32.
QRect SaleRowDelegate::menuRect(const QRect& r)
{
    return QRect(r.right() - 4 - buttonSize, r.top() + (r.height() - buttonSize) / 2, buttonSize, buttonSize);
}

// Sits directly left of the menu button: in the same row it covers x 723 to 758, so the two click
// areas touch without overlapping.
QRect SaleRowDelegate::printRect(const QRect& r)
{
    const QRect menu = menuRect(r);
    return QRect(menu.left() - buttonSize, menu.top(), buttonSize, buttonSize);
}

// Places everything from the outer edges inwards. In that 800-wide row textLeft is 55 + 14 = 69
// and textRight is 723 - 120 - 8 = 595; the total covers 603 to 722 and ends where the print
// button starts.
SaleRowDelegate::Layout SaleRowDelegate::layout(const QRect& r, const QModelIndex& index) const
{
    Layout l;
    const auto* model = qobject_cast<const SalesRowsModel*>(index.model());
    const QFont base = m_view ? m_view->font() : QFont();
    const int totalWidth = r.width() < 520 ? 92 : 120;
    const QRect print = printRect(r);
    l.badge = QRect(r.left() + 16, r.top() + padding, 40, 40);
    const int textLeft = l.badge.right() + 14;
    const int textRight = print.left() - totalWidth - 8;
    const QFontMetrics receiptMetrics(receiptFont(base));
    const QString receipt = index.data(SalesRowsModel::ReceiptRole).toString();
    int x = textLeft;
    int y = r.top() + padding;
    // Capped at the text column, so a long number is elided by paint rather than running under the
    // total; in a very narrow row the cap does not fall below 20 pixels.
    const int receiptWidth = std::min(receiptMetrics.horizontalAdvance(receipt), std::max(20, textRight - textLeft));
    l.receipt = QRect(x, y, receiptWidth, lineHeight);
    x += receiptWidth + 8;
    if (model && index.row() < model->rowCount()) {
        for (const SaleChip& chip : model->chipsOf(model->saleAt(index.row()))) {
            const int w = std::min(RowPainting::chipWidth(chip.text, !chip.icon.isEmpty()), textRight - textLeft);
            // A chip that would pass the right edge moves to the next line, except at the start of
            // a line, where moving would gain nothing and leave an empty line.
            if (x + w > textRight && x > textLeft) {
                x = textLeft;
                y += lineHeight;
            }
            l.chips << QRect(x, y, w, lineHeight);
            x += w + 6;
        }
    }
    // The grey line goes below the last chip line. With one line of chips its top is 12 + 24 + 2 =
    // 38 and its bottom 55, so the row is 55 + 12 = 67 high; a further chip line adds 24.
    l.text = QRect(textLeft, y + lineHeight + 2, std::max(0, textRight - textLeft), 18);
    l.height = l.text.bottom() - r.top() + padding;
    l.height = std::max(l.height, 40 + 2 * padding);
    l.total = QRect(textRight + 8, r.top(), totalWidth, r.height());
    return l;
}

void SaleRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view paints its other rows with the same painter, so pen, font and hints are put back at
    // the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, QColor(0xF3, 0xF4, 0xF6));
    painter->setPen(Theme::divider);
    painter->drawLine(r.left() + 16, r.bottom(), r.right() - 16, r.bottom());

    const Layout l = layout(r, index);
    const bool voided = index.data(SalesRowsModel::VoidedRole).toBool();
    QColor tint = voided ? red : darkGreen;
    tint.setAlphaF(0.12);
    RowPainting::paintBadge(painter, l.badge, voided ? red : darkGreen, tint, QString(),
                            voided ? QStringLiteral("block") : QStringLiteral("receipt"));

    const QFont base = option.font;
    painter->setFont(receiptFont(base));
    painter->setPen(Theme::text);
    painter->drawText(l.receipt, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(receiptFont(base))
                          .elidedText(index.data(SalesRowsModel::ReceiptRole).toString(), Qt::ElideRight,
                                      l.receipt.width()));
    const auto* model = qobject_cast<const SalesRowsModel*>(index.model());
    if (model) {
        const QList<SaleChip> chips = model->chipsOf(model->saleAt(index.row()));
        // chipsOf gives the same order here as in layout, so chip i belongs to rectangle i; the
        // clip keeps a chip whose width was capped inside its box.
        for (int i = 0; i < chips.size() && i < l.chips.size(); ++i) {
            painter->save();
            painter->setClipRect(l.chips.at(i));
            RowPainting::paintChip(painter, l.chips.at(i).left(), l.chips.at(i).center().y(), chips.at(i).text,
                                   chips.at(i).color, chips.at(i).icon);
            painter->restore();
        }
    }

    QFont small = base;
    small.setPixelSize(12);
    painter->setFont(small);
    painter->setPen(Theme::mutedText);
    painter->drawText(l.text, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(small).elidedText(index.data(SalesRowsModel::SubtitleRole).toString(),
                                                     Qt::ElideRight, l.text.width()));

    QFont totalFont = base;
    totalFont.setPixelSize(14);
    totalFont.setBold(true);
    totalFont.setStrikeOut(voided);
    painter->setFont(totalFont);
    painter->setPen(voided ? Theme::mutedText : Theme::text);
    // Elided on the left, so the last digits of the amount stay visible.
    painter->drawText(l.total, Qt::AlignRight | Qt::AlignVCenter,
                      QFontMetrics(totalFont).elidedText(index.data(SalesRowsModel::TotalRole).toString(),
                                                         Qt::ElideLeft, l.total.width()));

    painter->setFont(Theme::iconFont(20));
    painter->setPen(Theme::mutedText);
    painter->drawText(printRect(r), Qt::AlignCenter, QStringLiteral("print"));
    painter->setFont(Theme::iconFont(22));
    painter->drawText(menuRect(r), Qt::AlignCenter, QStringLiteral("more_vert"));
    painter->restore();
}

QSize SaleRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Chips wrap by width, so the height is measured at the viewport's width, with 200 as the
    // least. The rectangle's own height of 100 has no effect: layout derives the row height from
    // the top edge down.
    const int width = m_view ? m_view->viewport()->width() : option.rect.width();
    const QRect r(0, 0, std::max(width, 200), 100);
    return QSize(r.width(), layout(r, index).height);
}

// Acts on the release of the left button inside the row and then returns true to mark the event as
// handled. The two buttons are tested before the row, since their areas lie within it.
bool SaleRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(pos))
        return false;
    if (menuRect(option.rect).contains(pos))
        emit menuRequested(index.row(), mouse->globalPosition().toPoint());
    else if (printRect(option.rect).contains(pos))
        emit reprintRequested(index.row());
    else
        emit rowClicked(index.row());
    return true;
}

bool SaleRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        if (printRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Reimprimir"), view);
            return true;
        }
        if (menuRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Opciones"), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
