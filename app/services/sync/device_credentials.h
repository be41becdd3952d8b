#pragma once

#include "data/sql_executor.h"

#include <QCoro/QCoroTask>
#include <QString>

class AppDatabase;

// What this computer holds of its place in a company on the sync server,
// in local preferences (never synchronised): its own key (a secret, kept
// only in DataProtection's form), the receipt series the server gave it,
// the token of its enrolment (so that a lost answer can be asked again) and
// whether the server revoked it.
class DeviceCredentials {
public:
    static QString keyPref(const QString& companyId) { return QStringLiteral("device_key_") + companyId; }
    static QString seriesPref(const QString& companyId) { return QStringLiteral("device_receipt_series_") + companyId; }
    static QString enrolTokenPref(const QString& companyId) { return QStringLiteral("device_enrol_token_") + companyId; }
    static QString revokedPref(const QString& companyId) { return QStringLiteral("device_revoked_") + companyId; }

    // The computer's key for the company; empty when it has none (or it can
    // no longer be read on this computer).
    static QCoro::Task<QString> key(AppDatabase& db, QString companyId);
    // Keeps the key and the series; throws StateError when the key cannot
    // be protected.
    static QCoro::Task<void> store(AppDatabase& db, QString companyId, QString key, QString series);
    static void store(SqlExecutor& ex, const QString& companyId, const QString& key, const QString& series);

    // The token of this computer's enrolment of the company, made once.
    static QCoro::Task<QString> enrolToken(AppDatabase& db, QString companyId);

    static QCoro::Task<bool> revoked(AppDatabase& db, QString companyId);
    static QCoro::Task<void> markRevoked(AppDatabase& db, QString companyId);

    // The protected form of a key; throws StateError when it cannot be made.
    static QString protectKey(const QString& key);
    static QString unprotectKey(const QString& stored);
};
