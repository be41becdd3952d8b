#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

struct sqlite3;

// The connection as seen from inside a database closure. It lives on the
// database thread and must never be touched from anywhere else. Every value
// reaches SQL as a bound parameter; statements are prepared once and reused.
class SqlExecutor {
public:
    explicit SqlExecutor(QSqlDatabase db);
    ~SqlExecutor();

    SqlExecutor(const SqlExecutor&) = delete;
    SqlExecutor& operator=(const SqlExecutor&) = delete;

    // Rows as column name -> value maps (NULL as a null QVariant).
    QList<QVariantMap> select(const QString& sql, const QVariantList& args = {});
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
    QSqlDatabase& database() { return m_db; }
    sqlite3* handle();

private:
    QSqlQuery& prepared(const QString& sql);
    QSqlQuery& run(const QString& sql, const QVariantList& args);
    void begin();
    void commit();
    void rollback();

    QSqlDatabase m_db;
    QHash<QString, QSqlQuery> m_statements;
    int m_depth = 0;
};
