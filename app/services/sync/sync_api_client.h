#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

class LowDelayHttp;

// The sync server answered a push or pull with a status other than 200:
// "Servidor respondió " + status + ": " + what went wrong. That is the
// "error" member of the server's JSON answer (flattened and cut), or else a
// description of the status: a body of any other kind (a proxy's HTML page)
// never reaches the screen; body() keeps it for the technical log.
class SyncError : public AppError {
public:
    SyncError(int status, const QString& body);
    int status() const { return m_status; }
    QString body() const { return m_body; }

private:
    int m_status;
    QString m_body;
};

// Total deadlines of the requests (health 8 s, push and pull 30 s); tests
// give shorter ones.
struct SyncTimeouts {
    std::chrono::milliseconds health{8'000};
    std::chrono::milliseconds request{30'000};
};

// The HTTP client of the cloud sync server. Every request carries
// "Content-Type: application/json" and "x-api-key"; TLS verification stays
// on. A client holds only its settings; one is built for each run.
class SyncApiClient {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using Query = QList<QPair<QString, QString>>;

    // The longest answers read: a pull, and any other answer. A longer one
    // fails the request like a lost connection.
    static constexpr qint64 maxPullBytes = 64 * 1024 * 1024;
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;

    SyncApiClient(QString baseUrl, QString apiKey, SyncTimeouts timeouts = {});
    // From the deployment settings (sync_url, sync_api_key).
    static SyncApiClient fromSettings(SyncTimeouts timeouts = {});

    // True only for status 200 within the health deadline; never fails.
    QCoro::Task<bool> healthCheck() const;
    // POST "/sync/push" {"company_id", "changes"}. Throws SyncError on a
    // status other than 200, TransportError on a time-out or network error.
    QCoro::Task<void> push(QString companyId, nlohmann::ordered_json changes) const;
    // GET "/sync/pull"?company_id&since: the decoded answer object. Throws
    // as push does, and AppError when the answer is not a JSON object.
    QCoro::Task<nlohmann::ordered_json> pull(QString companyId, qint64 since) const;

    // The base address with one trailing "/" removed, then the path and the
    // query parameters.
    QUrl _uri(const QString& path, const Query& query = {}) const;
    Headers _headers() const;

    const SyncTimeouts& timeouts() const { return m_timeouts; }

private:
    QString m_base;
    QString m_apiKey;
    SyncTimeouts m_timeouts;
    // The pushes of one client share a connection with Nagle's algorithm off
    // (see LowDelayHttp); made on the first push.
    mutable std::shared_ptr<LowDelayHttp> m_pushConnection;
};
