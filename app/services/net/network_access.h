#pragma once

#include <QNetworkReply>
#include <QString>
#include <memory>

class QNetworkAccessManager;
class QUrl;

// The one QNetworkAccessManager of the program (UI thread). Its redirect
// policy follows a redirect only when it stays on the same origin (scheme,
// host and port): every client that sends a credential (the invoicing token,
// the sync API key) relies on it, so that no credential and no document body
// travels to an address the user did not configure.
QNetworkAccessManager& networkAccess();

// Owns a reply and deletes it later, once control is back in the event loop.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// "localhost" or a loopback address (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString& host);

// The body of a reply as it arrives, never longer than its limit. The reply
// is aborted as soon as its answer is known to be longer (from its
// Content-Length or from what has arrived, counted after decompression, so
// a small compressed answer cannot grow past the limit in memory).
class BoundedBody {
public:
    // Starts reading the reply; call before control returns to the event loop.
    static std::shared_ptr<BoundedBody> collect(QNetworkReply* reply, qint64 maxBytes);

    bool tooLarge() const { return m_tooLarge; }
    // Everything read, once the reply has finished.
    QByteArray take();

private:
    void readFrom(QNetworkReply* reply);

    qint64 m_max = 0;
    bool m_tooLarge = false;
    QByteArray m_data;
};

// The text of a reply that failed before an answer was had (refused, closed,
// TLS, a redirect that was not followed).
QString transportErrorText(const QNetworkReply& reply);

// A server's own words made fit for the screen: control characters become
// blanks, runs of blanks one blank, and the text is cut to maxChars
// (followed by "…"). Shown as plain text wherever it appears.
QString serverText(const QString& text, int maxChars = 300);

// "1 MiB", "64 MiB": a size limit as the messages name it.
QString sizeText(qint64 bytes);
