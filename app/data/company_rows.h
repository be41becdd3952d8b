#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

class SqlExecutor;

// What the repositories of a company's lists (customers, suppliers) share:
// the search over some of a table's columns and the soft delete. Table and
// column names are fixed names of our own schema, never outside input.
namespace CompanyRows {

struct SearchColumn {
    QString name;
    // Compared with and without accents (names); otherwise as typed
    // (document numbers, phones).
    bool folded = false;
};

// "SELECT * FROM <table>" of the company's rows not deleted, those whose
// searched columns contain the trimmed query (all of them for an empty one),
// in Spanish order of their names. Fills args.
QString searchSql(const QString& table, const QString& companyId, const QString& query,
                  const QList<SearchColumn>& searched, QVariantList& args);

// Marks the company's row deleted (it stays, so that every computer learns
// of the deletion) and queues it. Throws the existsInCompany errors, naming
// the row as `what`.
void softDelete(SqlExecutor& ex, const QString& table, const QString& id, const QString& companyId,
                const QString& what, qint64 now);

} // namespace CompanyRows
