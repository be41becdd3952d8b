/*
 * Sends one HTTP request as a coroutine and returns its status, body and content type.
 * httpExchange collects the body under a size limit, waits up to a total deadline, and then
 * separates failures of the connection, which it throws, from HTTP error statuses, which it
 * returns for the caller to judge. HttpAnswer::text decodes the body afterwards, on request.
 */
#include "services/invoicing/http_exchange.h"

#include "services/net/network_access.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QCoro/QCoroNetworkReply>
#include <chrono>
#include <memory>

AnswerTooLargeError::AnswerTooLargeError(qint64 maxBytes)
    : AppError(QStringLiteral("La respuesta del servidor supera el límite de ") + sizeText(maxBytes)
               + QStringLiteral(" y no se leyó."))
{
}

// Also returns none when the bytes are not valid in the chosen charset, not only when the charset
// is unknown.
std::optional<QString> HttpAnswer::text() const
{
    QByteArray charset;
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        if (p.toLower().startsWith("charset=")) {
            // Skips the 8 characters of "charset=" and then a pair of quotes: charset="utf-8"
            // yields utf-8.
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (charset.isEmpty())
        charset = mime == "application/json" ? QByteArray("UTF-8") : QByteArray("ISO-8859-1");
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return std::nullopt;
    QString decoded = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QUrl urlWithPath(const QString& base, const QString& path)
{
    return QUrl(base + path);
}

QCoro::Task<HttpAnswer> httpExchange(QByteArray method, QUrl url, HttpHeaders headers,
                                     std::optional<QByteArray> body, int timeoutMs, HttpOptions options)
{
    // Refused before anything is sent; a relative address has no scheme or host and ends here.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw TransportError(QStringLiteral("La dirección del servidor no es válida."));
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // The deadline below is the only time-out; Qt's own transfer timer is off.
    request.setTransferTimeout(0);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         options.followOtherOrigins ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                    : QNetworkRequest::SameOriginRedirectPolicy);

    QNetworkReply* raw = nullptr;
    // A body given with GET is ignored; other methods send an empty one when none is given.
    if (method == "GET")
        raw = networkAccess().get(request);
    else
        raw = networkAccess().sendCustomRequest(request, method, body.value_or(QByteArray()));
    ReplyPtr reply(raw);
    const std::shared_ptr<BoundedBody> answerBody = BoundedBody::collect(raw, options.maxBytes);

    auto waiter = qCoro(reply.get());
    const bool finished = co_await waiter.waitForFinished(std::chrono::milliseconds(timeoutMs));
    if (!finished) {
        // The reply would otherwise go on after the deadline has passed.
        reply->abort();
        throw TransportError(QStringLiteral("El servidor no respondió a tiempo."));
    }
    // Tested before the reply's error, so that an oversized answer is not reported as a failed
    // connection.
    if (answerBody->tooLarge())
        throw AnswerTooLargeError(options.maxBytes);
    // A reply that never got a status line has no such attribute, which toInt turns into 0. A 404
    // has both a status and an error above 200, so it passes the test below and is returned as an
    // ordinary answer.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // Errors below 200 are failures of the connection itself (refused, closed
    // before the whole answer came, TLS, proxy); those above are HTTP statuses.
    if (status == 0 || (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied))
        throw TransportError(QStringLiteral("No se pudo conectar con el servidor: ") + transportErrorText(*reply));

    HttpAnswer answer;
    answer.status = status;
    answer.body = answerBody->take();
    answer.contentType = reply->rawHeader("Content-Type");
    co_return answer;
}
