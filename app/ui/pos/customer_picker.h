#pragma once

#include "data/records/customer.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QStyledItemDelegate>
#include <optional>

class AppDatabase;

class QLineEdit;
class QListView;
class QStackedWidget;

class CustomerListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setCustomers(QList<Customer> customers);
    const Customer& customerAt(int row) const { return m_customers[row]; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Customer> m_customers;
};

// A customer row: shop or person icon, name, the teal "Mayorista" chip, and
// the document below.
class CustomerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "Seleccionar cliente": a search field that searches again on every change
// and the company's customers. Clicking a row, or Enter (the current row,
// the first by default), chooses it. "Nuevo cliente" opens the customer form
// filled from the search; the customer saved there is the one chosen.
// Children: "customerPickerSearch", "customerPickerList", "customerPickerEmpty",
// "customerPickerNew", "customerPickerCancel".
class CustomerPicker : public QDialog {
    Q_OBJECT
public:
    CustomerPicker(AppDatabase& db, QString companyId, QWidget* parent);

    const std::optional<Customer>& chosen() const { return m_chosen; }
    // The first load; also started by the constructor.
    QCoro::Task<void> load(QString query);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(const QModelIndex& index);
    QCoro::Task<void> createCustomer();

    QString m_companyId;
    QLineEdit* m_search;
    QListView* m_list;
    QStackedWidget* m_stack;
    CustomerListModel* m_model;
    std::optional<Customer> m_chosen;
    int m_request = 0;
    bool m_creating = false;

private:
    AppDatabase& m_db;
};
