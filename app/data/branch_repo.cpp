/*
 * Stores the branches of the one company given at construction. Reads run as plain queries; save
 * and remove run in a transaction that first checks which company the branch belongs to, then
 * writes the row and queues it for sync, so row and queue entry stand or fall together. Deleting
 * only sets a flag, which the list filters out and the lookup by id does not.
 */
#include "data/branch_repo.h"

#include "data/search_fold.h"
#include "data/app_database.h"
#include "data/row_writer.h"
#include "data/clock.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"

#include <QStringList>

namespace {

// Names the table both for the row helpers and for the sync queue entries.
const QString table = QStringLiteral("branches");

} // namespace

BranchRepo::BranchRepo(AppDatabase& db, QString companyId) : m_db(db), m_companyId(std::move(companyId))
{
    m_db.checkOpen();
}

QCoro::Task<QList<Branch>> BranchRepo::all() const
{
    auto work = [companyId = m_companyId](SqlExecutor& ex) {
        return ex.records<Branch>(QStringLiteral("SELECT * FROM branches WHERE company_id = ? AND deleted = 0 "
                                                 "ORDER BY is_main DESC, %1, name")
                                      .arg(SearchFold::sortSql(QStringLiteral("name"))),
                                  {companyId});
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<std::optional<Branch>> BranchRepo::byId(QString branchId) const
{
    auto work = [branchId](SqlExecutor& ex) -> std::optional<Branch> {
        return ex.record<Branch>(QStringLiteral("SELECT * FROM branches WHERE id = ? LIMIT 1"), {branchId});
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<void> BranchRepo::save(Branch branch, std::optional<Branch> shown) const
{
    using namespace WriteChecks;
    // A branch that names no company gets this one; a company already set is kept and goes to the
    // ownership check.
    if (branch.companyId.isEmpty())
        branch.companyId = m_companyId;
    branch.name = text("branches", "name", branch.name, QStringLiteral("el nombre de la sucursal"));
    branch.code = text("branches", "code", branch.code, QStringLiteral("el código de la sucursal"));
    branch.address = text("branches", "address", branch.address, QStringLiteral("la dirección"));
    branch.phone = text("branches", "phone", branch.phone, QStringLiteral("el teléfono"));
    auto work = [branch, shown, companyId = m_companyId](SqlExecutor& ex) {
        ownedOrNew(ex, table, branch.id, branch.companyId, companyId, QStringLiteral("la sucursal"));
        // A partial update needs a row to work on. If the screen had a record but the row is gone,
        // the code falls through to the upsert and writes the whole branch.
        const bool stored = ex.selectOne(QStringLiteral("SELECT 1 AS found FROM branches WHERE id = ?"), {branch.id})
                                .has_value();
        if (shown && shown->id == branch.id && stored) {
            // Queues only if a column was really written, so saving an untouched screen causes no
            // sync.
            if (RowWriter::updateChanged(ex, table, branch.id, shown->toMap(), branch.toMap()))
                AppDatabase::enqueueSync(ex, companyId, table, branch.id);
            return;
        }
        RowWriter::upsert(ex, table, branch.toMap());
        AppDatabase::enqueueSync(ex, companyId, table, branch.id);
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<void> BranchRepo::remove(Branch branch) const
{
    auto work = [id = branch.id, companyId = m_companyId](SqlExecutor& ex) {
        // Must come first, as the UPDATE below filters by id alone.
        WriteChecks::existsInCompany(ex, table, id, companyId, QStringLiteral("la sucursal"));
        // The row stays, marked as not synced, so the deletion itself can be sent on.
        ex.exec(QStringLiteral("UPDATE branches SET deleted = 1, updated_at = ?, synced = 0 WHERE id = ?"),
                {_now(), id});
        AppDatabase::enqueueSync(ex, companyId, table, id);
    };
    co_await m_db.transaction(std::move(work));
}
