#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

// One HTTP answer, whatever its status.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;

    // The body as text: UTF-8 for "application/json" without a charset, else
    // the declared charset, else Latin-1. None when the charset is unknown.
    std::optional<QString> text() const;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// What an exchange accepts besides its deadline.
struct HttpOptions {
    // The longest answer body read; a longer one fails the exchange.
    qint64 maxBytes = 1024 * 1024;
    // Only for a request that carries no credential: follow a redirect to
    // another origin (never from https to http). Otherwise a redirect is
    // followed only on the same scheme, host and port.
    bool followOtherOrigins = false;
};

// The answer was longer than the exchange accepts. Not a TransportError:
// the server did answer, with something this program does not read.
class AnswerTooLargeError : public AppError {
public:
    explicit AnswerTooLargeError(qint64 maxBytes);
};

// Sends one request over the UI thread's network access manager, TLS
// verification on. The time-out is a total deadline. Fails with
// TransportError when the time-out runs out, no complete answer arrives or
// a redirect leaves the origin, and with AnswerTooLargeError for an answer
// above options.maxBytes.
QCoro::Task<HttpAnswer> httpExchange(QByteArray method, QUrl url, HttpHeaders headers,
                                     std::optional<QByteArray> body, int timeoutMs, HttpOptions options = {});

// The base address with a path appended (the path starts with "/").
QUrl urlWithPath(const QString& base, const QString& path);
