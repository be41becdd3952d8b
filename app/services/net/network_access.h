#pragma once

#include <QNetworkReply>
#include <memory>

class QNetworkAccessManager;

// The one QNetworkAccessManager of the program (UI thread).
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
