#pragma once

#include "data/column_row.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The connection as seen from inside a database closure. It lives on the
// database thread and must never be touched from anywhere else. Every value
// reaches SQL as a bound parameter; statements are prepared once and reused.
//
// The connection is opened and owned by QtSql (QSQLITE); statements run on
// its sqlite3 handle directly, because QSqlQuery costs more per execution
// than the statement itself on the scan path (see docs/performance.md).
// Values: NULL reads as an invalid QVariant, INTEGER as qlonglong, REAL as
// double, TEXT as QString, BLOB as QByteArray. A null QVariant binds NULL; a
// QString binds as text (a default-constructed one as the empty text).
class SqlExecutor {
public:
    explicit SqlExecutor(QSqlDatabase db);
    ~SqlExecutor();

    SqlExecutor(const SqlExecutor&) = delete;
    SqlExecutor& operator=(const SqlExecutor&) = delete;

    // Rows as column name -> value maps (NULL as a null QVariant).
    QList<QVariantMap> select(const QString& sql, const QVariantList& args = {});
    // Calls visit with each row in turn, read in place from the statement:
    // no map per row. visit copies what it keeps and must not run this same
    // statement again.
    void eachRow(const QString& sql, const QVariantList& args, const std::function<void(const ColumnRow&)>& visit);
    // Calls visit with the statement standing on each row in turn, for a
    // reader that takes the columns as SQLite gives them (sqlite3_column_*).
    // visit must not step, reset or run the statement.
    void eachStatementRow(const QString& sql, const QVariantList& args,
                          const std::function<void(sqlite3_stmt*)>& visit);
    // The rows read straight into records through Record::fromRow.
    template <typename Record>
    QList<Record> records(const QString& sql, const QVariantList& args = {})
    {
        QList<Record> out;
        eachRow(sql, args, [&out](const ColumnRow& row) { out << Record::fromRow(row); });
        return out;
    }
    // The first row as a record, or nothing.
    template <typename Record>
    std::optional<Record> record(const QString& sql, const QVariantList& args = {})
    {
        std::optional<Record> out;
        eachRow(sql, args, [&out](const ColumnRow& row) {
            if (!out)
                out = Record::fromRow(row);
        });
        return out;
    }
    std::optional<QVariantMap> selectOne(const QString& sql, const QVariantList& args = {});
    // The first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString& sql, const QVariantList& args = {});
    // Runs a statement and returns the number of rows it changed.
    int exec(const QString& sql, const QVariantList& args = {});
    // Runs a script of statements separated by ";" (DDL, no parameters).
    void execScript(const QString& script);

    // Runs work between BEGIN and COMMIT; rolls back when it throws. Nested
    // calls join the outer transaction through a savepoint.
    template <typename F>
    auto transaction(F&& work) -> decltype(work())
    {
        begin();
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                commit();
            } else {
                auto result = work();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    bool inTransaction() const { return m_depth > 0; }
    // The QtSql connection, to close it. The cached statements are released
    // first (SQLite closes no connection that still has statements); a later
    // statement is prepared again.
    QSqlDatabase& database();
    sqlite3* handle();

private:
    // A prepared statement and the column positions its readers found.
    struct Statement {
        sqlite3_stmt* stmt = nullptr;
        std::vector<ColumnRow::Position> positions;
    };

    Statement& prepared(const QString& sql);
    void releaseStatements();
    // Binds args and takes the first step; the statement is left at its
    // first row (or done) and must be reset by the caller.
    Statement& start(const QString& sql, const QVariantList& args, bool* hasRow);
    void step(sqlite3_stmt* stmt, const QString& sql, bool* hasRow);
    [[noreturn]] void fail(sqlite3_stmt* stmt, const QString& sql);
    void begin();
    void commit();
    void rollback();

    QSqlDatabase m_db;
    sqlite3* m_handle = nullptr;
    // Held by pointer: a reader keeps its statement's positions while the rows
    // it visits prepare other statements.
    std::unordered_map<QString, std::unique_ptr<Statement>> m_statements;
    quint64 m_results = 0;
    int m_depth = 0;
};
