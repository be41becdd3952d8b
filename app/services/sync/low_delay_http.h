#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <memory>

class QTcpSocket;

// HTTP/1.1 POST requests on a connection of their own, with Nagle's
// algorithm off (TCP_NODELAY) and each request handed to the socket in one
// write. QNetworkAccessManager leaves Nagle's algorithm on and writes a body
// in 16 KiB pieces: the last, short piece then waits in the kernel for the
// acknowledgement of the one before, which the server delays (40 ms on
// Linux, up to 200 ms on Windows), so about every second batch of the sync
// push took 45 to 55 ms instead of 5.
//
// https only with the certificate verified (QSslSocket's default, against
// the system's authorities), plain http as the caller allows it. The
// connection is kept between requests while the server keeps it open; a
// request on a kept connection that the server closed meanwhile is sent once
// more on a new one. Answers above maxAnswerBytes (1 MiB), redirects and anything
// that is not a well-formed HTTP/1.x answer fail. Lives on the UI thread.
class LowDelayHttp : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    struct Answer {
        int status = 0;
        QByteArray body;
        QByteArray location; // the Location header, for a redirect
    };
    // As for every answer of the sync server (SyncApiClient::maxAnswerBytes).
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;

    explicit LowDelayHttp(QObject* parent = nullptr);
    ~LowDelayHttp() override;

    // Throws TransportError when no answer came: timeoutText after the
    // deadline, tooLargeText for an answer above maxAnswerBytes, otherwise
    // the socket's own text.
    QCoro::Task<Answer> post(QUrl url, Headers headers, QByteArray body, std::chrono::milliseconds timeout,
                             QString timeoutText, QString tooLargeText);

private:
    struct Exchange;
    QCoro::Task<Answer> _once(QUrl url, QByteArray request, std::chrono::milliseconds timeout, QString timeoutText,
                              QString tooLargeText, bool* reusedAndLost);
    void _drop();

    QPointer<QTcpSocket> m_socket;
    QString m_origin; // scheme://host:port of the kept connection
};
