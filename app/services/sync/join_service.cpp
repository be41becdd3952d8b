/*
 * Joins this computer to a company in two stages, so that the one-time code is spent only once.
 * The first stage trades the code for a key and saves the answer as a pending join; the second,
 * shared by join and resume, pulls the changes into memory page by page and stores them in a
 * single transaction. That same transaction empties the pending preferences, so a join stays
 * resumable until its data is in place.
 */
#include "services/sync/join_service.h"

#include "data/app_database.h"
#include "data/clock.h"
#include "data/pref_store.h"
#include "data/sync_store.h"
#include "platform/computer_name.h"
#include "services/invoicing/json_text.h"
#include "services/sync/device_api.h"
#include "services/sync/device_credentials.h"

#include <cmath>

namespace {

// One pair for the whole program, not one per company: a later join overwrites the pending one. An
// empty text means that nothing is pending.
const QString pendingPref = QStringLiteral("join_pending");
const QString pendingKeyPref = QStringLiteral("join_pending_key");

QString unreachable(const TransportError& e)
{
    QString reason = e.text().trimmed();
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    return QStringLiteral("No se pudo conectar con el servidor de sincronización: ") + reason
           + QStringLiteral(" Revise la dirección del servidor y la conexión a internet, y vuelva a intentarlo.");
}

// Gives the time up to which an answer counts, used as the next pull's starting point. A fraction
// is rounded down (1000.7 gives 1000), so the mark does not run ahead of the server's time; a
// missing or non-numeric time falls back to _now().
qint64 serverTimeOf(const nlohmann::ordered_json& answer)
{
    const auto it = answer.find("server_time");
    if (it == answer.end() || !it->is_number())
        return _now();
    if (it->is_number_float())
        return qint64(std::floor(it->get<double>()));
    if (it->is_number_unsigned())
        return qint64(it->get<std::uint64_t>());
    return qint64(it->get<std::int64_t>());
}

} // namespace

// Looks only at the JSON text, not at the saved key, so resume can still refuse a join reported
// here when its key cannot be read.
QCoro::Task<std::optional<JoinService::Pending>> JoinService::pending(AppDatabase& db)
{
    QString name = pendingPref;
    const std::optional<QString> stored = co_await db.getPref(std::move(name));
    if (!stored || stored->isEmpty())
        co_return std::nullopt;
    // parseJson gives null for a text that is not JSON.
    const nlohmann::ordered_json doc = parseJson(stored->toUtf8());
    if (!doc.is_object() || !doc.contains("company_id") || !doc.at("company_id").is_string())
        co_return std::nullopt;
    Pending p;
    p.companyId = QString::fromStdString(doc.at("company_id").get<std::string>());
    p.total = doc.value("total", qint64(0));
    co_return p;
}

QCoro::Task<QString> JoinService::join(QString serverUrl, QString code, Progress progress)
{
    if (serverUrl.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("Escriba la dirección del servidor de sincronización."));
    const DeviceApi api(serverUrl.trimmed(), QString(), timeouts);
    // A code that normalizes to nothing is refused here, before any request is made.
    if (DeviceApi::normalizeCode(code).isEmpty())
        throw JoinRefusedError(QStringLiteral("wrong"));
    DeviceAdmission admitted;
    QString name = computerName();
    try {
        admitted = co_await api.join(code, std::move(name));
    } catch (const TransportError& e) {
        throw TransportError(unreachable(e));
    }
    // From here the server counts this computer in: keep its key, so that
    // a pull cut off is tried again without another code.
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    // The key is left out of this text, which is stored as plain JSON; it goes protected into its
    // own preference.
    doc["company_id"] = admitted.companyId.toStdString();
    doc["receipt_series"] = admitted.receiptSeries.toStdString();
    doc["total"] = admitted.totalChanges;
    const QString pendingText = QString::fromStdString(doc.dump());
    const QString protectedKey = DeviceCredentials::protectKey(admitted.key);
    auto keep = [pendingText, protectedKey](SqlExecutor& ex) {
        PrefStore::write(ex, pendingPref, pendingText);
        PrefStore::write(ex, pendingKeyPref, protectedKey);
    };
    // Both values are written together, as resume needs the text and the key.
    co_await m_db.transaction(std::move(keep));
    QString url = serverUrl.trimmed();
    co_return co_await _complete(std::move(url), admitted.companyId, admitted.key, admitted.receiptSeries,
                                 admitted.totalChanges, std::move(progress));
}

QCoro::Task<QString> JoinService::resume(QString serverUrl, Progress progress)
{
    if (serverUrl.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("Escriba la dirección del servidor de sincronización."));
    auto& db = m_db;
    QString name = pendingPref;
    QString keyName = pendingKeyPref;
    const std::optional<QString> stored = co_await db.getPref(std::move(name));
    const std::optional<QString> storedKey = co_await db.getPref(std::move(keyName));
    const nlohmann::ordered_json doc = parseJson(stored.value_or(QString()).toUtf8());
    const QString key = DeviceCredentials::unprotectKey(storedKey.value_or(QString()));
    // A key that cannot be read ends up here too: without it the pull cannot be made, so a new
    // code is needed.
    if (!doc.is_object() || !doc.contains("company_id") || !doc.at("company_id").is_string() || key.isEmpty())
        throw StateError(QStringLiteral("No hay ninguna unión pendiente en este equipo: escriba un código nuevo."));
    const QString companyId = QString::fromStdString(doc.at("company_id").get<std::string>());
    const QString series = QString::fromStdString(doc.value("receipt_series", std::string()));
    const qint64 total = doc.value("total", qint64(0));
    QString url = serverUrl.trimmed();
    co_return co_await _complete(std::move(url), companyId, key, series, total, std::move(progress));
}

// Collects the pages in memory, then stores them. Each page's server time becomes the next page's
// since: if the first answer says 500 with more to come, the second request asks from 500, and if
// that one says 620 and is the last, 620 is saved as the pull mark.
QCoro::Task<QString> JoinService::_complete(QString serverUrl, QString companyId, QString key, QString series,
                                            qint64 total, Progress progress)
{
    const SyncApiClient client(serverUrl, key, timeouts);
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    qint64 since = 0;
    qint64 mark = 0;
    // The callback may be empty, and calling an empty std::function throws.
    if (progress)
        progress(0, total);
    for (;;) {
        nlohmann::ordered_json answer;
        try {
            answer = co_await client.pull(companyId, since);
        } catch (const TransportError& e) {
            throw TransportError(unreachable(e));
        } catch (const SyncError& e) {
            // Gives DeviceApi the first chance to turn the status into an error of its own; if it
            // returns, the original SyncError goes on to the caller.
            DeviceApi::requireOk(SyncReply{e.status(), e.body().toUtf8()});
            throw;
        }
        mark = serverTimeOf(answer);
        const auto changesIt = answer.find("changes");
        bool empty = true;
        // Missing or null changes count as an empty page, while any other value that is not an
        // array ends the join.
        if (changesIt != answer.end() && !changesIt->is_null()) {
            if (!changesIt->is_array())
                throw SyncDataError(QStringLiteral("El servidor de sincronización envió una respuesta no válida."));
            empty = changesIt->empty();
            for (auto& change : *changesIt)
                all.push_back(std::move(change));
        }
        // The total is raised when more rows arrive than were announced: 130 received of 100 is
        // reported as 130 of 130.
        if (progress)
            progress(qint64(all.size()), std::max<qint64>(total, qint64(all.size())));
        const auto moreIt = answer.find("more");
        const bool more = moreIt != answer.end() && moreIt->is_boolean() && moreIt->get<bool>();
        // Besides the last page, an empty page or a time that did not advance ends the loop; with
        // since at 500 and an answer of 500, the same request would be repeated without end.
        if (!more || empty || mark <= since)
            break;
        since = mark;
    }
    // All of it at once, with the key, the series and the mark: a failure
    // leaves none of the company behind.
    const QString protectedKey = DeviceCredentials::protectKey(key);
    auto store = [companyId, all = std::move(all), mark, protectedKey, series](SqlExecutor& ex) {
        SyncStore::applyPull(ex, companyId, all);
        PrefStore::write(ex, SyncStore::pullMarkKey(companyId), QString::number(mark));
        PrefStore::write(ex, DeviceCredentials::keyPref(companyId), protectedKey);
        // An empty series is not written, so it does not blank one already stored.
        if (!series.isEmpty())
            PrefStore::write(ex, DeviceCredentials::seriesPref(companyId), series);
        // Clears a mark left by an earlier revocation, since revoked() is true only for the text
        // 1.
        PrefStore::write(ex, DeviceCredentials::revokedPref(companyId), QString());
        PrefStore::write(ex, pendingPref, QString());
        PrefStore::write(ex, pendingKeyPref, QString());
        const int companies =
            ex.scalar(QStringLiteral("SELECT COUNT(*) FROM companies WHERE id = ?"), {companyId}).toInt();
        // Checked after the changes are applied but inside the transaction, so the throw undoes
        // the emptied pending preferences as well and the join can be resumed.
        if (companies == 0)
            throw SyncDataError(QStringLiteral("El servidor de sincronización no envió la empresa; vuelva a intentarlo "
                                               "más tarde."));
    };
    co_await m_db.transaction(std::move(store));
    co_return companyId;
}
