/*
 * Builds the search query and does the soft delete for the company lists; the SQL text and the
 * args it fills belong together, since values are bound by position.
 */
#include "data/company_rows.h"

#include "data/app_database.h"
#include "data/search_fold.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"

#include <QStringList>

namespace CompanyRows {

QString searchSql(const QString& table, const QString& companyId, const QString& query,
                  const QList<SearchColumn>& searched, QVariantList& args)
{
    QString sql = QStringLiteral("SELECT * FROM %1 WHERE company_id = ? AND deleted = 0").arg(table);
    args = {companyId};
    const QString trimmed = query.trimmed();
    // A query of blanks only adds no condition, so the whole list comes back.
    if (!trimmed.isEmpty() && !searched.isEmpty()) {
        const QString pattern = QLatin1Char('%') + trimmed + QLatin1Char('%');
        const QString foldedPattern = QLatin1Char('%') + SearchFold::folded(trimmed) + QLatin1Char('%');
        QStringList terms;
        for (const SearchColumn& column : searched) {
            // Each term is added together with its value. Two searched columns give "(a LIKE ? OR
            // b LIKE ?)" with the company and two patterns in args.
            terms << (column.folded ? SearchFold::foldedSql(column.name) : column.name) + QStringLiteral(" LIKE ?");
            args << (column.folded ? foldedPattern : pattern);
        }
        sql += QStringLiteral(" AND (") + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    sql += QStringLiteral(" ORDER BY %1, name").arg(SearchFold::sortSql(QStringLiteral("name")));
    return sql;
}

void softDelete(SqlExecutor& ex, const QString& table, const QString& id, const QString& companyId,
                const QString& what, qint64 now)
{
    // The update below matches by id alone, so this check is what keeps another company's row from
    // being marked.
    WriteChecks::existsInCompany(ex, table, id, companyId, what);
    ex.exec(QStringLiteral("UPDATE %1 SET deleted = 1, updated_at = ?, synced = 0 WHERE id = ?").arg(table), {now, id});
    AppDatabase::enqueueSync(ex, companyId, table, id);
}

} // namespace CompanyRows
