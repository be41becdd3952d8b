/*
 * Talks to the sync server about a shop's computers: it builds JSON requests, turns refusals into
 * typed errors and checks answers before handing them on. The API methods share one path: build
 * the body, send it, deal with the statuses that mean something special for that route, call
 * requireOk for the rest, then read the fields. The small readers return an empty text or -1 for a
 * bad field, and the caller decides whether that spoils the whole answer. The free function at the
 * end claims a series with the stored key, if there is a server and a key.
 */
#include "services/sync/device_api.h"

#include "platform/deployment_settings.h"
#include "services/invoicing/json_text.h"
#include "services/sync/device_credentials.h"

#include <QRegularExpression>

namespace {

const QString codeAlphabet = QStringLiteral("23456789ABCDEFGHJKMNPQRSTUVWXYZ");

// Never returns, so code after a failed check can rely on the values it tested. The fixed message
// carries nothing of what the server sent.
[[noreturn]] void invalidAnswer()
{
    throw AppError(QStringLiteral("El servidor de sincronización envió una respuesta no válida."));
}

// Meant for refusals, whose body may not be JSON: it then returns an empty text, which matches
// none of the known reasons.
QString reasonOf(const QByteArray& body)
{
    // parseJson gives null for a text that is not JSON.
    const nlohmann::ordered_json doc = parseJson(body);
    if (doc.is_object()) {
        const auto it = doc.find("reason");
        if (it != doc.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>()).left(40);
    }
    return {};
}

// Unlike reasonOf, this one throws when the body is not a JSON object, because its callers cannot
// go on without the fields.
nlohmann::ordered_json objectOf(const QByteArray& body)
{
    const nlohmann::ordered_json doc = parseJson(body);
    if (!doc.is_object())
        invalidAnswer();
    return doc;
}

QString textOf(const nlohmann::ordered_json& doc, const char* name, qsizetype maxChars)
{
    const auto it = doc.find(name);
    if (it == doc.end() || !it->is_string())
        return {};
    const QString text = QString::fromStdString(it->get<std::string>());
    // A text that is too long becomes empty instead of being cut, so a shortened id or key is
    // never taken for a real one. Callers see it just like a missing field.
    return text.size() <= maxChars ? text : QString();
}

qint64 wholeOf(const nlohmann::ordered_json& doc, const char* name)
{
    const auto it = doc.find(name);
    // A number with a fraction part, even 5.0, is not an integer here and gives -1, as does a
    // number sent as text.
    if (it == doc.end() || !it->is_number_integer())
        return -1;
    return it->get<qint64>();
}

// Exactly 48 lower-case hexadecimal digits; capitals are refused.
bool wellFormedKey(const QString& key)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{48}$"));
    return hex.match(key).hasMatch();
}

QByteArray bodyOf(const nlohmann::ordered_json& doc)
{
    return QByteArray::fromStdString(doc.dump());
}

DeviceAdmission admissionOf(const QByteArray& body)
{
    const nlohmann::ordered_json doc = objectOf(body);
    DeviceAdmission a;
    a.companyId = textOf(doc, "company_id", 512);
    a.key = textOf(doc, "device_key", 48);
    a.receiptSeries = DeviceApi::normalizeSeries(textOf(doc, "receipt_series", 10));
    a.deviceId = wholeOf(doc, "device_id");
    // The total is the one number that may be missing: -1 becomes 0 and the admission still
    // stands.
    a.totalChanges = std::max<qint64>(0, wholeOf(doc, "total_changes"));
    // Shared by enrol and join: both need a company, a well-formed key, a valid series and an id.
    // An id of 0 is accepted.
    if (a.companyId.trimmed().isEmpty() || !wellFormedKey(a.key) || a.receiptSeries.isEmpty() || a.deviceId < 0)
        invalidAnswer();
    return a;
}

} // namespace

DeviceRevokedError::DeviceRevokedError()
    : AppError(QStringLiteral("Este equipo fue retirado de la empresa por un administrador y ya no se sincroniza. "
                              "Sus datos se conservan en este equipo; para volver a sincronizar, pida un código "
                              "nuevo y únase otra vez."))
{
}

namespace {

QString joinRefusalText(const QString& reason)
{
    const QString askNew = QStringLiteral(" Pida un código nuevo en un equipo de la empresa (Configuración → "
                                          "Sincronización → Agregar equipo) y escríbalo aquí.");
    if (reason == QLatin1String("used"))
        return QStringLiteral("Ese código ya se usó.") + askNew;
    if (reason == QLatin1String("expired"))
        return QStringLiteral("Ese código venció: vale solo 15 minutos.") + askNew;
    // The text for "wrong", and for any reason other than the two above.
    return QStringLiteral("El código no es válido. Revise que lo escribió tal como aparece (8 letras y números) "
                          "o pida uno nuevo en un equipo de la empresa (Configuración → Sincronización → "
                          "Agregar equipo).");
}

} // namespace

// The base class gets the text for the user, while the short reason is kept for code that has to
// tell the cases apart.
JoinRefusedError::JoinRefusedError(const QString& reason) : AppError(joinRefusalText(reason)), m_reason(reason) {}

CompanyExistsError::CompanyExistsError()
    : AppError(QStringLiteral("El servidor de sincronización ya tiene esta empresa. Para sincronizar este equipo, "
                              "únalo a la empresa con un código de un equipo que ya la sincroniza."))
{
}

SeriesTakenError::SeriesTakenError(const QString& series)
    : AppError(QStringLiteral("Otro equipo de la empresa ya usa o usó la serie ") + series
               + QStringLiteral("; elija otra."))
{
}

DeviceApi::DeviceApi(QString baseUrl, QString key, SyncTimeouts timeouts)
    : m_client(std::move(baseUrl), std::move(key), timeouts)
{
}

// The arguments are taken by value because a coroutine can outlive the caller's temporaries while
// it is suspended. The client is copied for the same request, so it does not depend on m_client
// while waiting.
QCoro::Task<SyncReply> DeviceApi::post(QString path, QByteArray body) const
{
    QByteArray method = QByteArrayLiteral("POST");
    SyncApiClient::Query none;
    std::optional<QByteArray> sent = std::move(body);
    SyncApiClient::Headers extra;
    co_return co_await syncRequest(SyncApiClient(m_client), std::move(method), std::move(path), std::move(none),
                                   std::move(sent), std::move(extra));
}

QString DeviceApi::normalizeCode(const QString& typed)
{
    // Overlong input is refused before it is walked through.
    if (typed.size() > 64)
        return {};
    QString code;
    for (QChar c : typed) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('-'))
            continue;
        const QChar up = c.toUpper();
        // One foreign character refuses the whole code instead of being skipped: "abcd-2345" gives
        // "ABCD2345", while "ABCD 2340" gives an empty text because of the 0.
        if (!codeAlphabet.contains(up))
            return {};
        code += up;
    }
    return code.size() == 8 ? code : QString();
}

QString DeviceApi::normalizeSeries(const QString& typed)
{
    static const QRegularExpression series(QStringLiteral("^[A-Z0-9]{1,10}$"));
    const QString s = typed.trimmed().toUpper();
    // " b1 " gives "B1"; "B-1" gives an empty text, since inner signs are not dropped.
    return series.match(s).hasMatch() ? s : QString();
}

void DeviceApi::requireOk(const SyncReply& reply)
{
    if (reply.status == 200)
        return;
    // The status alone is not enough: a 401 without the reason "revoked" goes on as a SyncError.
    // Methods that give a status their own meaning must test it before calling this.
    if (reply.status == 401 && reasonOf(reply.body) == QLatin1String("revoked"))
        throw DeviceRevokedError();
    throw SyncError(reply.status, QString::fromUtf8(reply.body));
}

QCoro::Task<DeviceAdmission> DeviceApi::enrol(QString companyId, QString deviceName, QString enrolSecret,
                                              QString enrolToken) const
{
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["company_id"] = companyId.toStdString();
    doc["device_name"] = deviceName.toStdString();
    doc["enrol_token"] = enrolToken.toStdString();
    std::optional<QByteArray> body = bodyOf(doc);
    SyncApiClient::Headers extra;
    // The secret travels in a header of its own, which is why this method does not use post.
    extra.append(qMakePair(QByteArrayLiteral("x-enrol-secret"), enrolSecret.toUtf8()));
    QByteArray method = QByteArrayLiteral("POST");
    QString path = QStringLiteral("/enrol");
    SyncApiClient::Query none;
    const SyncReply reply =
        co_await syncRequest(SyncApiClient(m_client), std::move(method), std::move(path), std::move(none), std::move(body),
                             std::move(extra));
    if (reply.status == 409)
        throw CompanyExistsError();
    // Must come before requireOk: on this route a 401 is about the enrolment secret, and requireOk
    // would report it as a sync error or a revoked key.
    if (reply.status == 401 || reply.status == 403)
        throw AppError(QStringLiteral("El servidor de sincronización no aceptó la clave de alta de este equipo "
                                      "(enrol_secret). Revise la configuración de la instalación."));
    requireOk(reply);
    DeviceAdmission a = admissionOf(reply.body);
    // The key in the answer belongs to the company named there, so an answer for another company
    // must not be returned as this one's.
    if (a.companyId != companyId)
        invalidAnswer();
    co_return a;
}

QCoro::Task<DeviceAdmission> DeviceApi::join(QString code, QString deviceName) const
{
    const QString normalized = normalizeCode(code);
    // A code that cannot be valid is refused without asking the server, with the same reason a
    // refusal by the server would give.
    if (normalized.isEmpty())
        throw JoinRefusedError(QStringLiteral("wrong"));
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["code"] = normalized.toStdString();
    doc["device_name"] = deviceName.toStdString();
    QString path = QStringLiteral("/devices/join");
    QByteArray body = bodyOf(doc);
    const SyncReply reply = co_await post(std::move(path), std::move(body));
    if (reply.status == 403) {
        const QString reason = reasonOf(reply.body);
        // Unknown or missing reasons become "wrong", so callers have just three to handle.
        throw JoinRefusedError(reason == QLatin1String("used") || reason == QLatin1String("expired")
                                   ? reason
                                   : QStringLiteral("wrong"));
    }
    requireOk(reply);
    co_return admissionOf(reply.body);
}

QCoro::Task<JoinCode> DeviceApi::createJoinCode(QString companyId) const
{
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["company_id"] = companyId.toStdString();
    QString path = QStringLiteral("/devices/join-code");
    QByteArray body = bodyOf(doc);
    const SyncReply reply = co_await post(std::move(path), std::move(body));
    requireOk(reply);
    const nlohmann::ordered_json answer = objectOf(reply.body);
    JoinCode code;
    // Up to 16 characters are read so that a code written with spaces or dashes still passes;
    // normalizeCode then brings it down to 8.
    code.code = normalizeCode(textOf(answer, "code", 16));
    const qint64 expires = wholeOf(answer, "expires_at");
    // The time is in milliseconds since the epoch. A missing one reads as -1 and is refused here
    // too.
    if (code.code.isEmpty() || expires <= 0)
        invalidAnswer();
    code.expiresAt = QDateTime::fromMSecsSinceEpoch(expires).toLocalTime();
    co_return code;
}

QCoro::Task<QList<DeviceInfo>> DeviceApi::devices(QString companyId) const
{
    SyncApiClient::Query query;
    query.append(qMakePair(QStringLiteral("company_id"), companyId));
    // Left empty because a GET sends no body; the company goes in the query instead.
    std::optional<QByteArray> noBody;
    QByteArray method = QByteArrayLiteral("GET");
    QString path = QStringLiteral("/devices");

    SyncApiClient::Headers extra;
    const SyncReply reply = co_await syncRequest(SyncApiClient(m_client), std::move(method), std::move(path), std::move(query),
                                                 std::move(noBody), std::move(extra));
    requireOk(reply);
    const nlohmann::ordered_json answer = objectOf(reply.body);
    QList<DeviceInfo> list;
    const auto it = answer.find("devices");
    if (it == answer.end() || !it->is_array())
        invalidAnswer();
    for (const auto& d : *it) {
        // Entries that are not objects are passed over, and the list stops growing at 1000
        // computers.
        if (!d.is_object() || list.size() >= 1000)
            continue;
        DeviceInfo info;
        info.id = wholeOf(d, "id");
        info.name = textOf(d, "name", 200);
        info.receiptSeries = textOf(d, "receipt_series", 10);
        const qint64 last = wholeOf(d, "last_sync");
        // A missing or null time reads as -1 and leaves lastSync empty, instead of showing a date
        // around 1970.
        if (last > 0)
            info.lastSync = QDateTime::fromMSecsSinceEpoch(last).toLocalTime();
        info.revoked = d.value("revoked", false) == true;
        info.current = d.value("current", false) == true;
        // An entry without a valid id is dropped, since revoke needs the id to name the computer.
        // The other entries are kept.
        if (info.id < 0)
            continue;
        list.append(info);
    }
    co_return list;
}

QCoro::Task<void> DeviceApi::revoke(QString companyId, qint64 deviceId) const
{
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["company_id"] = companyId.toStdString();
    doc["device_id"] = deviceId;
    QString path = QStringLiteral("/devices/revoke");
    QByteArray body = bodyOf(doc);
    const SyncReply reply = co_await post(std::move(path), std::move(body));
    // Tested before requireOk, which would turn it into a general SyncError.
    if (reply.status == 404)
        throw AppError(QStringLiteral("Ese equipo ya no está activo en la empresa."));
    requireOk(reply);
}

QCoro::Task<QString> DeviceApi::claimSeries(QString companyId, QString series) const
{
    const QString wanted = normalizeSeries(series);
    if (wanted.isEmpty())
        throw ArgumentError(QStringLiteral("La serie debe tener de 1 a 10 letras o números."));
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["company_id"] = companyId.toStdString();
    doc["receipt_series"] = wanted.toStdString();
    QString path = QStringLiteral("/devices/series");
    QByteArray body = bodyOf(doc);
    const SyncReply reply = co_await post(std::move(path), std::move(body));
    if (reply.status == 409)
        throw SeriesTakenError(wanted);
    // Only this reason gets the advice to sync once; any other 403 falls through to requireOk.
    if (reply.status == 403 && reasonOf(reply.body) == QLatin1String("not_a_device"))
        throw StateError(QStringLiteral("Este equipo aún no tiene clave propia del servidor de sincronización; "
                                        "sincronice una vez y vuelva a intentarlo."));
    requireOk(reply);
    const nlohmann::ordered_json answer = objectOf(reply.body);
    const QString stored = normalizeSeries(textOf(answer, "receipt_series", 10));
    // Status 200 already means the claim was accepted, so an answer without a usable series falls
    // back to the one asked for.
    co_return stored.isEmpty() ? wanted : stored;
}

QCoro::Task<void> claimSeriesOnServer(AppDatabase& db, QString companyId, QString series)
{
    const QString url = DeploymentSettings::syncUrl().trimmed();
    // An empty address means there is no server to ask, so the series is accepted without a check;
    // the same holds below for a missing key.
    if (url.isEmpty())
        co_return;
    const QString key = co_await DeviceCredentials::key(db, companyId);
    if (key.isEmpty())
        co_return;
    const DeviceApi api(url, key);
    // Only a transport failure is reworded, to say what could not be checked. SeriesTakenError
    // passes through unchanged, so the caller can tell a taken series from a lost connection.
    try {
        co_await api.claimSeries(companyId, series);
    } catch (const TransportError& e) {
        throw TransportError(QStringLiteral("No se pudo consultar al servidor de sincronización si la serie está libre (")
                             + e.text() + QStringLiteral("). Vuelva a intentarlo con conexión."));
    }
}
