#pragma once

#include "data/sql_executor.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class AppDatabase;

// Read-modify-write of one local preference as one transaction on the
// database thread: another writer, in this process or in another one on the
// same file, never slips between the read and the write.
class PrefStore {
public:
    // Given the stored value (none when missing), returns the value to store,
    // or none to leave the preference as it is. Runs on the database thread:
    // it may only compute, never touch the interface.
    using Change = std::function<std::optional<QString>(const std::optional<QString>& stored)>;

    // True when a value was written.
    static QCoro::Task<bool> update(AppDatabase& db, QString key, Change change);

    // The same steps, inside a closure on the database thread.
    static std::optional<QString> read(SqlExecutor& ex, const QString& key);
    static void write(SqlExecutor& ex, const QString& key, const QString& value);
};
