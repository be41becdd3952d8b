#include "data/branch_repo.h"

#include "data/app_database.h"
#include "data/clock.h"
#include "data/sql_executor.h"

#include <QStringList>

namespace {

const QString table = QStringLiteral("branches");

// Inserts the branch, or updates the row with the same id in place. An
// upsert rather than INSERT OR REPLACE: replacing would delete the old row
// first, which the rows that point at the branch do not allow.
void upsert(SqlExecutor& ex, const Branch& branch)
{
    QVariantMap row = branch.toMap();
    row.insert(QStringLiteral("updated_at"), _now());
    row.insert(QStringLiteral("deleted"), 0);
    row.insert(QStringLiteral("synced"), 0);
    QStringList marks;
    QStringList sets;
    for (const QString& column : row.keys()) {
        marks << QStringLiteral("?");
        if (column != QStringLiteral("id"))
            sets << column + QStringLiteral(" = excluded.") + column;
    }
    ex.exec(QStringLiteral("INSERT INTO branches (%1) VALUES (%2) ON CONFLICT(id) DO UPDATE SET %3")
                .arg(row.keys().join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                     sets.join(QStringLiteral(", "))),
            row.values());
}

} // namespace

BranchRepo::BranchRepo(QString companyId) : m_companyId(std::move(companyId))
{
    AppDatabase::instance().checkOpen();
}

QCoro::Task<QList<Branch>> BranchRepo::all() const
{
    auto work = [companyId = m_companyId](SqlExecutor& ex) {
        const QList<QVariantMap> rows =
            ex.select(QStringLiteral("SELECT * FROM branches WHERE company_id = ? AND deleted = 0 "
                                     "ORDER BY is_main DESC, name COLLATE NOCASE"),
                      {companyId});
        QList<Branch> branches;
        branches.reserve(rows.size());
        for (const QVariantMap& row : rows)
            branches << Branch::fromMap(row);
        return branches;
    };
    co_return co_await AppDatabase::instance().run(std::move(work));
}

QCoro::Task<std::optional<Branch>> BranchRepo::byId(QString branchId) const
{
    auto work = [branchId](SqlExecutor& ex) -> std::optional<Branch> {
        const auto row = ex.selectOne(QStringLiteral("SELECT * FROM branches WHERE id = ? LIMIT 1"), {branchId});
        if (!row)
            return std::nullopt;
        return Branch::fromMap(*row);
    };
    co_return co_await AppDatabase::instance().run(std::move(work));
}

QCoro::Task<void> BranchRepo::save(Branch branch) const
{
    auto work = [branch, companyId = m_companyId](SqlExecutor& ex) {
        upsert(ex, branch);
        AppDatabase::enqueueSync(ex, companyId, table, branch.id);
    };
    co_await AppDatabase::instance().transaction(std::move(work));
}

QCoro::Task<void> BranchRepo::remove(Branch branch) const
{
    auto work = [id = branch.id, companyId = m_companyId](SqlExecutor& ex) {
        ex.exec(QStringLiteral("UPDATE branches SET deleted = 1, updated_at = ?, synced = 0 WHERE id = ?"),
                {_now(), id});
        AppDatabase::enqueueSync(ex, companyId, table, id);
    };
    co_await AppDatabase::instance().transaction(std::move(work));
}
