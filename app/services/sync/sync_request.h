#pragma once

#include "services/sync/sync_api_client.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

struct SyncReply {
    int status = 0;
    QByteArray body;
};

// A request to the sync server beside push and pull, with the client's
// address, headers and deadline (and the extra headers): its status and
// body, whatever the status. Throws TransportError on a time-out or a
// network error. The answer is read up to SyncApiClient::maxAnswerBytes.
QCoro::Task<SyncReply> syncRequest(SyncApiClient client, QByteArray method, QString path, SyncApiClient::Query query,
                                   std::optional<QByteArray> body, SyncApiClient::Headers extraHeaders);
