/*
 * Searches, saves and removes the contacts of one company, with the code shared by customers and
 * suppliers. The Parts class supplies what differs: the record type, table, searched columns,
 * checks and follow-up after a removal.
 */
#include "data/contact_repo.h"

#include "data/app_database.h"
#include "data/clock.h"
#include "data/customer_repo.h"
#include "data/row_writer.h"
#include "data/sql_executor.h"
#include "data/supplier_repo.h"
#include "data/write_checks.h"

template <class Parts>
ContactRepo<Parts>::ContactRepo(AppDatabase& db, QString companyId) : m_db(db), m_companyId(std::move(companyId))
{
    m_db.checkOpen();
}

template <class Parts>
QCoro::Task<QList<typename Parts::Record>> ContactRepo<Parts>::search(QString query) const
{
    QVariantList args;
    const QString sql = CompanyRows::searchSql(Parts::table(), m_companyId, query, Parts::searched(), args);
    auto work = [sql, args](SqlExecutor& ex) {
        return ex.records<Record>(sql, args);
    };
    co_return co_await m_db.run(std::move(work));
}

template <class Parts>
QCoro::Task<void> ContactRepo<Parts>::save(Record record) const
{
    // Filled in before the check, so that Parts::check sees the final record. A company id already
    // set is kept and compared with the repository's own in ownedOrNew.
    if (record.companyId.isEmpty())
        record.companyId = m_companyId;
    Parts::check(record);
    auto work = [record, companyId = m_companyId](SqlExecutor& ex) {
        WriteChecks::ownedOrNew(ex, Parts::table(), record.id, record.companyId, companyId, Parts::what());
        RowWriter::upsert(ex, Parts::table(), record.toMap());
        AppDatabase::enqueueSync(ex, companyId, Parts::table(), record.id);
    };
    co_await m_db.transaction(std::move(work));
}

template <class Parts>
QCoro::Task<void> ContactRepo<Parts>::remove(Record record) const
{
    auto work = [id = record.id, companyId = m_companyId](SqlExecutor& ex) {
        const qint64 now = _now();
        CompanyRows::softDelete(ex, Parts::table(), id, companyId, Parts::what(), now);
        // Runs in the same transaction and with the same time as the delete, so a failure here
        // undoes both.
        Parts::afterRemove(ex, id, companyId, now);
    };
    co_await m_db.transaction(std::move(work));
}

// The template bodies live in this .cpp, so each kind of contact must be instantiated here or its
// callers will not link.
template class ContactRepo<CustomerParts>;
template class ContactRepo<SupplierParts>;
