#pragma once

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

// Sends one request over the UI thread's network access manager, TLS
// verification on. The time-out is a total deadline. Fails with
// TransportError when the time-out runs out or no complete answer arrives.
QCoro::Task<HttpAnswer> httpExchange(QByteArray method, QUrl url, HttpHeaders headers,
                                     std::optional<QByteArray> body, int timeoutMs);

// The base address with a path appended (the path starts with "/").
QUrl urlWithPath(const QString& base, const QString& path);
