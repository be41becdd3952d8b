/*
 * Provides the shared network manager and the helpers that limit and clean what servers send back.
 * BoundedBody hooks itself to a reply's signals and gathers the body until it ends or passes the
 * limit, after which the caller checks tooLarge() and takes the data. The text helpers turn
 * errors, server messages and sizes into words for the screen.
 */
#include "services/net/network_access.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QVariant>
#include <utility>

QNetworkAccessManager& networkAccess()
{
    // The application object owns the manager and deletes it; the QPointer then becomes null
    // instead of dangling.
    static QPointer<QNetworkAccessManager> instance;
    if (!instance) {
        instance = new QNetworkAccessManager(QCoreApplication::instance());
        instance->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return *instance;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only address literals parse here. Another host name gives a null address and is not
    // resolved, so it counts as not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::shared_ptr<BoundedBody> BoundedBody::collect(QNetworkReply* reply, qint64 maxBytes)
{
    auto body = std::make_shared<BoundedBody>();
    body->m_max = maxBytes;
    // The lambdas share ownership of the body, so it lives as long as the reply's connections even
    // if the caller drops its pointer.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, body]() {
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && length > body->m_max && !body->m_tooLarge) {
            // Set before abort(), because abort() also emits finished() and readFrom must then do
            // nothing.
            body->m_tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body]() { body->readFrom(reply); });
    // What arrived with the last signal before finished() is read there too.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body]() { body->readFrom(reply); });
    return body;
}

void BoundedBody::readFrom(QNetworkReply* reply)
{
    while (!m_tooLarge && reply->bytesAvailable() > 0) {
        // Allows one byte past the limit, which is enough to prove the excess. With a limit of 10
        // and 8 bytes held, at most 3 are read.
        const qint64 room = m_max + 1 - m_data.size();
        m_data += reply->read(qMin(reply->bytesAvailable(), room));
        if (m_data.size() > m_max) {
            m_tooLarge = true;
            m_data.clear();
            reply->abort();
        }
    }
}

QByteArray BoundedBody::take()
{
    return std::exchange(m_data, QByteArray());
}

QString transportErrorText(const QNetworkReply& reply)
{
    switch (reply.error()) {
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("El servidor redirigió la solicitud a otra dirección; por seguridad no se siguió.");
    default:
        return serverText(reply.errorString());
    }
}

QString serverText(const QString& text, int maxChars)
{
    QString out;
    out.reserve(qMin<qsizetype>(text.size(), maxChars + 1));
    bool blank = false;
    for (const QChar c : text) {
        const bool space = c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        if (space) {
            // A blank is only remembered once there is text before it, and written when more text
            // follows. Leading and trailing blanks therefore vanish.
            blank = !out.isEmpty();
            continue;
        }
        if (blank)
            out += QLatin1Char(' ');
        blank = false;
        out += c;
        if (out.size() > maxChars)
            break;
    }
    // With maxChars 5, "abc  defg" becomes "abc d…": the ellipsis comes on top of the limit.
    if (out.size() > maxChars) {
        out.truncate(maxChars);
        // Never leave half of a surrogate pair.
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
        out += QChar(0x2026);
    }
    return out;
}

QString sizeText(qint64 bytes)
{
    // Only whole multiples are named in MiB: 1572864 bytes read "1536 KiB".
    if (bytes % (1024 * 1024) == 0)
        return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MiB");
    return QString::number(bytes / 1024) + QStringLiteral(" KiB");
}
