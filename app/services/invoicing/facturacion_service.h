#pragma once

#include "data/records/company.h"
#include "data/records/customer.h"
#include "data/records/sale.h"
#include "services/invoicing/cache_documentos.h"
#include "services/invoicing/cola_fact.h"
#include "services/invoicing/conexion_fact.h"
#include "services/invoicing/cpe_info.h"
#include "services/invoicing/cuerpos_fact.h"
#include "services/invoicing/fact_config.h"
#include "services/invoicing/facturacion_cliente.h"
#include "services/invoicing/facturacion_documentos.h"
#include "services/invoicing/facturacion_exception.h"
#include "services/invoicing/verificacion.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class AppDatabase;

// The company's electronic invoicing: its configuration, its documents, and
// the sales' documents with their offline queue and this computer's copy of
// them, in the database it is given. One object for the run, owned by the root; the screens and the sale
// completion get it passed in. It sends through the client it is given,
// keeps the queue's in-flight state (ColaFact) and the per-sale document
// cache (CacheDocumentos); whatever lasts lives in this computer's
// preferences, keyed by the company's or the sale's id. Every operation
// takes the current company first.
class FacturacionService {
public:
    FacturacionService(AppDatabase& db, FacturacionCliente& cliente)
        : m_db(db), m_cliente(cliente), m_cola(db), m_cache(db)
    {
    }
    FacturacionService(const FacturacionService&) = delete;
    FacturacionService& operator=(const FacturacionService&) = delete;

    FacturacionCliente& cliente() const { return m_cliente; }
    AppDatabase& database() const { return m_db; }
    ColaFact& cola() { return m_cola; }
    const CacheDocumentos& cache() const { return m_cache; }

    static QString prefCfg(const QString& companyId) { return QStringLiteral("fact_cfg_") + companyId; }

    // Never fails for a failure of the service or the network.
    QCoro::Task<Verificacion> verificar(Company company);
    // Falls back to the stored configuration, then to the default one.
    QCoro::Task<FactConfig> config(Company company);
    QCoro::Task<FactConfig> guardarConfig(Company company, nlohmann::ordered_json cambios);
    // The service's message, or "".
    QCoro::Task<QString> probarCredenciales(Company company);
    QCoro::Task<FactConfig> subirCertificado(Company company, QByteArray pfx, QString clave);
    QCoro::Task<QList<CpeInfo>> listar(Company company);
    QCoro::Task<CpeInfo> consultarGuia(Company company, QString id);
    // tipo is "xml" or "cdr"; the raw bytes of the file.
    QCoro::Task<QByteArray> descargar(Company company, QString id, QString tipo);

    // --- Sales' documents and the offline queue -------------------------

    // Issues a sale's boleta ("03") or factura ("01"). Its queue entry is
    // written before the request leaves and removed once the answer settles
    // it: a readable document (cached and returned) or an error answer
    // (FacturacionException, not queued). When the service cannot be reached
    // or answers something that is not a document, the entry stays and the
    // call fails with FacturacionEncolada. A document the service accepted
    // is returned even when this computer cannot keep its copy: the entry
    // then stays (the next run fetches the same document again) and the
    // technical log says so. A sale has at most one document: StateError for
    // a voided sale, one being voided or sent, and one whose document of the
    // other kind is queued or stands (not refused).
    QCoro::Task<CpeInfo> emitirVenta(Company company, Sale sale, QString tipoDoc, std::optional<Customer> cliente,
                                     std::optional<nlohmann::ordered_json> extras = std::nullopt);
    // Sends the queue in its order; the number of entries sent. A run asked
    // for while another run of the same company goes on returns 0 at once;
    // a run leaves an entry whose direct emission is still on its way, and
    // the entry of a sale being voided, and goes on with the later ones.
    QCoro::Task<int> procesarCola(Company company);
    QCoro::Task<int> pendientesEnCola(Company company);
    QCoro::Task<QSet<QString>> ventasEnCola(Company company);
    // The cached factura of the sale, else its boleta, else none.
    QCoro::Task<std::optional<CpeInfo>> cacheDeVenta(QString saleId);
    // Voids the document with a credit note; returns the credit note, also
    // when the voided document's copy cannot be written (the technical log
    // then says so).
    QCoro::Task<CpeInfo> anular(Company company, QString saleId, CpeInfo documento, QString motivo);
    // The document as the service now reports it; none when it does not know it.
    QCoro::Task<std::optional<CpeInfo>> actualizar(Company company, QString saleId, QString tipoDoc);
    // True while the sale's document is on its way to the service.
    bool enEnvio(const QString& saleId) const { return m_cola.envios().enEnvio(saleId); }
    QSet<QString> ventasEnEnvio() const { return m_cola.envios().ventasEnEnvio(); }
    // Voids the sale on this computer and removes its queued documents, in
    // one transaction. A send of its document under way is awaited first.
    // A document the service accepted (not yet annulled) is voided only by a
    // credit note: RequiereNotaCredito, the sale left as it is, unless
    // notaEmitida says the note was just issued.
    QCoro::Task<void> anularVenta(Company company, Sale sale, bool notaEmitida = false);

    // --- Credit notes of returns of part of a sale -----------------------

    // Issues the credit note of a return, queued like a sale's document: the
    // entry is written before the request leaves; an error answer fails with
    // FacturacionException and is not queued; when the service cannot be
    // reached the entry stays (FacturacionEncolada) and procesarCola sends it
    // later. The note is cached under the return's id.
    QCoro::Task<CpeInfo> emitirNotaDevolucion(Company company, QString returnId, nlohmann::ordered_json body);
    // The cached credit note of a return; none while it waits or without one.
    QCoro::Task<std::optional<CpeInfo>> notaDeDevolucion(QString returnId) const;
    // True while the return's credit note is in this computer's queue.
    QCoro::Task<bool> notaDevolucionEnCola(Company company, QString returnId) const;

    // --- Documents that are not sales (never queued) --------------------

    // "POST /emitir" with a note body (CuerposFact::nota).
    QCoro::Task<CpeInfo> emitirNota(Company company, nlohmann::ordered_json body);
    // clase "retencion" or "percepcion": "POST /retencion" or "POST /percepcion".
    QCoro::Task<CpeInfo> emitirRetPerc(Company company, QString clase, nlohmann::ordered_json body);
    // "POST /guia".
    QCoro::Task<CpeInfo> emitirGuia(Company company, nlohmann::ordered_json body);

private:
    // A document that is not a sale's, with the emission time-out.
    QCoro::Task<CpeInfo> _emitirDocumento(Company company, QString path, nlohmann::ordered_json body);
    // StateError for a voided sale or one whose document of the other kind
    // stands (was not refused).
    QCoro::Task<void> _unDocumentoPorVenta(QString companyId, QString saleId, QString tipoDoc);
    QCoro::Task<FactConfig> _guardarCfg(QString companyId, nlohmann::ordered_json answer);
    // A line in the technical log.
    void _registrar(const QString& texto) const;
    // A document object with its id and number.
    static bool _esDocumento(const nlohmann::ordered_json& answer);
    // The document an answer reports; RespuestaIlegible when it reports none.
    static CpeInfo _documento(const nlohmann::ordered_json& answer);

    AppDatabase& m_db;
    FacturacionCliente& m_cliente;
    ColaFact m_cola;
    CacheDocumentos m_cache;
};
