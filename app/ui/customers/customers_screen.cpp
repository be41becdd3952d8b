#include "ui/customers/customers_screen.h"

#include "core/plural.h"
#include "core/fire_and_forget.h"
#include "state/auth_provider.h"
#include "state/sync_provider.h"
#include "ui/customers/contact_list.h"
#include "ui/customers/customer_form.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/screen_header.h"

#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

CustomersScreen::CustomersScreen(AuthProvider& auth, SyncProvider& sync, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_sync(sync), m_repo(auth.company() ? auth.company()->id : QString())
{
    setObjectName(QStringLiteral("customersScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    auto* create = headerButton(QStringLiteral("newCustomerButton"), QStringLiteral("person_add"),
                                QStringLiteral("Nuevo cliente"), true, this);
    connect(create, &QPushButton::clicked, this, &CustomersScreen::create);
    m_header = new ScreenHeader(QStringLiteral("Clientes"), QString(), {create}, this);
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
    connect(delegate, &ContactRowDelegate::rowClicked, this, &CustomersScreen::edit);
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
    // Only the newest search fills the list.
    if (!self || generation != m_generation)
        co_return;
    m_model->setCustomers(std::move(customers));
    m_loading = false;
    // The shell's sync badge counts the changes just made.
    fireAndForget(m_sync.refreshPending(_companyId()));
    m_header->setSubtitle(
        Plural::count(m_model->rowCount(), QStringLiteral("cliente registrado"), QStringLiteral("clientes registrados")));
    m_page.show(m_model->rowCount() == 0 ? ListPage::Empty : ListPage::List);
    emit loaded();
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
