#include "data/customer_repo.h"

#include "data/app_database.h"
#include "data/row_writer.h"
#include "data/search_fold.h"
#include "data/clock.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"

#include <QStringList>

CustomerRepo::CustomerRepo(QString companyId) : m_companyId(std::move(companyId))
{
    AppDatabase::instance().checkOpen();
}

QCoro::Task<QList<Customer>> CustomerRepo::search(QString query) const
{
    QString sql = QStringLiteral("SELECT * FROM customers WHERE company_id = ? AND deleted = 0");
    QVariantList args{m_companyId};
    const QString trimmed = query.trimmed();
    if (!trimmed.isEmpty()) {
        // Names match with and without accents.
        sql += QStringLiteral(" AND (%1 LIKE ? OR doc_number LIKE ? OR phone LIKE ?)")
                   .arg(SearchFold::foldedSql(QStringLiteral("name")));
        const QString pattern = QLatin1Char('%') + trimmed + QLatin1Char('%');
        args << QLatin1Char('%') + SearchFold::folded(trimmed) + QLatin1Char('%') << pattern << pattern;
    }
    sql += QStringLiteral(" ORDER BY %1, name").arg(SearchFold::sortSql(QStringLiteral("name")));
    auto work = [sql, args](SqlExecutor& ex) {
        return ex.records<Customer>(sql, args);
    };
    co_return co_await AppDatabase::instance().run(std::move(work));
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
    co_await AppDatabase::instance().transaction(std::move(work));
}

QCoro::Task<void> CustomerRepo::remove(Customer customer) const
{
    auto work = [id = customer.id, companyId = m_companyId](SqlExecutor& ex) {
        WriteChecks::existsInCompany(ex, QStringLiteral("customers"), id, companyId, QStringLiteral("el cliente"));
        ex.exec(QStringLiteral("UPDATE customers SET deleted = 1, updated_at = ?, synced = 0 WHERE id = ?"),
                {_now(), id});
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("customers"), id);
    };
    co_await AppDatabase::instance().transaction(std::move(work));
}
