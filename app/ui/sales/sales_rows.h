#pragma once

#include "data/records/sale.h"
#include "services/invoicing/cpe_info.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

class QListView;

// One chip of a sale row.
struct SaleChip {
    QString text;
    QColor color;
    QString icon;
};

// The listed sales with their cached documents and the queued ones; the
// texts a row shows are its roles.
class SalesRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ReceiptRole = Qt::UserRole + 1, // receipt number text
        VoidedRole,                     // bool
        ChipsRole,                      // QStringList of the chips' texts, in order
        SubtitleRole,                   // date  ·  customer  ·  seller
        TotalRole,                      // money
        IdRole,
    };

    explicit SalesRowsModel(QObject* parent = nullptr);

    // sending: the queued sales whose document is on its way at the load.
    void setSales(QList<Sale> sales, QHash<QString, CpeInfo> documents, QSet<QString> queued, QString symbol,
                  QSet<QString> sending = {});
    const QList<Sale>& sales() const { return m_sales; }
    const Sale& saleAt(int row) const { return m_sales.at(row); }
    std::optional<CpeInfo> documentOf(const QString& saleId) const;
    bool isQueued(const QString& saleId) const { return m_queued.contains(saleId); }
    int rowOf(const QString& saleId) const;

    QList<SaleChip> chipsOf(const Sale& sale) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Sale> m_sales;
    QHash<QString, CpeInfo> m_documents;
    QSet<QString> m_queued;
    QSet<QString> m_sending;
    QString m_symbol;
};

// Paints a sale row: the badge, the receipt number with its chips wrapping
// over as many lines as they need, the grey line, the total, the print
// button and the menu button. A click on the print button emits
// reprintRequested, on the menu button menuRequested, elsewhere rowClicked.
class SaleRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int buttonSize = 36;

    explicit SaleRowDelegate(QListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    static QRect menuRect(const QRect& rowRect);
    static QRect printRect(const QRect& rowRect);

signals:
    void rowClicked(int row);
    void reprintRequested(int row);
    void menuRequested(int row, const QPoint& globalPos);

private:
    struct Layout {
        QRect badge;
        QRect text;   // title and subtitle column
        QRect total;
        QList<QRect> chips;
        QRect receipt;
        int height = 0;
    };
    Layout layout(const QRect& rowRect, const QModelIndex& index) const;

    QPointer<QListView> m_view;
};
