/*
 * Executes SQL on the sqlite3 handle inside a QtSql connection, turning rows into Qt values and
 * engine failures into SqlError. Queries and single statements go through start(), which takes the
 * statement from the cache by its text, binds the values and makes the first step. The calling
 * method then steps on, copies what it needs and resets the statement, because the next call with
 * the same text shares it. Scripts bypass the cache and go straight to sqlite3_exec. m_depth ties
 * begin, commit and rollback together: it decides whether a level is a real transaction or a
 * savepoint.
 */
#include "data/sql_executor.h"

#include "core/errors.h"

#include <QDebug>
#include <QSqlDriver>
#include <algorithm>
#include <numeric>
#include <sqlite3.h>
#include <vector>

namespace {

// The sentence a person reads for a failure of the engine; the engine's
// text and the statement go to the log only.
SqlError databaseError(int code, const QString& detail)
{
    // A statement stopped on purpose (a count no longer wanted) is no fault.
    if ((code & 0xff) != SQLITE_INTERRUPT)
        qWarning().noquote() << "SQLite:" << detail;
    // The low byte of an extended code is its primary code: a UNIQUE violation, 2067, masked with
    // 0xff gives 19, SQLITE_CONSTRAINT. The SqlError still carries the whole code.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return SqlError(QStringLiteral("No queda espacio en el disco para guardar los datos."), detail, code);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return SqlError(QStringLiteral("La base de datos está ocupada. Intente de nuevo en un momento."), detail, code);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        // AppDatabase stops every job and shows the damaged file's page.
        return SqlError(QStringLiteral("La base de datos está dañada: Kalmora ya no escribe en ella."), detail, code);
    case SQLITE_CONSTRAINT:
        return SqlError(QStringLiteral("Los datos no se guardaron porque contradicen otro registro."), detail, code);
    default:
        return SqlError(QStringLiteral("No se pudo completar la operación en la base de datos."), detail, code);
    }
}

// The message and code are those of the connection's latest failure, so this must run before
// another call on the same handle replaces them.
SqlError describe(sqlite3* db, const QString& sql)
{
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("conexión no disponible");
    return databaseError(db ? sqlite3_extended_errcode(db) : SQLITE_ERROR,
                         QStringLiteral("%1 (%2)").arg(message, sql.simplified()));
}

int bindOne(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (value.typeId()) {
    case QMetaType::QString: {
        // A default-constructed QString (a record's empty field) is the
        // empty text, not NULL: only an explicitly null value means NULL.
        const QByteArray utf8 = static_cast<const QString*>(value.constData())->toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes now: utf8 is destroyed on return, and the
        // statement is stepped only later.
        return sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Bool:
        return sqlite3_bind_int64(stmt, index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob(stmt, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        return sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    }
}

QVariant columnValue(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        // The text is asked for before its length: the first call may convert the cell to UTF-8,
        // and sqlite3_column_bytes then counts that form. With the length given, a NUL inside the
        // text does not cut it short.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
        // A zero-length blob comes back as a null pointer with length 0, which makes an empty
        // QByteArray inside a valid QVariant, still distinct from NULL.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, column)));
    }
    default:
        return QVariant();
    }
}

} // namespace

SqlExecutor::SqlExecutor(QSqlDatabase db) : m_db(std::move(db))
{
    m_handle = handle();
}

SqlExecutor::~SqlExecutor()
{
    releaseStatements();
}

void SqlExecutor::releaseStatements()
{
    for (const auto& entry : m_statements)
        sqlite3_finalize(entry.second->stmt);
    m_statements.clear();
}

QSqlDatabase& SqlExecutor::database()
{
    releaseStatements();
    return m_db;
}

sqlite3* SqlExecutor::handle()
{
    // The driver hands its handle over as a QVariant of type sqlite3*. The type name is compared
    // before the raw read, so a driver of another kind yields nullptr instead of a misread
    // pointer.
    const QVariant v = m_db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(v.data());
    return nullptr;
}

SqlExecutor::Statement& SqlExecutor::prepared(const QString& sql)
{
    // The key is the exact SQL text: two texts that differ only in spacing are two statements.
    // Entries stay until releaseStatements().
    const auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return *it->second;
    if (!m_handle)
        m_handle = handle();
    if (!m_handle)
        throw describe(nullptr, sql);
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // With no tail pointer asked for, only the first statement of the text is compiled; several
    // statements in one text belong in execScript().
    if (sqlite3_prepare_v3(m_handle, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw describe(m_handle, sql);
    }
    auto entry = std::make_unique<Statement>();
    entry->stmt = stmt;
    return *m_statements.emplace(sql, std::move(entry)).first->second;
}

void SqlExecutor::fail(sqlite3_stmt* stmt, const QString& sql)
{
    // The error is read first, since the calls below also touch the connection's state. After the
    // reset and the clearing, the cached statement can be used again and holds no values of the
    // failed run.
    const SqlError error = describe(m_handle, sql);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    throw error;
}

SqlExecutor::Statement& SqlExecutor::start(const QString& sql, const QVariantList& args, bool* hasRow)
{
    Statement& statement = prepared(sql);
    sqlite3_stmt* stmt = statement.stmt;
    const int expected = sqlite3_bind_parameter_count(stmt);
    // A reset keeps the old bindings, so with two parameters and one argument the second would
    // silently take the value of an earlier run. The count is checked before anything is bound,
    // which is why there is nothing to reset here.
    if (args.size() != expected) {
        throw databaseError(SQLITE_MISUSE, QStringLiteral("se esperaban %1 valores y llegaron %2 (%3)")
                                               .arg(expected)
                                               .arg(args.size())
                                               .arg(sql.simplified()));
    }
    // SQLite numbers parameters from 1, so args.at(0) goes to parameter 1. Binding is refused on a
    // statement that was stepped and not reset: every method that calls start() has to reset it on
    // each way out.
    for (int i = 0; i < args.size(); ++i) {
        if (bindOne(stmt, i + 1, args.at(i)) != SQLITE_OK)
            fail(stmt, sql);
    }
    step(stmt, sql, hasRow);
    return statement;
}

void SqlExecutor::step(sqlite3_stmt* stmt, const QString& sql, bool* hasRow)
{
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(stmt, sql);
    *hasRow = rc == SQLITE_ROW;
}

void SqlExecutor::eachRow(const QString& sql, const QVariantList& args,
                          const std::function<void(const ColumnRow&)>& visit)
{
    bool hasRow = false;
    Statement& statement = start(sql, args, &hasRow);
    sqlite3_stmt* stmt = statement.stmt;
    try {
        ColumnRow row(stmt, statement.positions, ++m_results);
        while (hasRow) {
            row.rewind();
            visit(row);
            step(stmt, sql, &hasRow);
        }
    } catch (...) {
        // When visit throws, the statement still stands on a row and would keep its read open.
        // When step() threw, fail() has already reset it, and a second reset does no harm.
        sqlite3_reset(stmt);
        throw;
    }
    sqlite3_reset(stmt);
}

void SqlExecutor::eachStatementRow(const QString& sql, const QVariantList& args,
                                   const std::function<void(sqlite3_stmt*)>& visit)
{
    bool hasRow = false;
    sqlite3_stmt* stmt = start(sql, args, &hasRow).stmt;
    try {
        while (hasRow) {
            visit(stmt);
            step(stmt, sql, &hasRow);
        }
    } catch (...) {
        sqlite3_reset(stmt);
        throw;
    }
    sqlite3_reset(stmt);
}

QList<QVariantMap> SqlExecutor::select(const QString& sql, const QVariantList& args)
{
    bool hasRow = false;
    sqlite3_stmt* stmt = start(sql, args, &hasRow).stmt;
    const int columns = sqlite3_column_count(stmt);
    // Every row has the same keys: the first map is built in key order and
    // the next rows are copies of it (shared keys, no comparisons) that take
    // their own values. source holds, for each key in order, the column its
    // value comes from; of several columns of the same name the last one wins.
    QStringList names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c)
        names << QString::fromUtf8(sqlite3_column_name(stmt, c));
    std::vector<int> order(static_cast<std::size_t>(columns));
    std::iota(order.begin(), order.end(), 0);
    // Sorting by name matches the key order of QVariantMap, and stability keeps columns of the
    // same name in query order. For columns b, a, b the order is 1, 0, 2; the loop below turns it
    // into source {1, 2} with keys a, b. Map and source therefore have the same length and can be
    // walked side by side.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return names.at(a) < names.at(b); });
    QVariantMap row;
    std::vector<int> source;
    source.reserve(order.size());
    for (int c : order) {
        if (!source.empty() && names.at(source.back()) == names.at(c))
            source.back() = c;
        else
            source.push_back(c);
        row.insert(row.cend(), names.at(c), QVariant());
    }

    QList<QVariantMap> rows;
    try {
        while (hasRow) {
            // begin() copies the tree first when the previous row was kept.
            auto value = row.begin();
            for (int c : source) {
                *value = columnValue(stmt, c);
                ++value;
            }
            rows << row;
            step(stmt, sql, &hasRow);
        }
    } catch (...) {
        sqlite3_reset(stmt);
        throw;
    }
    sqlite3_reset(stmt);
    return rows;
}

std::optional<QVariantMap> SqlExecutor::selectOne(const QString& sql, const QVariantList& args)
{
    // The query runs to its end before the first row is taken, so a LIMIT 1 in the SQL saves the
    // rest.
    QList<QVariantMap> rows = select(sql, args);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QVariant SqlExecutor::scalar(const QString& sql, const QVariantList& args)
{
    bool hasRow = false;
    sqlite3_stmt* stmt = start(sql, args, &hasRow).stmt;
    QVariant value;
    // No row and a NULL in the first column both come out as an invalid QVariant. The value is
    // copied before the reset, which ends the life of the column's memory.
    if (hasRow && sqlite3_column_count(stmt) > 0)
        value = columnValue(stmt, 0);
    sqlite3_reset(stmt);
    return value;
}

int SqlExecutor::exec(const QString& sql, const QVariantList& args)
{
    bool hasRow = false;
    sqlite3_stmt* stmt = start(sql, args, &hasRow).stmt;
    // Statements that return rows (a PRAGMA) are stepped to their end.
    while (hasRow)
        step(stmt, sql, &hasRow);
    sqlite3_reset(stmt);
    // This is the count of the connection's latest INSERT, UPDATE or DELETE, without rows changed
    // by triggers. Other statements, such as BEGIN, leave it untouched, so their return value says
    // nothing about them.
    return sqlite3_changes(m_handle);
}

void SqlExecutor::execScript(const QString& script)
{
    sqlite3* db = m_handle ? m_handle : handle();
    if (!db)
        throw databaseError(SQLITE_ERROR, QStringLiteral("conexión no disponible"));
    char* message = nullptr;
    const QByteArray utf8 = script.toUtf8();
    // Execution stops at the first statement that fails; those before it keep their effect unless
    // the caller's transaction is rolled back. The message is SQLite's memory and is copied before
    // it is freed.
    if (const int code = sqlite3_exec(db, utf8.constData(), nullptr, nullptr, &message); code != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "desconocido");
        sqlite3_free(message);
        throw databaseError(sqlite3_extended_errcode(db), text);
    }
}

// IMMEDIATE takes the write lock at once, so a busy database shows up here and not halfway through
// the work. Two nested calls run BEGIN IMMEDIATE (depth 1) and SAVEPOINT sp1 (depth 2); their
// commits run RELEASE sp1 and then COMMIT. The depth rises only after success, and transaction()
// calls this outside its try, so a failed begin is not followed by a rollback.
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
    // The depth drops only once the commit went through: a failed COMMIT is
    // followed by the rollback of this same level.
    if (m_depth == 1)
        exec(QStringLiteral("COMMIT"));
    else
        exec(QStringLiteral("RELEASE sp%1").arg(m_depth - 1));
    --m_depth;
}

void SqlExecutor::rollback()
{
    // Lowered first so that the number matches the savepoint's name: depth 2 becomes 1, and the
    // level to undo is sp1.
    --m_depth;
    // Statements left mid-step would keep the transaction busy.
    for (const auto& entry : m_statements)
        sqlite3_reset(entry.second->stmt);
    try {
        if (m_depth == 0) {
            exec(QStringLiteral("ROLLBACK"));
        } else {
            exec(QStringLiteral("ROLLBACK TO sp%1").arg(m_depth));
            // ROLLBACK TO undoes the changes but leaves the savepoint open; the release removes
            // it.
            exec(QStringLiteral("RELEASE sp%1").arg(m_depth));
        }
    } catch (const SqlError&) {
        // SQLite may already have rolled back on its own (for example after
        // a full disk); the original error is the one to report.
    }
}
