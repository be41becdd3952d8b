#include "data/sql_executor.h"

#include "core/errors.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <sqlite3.h>

namespace {
QString describe(const QSqlError& error, const QString& sql)
{
    return QStringLiteral("Error de base de datos: %1 (%2)").arg(error.text(), sql.simplified());
}
}

SqlExecutor::SqlExecutor(QSqlDatabase db) : m_db(std::move(db)) {}

SqlExecutor::~SqlExecutor()
{
    m_statements.clear();
}

sqlite3* SqlExecutor::handle()
{
    const QVariant v = m_db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(v.data());
    return nullptr;
}

QSqlQuery& SqlExecutor::prepared(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it.value();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw SqlError(describe(query.lastError(), sql));
    return m_statements.insert(sql, std::move(query)).value();
}

QSqlQuery& SqlExecutor::run(const QString& sql, const QVariantList& args)
{
    QSqlQuery& query = prepared(sql);
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& value = args.at(i);
        // QtSql binds a null QString as NULL. Only an explicitly null value
        // (QVariant(QMetaType(...)), as RowFields::nullable gives) means NULL;
        // a default-constructed text field of a record is the empty text.
        if (value.typeId() == QMetaType::QString && !value.isNull() &&
            static_cast<const QString*>(value.constData())->isNull())
            query.bindValue(i, QStringLiteral(""));
        else
            query.bindValue(i, value);
    }
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        query.finish();
        throw SqlError(describe(error, sql));
    }
    return query;
}

QList<QVariantMap> SqlExecutor::select(const QString& sql, const QVariantList& args)
{
    QSqlQuery& query = run(sql, args);
    QList<QVariantMap> rows;
    const QSqlRecord record = query.record();
    const int columns = record.count();
    QStringList names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c)
        names << record.fieldName(c);
    while (query.next()) {
        QVariantMap row;
        for (int c = 0; c < columns; ++c)
            row.insert(names.at(c), query.value(c));
        rows << std::move(row);
    }
    query.finish();
    return rows;
}

std::optional<QVariantMap> SqlExecutor::selectOne(const QString& sql, const QVariantList& args)
{
    QList<QVariantMap> rows = select(sql, args);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QVariant SqlExecutor::scalar(const QString& sql, const QVariantList& args)
{
    QSqlQuery& query = run(sql, args);
    QVariant value;
    if (query.next())
        value = query.value(0);
    query.finish();
    return value;
}

int SqlExecutor::exec(const QString& sql, const QVariantList& args)
{
    QSqlQuery& query = run(sql, args);
    const int affected = query.numRowsAffected();
    query.finish();
    return affected;
}

void SqlExecutor::execScript(const QString& script)
{
    sqlite3* db = handle();
    if (!db)
        throw SqlError(QStringLiteral("Error de base de datos: conexion no disponible"));
    char* message = nullptr;
    const QByteArray utf8 = script.toUtf8();
    if (sqlite3_exec(db, utf8.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "desconocido");
        sqlite3_free(message);
        throw SqlError(QStringLiteral("Error de base de datos: %1").arg(text));
    }
}

void SqlExecutor::begin()
{
    if (m_depth == 0)
        exec(QStringLiteral("BEGIN IMMEDIATE"));
    else
        exec(QStringLiteral("SAVEPOINT sp%1").arg(m_depth));
    ++m_depth;
}

void SqlExecutor::commit()
{
    --m_depth;
    if (m_depth == 0)
        exec(QStringLiteral("COMMIT"));
    else
        exec(QStringLiteral("RELEASE sp%1").arg(m_depth));
}

void SqlExecutor::rollback()
{
    --m_depth;
    // Statements left mid-step would keep the transaction busy.
    for (auto& q : m_statements)
        q.finish();
    try {
        if (m_depth == 0) {
            exec(QStringLiteral("ROLLBACK"));
        } else {
            exec(QStringLiteral("ROLLBACK TO sp%1").arg(m_depth));
            exec(QStringLiteral("RELEASE sp%1").arg(m_depth));
        }
    } catch (const SqlError&) {
        // SQLite may already have rolled back on its own (for example after
        // a full disk); the original error is the one to report.
    }
}
