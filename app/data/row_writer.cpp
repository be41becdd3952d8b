/*
 * Builds INSERT, upsert and UPDATE statements from maps of column to value. insert and upsert
 * stamp the row first, updateChanged writes just the columns that differ, and all three run
 * checked before their SQL. Values are bound, while table and column names become part of the SQL
 * text, so map keys must be real column names.
 */
#include "data/row_writer.h"

#include "data/clock.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"

#include <QStringList>

namespace RowWriter {
namespace {

QString placeholders(qsizetype count)
{
    QStringList list;
    for (qsizetype i = 0; i < count; ++i)
        list << QStringLiteral("?");
    return list.join(QStringLiteral(", "));
}

// Nothing is written that another computer's pull would refuse.
void checked(const QString& table, const QVariantMap& row)
{
    const QByteArray name = table.toUtf8();
    WriteChecks::row(std::string_view(name.constData(), std::size_t(name.size())), row);
}

} // namespace

// Replaces these three keys if the record already has them, so an upsert also brings a deleted row
// back.
QVariantMap stamped(QVariantMap row)
{
    row.insert(QStringLiteral("updated_at"), _now());
    row.insert(QStringLiteral("deleted"), 0);
    row.insert(QStringLiteral("synced"), 0);
    return row;
}

void insert(SqlExecutor& ex, const QString& table, const QVariantMap& record)
{
    const QVariantMap row = stamped(record);
    checked(table, row);
    // keys() and values() of a QVariantMap come in the same key order, so each ? meets its own
    // column.
    ex.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, row.keys().join(QStringLiteral(", ")), placeholders(row.size())),
            row.values());
}

void upsert(SqlExecutor& ex, const QString& table, const QVariantMap& record)
{
    const QVariantMap row = stamped(record);
    checked(table, row);
    QStringList sets;
    // Columns the record does not name keep their stored value; id is the conflict key and is left
    // out.
    for (const QString& column : row.keys()) {
        if (column != QStringLiteral("id"))
            sets << column + QStringLiteral(" = excluded.") + column;
    }
    ex.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(id) DO UPDATE SET %4")
                .arg(table, row.keys().join(QStringLiteral(", ")), placeholders(row.size()),
                     sets.join(QStringLiteral(", "))),
            row.values());
}

QVariantMap changedColumns(const QVariantMap& shown, const QVariantMap& edited)
{
    QVariantMap changed;
    for (auto it = edited.cbegin(); it != edited.cend(); ++it) {
        if (it.key() == QLatin1String("id"))
            continue;
        // A column missing from shown counts as changed, even if its edited value is an invalid
        // QVariant.
        if (!shown.contains(it.key()) || shown.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    return changed;
}

bool updateChanged(SqlExecutor& ex, const QString& table, const QString& id, const QVariantMap& shown,
                   const QVariantMap& edited)
{
    const QVariantMap changed = changedColumns(shown, edited);
    if (changed.isEmpty())
        return false;
    checked(table, changed);
    QStringList sets;
    QVariantList args;
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        sets << it.key() + QStringLiteral(" = ?");
        args << it.value();
    }
    // The order of args must follow the ? marks: changed values, time, id.
    sets << QStringLiteral("updated_at = ?") << QStringLiteral("synced = 0");
    args << _now() << id;
    // False here means that no row has this id; above, that nothing changed.
    return ex.exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table, sets.join(QStringLiteral(", "))),
                   args)
           == 1;
}

} // namespace RowWriter
