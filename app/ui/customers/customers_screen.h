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
class QPushButton;
class ScreenHeader;

// "Clientes": the company's customers with a search that runs again on every
// keystroke, what each owes on credit, the customer form to create and edit,
// and delete with its confirmation. A tap on a customer opens their account
// ("Estado de cuenta", "Registrar pago", printing the statement).
// "Solo con deuda" lists only those who owe. Controls: "customersHeader",
// "owingOnlyButton", "newCustomerButton", "customerSearch", "customersBody"
// (pages "customersLoading", "customersEmpty", "customersList"),
// "emptyAddButton".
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
    // The customer's account: statement, payment, printing.
    void openAccount(int row);
    // Lists only the customers who owe, or all of them again.
    void setOwingOnly(bool only);

signals:
    // After every load that reached the screen (tests wait on it).
    void loaded();

private:
    void _load();
    QCoro::Task<void> _loadTask();
    QCoro::Task<void> _openForm(std::optional<Customer> customer);
    QCoro::Task<void> _delete(Customer customer);
    QCoro::Task<void> _account(Customer customer);
    QString _companyId() const;
    QString _symbol() const;

    AuthProvider& m_auth;
    SyncProvider& m_sync;
    CustomerRepo m_repo;
    QString m_query;
    bool m_owingOnly = false;
    bool m_loading = true;
    int m_generation = 0;

    ScreenHeader* m_header;
    QPushButton* m_owingOnlyButton;
    CustomerRowsModel* m_model;
    ListPage m_page;
};
