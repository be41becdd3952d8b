#include "services/sync/sync_service.h"

#include "data/clock.h"
#include "platform/computer_name.h"
#include "platform/deployment_settings.h"
#include "services/sync/device_api.h"
#include "services/sync/device_credentials.h"

#include <cmath>
#include <exception>
#include <optional>

namespace {

// This computer's own key for the company. A company without one is
// enrolled with the deployment's enrolment secret (the first run that
// reaches the server after its registration); older setups fall back on
// the shared key.
QCoro::Task<QString> keyFor(AppDatabase& db, QString companyId, SyncTimeouts timeouts)
{
    QString key = co_await DeviceCredentials::key(db, companyId);
    if (!key.isEmpty())
        co_return key;
    const QString secret = DeploymentSettings::enrolSecret();
    const QString shared = DeploymentSettings::syncApiKey();
    if (!secret.isEmpty()) {
        const QString token = co_await DeviceCredentials::enrolToken(db, companyId);
        const DeviceApi api(DeploymentSettings::syncUrl(), QString(), timeouts);
        QString name = computerName();
        try {
            const DeviceAdmission admitted = co_await api.enrol(companyId, std::move(name), secret, token);
            co_await DeviceCredentials::store(db, companyId, admitted.key, admitted.receiptSeries);
            co_return admitted.key;
        } catch (const CompanyExistsError&) {
            if (shared.isEmpty())
                throw;
        }
    }
    if (shared.isEmpty())
        throw StateError(QStringLiteral("Este equipo no tiene clave para el servidor de sincronización: únalo a la "
                                        "empresa con un código, o configure la clave de alta (enrol_secret)."));
    co_return shared;
}

} // namespace

SyncService::SyncService(AppDatabase& db) : m_db(db), m_store(db) {}

bool SyncService::serverConfigured()
{
    return !DeploymentSettings::syncUrl().trimmed().isEmpty();
}

QCoro::Task<void> SyncService::synchronize(Company company)
{
    co_await synchronizeCompany(company.id);
}

QCoro::Task<void> SyncService::synchronizeCompany(QString companyId)
{
    if (!serverConfigured())
        throw StateError(QStringLiteral("No hay servidor de sincronización configurado."));
    if (co_await DeviceCredentials::revoked(m_db, companyId))
        throw DeviceRevokedError();
    const QString key = co_await keyFor(m_db, companyId, timeouts);
    const SyncApiClient client(DeploymentSettings::syncUrl(), key, timeouts);
    try {
        co_await _push(client, companyId);
        co_await _pull(client, companyId);
        co_return;
    } catch (const SyncError& e) {
        // Only a key of its own can be revoked; a shared key's 401 is a
        // setting to mend, not this computer's fate.
        bool revoked = false;
        try {
            DeviceApi::requireOk(SyncReply{e.status(), e.body().toUtf8()});
        } catch (const DeviceRevokedError&) {
            revoked = true;
        } catch (const AppError&) {
            // Another refusal: the run's own error stands.
        }
        if (!revoked)
            throw;
    }
    co_await DeviceCredentials::markRevoked(m_db, companyId);
    throw DeviceRevokedError();
}

QCoro::Task<int> SyncService::pendingCount(QString companyId)
{
    co_return co_await m_store.pendingCount(companyId);
}

QCoro::Task<void> SyncService::_push(const SyncApiClient& client, QString companyId)
{
    // While a batch is on its way, the database thread marks the one before
    // it and reads the entries after it (a row written again meanwhile is
    // queued anew after them and goes with a later batch). Every task
    // started is awaited before this returns, whatever failed.
    std::exception_ptr failure;
    std::optional<QCoro::Task<void>> marking;
    SyncBatch batch = co_await m_store.readBatch(companyId);
    while (batch.entries > 0) {
        const bool full = batch.entries == SyncStore::batchSize;
        std::optional<QCoro::Task<SyncBatch>> reading;
        if (full)
            reading.emplace(m_store.readBatch(companyId, batch.seqs.last()));
        try {
            if (!batch.changes.empty())
                co_await client.push(companyId, batch.changes);
        } catch (...) {
            failure = std::current_exception();
        }
        SyncBatch next;
        if (reading) {
            try {
                next = co_await *reading;
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (marking) {
            try {
                co_await *marking;
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
            marking.reset();
        }
        if (failure)
            break;
        marking.emplace(m_store.markUploaded(std::move(batch)));
        batch = std::move(next);
    }
    if (marking) {
        try {
            co_await *marking;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> SyncService::_pull(const SyncApiClient& client, QString companyId)
{
    // A server may answer in pages, marking with "more": true that the rest
    // must be asked for; each page is merged in its own transaction and the
    // mark advanced after it, so an interrupted run resumes where it stopped.
    qint64 since = co_await m_store.pullMark(companyId);
    for (;;) {
        nlohmann::ordered_json answer = co_await client.pull(companyId, since);

        qint64 serverTime = _now();
        const auto timeIt = answer.find("server_time");
        if (timeIt != answer.end() && timeIt->is_number()) {
            if (timeIt->is_number_float())
                serverTime = qint64(std::floor(timeIt->get<double>()));
            else if (timeIt->is_number_unsigned())
                serverTime = qint64(timeIt->get<std::uint64_t>());
            else
                serverTime = qint64(timeIt->get<std::int64_t>());
        }

        nlohmann::ordered_json changes = nlohmann::ordered_json::array();
        const auto changesIt = answer.find("changes");
        if (changesIt != answer.end() && !changesIt->is_null()) {
            if (!changesIt->is_array())
                throw SyncDataError(QStringLiteral("El servidor de sincronización envió una respuesta no válida."));
            changes = std::move(*changesIt);
        }
        const bool empty = changes.empty();
        co_await m_store.applyPull(companyId, std::move(changes));
        co_await m_store.setPullMark(companyId, serverTime);

        const auto moreIt = answer.find("more");
        const bool more = moreIt != answer.end() && moreIt->is_boolean() && moreIt->get<bool>();
        // Another page only when this one moved the mark forward: a server
        // that keeps saying "more" without progress cannot hold the run.
        if (!more || empty || serverTime <= since)
            co_return;
        since = serverTime;
    }
}
