#include "data/customer_repo.h"

#include "data/app_database.h"
#include "data/company_rows.h"
#include "data/row_writer.h"
#include "data/clock.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"

CustomerRepo::CustomerRepo(AppDatabase& db, QString companyId) : m_db(db), m_companyId(std::move(companyId))
{
    m_db.checkOpen();
}

QCoro::Task<QList<Customer>> CustomerRepo::search(QString query) const
{
    QVariantList args;
    const QString sql = CompanyRows::searchSql(
        QStringLiteral("customers"), m_companyId, query,
        {{QStringLiteral("name"), true}, {QStringLiteral("doc_number")}, {QStringLiteral("phone")}}, args);
    auto work = [sql, args](SqlExecutor& ex) {
        return ex.records<Customer>(sql, args);
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<void> CustomerRepo::save(Customer customer) const
{
    using namespace WriteChecks;
    if (customer.companyId.isEmpty())
        customer.companyId = m_companyId;
    customer.name = text("customers", "name", customer.name, QStringLiteral("el nombre del cliente"));
    customer.docType = text("customers", "doc_type", customer.docType, QStringLiteral("el tipo de documento"));
    customer.docNumber = documentNumber(
        customer.docType, text("customers", "doc_number", customer.docNumber, QStringLiteral("el número de documento")),
        QStringLiteral("el número de documento"));
    customer.phone = text("customers", "phone", customer.phone, QStringLiteral("el teléfono"));
    customer.email = text("customers", "email", customer.email, QStringLiteral("el correo"));
    customer.address = text("customers", "address", customer.address, QStringLiteral("la dirección"));
    if (customer.creditLimit)
        customer.creditLimit = amount(*customer.creditLimit, QStringLiteral("el límite de crédito")).toDouble();
    auto work = [customer, companyId = m_companyId](SqlExecutor& ex) {
        ownedOrNew(ex, QStringLiteral("customers"), customer.id, customer.companyId, companyId, QStringLiteral("el cliente"));
        RowWriter::upsert(ex, QStringLiteral("customers"), customer.toMap());
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("customers"), customer.id);
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<void> CustomerRepo::remove(Customer customer) const
{
    auto work = [id = customer.id, companyId = m_companyId](SqlExecutor& ex) {
        CompanyRows::softDelete(ex, QStringLiteral("customers"), id, companyId, QStringLiteral("el cliente"), _now());
    };
    co_await m_db.transaction(std::move(work));
}
