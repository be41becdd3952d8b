/*
 * Draws a flat list of 48-pixel rows, each with an icon, a title, an optional subtitle and a
 * trailing text. makeDenseList puts the pieces together: the model keeps the rows it was built
 * with and the delegate paints them. Painting reads the whole row through rowAt() and bypasses
 * data(), so the delegate needs a DenseRowModel set directly on the view.
 */
#include "ui/products/dense_list.h"

#include "ui/theme/theme.h"

#include <QPainter>

DenseRowModel::DenseRowModel(QList<DenseRow> rows, QObject* parent) : QAbstractListModel(parent), m_rows(std::move(rows)) {}

int DenseRowModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a row is being asked for children; a flat list has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DenseRowModel::data(const QModelIndex& index, int role) const
{
    // Keeps at() within bounds: an index past the last row gets an empty QVariant.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const DenseRow& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.title;
    case SubtitleRole:
        return r.subtitle;
    case TrailingRole:
        return r.trailing;
    case IconRole:
        return r.icon;
    case IconColorRole:
        return r.iconColor;
    case TrailingColorRole:
        return r.trailingColor;
    default:
        return {};
    }
}

void DenseRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // trailingBold has no role, so the row comes from the model itself. Behind a proxy model the
    // cast gives null and nothing is drawn.
    auto* model = qobject_cast<const DenseRowModel*>(index.model());
    if (!model)
        return;
    const DenseRow& row = model->rowAt(index.row());
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Theme::divider);
    painter->drawLine(r.left() + 8, r.bottom(), r.right() - 8, r.bottom());

    const QRect iconRect(r.left() + 8, r.top(), 28, r.height());
    painter->setFont(Theme::iconFont(22));
    painter->setPen(row.iconColor.isValid() ? row.iconColor : Theme::mutedText);
    painter->drawText(iconRect, Qt::AlignCenter, row.icon);

    // The trailing text is measured first because it is drawn whole and the title gets the rest.
    // In a row 300 wide starting at 0, r.right() is 299; a text 40 wide makes trailingWidth 44 and
    // trailing.left() 247.
    QFont trailingFont = option.font;
    trailingFont.setPixelSize(13);
    trailingFont.setBold(row.trailingBold);
    const QFontMetrics trailingMetrics(trailingFont);
    const int trailingWidth = trailingMetrics.horizontalAdvance(row.trailing) + 4;
    const QRect trailing(r.right() - 8 - trailingWidth, r.top(), trailingWidth, r.height());
    painter->setFont(trailingFont);
    painter->setPen(row.trailingColor.isValid() ? row.trailingColor : Theme::text);
    painter->drawText(trailing, Qt::AlignRight | Qt::AlignVCenter, row.trailing);

    const int left = iconRect.right() + 10;
    // In the same row iconRect.right() is 35, so left is 45 and width is 247 - 8 - 45 = 194;
    // longer titles end in an ellipsis.
    const int width = trailing.left() - 8 - left;
    QFont titleFont = option.font;
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::DemiBold);
    QFont subFont = option.font;
    subFont.setPixelSize(11);
    const bool hasSubtitle = !row.subtitle.isEmpty();
    // With a subtitle, the title covers pixels 6 to 26 of the row and the subtitle 26 to 42;
    // without one, the title is centred in the full height.
    const int titleTop = hasSubtitle ? r.top() + 6 : r.top();
    const int titleHeight = hasSubtitle ? 20 : r.height();
    painter->setFont(titleFont);
    painter->setPen(Theme::text);
    painter->drawText(QRect(left, titleTop, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(titleFont).elidedText(row.title, Qt::ElideRight, width));
    if (hasSubtitle) {
        painter->setFont(subFont);
        painter->setPen(Theme::mutedText);
        painter->drawText(QRect(left, titleTop + 20, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(subFont).elidedText(row.subtitle, Qt::ElideRight, width));
    }
    painter->restore();
}

QSize DenseRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The view's width, never more: no row grows past a list that got
    // narrower, so nothing scrolls sideways and the right end stays in sight.
    return QSize(1, 48);
}

QListView* makeDenseList(QList<DenseRow> rows, const QString& objectName, QWidget* parent)
{
    auto* view = new QListView(parent);
    view->setObjectName(objectName);
    // setModel and setItemDelegate take no ownership, so the view is passed as parent to delete
    // both with it.
    view->setModel(new DenseRowModel(std::move(rows), view));
    view->setItemDelegate(new DenseRowDelegate(view));
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    // Holds because sizeHint gives the same size for each row; a height that varied would break
    // it.
    view->setUniformItemSizes(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return view;
}
