#pragma once

#include "data/records/company.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

class AppDatabase;

// Query pairs of a request, in their order.
using FactQuery = std::vector<std::pair<QString, QString>>;

// The time-outs of the invoicing client, in milliseconds. Each is a total
// deadline for its request. Tests shorten them.
struct FactTimeouts {
    int defecto = 45000;
    int verificar = 10000;
    int config = 10000;
    int actualizar = 15000;
    int descarga = 30000;
    int emision = 90000;
};

// The requests to the company's invoicing service: its address and token
// read from this computer's preferences, the operations posted to the base
// address, the error answers read, and the time-outs. Keeps nothing but its
// time-outs.
class FacturacionCliente {
public:
    explicit FacturacionCliente(AppDatabase& db) : m_db(db) {}

    FactTimeouts& timeouts() { return m_timeouts; }
    const FactTimeouts& timeouts() const { return m_timeouts; }

    // The one request routine of every JSON request. Returns the decoded
    // answer (null for an empty or unreadable body). Fails with
    // FacturacionException for a missing connection (status 0) or an answer
    // of status 400 or above, and with TransportError when the request does
    // not reach the service or its time-out runs out (the default time-out
    // when none is given).
    QCoro::Task<nlohmann::ordered_json> llamar(Company company, QString method, QString path,
                                               std::optional<nlohmann::ordered_json> body = std::nullopt,
                                               std::optional<FactQuery> query = std::nullopt,
                                               std::optional<int> timeoutMs = std::nullopt);

    // "GET /archivo": the raw bytes of a document's file; tipo is "xml" or
    // "cdr". FacturacionException (no status) for a missing connection or
    // an answer other than 200.
    QCoro::Task<QByteArray> descargar(Company company, QString id, QString tipo);

private:
    AppDatabase& m_db;
    FactTimeouts m_timeouts;
};
