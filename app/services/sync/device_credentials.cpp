/*
 * Keeps a computer's sync credentials as per-company preferences, each under a name built from the
 * company id. Secrets pass through protectKey on the way in and unprotectKey on the way out, so
 * the preferences hold only the protected text. A value that is missing and one that can no longer
 * be read both come back as an empty string, which callers must treat as having no credential.
 */
#include "services/sync/device_credentials.h"

#include "core/errors.h"
#include "data/app_database.h"
#include "data/pref_store.h"
#include "platform/data_protection.h"

#include <QRandomGenerator>

QString DeviceCredentials::protectKey(const QString& key)
{
    const QString stored = QString::fromLatin1(DataProtection::protect(key.toUtf8()));
    // An empty result counts as failure, because unprotectKey would later read a stored empty text
    // as no key at all.
    if (stored.isEmpty())
        throw StateError(QStringLiteral("No se pudo proteger la clave de sincronización en este equipo."));
    return stored;
}

QString DeviceCredentials::unprotectKey(const QString& stored)
{
    if (stored.isEmpty())
        return {};
    const std::optional<QByteArray> key = DataProtection::unprotect(stored.toUtf8());
    return key ? QString::fromUtf8(*key) : QString();
}

QCoro::Task<QString> DeviceCredentials::key(AppDatabase& db, QString companyId)
{
    QString name = keyPref(companyId);
    const std::optional<QString> stored = co_await db.getPref(std::move(name));
    co_return unprotectKey(stored.value_or(QString()));
}

QCoro::Task<void> DeviceCredentials::store(AppDatabase& db, QString companyId, QString key, QString series)
{
    // Protected before the transaction starts, so a StateError leaves both preferences untouched.
    const QString protectedKey = protectKey(key);
    auto work = [companyId, protectedKey, series](SqlExecutor& ex) {
        PrefStore::write(ex, keyPref(companyId), protectedKey);
        PrefStore::write(ex, seriesPref(companyId), series);
    };
    co_await db.transaction(std::move(work));
}

// Writes through the caller's executor, so the key and series share the fate of the caller's other
// writes.
void DeviceCredentials::store(SqlExecutor& ex, const QString& companyId, const QString& key, const QString& series)
{
    PrefStore::write(ex, keyPref(companyId), protectKey(key));
    PrefStore::write(ex, seriesPref(companyId), series);
}

QCoro::Task<QString> DeviceCredentials::enrolToken(AppDatabase& db, QString companyId)
{
    quint32 random[8];
    QRandomGenerator::system()->fillRange(random);
    QString fresh;
    // Each number is padded to eight hex digits (31 becomes 0000001f), so the token has 64
    // characters.
    for (quint32 r : random)
        fresh += QStringLiteral("%1").arg(r, 8, 16, QLatin1Char('0'));
    QString token;
    const QString protectedFresh = protectKey(fresh);
    QString name = enrolTokenPref(companyId);
    auto change = [protectedFresh](const std::optional<QString>& stored) -> std::optional<QString> {
        // A token that can still be read is kept; a missing or unreadable one gives way to the
        // fresh one.
        if (stored && !unprotectKey(*stored).isEmpty())
            return std::nullopt;
        return protectedFresh;
    };
    co_await PrefStore::update(db, name, std::move(change));
    // Read back rather than returning fresh, since an earlier token may have been kept.
    const std::optional<QString> stored = co_await db.getPref(std::move(name));
    co_return unprotectKey(stored.value_or(QString()));
}

QCoro::Task<bool> DeviceCredentials::revoked(AppDatabase& db, QString companyId)
{
    QString name = revokedPref(companyId);
    const std::optional<QString> stored = co_await db.getPref(std::move(name));
    co_return stored.value_or(QString()) == QLatin1String("1");
}

QCoro::Task<void> DeviceCredentials::markRevoked(AppDatabase& db, QString companyId)
{
    QString name = revokedPref(companyId);
    QString one = QStringLiteral("1");
    co_await db.setPref(std::move(name), std::move(one));
}
