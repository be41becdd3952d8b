#pragma once

#include "support/fake_sync_server.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Points the deployment settings (KALMORA_SYNC_URL, KALMORA_SYNC_API_KEY) at
// a server while the object lives; the earlier values come back afterwards.
class SyncServerSettings {
public:
    explicit SyncServerSettings(const FakeSyncServer& server);
    SyncServerSettings(const QString& url, const QString& apiKey);
    ~SyncServerSettings();

private:
    void set(const QString& url, const QString& apiKey);
    QByteArray m_url, m_key;
    bool m_hadUrl, m_hadKey;
};

class AppDatabase;

// Rows for sync tests, written with plain SQL on the test's database, or on
// the one named (the repositories stand apart from the sync).
namespace SyncRows {

void exec(const QString& sql, const QVariantList& args = {});
QVariant scalar(const QString& sql, const QVariantList& args = {});
QVariant scalar(AppDatabase& db, const QString& sql, const QVariantList& args = {});
QList<QVariantMap> select(const QString& sql, const QVariantList& args = {});
QList<QVariantMap> select(AppDatabase& db, const QString& sql, const QVariantList& args = {});

void addCompany(const QString& id, const QString& name = QStringLiteral("Empresa"), bool enqueue = false);
// A product of the company; queued for upload unless told otherwise.
void addProduct(const QString& companyId, const QString& id, const QString& name, qint64 updatedAt,
                int synced = 0, bool enqueue = true);
// Many products in one transaction, ids prefix + number, queued in order.
void addProducts(const QString& companyId, const QString& prefix, int count);
// A local write: new name, updated_at, synced 0 and a queue entry.
void editProduct(const QString& companyId, const QString& id, const QString& name, qint64 updatedAt);
void editProduct(AppDatabase& db, const QString& companyId, const QString& id, const QString& name, qint64 updatedAt);
void enqueue(const QString& companyId, const QString& entity, const QString& id);

int queueCount(const QString& companyId);
int queueCount(AppDatabase& db, const QString& companyId);
QVariantMap product(const QString& id);
QVariantMap product(AppDatabase& db, const QString& id);

} // namespace SyncRows
