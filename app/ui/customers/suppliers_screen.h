#pragma once

#include "data/records/supplier.h"
#include "data/supplier_repo.h"
#include "ui/customers/list_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class AuthProvider;
class SyncProvider;
class SupplierRowsModel;
class ScreenHeader;

// "Proveedores" (administrators only; the shell offers it to them): the
// company's suppliers with their product counts, a search that runs again on
// every keystroke, the supplier form, and delete with a confirmation that
// warns how many products will be left without supplier.
// Controls: "suppliersHeader", "newSupplierButton", "supplierSearch",
// "suppliersBody" (pages "suppliersLoading", "suppliersEmpty",
// "suppliersList"), "emptyAddButton".
class SuppliersScreen : public QWidget {
    Q_OBJECT
public:
    SuppliersScreen(AuthProvider& auth, SyncProvider& sync, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    SupplierRowsModel* model() const { return m_model; }
    QListView* listView() const { return m_page.list; }
    // How many loads this screen has started.
    int loadsStarted() const { return m_generation; }

    void edit(int row);
    void remove(int row);
    void create();

    // The confirmation text of deleting a supplier with that many products.
    static QString deleteMessage(const QString& name, int productCount);

signals:
    void loaded();

private:
    void _load();
    QCoro::Task<void> _loadTask();
    QCoro::Task<void> _openForm(std::optional<Supplier> supplier);
    QCoro::Task<void> _delete(Supplier supplier);
    QString _companyId() const;

    AuthProvider& m_auth;
    SyncProvider& m_sync;
    SupplierRepo m_repo;
    QString m_query;
    bool m_loading = true;
    int m_generation = 0;

    ScreenHeader* m_header;
    SupplierRowsModel* m_model;
    ListPage m_page;
};
