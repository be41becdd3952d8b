#pragma once

#include "data/records/company.h"
#include "services/sync/sync_service.h"
#include "services/sync/sync_state.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

class AppDatabase;

// The application-wide state of the cloud synchronisation: runs it on demand
// and every 5 minutes, remembers the outcome of the last run and the number
// of changes waiting to be uploaded, and emits changed() after each change.
class SyncProvider : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultAutoInterval{300'000};

    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open.
    explicit SyncProvider(AppDatabase& db, QObject* parent = nullptr);
    ~SyncProvider() override;

    SyncState state() const { return m_state; }
    // Text of the error that ended the last failed run.
    const std::optional<QString>& lastError() const { return m_lastError; }
    // End of the last successful run in this process (local time).
    const std::optional<QDateTime>& lastSync() const { return m_lastSync; }
    // Queue entries of the company, as last counted.
    int pending() const { return m_pending; }

    // Replaces the automatic timer: every interval (300 s) a run of syncNow
    // for that company. Ticks do nothing while no server is configured.
    void configureAuto(const Company& company);
    // Runs one synchronisation. False at once while a run is in progress;
    // false with state error and lastError on failure (never throws); true
    // with state success, lastSync and a recount of pending on success.
    QCoro::Task<bool> syncNow(Company company);
    // pending = the company's queue entries; notifies.
    QCoro::Task<void> refreshPending(QString companyId);
    // One run for a company in the background (the login screen starts it
    // for the first company). A success leaves the state alone; a failure
    // sets state error and lastError and notifies. Does nothing without a
    // server or while a run is going on.
    void runInBackground(const QString& companyId);
    // Stops the automatic timer.
    void dispose();
    // Whether the background run of runInBackground is still going.
    bool backgroundRunning() const { return m_backgroundRunning; }

    // Whether a sync server is configured (deployment settings).
    static bool serverConfigured();

    // Seams for tests: the automatic interval (applies to the next
    // configureAuto) and the service with its request time-outs.
    void setAutoInterval(std::chrono::milliseconds interval) { m_autoInterval = interval; }
    const QTimer* autoTimer() const { return m_timer.data(); }
    SyncService& service() { return m_service; }

signals:
    void changed();
    // A run of syncNow or runInBackground brought the company's changes in.
    void pulled(const QString& companyId);

private:
    QCoro::Task<void> _background(QString companyId);

    SyncService m_service;
    SyncState m_state = SyncState::idle;
    std::optional<QString> m_lastError;
    std::optional<QDateTime> m_lastSync;
    int m_pending = 0;
    bool m_backgroundRunning = false;
    QPointer<QTimer> m_timer;
    std::chrono::milliseconds m_autoInterval = defaultAutoInterval;
};
