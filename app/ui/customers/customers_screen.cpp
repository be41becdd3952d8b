#include "ui/customers/customers_screen.h"

#include "core/plural.h"
#include "core/fire_and_forget.h"
#include "state/auth_provider.h"
#include "state/sync_provider.h"
#include "ui/customers/contact_list.h"
#include "ui/customers/customer_form.h"
#include "ui/customers/account_dialogs.h"
#include "core/errors.h"
#include "data/credit_repo.h"
#include "services/receipt/slip_document.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/screen_header.h"
#include "data/report_lists.h"
#include "ui/reports/export_button.h"

#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

CustomersScreen::CustomersScreen(AuthProvider& auth, SyncProvider& sync, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_sync(sync), m_repo(auth.database(), auth.company() ? auth.company()->id : QString())
{
    setObjectName(QStringLiteral("customersScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    auto* create = headerButton(QStringLiteral("newCustomerButton"), QStringLiteral("person_add"),
                                QStringLiteral("Nuevo cliente"), true, this);
    connect(create, &QPushButton::clicked, this, &CustomersScreen::create);
    m_owingOnlyButton = headerButton(QStringLiteral("owingOnlyButton"), QStringLiteral("account_balance_wallet"),
                                     QStringLiteral("Solo con deuda"), false, this);
    m_owingOnlyButton->setCheckable(true);
    connect(m_owingOnlyButton, &QPushButton::toggled, this, &CustomersScreen::setOwingOnly);
    QList<QWidget*> actions{m_owingOnlyButton, create};
    if (m_auth.user() && m_auth.user()->isAdmin()) {
        auto source = [this]() -> QCoro::Task<ReportTable> {
            const ReportLists lists(m_auth.database(), m_auth.company() ? m_auth.company()->id : QString(), QString());
            co_return co_await lists.customers();
        };
        auto naming = [] { return std::pair{QStringLiteral("Clientes"), QDate::currentDate().toString(Qt::ISODate)}; };
        actions.prepend(new ExportButton(source, naming, [this]() { return m_auth.company() ? m_auth.company()->currencySymbol : QStringLiteral("S/"); }, this));
    }
    m_header = new ScreenHeader(QStringLiteral("Clientes"), QString(), actions, this);
    m_header->setObjectName(QStringLiteral("customersHeader"));
    column->addWidget(m_header);

    m_model = new CustomerRowsModel(this);
    auto* delegate = new ContactRowDelegate;
    m_page = ListPage::build(this, QStringLiteral("customers"), QStringLiteral("customerSearch"),
                             QStringLiteral("Buscar por nombre, documento o teléfono..."), QStringLiteral("people"),
                             QStringLiteral("Sin clientes"),
                             QStringLiteral("Registra clientes para asociarlos a las ventas."),
                             QStringLiteral("Agregar cliente"), m_model, delegate);
    column->addWidget(m_page.search);
    column->addWidget(m_page.body, 1);
    connect(m_page.emptyButton, &QPushButton::clicked, this, &CustomersScreen::create);
    connect(delegate, &ContactRowDelegate::rowClicked, this, &CustomersScreen::openAccount);
    connect(delegate, &ContactRowDelegate::editRequested, this, &CustomersScreen::edit);
    connect(delegate, &ContactRowDelegate::deleteRequested, this, &CustomersScreen::remove);
    connect(m_page.search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        _load();
    });

    m_header->setSubtitle(QStringLiteral("0 clientes registrados"));
    m_page.show(ListPage::Loading);
    _load();
}

QString CustomersScreen::_companyId() const
{
    return m_auth.company() ? m_auth.company()->id : QString();
}

void CustomersScreen::_load()
{
    fireAndForget(_loadTask());
}

QCoro::Task<void> CustomersScreen::_loadTask()
{
    QPointer<CustomersScreen> self(this);
    const int generation = ++m_generation;
    const CustomerRepo repo = m_repo;
    QList<Customer> customers = co_await repo.search(m_query);
    const CreditRepo credit(m_auth.database(), _companyId());
    QHash<QString, Cents> balances = co_await credit.balances();
    // Only the newest search fills the list.
    if (!self || generation != m_generation)
        co_return;
    if (m_owingOnly)
        customers.removeIf([&balances](const Customer& c) { return balances.value(c.id) <= Cents(); });
    Cents owed;
    for (const Customer& c : customers)
        owed += std::max(Cents(), balances.value(c.id));
    m_model->setCustomers(std::move(customers));
    m_model->setBalances(std::move(balances), _symbol());
    m_loading = false;
    // The shell's sync badge counts the changes just made.
    fireAndForget(m_sync.refreshPending(_companyId()));
    QString subtitle = m_owingOnly ? Plural::count(m_model->rowCount(), QStringLiteral("cliente con deuda"),
                                                   QStringLiteral("clientes con deuda"))
                                   : Plural::count(m_model->rowCount(), QStringLiteral("cliente registrado"),
                                                   QStringLiteral("clientes registrados"));
    if (owed > Cents())
        subtitle += QStringLiteral(" · Por cobrar ") + owed.format(_symbol());
    m_header->setSubtitle(subtitle);
    m_page.show(m_model->rowCount() == 0 ? ListPage::Empty : ListPage::List);
    emit loaded();
}

QString CustomersScreen::_symbol() const
{
    return m_auth.company() ? m_auth.company()->currencySymbol : QStringLiteral("S/");
}

void CustomersScreen::setOwingOnly(bool only)
{
    if (m_owingOnly == only)
        return;
    m_owingOnly = only;
    if (m_owingOnlyButton->isChecked() != only)
        m_owingOnlyButton->setChecked(only);
    _load();
}

void CustomersScreen::openAccount(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        fireAndForget(_account(m_model->customerAt(row)));
}

void CustomersScreen::create()
{
    fireAndForget(_openForm(std::nullopt));
}

void CustomersScreen::edit(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        fireAndForget(_openForm(m_model->customerAt(row)));
}

void CustomersScreen::remove(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        fireAndForget(_delete(m_model->customerAt(row)));
}

QCoro::Task<void> CustomersScreen::_openForm(std::optional<Customer> customer)
{
    QPointer<CustomersScreen> self(this);
    auto* form = new CustomerForm(std::move(customer), _companyId(), window());
    form->setAttribute(Qt::WA_DeleteOnClose);
    // The record is read before the dialog goes away.
    auto saved = std::make_shared<std::optional<Customer>>();
    connect(form, &QDialog::accepted, form, [form, saved]() { *saved = form->result(); });
    const int result = co_await openDialog(form);
    if (!self || result != QDialog::Accepted || !*saved)
        co_return;
    const CustomerRepo repo = m_repo;
    co_await repo.save(**saved);
    if (self)
        _load();
}

QCoro::Task<void> CustomersScreen::_delete(Customer customer)
{
    QPointer<CustomersScreen> self(this);
    const bool confirmed =
        co_await confirmDialog(this, QStringLiteral("Eliminar cliente"),
                               QStringLiteral("¿Eliminar a \"%1\"?").arg(customer.name), QStringLiteral("Eliminar"), true);
    if (!self || !confirmed)
        co_return;
    const CustomerRepo repo = m_repo;
    co_await repo.remove(customer);
    if (self)
        _load();
}

QCoro::Task<void> CustomersScreen::_account(Customer customer)
{
    QPointer<CustomersScreen> self(this);
    if (!m_auth.company() || !m_auth.user())
        co_return;
    const Company company = *m_auth.company();
    const User user = *m_auth.user();
    const QString branchId = m_auth.branch() ? m_auth.branch()->id : QString();
    const CreditRepo credit(m_auth.database(), company.id);
    // The account shows again after a payment, with the payment in it.
    for (;;) {
        QList<StatementEntry> entries = co_await credit.statement(customer.id);
        const Cents balance = co_await credit.balance(customer.id);
        if (!self)
            co_return;
        auto* account = new AccountDialog(customer, entries, balance, company.currencySymbol, window());
        account->setAttribute(Qt::WA_DeleteOnClose);
        const int result = co_await openDialog(account);
        if (!self)
            co_return;
        if (result == AccountDialog::printCode) {
            QString failure;
            try {
                co_await SlipDocument::print(company, SlipDocument::statement(company, customer, entries, balance));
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
        auto typed = std::make_shared<Typed>();
        connect(payment, &QDialog::accepted, payment, [payment, typed]() {
            *typed = Typed{payment->amount(), payment->method(), payment->day(), payment->note()};
        });
        const int paid = co_await openDialog(payment);
        if (!self)
            co_return;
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
        _load();
    }
}
