#pragma once

#include "core/errors.h"
#include "services/sync/sync_api_client.h"
#include "services/sync/sync_request.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class AppDatabase;

// The sync server no longer accepts this computer's key: an administrator
// took it out of the company. The computer stops syncing and keeps its data.
class DeviceRevokedError : public AppError {
public:
    DeviceRevokedError();
};

// A join code the server refused: reason "wrong", "used" or "expired".
class JoinRefusedError : public AppError {
public:
    explicit JoinRefusedError(const QString& reason);
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

// The server already holds the company: it cannot be enrolled again.
class CompanyExistsError : public AppError {
public:
    CompanyExistsError();
};

// Another computer of the company holds (or held) the receipt series.
class SeriesTakenError : public AppError {
public:
    explicit SeriesTakenError(const QString& series);
};

// A computer let into a company by the server.
struct DeviceAdmission {
    QString companyId;
    // This computer's own key: a secret, kept only through DataProtection.
    QString key;
    QString receiptSeries;
    qint64 deviceId = 0;
    // Changes the company holds on the server (the size of the first pull).
    qint64 totalChanges = 0;
};

struct JoinCode {
    QString code;
    QDateTime expiresAt;
};

struct DeviceInfo {
    qint64 id = 0;
    QString name;
    QString receiptSeries;
    std::optional<QDateTime> lastSync;
    bool revoked = false;
    // The computer asking.
    bool current = false;
};

// The sync server's routes for a shop's computers: enrolment of a new
// company, join codes, joining, the list of the company's computers,
// revocation and a computer's own receipt series. Answers are checked and
// bounded; the server's own texts never reach the screen.
class DeviceApi {
public:
    DeviceApi(QString baseUrl, QString key, SyncTimeouts timeouts = {});

    // The code as the server knows it: upper case, spaces and dashes
    // dropped; empty when it cannot be a code (8 letters and digits without
    // 0, 1, I, L or O).
    static QString normalizeCode(const QString& typed);
    // A series as the server takes it (1 to 10 capital letters or digits),
    // empty when not one.
    static QString normalizeSeries(const QString& typed);

    QCoro::Task<DeviceAdmission> enrol(QString companyId, QString deviceName, QString enrolSecret,
                                       QString enrolToken) const;
    QCoro::Task<DeviceAdmission> join(QString code, QString deviceName) const;
    QCoro::Task<JoinCode> createJoinCode(QString companyId) const;
    QCoro::Task<QList<DeviceInfo>> devices(QString companyId) const;
    QCoro::Task<void> revoke(QString companyId, qint64 deviceId) const;
    // This computer takes the series; throws SeriesTakenError when another
    // computer of the company holds it. Returns the series as stored.
    QCoro::Task<QString> claimSeries(QString companyId, QString series) const;

    // Throws DeviceRevokedError for a 401 that says the key was revoked,
    // SyncError for any other status but 200.
    static void requireOk(const SyncReply& reply);

private:
    // A POST of a JSON body to one of the routes, with this computer's key.
    QCoro::Task<SyncReply> post(QString path, QByteArray body) const;

    SyncApiClient m_client;
};

// This computer takes the series for the company on the sync server (when
// one is configured and this computer has its key there); throws
// SeriesTakenError when another computer holds it and TransportError, with
// what to do, when the server cannot be asked. Without a server or a key of
// its own there is nobody to ask and nothing is refused.
QCoro::Task<void> claimSeriesOnServer(AppDatabase& db, QString companyId, QString series);
