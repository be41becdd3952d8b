#pragma once

#include "data/records/category.h"
#include "data/records/product.h"
#include "state/product_pages.h"

#include <QHash>
#include <QList>
#include <QStyledItemDelegate>

// The products of the products screen, one row each, page by page
// (ProductPages), with the texts the row shows as roles (the delegate paints
// exactly these).
class ProductListModel : public ProductPages {
    Q_OBJECT
public:
    enum Role {
        BadgeRole = Qt::UserRole + 1, // first letter, upper case, "?" for no name
        SubtitleRole,                 // "Cód. ...  ·  SKU: ...  ·  category"
        LowStockRole,                 // bool: minimum above 0 and stock at most it
        InactiveRole,                 // bool
        PriceRole,                    // sale price as money
        WholesaleRole,                // "Mayor: " + money, or "" when not shown
        StockRole,                    // "Stock: " + quantity
        IdRole,
    };

    explicit ProductListModel(ProductRepo repo, QObject* parent = nullptr);

    // What the rows show beside the products: the category names, the
    // currency and whether wholesale prices may be seen.
    void setContext(const QList<Category>& categories, const QString& currencySymbol, bool showWholesale);

    QVariant data(const QModelIndex& index, int role) const override;

    static bool isLowStock(const Product& p);
    QString subtitleOf(const Product& p) const;

private:
    QHash<QString, QString> m_categoryNames;
    QString m_symbol;
    bool m_showWholesale = false;
};

// Paints a product row: the badge, the name with its chips, the subtitle,
// the trailing column (110 wide) and the options button. A click on the
// options button emits menuRequested, anywhere else rowClicked.
class ProductRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 68;
    static constexpr int trailingWidth = 110;
    static constexpr int menuWidth = 40;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the options button of a row drawn in rect is.
    static QRect menuRect(const QRect& rowRect);

signals:
    void rowClicked(int row);
    void menuRequested(int row, const QPoint& globalPos);
};
