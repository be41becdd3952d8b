/*
 * Sends HTTP/1.1 POST requests over one kept TCP or TLS socket, with the low-delay option set.
 * post() builds the request bytes and hands them to _once(), which reuses or opens the socket,
 * collects the answer through socket signals and ends on an answer, a failure or the deadline.
 * parseAnswer() decides from the collected bytes when an answer is complete. The socket and its
 * origin are shared by successive calls, so one exchange must end before the next starts: answer
 * bytes carry no mark of their request.
 */
#include "services/sync/low_delay_http.h"

#include "core/errors.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <optional>

namespace {

// Lower case and an explicit port make equal servers compare equal: an https URL without a port
// and one with port 443 give the same text.
QString originOf(const QUrl& url)
{
    const int port = url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(port);
}

// Reads one HTTP/1.x answer from the bytes received so far: nothing until it
// is complete, then the status and the body, and whether the server keeps
// the connection. Throws on what is not a well-formed answer.
struct Parsed {
    int status = 0;
    QByteArray body;
    QByteArray location;
    bool keepAlive = false;
};

// An answer longer than LowDelayHttp::maxAnswerBytes.
struct TooLarge {};

// Keeps nothing between calls: the whole buffer is parsed again from its start each time. The
// closed flag matters only for a body with neither a length nor chunks, whose end is the end of
// the connection.
std::optional<Parsed> parseAnswer(const QByteArray& data, bool closed)
{
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // Stops a head that never ends from growing the buffer until the deadline.
        if (data.size() > 64 * 1024)
            throw TransportError(QStringLiteral("El servidor de sincronización envió una respuesta no válida."));
        return std::nullopt;
    }
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    Parsed p;
    // value(1) is empty when the line has no second word, so the conversion fails and the check
    // below rejects it.
    p.status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || p.status < 100 || p.status > 599)
        throw TransportError(QStringLiteral("El servidor de sincronización envió una respuesta no válida."));
    // The default by version: 1.1 keeps the connection, others do not. A Connection header further
    // down overrides it.
    p.keepAlive = statusLine.value(0) == "HTTP/1.1";
    qint64 length = -1;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            length = value.toLongLong(&ok);
            if (!ok || length < 0)
                throw TransportError(QStringLiteral("El servidor de sincronización envió una respuesta no válida."));
            // Refused on the announced length, before the body has arrived.
            if (length > LowDelayHttp::maxAnswerBytes)
                throw TooLarge{};
        } else if (name == "location") {
            p.location = value;
        } else if (name == "transfer-encoding") {
            chunked = value.toLower().contains("chunked");
        } else if (name == "connection") {
            const QByteArray v = value.toLower();
            if (v.contains("close"))
                p.keepAlive = false;
            else if (v.contains("keep-alive"))
                p.keepAlive = true;
        }
    }
    const QByteArray rest = data.mid(headEnd + 4);
    // Chunks are looked at before the length, so a Content-Length sent along with them does not
    // decide where the body ends.
    if (chunked) {
        QByteArray body;
        qsizetype at = 0;
        for (;;) {
            const qsizetype lineEnd = rest.indexOf("\r\n", at);
            if (lineEnd < 0)
                return std::nullopt;
            // The size is hexadecimal, and anything after a semicolon is dropped: "1a;x=y" means
            // 26 bytes.
            const qint64 size = rest.mid(at, lineEnd - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                throw TransportError(QStringLiteral("El servidor de sincronización envió una respuesta no válida."));
            if (body.size() + size > LowDelayHttp::maxAnswerBytes)
                throw TooLarge{};
            if (size == 0) {
                // The zero chunk may be followed by trailer lines, so the answer is complete only
                // once the blank line after them is there. The trailers are not kept.
                if (rest.indexOf("\r\n\r\n", lineEnd) < 0 && !rest.mid(lineEnd).startsWith("\r\n\r\n"))
                    return std::nullopt;
                p.body = body;
                return p;
            }
            // Waits for the data and both line ends around it. For "4\r\nabcd\r\n" lineEnd is 1,
            // so 1 + 2 + 4 + 2 = 9 bytes are needed and the next size line starts at 9.
            if (rest.size() < lineEnd + 2 + size + 2)
                return std::nullopt;
            body += rest.mid(lineEnd + 2, size);
            at = lineEnd + 2 + size + 2;
        }
    }
    if (length >= 0) {
        if (rest.size() < length)
            return std::nullopt;
        // Bytes beyond the announced length are left out of the body.
        p.body = rest.left(length);
        return p;
    }
    // Neither length nor chunks: the body ends with the connection.
    if (rest.size() > LowDelayHttp::maxAnswerBytes)
        throw TooLarge{};
    if (!closed)
        return std::nullopt;
    p.body = rest;
    p.keepAlive = false;
    return p;
}

} // namespace

LowDelayHttp::LowDelayHttp(QObject* parent) : QObject(parent) {}

LowDelayHttp::~LowDelayHttp()
{
    _drop();
}

// Signals are cut first, because abort() can emit disconnected() and would otherwise run the
// handlers of an exchange still waiting. deleteLater() is needed since this may be called from
// inside one of the socket's own signals. Calling it again without a socket does no harm.
void LowDelayHttp::_drop()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket.clear();
    m_origin.clear();
}

QCoro::Task<LowDelayHttp::Answer> LowDelayHttp::post(QUrl url, Headers headers, QByteArray body,
                                                      std::chrono::milliseconds timeout, QString timeoutText,
                                                      QString tooLargeText)
{
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    QByteArray request = "POST " + (path.isEmpty() ? QByteArray("/") : path);
    if (url.hasQuery())
        request += "?" + url.query(QUrl::FullyEncoded).toUtf8();
    const QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // QUrl gives an IPv6 host without brackets, and the Host header needs them to tell its colons
    // from the one before the port.
    request += " HTTP/1.1\r\nHost: " + (host.contains(':') ? "[" + host + "]" : host);
    if (url.port() > 0)
        request += ":" + QByteArray::number(url.port());
    request += "\r\n";
    for (const auto& [name, value] : headers) {
        // A line break inside a name or value would end the header early and turn the remainder
        // into another line of the request.
        if (name.contains('\n') || name.contains('\r') || value.contains('\n') || value.contains('\r'))
            throw TransportError(QStringLiteral("La dirección del servidor de sincronización no es válida."));
        request += name + ": " + value + "\r\n";
    }
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
    request += body;

    // Set by _once() only when a reused connection failed before one byte of answer came. Other
    // failures, timeouts included, go straight to the caller, and a second failure is final.
    bool lost = false;
    try {
        co_return co_await _once(url, request, timeout, timeoutText, tooLargeText, &lost);
    } catch (const TransportError&) {
        if (!lost)
            throw;
    }
    // The kept connection had been closed by the server: once more, anew.
    co_return co_await _once(url, request, timeout, timeoutText, tooLargeText, &lost);
}

QCoro::Task<LowDelayHttp::Answer> LowDelayHttp::_once(QUrl url, QByteArray request, std::chrono::milliseconds timeout,
                                                      QString timeoutText, QString tooLargeText, bool* reusedAndLost)
{
    QPointer<LowDelayHttp> self(this);
    const QString origin = originOf(url);
    const bool tls = url.scheme().toLower() == QLatin1String("https");
    // The state is checked too, because a socket the server has closed since the last exchange can
    // still be held in m_socket.
    bool reused = m_socket && m_origin == origin && m_socket->state() == QAbstractSocket::ConnectedState;
    if (!reused) {
        _drop();
        QTcpSocket* socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
        m_socket = socket;
        m_origin = origin;
    }
    QTcpSocket* socket = m_socket;
    const int port = url.port(tls ? 443 : 80);

    // Shared, because the handlers below are copied into several connections and a QPromise can
    // only be moved.
    auto promise = std::make_shared<QPromise<Answer>>();
    promise->start();
    QFuture<Answer> future = promise->future();
    auto received = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    auto* deadline = new QTimer(this);
    deadline->setSingleShot(true);
    QList<QMetaObject::Connection> links;

    // Ends the exchange once: with an answer, or with a failure.
    auto finish = [promise, done, deadline](std::optional<Answer> answer, std::exception_ptr error) mutable {
        // Several signals can follow one another for the same exchange, such as an error and then
        // a disconnect; the first one decides the outcome.
        if (*done)
            return;
        *done = true;
        deadline->stop();
        // Not deleted directly, as finish may be running inside the timer's own timeout signal.
        deadline->deleteLater();
        if (answer)
            promise->addResult(std::move(*answer));
        else
            promise->setException(error);
        promise->finish();
    };
    auto fail = [finish](const QString& text) mutable {
        finish(std::nullopt, std::make_exception_ptr(TransportError(text)));
    };
    const auto send = [socket, request]() {
        // Sends small writes at once instead of holding them back for earlier acknowledgements. It
        // is set here because send runs only once the socket is connected.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->write(request);
    };

    auto lostBeforeAnswer = std::make_shared<bool>(false);
    links << connect(deadline, &QTimer::timeout, this, [fail, timeoutText]() mutable { fail(timeoutText); });
    links << connect(socket, &QTcpSocket::readyRead, this,
                     [this, socket, received, finish, fail, tooLargeText]() mutable {
                         *received += socket->readAll();
                         try {
                             if (const auto parsed = parseAnswer(*received, false)) {
                                 // A connection the server will not keep is dropped before the
                                 // waiting coroutine gets its answer, so the next exchange opens a
                                 // new one.
                                 if (!parsed->keepAlive)
                                     _drop();
                                 finish(Answer{parsed->status, parsed->body, parsed->location}, nullptr);
                             }
                         } catch (const TransportError& e) {
                             // After a malformed answer the start of the next one can't be found
                             // in the stream, so the socket is not kept.
                             _drop();
                             fail(e.text());
                         } catch (const TooLarge&) {
                             _drop();
                             fail(tooLargeText);
                         }
                     });
    links << connect(socket, &QAbstractSocket::disconnected, this,
                     [received, finish, fail, reused, lostBeforeAnswer, tooLargeText]() mutable {
                         try {
                             // With closed set, a body without length or chunks now counts as
                             // complete. The closed socket may stay in m_socket; the state check
                             // of the next exchange replaces it.
                             if (const auto parsed = parseAnswer(*received, true)) {
                                 finish(Answer{parsed->status, parsed->body, parsed->location}, nullptr);
                                 return;
                             }
                         } catch (const TransportError& e) {
                             fail(e.text());
                             return;
                         } catch (const TooLarge&) {
                             fail(tooLargeText);
                             return;
                         }
                         *lostBeforeAnswer = reused && received->isEmpty();
                         fail(QStringLiteral("El servidor de sincronización cerró la conexión."));
                     });
    links << connect(socket, &QAbstractSocket::errorOccurred, this,
                     [socket, received, fail, reused, lostBeforeAnswer](QAbstractSocket::SocketError error) mutable {
                         // The end of a body that runs until the connection
                         // closes is left to disconnected().
                         if (error == QAbstractSocket::RemoteHostClosedError)
                             return;
                         *lostBeforeAnswer = reused && received->isEmpty();
                         fail(socket->errorString());
                     });
    if (tls) {
        auto* ssl = static_cast<QSslSocket*>(socket);
        // Waits for encrypted() rather than connected(), which comes before the TLS handshake has
        // finished.
        links << connect(ssl, &QSslSocket::encrypted, this, send);
    } else {
        links << connect(socket, &QAbstractSocket::connected, this, send);
    }

    // One deadline covers connecting, the handshake, sending and the whole answer; arriving data
    // does not extend it.
    deadline->start(timeout);
    // A reused socket is already connected and will not signal it again, so the request is written
    // directly.
    if (reused) {
        send();
    } else if (tls) {
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(url.host(), quint16(port));
    } else {
        socket->connectToHost(url.host(), quint16(port));
    }

    std::optional<Answer> answer;
    std::exception_ptr error;
    try {
        // Failures are held until the links are removed, then thrown again below.
        answer = co_await future;
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        // A kept socket outlives this exchange, so its handlers must go, or they would also run on
        // the next answer.
        for (const auto& link : links)
            QObject::disconnect(link);
        // After a timeout the answer may still arrive and would be read as the reply to the next
        // request, so the socket is dropped. The comparison leaves alone a socket that has since
        // replaced this one.
        if (error && socket == m_socket.data())
            _drop();
    }
    if (error) {
        *reusedAndLost = *lostBeforeAnswer;
        std::rethrow_exception(error);
    }
    co_return std::move(*answer);
}
