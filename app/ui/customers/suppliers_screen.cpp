#include "ui/customers/suppliers_screen.h"

#include "core/plural.h"
#include "core/fire_and_forget.h"
#include "state/auth_provider.h"
#include "state/sync_provider.h"
#include "ui/customers/contact_list.h"
#include "ui/customers/supplier_form.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/screen_header.h"
#include "data/report_lists.h"
#include "ui/reports/export_button.h"

#include <QHash>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

SuppliersScreen::SuppliersScreen(AuthProvider& auth, SyncProvider& sync, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_sync(sync), m_repo(auth.database(), auth.company() ? auth.company()->id : QString())
{
    setObjectName(QStringLiteral("suppliersScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    auto* create = headerButton(QStringLiteral("newSupplierButton"), QStringLiteral("add_business"),
                                QStringLiteral("Nuevo proveedor"), true, this);
    connect(create, &QPushButton::clicked, this, &SuppliersScreen::create);
    auto source = [this]() -> QCoro::Task<ReportTable> {
        const ReportLists lists(m_auth.database(), m_auth.company() ? m_auth.company()->id : QString(), QString());
        co_return co_await lists.suppliers();
    };
    auto naming = [] { return std::pair{QStringLiteral("Proveedores"), QDate::currentDate().toString(Qt::ISODate)}; };
    auto* exporter = new ExportButton(source, naming, [this]() { return m_auth.company() ? m_auth.company()->currencySymbol : QStringLiteral("S/"); }, this);
    m_header = new ScreenHeader(QStringLiteral("Proveedores"), QString(), {exporter, create}, this);
    m_header->setObjectName(QStringLiteral("suppliersHeader"));
    column->addWidget(m_header);

    m_model = new SupplierRowsModel(this);
    auto* delegate = new ContactRowDelegate;
    m_page = ListPage::build(this, QStringLiteral("suppliers"), QStringLiteral("supplierSearch"),
                             QStringLiteral("Buscar por nombre, RUC, contacto o teléfono..."),
                             QStringLiteral("local_shipping"), QStringLiteral("Sin proveedores"),
                             QStringLiteral("Registra a tus proveedores para vincularlos con tus productos."),
                             QStringLiteral("Agregar proveedor"), m_model, delegate);
    column->addWidget(m_page.search);
    column->addWidget(m_page.body, 1);
    connect(m_page.emptyButton, &QPushButton::clicked, this, &SuppliersScreen::create);
    connect(delegate, &ContactRowDelegate::rowClicked, this, &SuppliersScreen::edit);
    connect(delegate, &ContactRowDelegate::editRequested, this, &SuppliersScreen::edit);
    connect(delegate, &ContactRowDelegate::deleteRequested, this, &SuppliersScreen::remove);
    connect(m_page.search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        _load();
    });

    m_header->setSubtitle(QStringLiteral("0 proveedores · Solo visible para administradores"));
    m_page.show(ListPage::Loading);
    _load();
}

QString SuppliersScreen::deleteMessage(const QString& name, int productCount)
{
    if (productCount <= 0)
        return QStringLiteral("¿Eliminar a \"%1\"?").arg(name);
    return QStringLiteral("\"%1\" está vinculado a %2. %3 sin proveedor. ¿Eliminar?")
        .arg(name, Plural::count(productCount, QStringLiteral("producto"), QStringLiteral("productos")),
             productCount == 1 ? QStringLiteral("El producto quedará") : QStringLiteral("Los productos quedarán"));
}

QString SuppliersScreen::_companyId() const
{
    return m_auth.company() ? m_auth.company()->id : QString();
}

void SuppliersScreen::_load()
{
    fireAndForget(_loadTask());
}

QCoro::Task<void> SuppliersScreen::_loadTask()
{
    QPointer<SuppliersScreen> self(this);
    const int generation = ++m_generation;
    const SupplierRepo repo = m_repo;
    QList<Supplier> suppliers = co_await repo.search(m_query);
    QHash<QString, int> counts;
    for (const Supplier& s : suppliers) {
        if (!self || generation != m_generation)
            co_return;
        QString id = s.id;
        const int count = co_await repo.productCount(id);
        counts.insert(s.id, count);
    }
    if (!self || generation != m_generation)
        co_return;
    m_model->setSuppliers(std::move(suppliers), std::move(counts));
    m_loading = false;
    // The shell's sync badge counts the changes just made.
    fireAndForget(m_sync.refreshPending(_companyId()));
    m_header->setSubtitle(Plural::count(m_model->rowCount(), QStringLiteral("proveedor"), QStringLiteral("proveedores")) +
                          QStringLiteral(" · Solo visible para administradores"));
    m_page.show(m_model->rowCount() == 0 ? ListPage::Empty : ListPage::List);
    emit loaded();
}

void SuppliersScreen::create()
{
    fireAndForget(_openForm(std::nullopt));
}

void SuppliersScreen::edit(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        fireAndForget(_openForm(m_model->supplierAt(row)));
}

void SuppliersScreen::remove(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        fireAndForget(_delete(m_model->supplierAt(row)));
}

QCoro::Task<void> SuppliersScreen::_openForm(std::optional<Supplier> supplier)
{
    QPointer<SuppliersScreen> self(this);
    auto* form = new SupplierForm(std::move(supplier), _companyId(), window());
    form->setAttribute(Qt::WA_DeleteOnClose);
    auto saved = std::make_shared<std::optional<Supplier>>();
    connect(form, &QDialog::accepted, form, [form, saved]() { *saved = form->result(); });
    const int result = co_await openDialog(form);
    if (!self || result != QDialog::Accepted || !*saved)
        co_return;
    const SupplierRepo repo = m_repo;
    co_await repo.save(**saved);
    if (self)
        _load();
}

QCoro::Task<void> SuppliersScreen::_delete(Supplier supplier)
{
    QPointer<SuppliersScreen> self(this);
    const int count = m_model->productCount(supplier.id);
    const bool confirmed = co_await confirmDialog(this, QStringLiteral("Eliminar proveedor"),
                                                  deleteMessage(supplier.name, count), QStringLiteral("Eliminar"), true);
    if (!self || !confirmed)
        co_return;
    const SupplierRepo repo = m_repo;
    co_await repo.remove(supplier);
    if (self)
        _load();
}
