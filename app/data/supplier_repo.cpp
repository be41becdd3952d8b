/*
 * Gives the shared contact list what is particular to suppliers: their table, searched columns,
 * field checks and the step that follows a removal. It also counts a supplier's products. Both
 * product queries look only at rows with deleted = 0.
 */
#include "data/supplier_repo.h"

#include "data/app_database.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"

QString SupplierParts::table()
{
    return QStringLiteral("suppliers");
}

QString SupplierParts::what()
{
    return QStringLiteral("el proveedor");
}

QList<CompanyRows::SearchColumn> SupplierParts::searched()
{
    return {{QStringLiteral("name"), true},
            {QStringLiteral("ruc")},
            {QStringLiteral("contact_name"), true},
            {QStringLiteral("phone")}};
}

void SupplierParts::check(Supplier& supplier)
{
    using namespace WriteChecks;
    // Each field takes what text() returns, so the record is changed in place.
    supplier.name = text("suppliers", "name", supplier.name, QStringLiteral("el nombre del proveedor"));
    supplier.ruc = text("suppliers", "ruc", supplier.ruc, QStringLiteral("el RUC"));
    supplier.contactName = text("suppliers", "contact_name", supplier.contactName, QStringLiteral("el nombre del contacto"));
    supplier.phone = text("suppliers", "phone", supplier.phone, QStringLiteral("el teléfono"));
    supplier.email = text("suppliers", "email", supplier.email, QStringLiteral("el correo"));
    supplier.address = text("suppliers", "address", supplier.address, QStringLiteral("la dirección"));
    supplier.notes = text("suppliers", "notes", supplier.notes, QStringLiteral("el campo Notas"));
}

void SupplierParts::afterRemove(SqlExecutor& ex, const QString& id, const QString& companyId, qint64 now)
{
    // The ids are collected before the updates, which take the rows out of this very condition.
    // Products already deleted keep their supplier_id.
    const QList<QVariantMap> products =
        ex.select(QStringLiteral("SELECT id FROM products WHERE supplier_id = ? AND deleted = 0"), {id});
    for (const QVariantMap& row : products) {
        const QString productId = row.value(QStringLiteral("id")).toString();
        // synced = 0 with the new updated_at keeps a pull from overwriting the change with an
        // older copy; the queue entry gets it uploaded. Three products mean three updates and
        // three entries.
        ex.exec(QStringLiteral("UPDATE products SET supplier_id = NULL, updated_at = ?, synced = 0 WHERE id = ?"),
                {now, productId});
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("products"), productId);
    }
}

QCoro::Task<int> SupplierRepo::productCount(QString supplierId) const
{
    // The id is copied into the closure, which runs on the database thread.
    auto work = [supplierId](SqlExecutor& ex) {
        return ex.scalar(QStringLiteral("SELECT COUNT(*) c FROM products WHERE supplier_id = ? AND deleted = 0"),
                         {supplierId})
            .toInt();
    };
    co_return co_await m_db.run(std::move(work));
}
