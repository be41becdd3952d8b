/*
 * Points the sync settings in the process environment at a test server for the life of an object,
 * and reads or writes database rows synchronously for sync tests. The row helpers wrap their SQL
 * in a lambda, hand it to AppDatabase and wait in runTask, which rethrows any exception into the
 * test. Overloads without a database argument act on testDatabase(), so they follow the innermost
 * data folder alive at the time of the call. Writes that also queue an upload do both in one
 * transaction.
 */
#include "support/sync_fixture.h"

#include "data/app_database.h"
#include "support/test_env.h"

SyncServerSettings::SyncServerSettings(const FakeSyncServer& server)
    : SyncServerSettings(server.baseUrl(), QString::fromStdString(server.apiKey()))
{
}

// The old values are read in the initializer list, before set() overwrites them. The two flags are
// needed because qgetenv returns an empty array both for an unset variable and for one set to
// nothing. Objects that overlap must go away in reverse order of creation, or an outer value is
// put back too early.
SyncServerSettings::SyncServerSettings(const QString& url, const QString& apiKey)
    : m_url(qgetenv("KALMORA_SYNC_URL")), m_key(qgetenv("KALMORA_SYNC_API_KEY")),
      m_hadUrl(qEnvironmentVariableIsSet("KALMORA_SYNC_URL")),
      m_hadKey(qEnvironmentVariableIsSet("KALMORA_SYNC_API_KEY"))
{
    set(url, apiKey);
}

SyncServerSettings::~SyncServerSettings()
{
    // A variable that was not set before is removed again rather than left empty, so code that
    // asks whether it is set gets the earlier answer.
    if (m_hadUrl)
        qputenv("KALMORA_SYNC_URL", m_url);
    else
        qunsetenv("KALMORA_SYNC_URL");
    if (m_hadKey)
        qputenv("KALMORA_SYNC_API_KEY", m_key);
    else
        qunsetenv("KALMORA_SYNC_API_KEY");
}

void SyncServerSettings::set(const QString& url, const QString& apiKey)
{
    qputenv("KALMORA_SYNC_URL", url.toUtf8());
    qputenv("KALMORA_SYNC_API_KEY", apiKey.toUtf8());
}

namespace SyncRows {

void exec(const QString& sql, const QVariantList& args)
{
    // The arguments are captured by copy, so the work owns its strings and does not depend on the
    // caller's references.
    auto work = [sql, args](SqlExecutor& ex) { ex.exec(sql, args); };
    runTask(testDatabase().run(std::move(work)));
}

QVariant scalar(const QString& sql, const QVariantList& args)
{
    return scalar(testDatabase(), sql, args);
}

QVariant scalar(AppDatabase& db, const QString& sql, const QVariantList& args)
{
    auto work = [sql, args](SqlExecutor& ex) { return ex.scalar(sql, args); };
    return runTask(db.run(std::move(work)));
}

QList<QVariantMap> select(const QString& sql, const QVariantList& args)
{
    return select(testDatabase(), sql, args);
}

QList<QVariantMap> select(AppDatabase& db, const QString& sql, const QVariantList& args)
{
    auto work = [sql, args](SqlExecutor& ex) { return ex.select(sql, args); };
    return runTask(db.run(std::move(work)));
}

void addCompany(const QString& id, const QString& name, bool enqueueIt)
{
    // A company row belongs to itself, so its id serves both as the company and as the row of the
    // queue entry.
    auto work = [id, name, enqueueIt](SqlExecutor& ex) {
        ex.exec(QStringLiteral("INSERT INTO companies (id, name, updated_at) VALUES (?, ?, 1)"), {id, name});
        if (enqueueIt)
            AppDatabase::enqueueSync(ex, id, QStringLiteral("companies"), id);
    };
    runTask(testDatabase().transaction(std::move(work)));
}

void addProduct(const QString& companyId, const QString& id, const QString& name, qint64 updatedAt, int synced,
                bool enqueueIt)
{
    // The synced column and the queue entry are independent: a test can store a row marked
    // unsynced that is not queued, or the reverse.
    auto work = [=](SqlExecutor& ex) {
        ex.exec(QStringLiteral("INSERT INTO products (id, company_id, name, sale_price, updated_at, synced) "
                               "VALUES (?, ?, ?, 2.5, ?, ?)"),
                {id, companyId, name, updatedAt, synced});
        if (enqueueIt)
            AppDatabase::enqueueSync(ex, companyId, QStringLiteral("products"), id);
    };
    runTask(testDatabase().transaction(std::move(work)));
}

void addProducts(const QString& companyId, const QString& prefix, int count)
{
    auto work = [=](SqlExecutor& ex) {
        for (int i = 0; i < count; ++i) {
            // With prefix "p", i = 7 gives the id "p0007" and updated_at 1007. Padding keeps text
            // order equal to creation order up to 9999; rightJustified does not cut longer
            // numbers, so 10000 gives "p10000", which sorts before "p9999".
            const QString id = prefix + QString::number(i).rightJustified(4, QLatin1Char('0'));
            ex.exec(QStringLiteral("INSERT INTO products (id, company_id, name, updated_at) VALUES (?, ?, ?, ?)"),
                    {id, companyId, QStringLiteral("Producto ") + id, 1000 + i});
            AppDatabase::enqueueSync(ex, companyId, QStringLiteral("products"), id);
        }
    };
    runTask(testDatabase().transaction(std::move(work)));
}

void editProduct(const QString& companyId, const QString& id, const QString& name, qint64 updatedAt)
{
    editProduct(testDatabase(), companyId, id, name, updatedAt);
}

void editProduct(AppDatabase& db, const QString& companyId, const QString& id, const QString& name, qint64 updatedAt)
{
    auto work = [=](SqlExecutor& ex) {
        // The row is found by id alone; companyId only goes into the queue entry. If no row has
        // the id, nothing is updated but the entry is still queued.
        ex.exec(QStringLiteral("UPDATE products SET name = ?, updated_at = ?, synced = 0 WHERE id = ?"),
                {name, updatedAt, id});
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("products"), id);
    };
    runTask(db.transaction(std::move(work)));
}

void enqueue(const QString& companyId, const QString& entity, const QString& id)
{
    auto work = [=](SqlExecutor& ex) { AppDatabase::enqueueSync(ex, companyId, entity, id); };
    runTask(testDatabase().transaction(std::move(work)));
}

int queueCount(const QString& companyId)
{
    return queueCount(testDatabase(), companyId);
}

int queueCount(AppDatabase& db, const QString& companyId)
{
    // COUNT(*) yields a row even when nothing matches, so an empty queue reads as 0.
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE company_id = ?"), {companyId}).toInt();
}

QVariantMap product(const QString& id)
{
    return product(testDatabase(), id);
}

QVariantMap product(AppDatabase& db, const QString& id)
{
    const auto rows = select(db, QStringLiteral("SELECT * FROM products WHERE id = ?"), {id});
    // An unknown id gives an empty map, so a test can check that a product is absent with
    // isEmpty().
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

} // namespace SyncRows
