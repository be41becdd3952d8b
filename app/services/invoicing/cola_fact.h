#pragma once

#include "services/invoicing/envios_en_curso.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class AppDatabase;

class SqlExecutor;

// The offline queue of sales' documents of each company, kept in this
// computer's preference "fact_cola_<company>" (a JSON list of entries, each
// with its "clave", "path", "body", "sale_id" and "creado"), and what of it
// is in flight in this process: the sales whose document is on its way or
// being voided, and the companies whose queue is being sent. Every change of
// the stored list is one read-modify-write transaction, so no entry is lost
// to another writer, here or in another process. A sale has at most one
// entry.
class ColaFact {
public:
    explicit ColaFact(AppDatabase& db) : m_db(db) {}

    static QString prefCola(const QString& companyId) { return QStringLiteral("fact_cola_") + companyId; }
    // The "clave" of a sale's document entry.
    static QString claveVenta(const QString& saleId, const QString& tipoDoc)
    {
        return QStringLiteral("v:") + saleId + QLatin1Char(':') + tipoDoc;
    }
    // The stored text as a list; anything that is not a list reads as empty.
    static nlohmann::ordered_json entradasDe(const std::optional<QString>& stored);
    // Inside a transaction on the database thread: removes the sale's
    // entries from the company's queue.
    static void quitarVenta(SqlExecutor& ex, const QString& companyId, const QString& saleId);

    EnviosEnCurso& envios() { return m_envios; }
    const EnviosEnCurso& envios() const { return m_envios; }

    // Marks the company's queue as being sent; false when it already is.
    bool empezarEnvio(const QString& companyId);
    void terminarEnvio(const QString& companyId);

    QCoro::Task<nlohmann::ordered_json> leer(QString companyId) const;
    // Adds the entry at the end unless one with its "clave" is queued (left
    // as it is); true when there was one. StateError for a second document
    // of the sale.
    QCoro::Task<bool> reservar(QString companyId, nlohmann::ordered_json entrada) const;
    // Adds the entry at the end, replacing one with the same "clave"; true
    // when there was one. StateError for a second document of the sale.
    QCoro::Task<bool> encolar(QString companyId, nlohmann::ordered_json entrada) const;
    QCoro::Task<void> quitar(QString companyId, QString clave) const;
    QCoro::Task<bool> contiene(QString companyId, QString clave) const;
    QCoro::Task<int> pendientes(QString companyId) const;
    // The sales with a queued entry.
    QCoro::Task<QSet<QString>> ventas(QString companyId) const;

private:
    AppDatabase& m_db;
    EnviosEnCurso m_envios;
    QSet<QString> m_enviosDeCola;
};
