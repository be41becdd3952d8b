#include "data/pref_store.h"

#include "data/app_database.h"

#include <QVariant>

std::optional<QString> PrefStore::read(SqlExecutor& ex, const QString& key)
{
    const QVariant v = ex.scalar(QStringLiteral("SELECT value FROM local_prefs WHERE key = ?"), {key});
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

void PrefStore::write(SqlExecutor& ex, const QString& key, const QString& value)
{
    ex.exec(QStringLiteral("INSERT OR REPLACE INTO local_prefs (key, value) VALUES (?, ?)"), {key, value});
}

QCoro::Task<bool> PrefStore::update(AppDatabase& db, QString key, Change change)
{
    // The transaction begins IMMEDIATE: the write lock is taken before the
    // read, so a second process waits (busy timeout) instead of reading the
    // same old value.
    auto work = [key, change = std::move(change)](SqlExecutor& ex) {
        const std::optional<QString> next = change(read(ex, key));
        if (!next)
            return false;
        write(ex, key, *next);
        return true;
    };
    co_return co_await db.transaction(std::move(work));
}
