#pragma once

#include "services/sync/sync_api_client.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class AppDatabase;

// Brings this computer into a company another computer already holds on
// the sync server: the server takes the one-time code and answers the
// company, a key of this computer's own and its receipt series; then the
// whole company is pulled, page after page, and stored in one transaction
// with the key and the pull mark. Until that transaction commits nothing of
// the company is on this computer, only the key of the join under way
// (protected), so that a pull cut halfway is tried again without a new code.
class JoinService {
public:
    // Rows received so far and the total the server announced.
    using Progress = std::function<void(qint64 received, qint64 total)>;

    struct Pending {
        QString companyId;
        qint64 total = 0;
    };

    explicit JoinService(AppDatabase& db) : m_db(db) {}

    SyncTimeouts timeouts;

    // A join whose pull has not completed yet.
    static QCoro::Task<std::optional<Pending>> pending(AppDatabase& db);

    // Uses the code; returns the company id once the company is stored.
    // Throws JoinRefusedError (nothing stored), TransportError with what to
    // do, or the pull's failure (the join stays pending).
    QCoro::Task<QString> join(QString serverUrl, QString code, Progress progress);
    // Completes the pending join against the server.
    QCoro::Task<QString> resume(QString serverUrl, Progress progress);

private:
    AppDatabase& m_db;
    QCoro::Task<QString> _complete(QString serverUrl, QString companyId, QString key, QString series, qint64 total,
                                   Progress progress);
};
