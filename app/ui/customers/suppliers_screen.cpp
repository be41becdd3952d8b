/*
 * Fills the shared contact list screen with suppliers and the number of products linked to each.
 * `fetch` reads the suppliers, then their counts one at a time, and returns a closure that puts
 * both into the row model. The subtitle and the delete question are answered from that model,
 * without another query.
 */
#include "ui/customers/suppliers_screen.h"

#include "core/plural.h"
#include "data/report_lists.h"
#include "state/auth_provider.h"
#include "ui/customers/contact_list.h"

#include <QHash>

namespace {

ContactListTexts supplierTexts()
{
    ContactListTexts t;
    t.screenName = QStringLiteral("suppliersScreen");
    t.title = QStringLiteral("Proveedores");
    t.prefix = QStringLiteral("suppliers");
    t.newName = QStringLiteral("newSupplierButton");
    t.newIcon = QStringLiteral("add_business");
    t.newText = QStringLiteral("Nuevo proveedor");
    t.searchName = QStringLiteral("supplierSearch");
    t.searchHint = QStringLiteral("Buscar por nombre, RUC, contacto o teléfono...");
    t.emptyIcon = QStringLiteral("local_shipping");
    t.emptyTitle = QStringLiteral("Sin proveedores");
    t.emptySubtitle = QStringLiteral("Registra a tus proveedores para vincularlos con tus productos.");
    t.emptyButtonText = QStringLiteral("Agregar proveedor");
    t.deleteTitle = QStringLiteral("Eliminar proveedor");
    t.firstSubtitle = QStringLiteral("0 proveedores · Solo visible para administradores");
    return t;
}

} // namespace

SuppliersScreen::SuppliersScreen(AuthProvider& auth, SyncProvider& sync, QWidget* parent)
    : ContactListOf(auth, sync, SupplierRepo(auth.database(), auth.company() ? auth.company()->id : QString()), supplierTexts(), parent)
{
    m_model = new SupplierRowsModel(this);
    // The last argument is a plain true, where the customers screen passes whether the user is an
    // administrator.
    build(m_model, {}, true);
}

QString SuppliersScreen::deleteMessage(const QString& name, int productCount)
{
    if (productCount <= 0)
        return QStringLiteral("¿Eliminar a \"%1\"?").arg(name);
    // All three texts go into a single `arg` call, so a name that itself contains "%2" is not
    // taken for a placeholder. With 1 product the third text is singular, with 3 it is plural.
    return QStringLiteral("\"%1\" está vinculado a %2. %3 sin proveedor. ¿Eliminar?")
        .arg(name, Plural::count(productCount, QStringLiteral("producto"), QStringLiteral("productos")),
             productCount == 1 ? QStringLiteral("El producto quedará") : QStringLiteral("Los productos quedarán"));
}

QCoro::Task<ReportTable> SuppliersScreen::exportTable() const
{
    // A local that has to outlive the query, hence the await here rather than handing the inner
    // task back.
    const ReportLists lists(auth().database(), companyId(), QString());
    co_return co_await lists.suppliers();
}

QCoro::Task<ContactListScreen::Fill> SuppliersScreen::fetch(QString query, std::function<bool()> current)
{
    const SupplierRepo repo = m_repo;
    SupplierRowsModel* model = m_model;
    QList<Supplier> suppliers = co_await repo.search(query);
    QHash<QString, int> counts;
    // One query per supplier, in turn. `current` is asked before each, so a search that was
    // overtaken runs at most one more count, then returns an empty Fill that leaves the model as
    // it was.
    for (const Supplier& s : suppliers) {
        // A newer search stops this one.
        if (!current())
            co_return Fill();
        QString id = s.id;
        const int count = co_await repo.productCount(id);
        counts.insert(s.id, count);
    }
    // Captures the model pointer rather than the screen, and moves both lists on, so it is meant
    // to run once.
    Fill fill = [model, suppliers = std::move(suppliers), counts = std::move(counts)]() mutable {
        model->setSuppliers(std::move(suppliers), std::move(counts));
    };
    co_return fill;
}

QString SuppliersScreen::subtitle() const
{
    return Plural::count(m_model->rowCount(), QStringLiteral("proveedor"), QStringLiteral("proveedores")) +
           QStringLiteral(" · Solo visible para administradores");
}

// The row is passed on unchecked and has to exist in the model.
const Supplier& SuppliersScreen::recordAt(int row) const
{
    return m_model->supplierAt(row);
}

// Uses the count from the last Fill, so products linked since then are not in the warning.
QString SuppliersScreen::deleteQuestion(const Supplier& supplier) const
{
    return deleteMessage(supplier.name, m_model->productCount(supplier.id));
}
