#pragma once

#include <QString>
#include <QVariantMap>

class SqlExecutor;

// Writes a record's row (its toMap()) into a synchronised table, stamped
// with updated_at now, deleted 0 and synced 0. The table and the column
// names come from our own records, never from outside; values are bound.
namespace RowWriter {

QVariantMap stamped(QVariantMap row);

// A plain insert: fails on an existing id or any other unique key.
void insert(SqlExecutor& ex, const QString& table, const QVariantMap& record);

// Inserts the row, or updates the row with the same id in place. Unlike
// INSERT OR REPLACE it never deletes a row first: not the old row (which
// other rows may point at), nor another row sharing a unique key (such a
// write fails instead).
void upsert(SqlExecutor& ex, const QString& table, const QVariantMap& record);

// What a screen saves from the record it showed: the columns whose values
// differ between `shown` and `edited` are written onto the row with that id
// as it stands now, stamped with updated_at now and synced 0 (deleted left
// as it is); columns changed meanwhile by someone else stay. The id column
// is never written. Returns false, writing nothing, when nothing differs or
// no row has that id.
bool updateChanged(SqlExecutor& ex, const QString& table, const QString& id, const QVariantMap& shown,
                   const QVariantMap& edited);
// The columns of `edited` whose values differ from `shown`'s (id left out).
QVariantMap changedColumns(const QVariantMap& shown, const QVariantMap& edited);

} // namespace RowWriter
