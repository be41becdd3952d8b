#pragma once

#include "core/cents.h"
#include "data/customer_repo.h"
#include "data/records/customer.h"
#include "ui/customers/contact_list_screen.h"
#include "ui/customers/customer_form.h"

#include <QCoro/QCoroTask>

class CustomerRowsModel;
class QPushButton;

// "Clientes": the company's customers with a search that runs again on every
// keystroke, what each owes on credit, the customer form to create and edit,
// and delete with its confirmation. A tap on a customer opens their account
// ("Estado de cuenta", "Registrar pago", printing the statement).
// "Solo con deuda" lists only those who owe. Controls: "customersHeader",
// "owingOnlyButton", "newCustomerButton", "customerSearch", "customersBody"
// (pages "customersLoading", "customersEmpty", "customersList"),
// "emptyAddButton".
class CustomersScreen : public ContactListOf<Customer, CustomerForm, CustomerRepo> {
    Q_OBJECT
public:
    CustomersScreen(AuthProvider& auth, SyncProvider& sync, QWidget* parent = nullptr);

    CustomerRowsModel* model() const { return m_model; }

    // The customer's account: statement, payment, printing.
    void openAccount(int row);
    // Lists only the customers who owe, or all of them again.
    void setOwingOnly(bool only);

protected:
    QCoro::Task<Fill> fetch(QString query, std::function<bool()> current) override;
    QString subtitle() const override;
    QCoro::Task<ReportTable> exportTable() const override;
    void tapped(int row) override { openAccount(row); }
    const Customer& recordAt(int row) const override;
    QString deleteQuestion(const Customer& customer) const override;

private:
    QCoro::Task<void> _account(Customer customer);

    bool m_owingOnly = false;
    Cents m_owed;
    QPushButton* m_owingOnlyButton;
    CustomerRowsModel* m_model;
};
