#include "state/sync_provider.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"

#include <QPointer>
#include <exception>

SyncProvider::SyncProvider(AppDatabase& db, QObject* parent) : QObject(parent), m_service(db) {}

SyncProvider::~SyncProvider() = default;

bool SyncProvider::serverConfigured()
{
    return SyncService::serverConfigured();
}

void SyncProvider::configureAuto(const Company& company)
{
    // Removes the previous timer, so calling this again replaces the schedule instead of adding a
    // second one.
    dispose();
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("syncAutoTimer"));
    timer->setInterval(m_autoInterval);
    connect(timer, &QTimer::timeout, this, [this, company]() {
        // Automatic runs need a server; without one they leave the state alone.
        if (!serverConfigured() || m_state == SyncState::syncing)
            return;
        // The provider and company are parameters, not captures: a coroutine keeps its parameters,
        // while captures would vanish with the lambda once the timeout handler returns.
        auto run = [](QPointer<SyncProvider> self, Company c) -> QCoro::Task<void> {
            if (self)
                co_await self->syncNow(std::move(c));
        };
        fireAndForget(run(QPointer<SyncProvider>(this), company));
    });
    timer->start();
    m_timer = timer;
}

void SyncProvider::dispose()
{
    if (m_timer) {
        m_timer->stop();
        delete m_timer.data();
    }
    m_timer = nullptr;
}

QCoro::Task<bool> SyncProvider::syncNow(Company company)
{
    if (m_state == SyncState::syncing)
        co_return false;
    QPointer<SyncProvider> self(this);
    m_state = SyncState::syncing;
    m_lastError.reset();
    emit changed();

    std::optional<QString> failure;
    try {
        co_await m_service.synchronize(company);
    } catch (const AppError& e) {
        failure = e.text();
    } catch (...) {
        // A fault, not a failed run: written down, and the state still
        // leaves "syncing".
        writeBackgroundFailure(std::current_exception());
        failure = QStringLiteral("Error desconocido");
    }
    if (!self)
        co_return !failure;

    if (failure) {
        m_state = SyncState::error;
        m_lastError = failure;
        emit changed();
        co_return false;
    }
    m_state = SyncState::success;
    m_lastSync = QDateTime::currentDateTime();
    emit pulled(company.id);
    if (!self)
        co_return true;
    try {
        co_await refreshPending(company.id);
    } catch (const AppError&) {
        // The run itself succeeded; the count stays as it was.
        if (self)
            emit changed();
    }
    co_return true;
}

QCoro::Task<void> SyncProvider::refreshPending(QString companyId)
{
    QPointer<SyncProvider> self(this);
    // A failure here passes to the caller and leaves the old count.
    const int count = co_await m_service.pendingCount(companyId);
    if (!self)
        co_return;
    m_pending = count;
    emit changed();
}

void SyncProvider::runInBackground(const QString& companyId)
{
    if (!serverConfigured() || m_state == SyncState::syncing || m_backgroundRunning)
        return;
    fireAndForget(_background(companyId));
}

QCoro::Task<void> SyncProvider::_background(QString companyId)
{
    QPointer<SyncProvider> self(this);
    m_backgroundRunning = true;
    std::optional<QString> failure;
    try {
        co_await m_service.synchronizeCompany(companyId);
    } catch (const AppError& e) {
        failure = errorText(e);
    } catch (...) {
        // Not one of ours: logged as well, and shown as unknown.
        writeBackgroundFailure(std::current_exception());
        failure = QStringLiteral("Error desconocido");
    }
    if (!self)
        co_return;
    m_backgroundRunning = false;
    if (!failure) {
        emit pulled(companyId);
        co_return;
    }
    // A failure shows like any other run's (the badge, the login screen),
    // so that data that stopped arriving is seen.
    if (m_state != SyncState::syncing) {
        m_state = SyncState::error;
        m_lastError = failure;
        emit changed();
    }
}
