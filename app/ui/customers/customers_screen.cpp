/*
 * Fills the shared contact list screen with customers, adding a filter for those who owe and an
 * account flow with payments and printing. `fetch` reads customers and balances and returns a
 * closure; running that closure writes `m_owed` and the row model, which the subtitle, `recordAt`
 * and `openAccount` then read. The filter is applied inside that closure, so changing it needs a
 * reload. The account flow alternates between the statement dialog and the payment dialog, reading
 * the statement afresh on every round.
 */
#include "ui/customers/customers_screen.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "core/plural.h"
#include "data/credit_repo.h"
#include "data/report_lists.h"
#include "services/receipt/slip_document.h"
#include "state/auth_provider.h"
#include "ui/customers/account_dialogs.h"
#include "ui/customers/contact_list.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/snack.h"

#include <QPointer>
#include <QPushButton>
#include <memory>

namespace {

ContactListTexts customerTexts()
{
    ContactListTexts t;
    t.screenName = QStringLiteral("customersScreen");
    t.title = QStringLiteral("Clientes");
    t.prefix = QStringLiteral("customers");
    t.newName = QStringLiteral("newCustomerButton");
    t.newIcon = QStringLiteral("person_add");
    t.newText = QStringLiteral("Nuevo cliente");
    t.searchName = QStringLiteral("customerSearch");
    t.searchHint = QStringLiteral("Buscar por nombre, documento o teléfono...");
    t.emptyIcon = QStringLiteral("people");
    t.emptyTitle = QStringLiteral("Sin clientes");
    t.emptySubtitle = QStringLiteral("Registra clientes para asociarlos a las ventas.");
    t.emptyButtonText = QStringLiteral("Agregar cliente");
    t.deleteTitle = QStringLiteral("Eliminar cliente");
    t.firstSubtitle = QStringLiteral("0 clientes registrados");
    return t;
}

} // namespace

// The repository is bound to the company present at construction, or to an empty id when there is
// none.
CustomersScreen::CustomersScreen(AuthProvider& auth, SyncProvider& sync, QWidget* parent)
    : ContactListOf(auth, sync, CustomerRepo(auth.database(), auth.company() ? auth.company()->id : QString()), customerTexts(), parent)
{
    // The button has to exist before `build`, which receives it among the header buttons.
    m_owingOnlyButton = headerButton(QStringLiteral("owingOnlyButton"), QStringLiteral("account_balance_wallet"),
                                     QStringLiteral("Solo con deuda"), false, this);
    m_owingOnlyButton->setCheckable(true);
    connect(m_owingOnlyButton, &QPushButton::toggled, this, &CustomersScreen::setOwingOnly);
    m_model = new CustomerRowsModel(this);
    build(m_model, {m_owingOnlyButton}, auth.user() && auth.user()->isAdmin());
}

QCoro::Task<ReportTable> CustomersScreen::exportTable() const
{
    // `lists` lives in this coroutine's frame, and awaiting here keeps it alive until the table is
    // ready. Returning the inner task directly would destroy it first.
    const ReportLists lists(auth().database(), companyId(), QString());
    co_return co_await lists.customers();
}

// Two reads run one after the other and nothing on the screen changes until the returned Fill is
// run. The second parameter is left unnamed because this search does not ask whether a newer one
// has started.
QCoro::Task<ContactListScreen::Fill> CustomersScreen::fetch(QString query, std::function<bool()>)
{
    // What the reads need is copied into the coroutine frame before the first `co_await`; after it
    // no member of the screen is read here, the closure merely stores the pointer.
    const CustomerRepo repo = m_repo;
    const CreditRepo credit(auth().database(), companyId());
    const QString symbol = currencySymbol();
    QList<Customer> customers = co_await repo.search(query);
    QHash<QString, Cents> balances = co_await credit.balances();
    // Meant to run once: the lists are moved out of the closure into the model, which is why it is
    // mutable. The filter and the sum need both lists, so they come before the moves.
    Fill fill = [this, customers = std::move(customers), balances = std::move(balances), symbol]() mutable {
        // The flag is read when the closure runs, not when the search began. A customer without an
        // entry in the hash counts as `Cents()` and is dropped, as is one with a negative balance.
        if (m_owingOnly)
            customers.removeIf([&balances](const Customer& c) { return balances.value(c.id) <= Cents(); });
        // Sums only positive balances of the listed customers, so one customer's credit does not
        // lower what others owe: 30, -10 and 0 give 30.
        m_owed = Cents();
        for (const Customer& c : customers)
            m_owed += std::max(Cents(), balances.value(c.id));
        m_model->setCustomers(std::move(customers));
        m_model->setBalances(std::move(balances), symbol);
    };
    co_return fill;
}

// Both the row count and `m_owed` come from the last Fill that ran, so the text is current only
// after it. The amount is left out when nobody listed owes.
QString CustomersScreen::subtitle() const
{
    QString text = m_owingOnly ? Plural::count(m_model->rowCount(), QStringLiteral("cliente con deuda"),
                                               QStringLiteral("clientes con deuda"))
                               : Plural::count(m_model->rowCount(), QStringLiteral("cliente registrado"),
                                               QStringLiteral("clientes registrados"));
    if (m_owed > Cents())
        text += QStringLiteral(" · Por cobrar ") + m_owed.format(currencySymbol());
    return text;
}

// There is no range check here: the row has to be one the model currently holds.
const Customer& CustomersScreen::recordAt(int row) const
{
    return m_model->customerAt(row);
}

QString CustomersScreen::deleteQuestion(const Customer& customer) const
{
    return QStringLiteral("¿Eliminar a \"%1\"?").arg(customer.name);
}

void CustomersScreen::setOwingOnly(bool only)
{
    // Ends the circle between the button and this method. `setChecked` emits `toggled` at once,
    // which calls back in here with the same value; since `m_owingOnly` was assigned first, that
    // inner call returns and `reload` runs once.
    if (m_owingOnly == only)
        return;
    m_owingOnly = only;
    if (m_owingOnlyButton->isChecked() != only)
        m_owingOnlyButton->setChecked(only);
    reload();
}

void CustomersScreen::openAccount(int row)
{
    // A row outside the model is ignored. The customer is handed over by value, so the account
    // keeps its own copy when the list is reloaded underneath it.
    if (row >= 0 && row < m_model->rowCount())
        fireAndForget(_account(m_model->customerAt(row)));
}
QCoro::Task<void> CustomersScreen::_account(Customer customer)
{
    // The screen may be destroyed while a read or dialog is pending. The pointer then turns null,
    // so it is tested after the awaits before any member is used again.
    QPointer<CustomersScreen> self(this);
    if (!auth().company() || !auth().user())
        co_return;
    // Copies, so that the whole flow keeps one company, user and branch even if the session
    // changes while a dialog is open.
    const Company company = *auth().company();
    const User user = *auth().user();
    const QString branchId = auth().branch() ? auth().branch()->id : QString();
    const CreditRepo credit(auth().database(), company.id);
    // The account shows again after a payment, with the payment in it.
    for (;;) {
        QList<StatementEntry> entries = co_await credit.statement(customer.id);
        const Cents balance = co_await credit.balance(customer.id);
        if (!self)
            co_return;
        auto* account = new AccountDialog(customer, entries, balance, company.currencySymbol, window());
        // The dialog deletes itself on closing, so only the integer result is used afterwards.
        account->setAttribute(Qt::WA_DeleteOnClose);
        const int result = co_await openDialog(account);
        if (!self)
            co_return;
        // Printing ends the flow; the account does not open again. An error is carried out of the
        // catch as text, so that the message can be skipped if the screen has gone.
        if (result == AccountDialog::printCode) {
            QString failure;
            try {
                co_await SlipDocument::print(auth().database(), company, SlipDocument::statement(company, customer, entries, balance));
            } catch (const std::exception& e) {
                failure = errorText(e);
            }
            if (self && !failure.isEmpty())
                showSnack(this, QStringLiteral("Error al imprimir: ") + failure.left(200), true);
            co_return;
        }
        if (result != AccountDialog::payCode)
            co_return;

        auto* payment = new PaymentDialog(customer, balance, company.currencySymbol, window());
        payment->setAttribute(Qt::WA_DeleteOnClose);
        struct Typed {
            std::optional<Cents> amount;
            QString method;
            QDate day;
            QString note;
        };
        // The payment dialog is also deleted on closing, so its fields are copied while it still
        // exists, when `accepted` fires. The slot and this coroutine share ownership of the copy,
        // whichever finishes first.
        auto typed = std::make_shared<Typed>();
        connect(payment, &QDialog::accepted, payment, [payment, typed]() {
            *typed = Typed{payment->amount(), payment->method(), payment->day(), payment->note()};
        });
        const int paid = co_await openDialog(payment);
        if (!self)
            co_return;
        // Cancelling, or accepting without an amount, leads back to the account, with its entries
        // read again.
        if (paid != QDialog::Accepted || !typed->amount)
            continue;
        // A payment of today keeps its time; one of an earlier day is put at
        // its noon.
        const QDateTime when = typed->day == QDate::currentDate() ? QDateTime::currentDateTime()
                                                                  : QDateTime(typed->day, QTime(12, 0));
        QString failure;
        try {
            co_await credit.registerPayment(customer.id, *typed->amount, typed->method, when, typed->note, user,
                                            branchId);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (!self)
            co_return;
        if (failure.isEmpty())
            showSnack(this, QStringLiteral("Pago registrado: ") + typed->amount->format(company.currencySymbol));
        else
            showSnack(this, failure.left(200), true);
        // Runs after a failed payment as well as a good one. The list behind gets its new
        // balances, and the loop then shows the account again.
        reload();
    }
}
