#include "data/supplier_repo.h"

#include "data/app_database.h"
#include "data/company_rows.h"
#include "data/row_writer.h"
#include "data/clock.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"

SupplierRepo::SupplierRepo(AppDatabase& db, QString companyId) : m_db(db), m_companyId(std::move(companyId))
{
    m_db.checkOpen();
}

QCoro::Task<QList<Supplier>> SupplierRepo::search(QString query) const
{
    QVariantList args;
    const QString sql = CompanyRows::searchSql(QStringLiteral("suppliers"), m_companyId, query,
                                               {{QStringLiteral("name"), true},
                                                {QStringLiteral("ruc")},
                                                {QStringLiteral("contact_name"), true},
                                                {QStringLiteral("phone")}},
                                               args);
    auto work = [sql, args](SqlExecutor& ex) {
        return ex.records<Supplier>(sql, args);
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<void> SupplierRepo::save(Supplier supplier) const
{
    using namespace WriteChecks;
    if (supplier.companyId.isEmpty())
        supplier.companyId = m_companyId;
    supplier.name = text("suppliers", "name", supplier.name, QStringLiteral("el nombre del proveedor"));
    supplier.ruc = text("suppliers", "ruc", supplier.ruc, QStringLiteral("el RUC"));
    supplier.contactName = text("suppliers", "contact_name", supplier.contactName, QStringLiteral("el nombre del contacto"));
    supplier.phone = text("suppliers", "phone", supplier.phone, QStringLiteral("el teléfono"));
    supplier.email = text("suppliers", "email", supplier.email, QStringLiteral("el correo"));
    supplier.address = text("suppliers", "address", supplier.address, QStringLiteral("la dirección"));
    supplier.notes = text("suppliers", "notes", supplier.notes, QStringLiteral("el campo Notas"));
    auto work = [supplier, companyId = m_companyId](SqlExecutor& ex) {
        ownedOrNew(ex, QStringLiteral("suppliers"), supplier.id, supplier.companyId, companyId, QStringLiteral("el proveedor"));
        RowWriter::upsert(ex, QStringLiteral("suppliers"), supplier.toMap());
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("suppliers"), supplier.id);
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<void> SupplierRepo::remove(Supplier supplier) const
{
    auto work = [id = supplier.id, companyId = m_companyId](SqlExecutor& ex) {
        const qint64 now = _now();
        CompanyRows::softDelete(ex, QStringLiteral("suppliers"), id, companyId, QStringLiteral("el proveedor"), now);
        const QList<QVariantMap> products =
            ex.select(QStringLiteral("SELECT id FROM products WHERE supplier_id = ? AND deleted = 0"), {id});
        for (const QVariantMap& row : products) {
            const QString productId = row.value(QStringLiteral("id")).toString();
            ex.exec(QStringLiteral("UPDATE products SET supplier_id = NULL, updated_at = ?, synced = 0 WHERE id = ?"),
                    {now, productId});
            AppDatabase::enqueueSync(ex, companyId, QStringLiteral("products"), productId);
        }
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<int> SupplierRepo::productCount(QString supplierId) const
{
    auto work = [supplierId](SqlExecutor& ex) {
        return ex.scalar(QStringLiteral("SELECT COUNT(*) c FROM products WHERE supplier_id = ? AND deleted = 0"),
                         {supplierId})
            .toInt();
    };
    co_return co_await m_db.run(std::move(work));
}
