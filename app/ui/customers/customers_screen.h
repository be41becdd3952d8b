#pragma once

#include "data/customer_repo.h"
#include "data/records/customer.h"
#include "ui/customers/list_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class AuthProvider;
class SyncProvider;
class CustomerRowsModel;
class ScreenHeader;

// "Clientes": the company's customers with a search that runs again on every
// keystroke, the customer form to create and edit, and delete with its
// confirmation. Controls: "customersHeader", "newCustomerButton",
// "customerSearch", "customersBody" (pages "customersLoading",
// "customersEmpty", "customersList"), "emptyAddButton".
class CustomersScreen : public QWidget {
    Q_OBJECT
public:
    CustomersScreen(AuthProvider& auth, SyncProvider& sync, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    CustomerRowsModel* model() const { return m_model; }
    QListView* listView() const { return m_page.list; }
    // How many loads this screen has started.
    int loadsStarted() const { return m_generation; }

    // The row actions, as a tap and the row's buttons run them.
    void edit(int row);
    void remove(int row);
    void create();

signals:
    // After every load that reached the screen (tests wait on it).
    void loaded();

private:
    void _load();
    QCoro::Task<void> _loadTask();
    QCoro::Task<void> _openForm(std::optional<Customer> customer);
    QCoro::Task<void> _delete(Customer customer);
    QString _companyId() const;

    AuthProvider& m_auth;
    SyncProvider& m_sync;
    CustomerRepo m_repo;
    QString m_query;
    bool m_loading = true;
    int m_generation = 0;

    ScreenHeader* m_header;
    CustomerRowsModel* m_model;
    ListPage m_page;
};
