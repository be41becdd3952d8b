#include "services/sync/sync_api_client.h"
#include "core/errors.h"
#include "data/app_database.h"

#include "services/invoicing/json_text.h"
#include "services/net/network_access.h"
#include "services/sync/low_delay_http.h"
#include "services/sync/sync_request.h"

#include "platform/deployment_settings.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <memory>
#include <optional>

namespace {


struct Answer {
    int status = 0;
    QByteArray body;
};

// The API key travels in a header, so it only goes over TLS; plain http is
// accepted for a server on this computer alone.
void checkAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        throw TransportError(QStringLiteral("La dirección del servidor de sincronización no es válida."));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return;
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return;
    throw TransportError(QStringLiteral("La dirección del servidor de sincronización debe usar https."));
}

// One request over the UI thread's network access manager. The time-out is
// a total deadline for the whole exchange.
QCoro::Task<Answer> exchange(QByteArray method, QUrl url, SyncApiClient::Headers headers,
                             std::optional<QByteArray> body, std::chrono::milliseconds timeout, qint64 maxBytes)
{
    checkAddress(url);
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(0);
    // The API key goes with every request: a redirect is followed only on
    // the same scheme, host and port, so it never leaves the https address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    QNetworkReply* raw = body ? networkAccess().sendCustomRequest(request, method, *body)
                              : networkAccess().sendCustomRequest(request, method);
    ReplyPtr reply(raw);
    const std::shared_ptr<BoundedBody> answerBody = BoundedBody::collect(raw, maxBytes);

    // The deadline aborts the reply; the reply's own finished() then ends
    // the wait, so the coroutine resumes exactly once.
    auto timedOut = std::make_shared<bool>(false);
    auto* deadline = new QTimer(reply.get());
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply.get(), [raw, timedOut]() {
        *timedOut = true;
        raw->abort();
    });
    deadline->start(timeout);
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    deadline->stop();
    if (*timedOut)
        throw TransportError(QStringLiteral("El servidor de sincronización no respondió a tiempo."));
    if (answerBody->tooLarge())
        throw TransportError(QStringLiteral("La respuesta del servidor de sincronización supera el límite de ")
                             + sizeText(maxBytes) + QStringLiteral(" y no se leyó."));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // Codes below ContentAccessDenied are failures of the connection itself
    // (refused, closed mid-answer, TLS, proxy); the others carry a status.
    if (status == 0 || (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied))
        throw TransportError(transportErrorText(*reply));
    co_return Answer{status, answerBody->take()};
}

void requireOk(const Answer& answer)
{
    if (answer.status != 200)
        throw SyncError(answer.status, QString::fromUtf8(answer.body));
}

} // namespace

namespace {

QString statusDescription(int status)
{
    switch (status) {
    case 400: return QStringLiteral("rechazó los cambios enviados.");
    case 401: return QStringLiteral("no aceptó la clave de este equipo.");
    case 403: return QStringLiteral("la clave de este equipo no tiene acceso a la empresa.");
    case 404: return QStringLiteral("no reconoce la solicitud; revise la dirección del servidor.");
    case 413: return QStringLiteral("los cambios enviados superan lo que acepta.");
    case 429: return QStringLiteral("demasiadas solicitudes; se reintentará más tarde.");
    default: break;
    }
    if (status >= 500 && status <= 599)
        return QStringLiteral("no disponible por ahora; se reintentará más tarde.");
    return QStringLiteral("respuesta no esperada.");
}

QString refusalText(int status, const QString& body)
{
    QString said;
    const nlohmann::ordered_json doc = parseJson(body);
    if (doc.is_object()) {
        const auto it = doc.find("error");
        if (it != doc.end() && it->is_string())
            said = serverText(QString::fromStdString(it->get<std::string>()));
    }
    return QStringLiteral("Servidor respondió ") + QString::number(status) + QStringLiteral(": ")
           + (said.isEmpty() ? statusDescription(status) : said);
}

} // namespace

SyncError::SyncError(int status, const QString& body)
    : AppError(refusalText(status, body)), m_status(status), m_body(body)
{
}

SyncApiClient::SyncApiClient(QString baseUrl, QString apiKey, SyncTimeouts timeouts)
    : m_base(std::move(baseUrl)), m_apiKey(std::move(apiKey)), m_timeouts(timeouts)
{
}

SyncApiClient SyncApiClient::fromSettings(SyncTimeouts timeouts)
{
    return SyncApiClient(DeploymentSettings::syncUrl(), DeploymentSettings::syncApiKey(), timeouts);
}

QUrl SyncApiClient::_uri(const QString& path, const Query& query) const
{
    QString base = m_base.trimmed();
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + path);
    if (!query.isEmpty()) {
        QUrlQuery q;
        for (const auto& [key, value] : query)
            q.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(key)),
                           QString::fromUtf8(QUrl::toPercentEncoding(value)));
        url.setQuery(q);
    }
    return url;
}

SyncApiClient::Headers SyncApiClient::_headers() const
{
    // The server gives this computer only the columns its schema version has.
    return {{"Content-Type", "application/json"},
            {"x-api-key", m_apiKey.toUtf8()},
            {"x-kalmora-schema", QByteArray::number(AppDatabase::schemaVersion)}};
}

QCoro::Task<bool> SyncApiClient::healthCheck() const
{
    // Everything the request needs is copied before the first suspension:
    // the client may be gone when it resumes.
    QUrl url = _uri(QStringLiteral("/health"));
    Headers headers = _headers();
    const auto timeout = m_timeouts.health;
    try {
        const Answer answer = co_await exchange("GET", std::move(url), std::move(headers), std::nullopt, timeout,
                                             SyncApiClient::maxAnswerBytes);
        co_return answer.status == 200;
    } catch (const AppError&) {
        co_return false;
    }
}

QCoro::Task<void> SyncApiClient::push(QString companyId, nlohmann::ordered_json changes) const
{
    // The company also in the address: the server checks the key's right
    // to it before it reads the body.
    QUrl url = _uri(QStringLiteral("/sync/push"), {{QStringLiteral("company_id"), companyId}});
    Headers headers = _headers();
    const auto timeout = m_timeouts.request;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["company_id"] = companyId.toStdString();
    body["changes"] = std::move(changes);
    QByteArray bytes = QByteArray::fromStdString(body.dump());
    // A batch after another: on a connection of their own with Nagle's
    // algorithm off, which QNetworkAccessManager cannot turn off (see
    // LowDelayHttp). The connection outlives the client while a push runs.
    checkAddress(url);
    if (!m_pushConnection)
        m_pushConnection = std::shared_ptr<LowDelayHttp>(new LowDelayHttp, [](LowDelayHttp* h) { h->deleteLater(); });
    const std::shared_ptr<LowDelayHttp> connection = m_pushConnection;
    const QString timeoutText = QStringLiteral("El servidor de sincronización no respondió a tiempo.");
    const QString tooLargeText = QStringLiteral("La respuesta del servidor de sincronización supera el límite de ")
                                 + sizeText(SyncApiClient::maxAnswerBytes) + QStringLiteral(" y no se leyó.");
    const QString redirectText =
        QStringLiteral("El servidor redirigió la solicitud a otra dirección; por seguridad no se siguió.");
    // As the other requests: a redirect is followed only on the same
    // scheme, host and port, and only one that keeps the method and body.
    LowDelayHttp::Answer sent;
    for (int hop = 0;; ++hop) {
        sent = co_await connection->post(url, headers, bytes, timeout, timeoutText, tooLargeText);
        if (sent.status < 300 || sent.status > 399)
            break;
        const QUrl next = url.resolved(QUrl::fromEncoded(sent.location));
        const bool sameOrigin = next.scheme() == url.scheme() && next.host() == url.host()
            && next.port(url.scheme() == QLatin1String("https") ? 443 : 80)
                   == url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
        if (!sameOrigin || (sent.status != 307 && sent.status != 308) || hop >= 4)
            throw TransportError(redirectText);
        url = next;
    }
    requireOk(Answer{sent.status, sent.body});
}

QCoro::Task<nlohmann::ordered_json> SyncApiClient::pull(QString companyId, qint64 since) const
{
    QUrl url = _uri(QStringLiteral("/sync/pull"),
                    {{QStringLiteral("company_id"), companyId}, {QStringLiteral("since"), QString::number(since)}});
    Headers headers = _headers();
    const auto timeout = m_timeouts.request;
    const Answer answer = co_await exchange("GET", std::move(url), std::move(headers), std::nullopt, timeout,
                                            SyncApiClient::maxPullBytes);
    requireOk(answer);
    // Bounded like every answer from outside: at most jsonMaxDepth levels.
    nlohmann::ordered_json decoded = parseJson(answer.body);
    if (!decoded.is_object())
        throw AppError(QStringLiteral("El servidor de sincronización envió una respuesta no válida."));
    co_return decoded;
}

QCoro::Task<SyncReply> syncRequest(SyncApiClient client, QByteArray method, QString path, SyncApiClient::Query query,
                                   std::optional<QByteArray> body, SyncApiClient::Headers extraHeaders)
{
    QUrl url = client._uri(path, query);
    SyncApiClient::Headers headers = client._headers();
    headers += extraHeaders;
    const auto timeout = client.timeouts().request;
    const Answer answer = co_await exchange(std::move(method), std::move(url), std::move(headers), std::move(body),
                                            timeout, SyncApiClient::maxAnswerBytes);
    co_return SyncReply{answer.status, answer.body};
}
