#pragma once

#include "core/cents.h"
#include "data/records/customer.h"
#include "data/records/supplier.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QStyledItemDelegate>

// The roles a contact row shows; both list models below give exactly these.
namespace ContactRoles {
enum Role {
    BadgeTextRole = Qt::UserRole + 1, // a letter in the badge, or "" for an icon
    BadgeIconRole,                    // Material icon name when there is no letter
    ChipTextRole,                     // "" for no chip
    ChipColorRole,                    // QColor
    ChipIconRole,                     // Material icon name or ""
    SubtitleRole,                     // the grey line
    IdRole,
};
}

// The customers of the customers screen, one row each.
class CustomerRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CustomerRowsModel(QObject* parent = nullptr);

    void setCustomers(QList<Customer> customers);
    // What each customer owes on credit (only those whose balance is not
    // zero), shown as the row's chip: "Debe S/ 15.50", "A favor S/ 2.00".
    void setBalances(QHash<QString, Cents> balances, QString currencySymbol);
    Cents balanceOf(const QString& customerId) const { return m_balances.value(customerId); }
    const QList<Customer>& customers() const { return m_customers; }
    const Customer& customerAt(int row) const { return m_customers.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The non-empty parts among "type number" (only with a number), phone
    // and e-mail, joined by "  ·  ".
    static QString subtitleOf(const Customer& c);
    // The first letter of the name in upper case, "?" for an empty name.
    static QString badgeOf(const QString& name);

private:
    QList<Customer> m_customers;
    QHash<QString, Cents> m_balances;
    QString m_symbol;
};

// The suppliers of the suppliers screen with their product counts.
class SupplierRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SupplierRowsModel(QObject* parent = nullptr);

    void setSuppliers(QList<Supplier> suppliers, QHash<QString, int> productCounts);
    const QList<Supplier>& suppliers() const { return m_suppliers; }
    const Supplier& supplierAt(int row) const { return m_suppliers.at(row); }
    int productCount(const QString& supplierId) const { return m_counts.value(supplierId); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // "RUC " + RUC, contact, phone and e-mail (non-empty parts only).
    static QString subtitleOf(const Supplier& s);
    // "1 producto", "3 productos"; "" for none.
    static QString chipOf(int productCount);

private:
    QList<Supplier> m_suppliers;
    QHash<QString, int> m_counts;
};

// Paints a contact row: the round badge, the name with its chip, the grey
// line and the buttons "Editar" and "Eliminar" (icons only in a narrow
// row). A click on a button emits its signal; anywhere else rowClicked.
class ContactRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 64;
    // Rows narrower than this show the buttons' icons without their texts.
    static constexpr int compactBelow = 560;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the two buttons of a row drawn in rect are.
    static QRect editRect(const QRect& rowRect);
    static QRect deleteRect(const QRect& rowRect);

signals:
    void rowClicked(int row);
    void editRequested(int row);
    void deleteRequested(int row);
};
