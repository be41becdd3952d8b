#pragma once

#include "data/records/company.h"
#include "data/records/customer.h"
#include "data/records/sale.h"
#include "services/invoicing/conexion_fact.h"
#include "services/invoicing/cpe_info.h"
#include "services/invoicing/fact_config.h"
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
#include <utility>
#include <vector>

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

// The client of the company's electronic-invoicing service. It keeps no state
// in memory: whatever lasts lives in this computer's preferences, keyed by
// the company's id. Every operation takes the current company first.
class FacturacionService {
public:
    static FactTimeouts& timeouts();

    // The one request routine of every JSON request. Returns the decoded
    // answer (null for an empty or unreadable body). Fails with
    // FacturacionException for a missing connection (status 0) or an answer
    // of status 400 or above, and with TransportError when the request does
    // not reach the service or its time-out runs out.
    static QCoro::Task<nlohmann::ordered_json> _call(Company company, QString method, QString path,
                                                     std::optional<nlohmann::ordered_json> body = std::nullopt,
                                                     std::optional<FactQuery> query = std::nullopt,
                                                     std::optional<int> timeoutMs = std::nullopt);

    // Never fails.
    static QCoro::Task<Verificacion> verificar(Company company);
    // Falls back to the stored configuration, then to the default one.
    static QCoro::Task<FactConfig> config(Company company);
    static QCoro::Task<FactConfig> guardarConfig(Company company, nlohmann::ordered_json cambios);
    // The service's message, or "".
    static QCoro::Task<QString> probarCredenciales(Company company);
    static QCoro::Task<FactConfig> subirCertificado(Company company, QByteArray pfx, QString clave);
    static QCoro::Task<QList<CpeInfo>> listar(Company company);
    static QCoro::Task<CpeInfo> consultarGuia(Company company, QString id);
    // tipo is "xml" or "cdr"; the raw bytes of the file.
    static QCoro::Task<QByteArray> descargar(Company company, QString id, QString tipo);
    // SUNAT catalogue 06: "1" DNI, "6" RUC, "4" CE, "7" PASAPORTE, else "0".
    static QString tipoDocIdentidad(const QString& tipo);
    // The name the screens show for a document type code.
    static QString nombreTipoDoc(const QString& codigo);

    // --- Sales' documents and the offline queue -------------------------

    // The emission body of a sale (no request).
    static nlohmann::ordered_json payloadVenta(const Company& company, const Sale& sale, const QString& tipoDoc,
                                               const std::optional<Customer>& cliente,
                                               const std::optional<nlohmann::ordered_json>& extras = std::nullopt);
    // Issues a sale's boleta ("03") or factura ("01"). Its queue entry is
    // written before the request leaves and removed once the answer settles
    // it: a readable document (cached and returned) or an error answer
    // (FacturacionException, not queued). When the service cannot be reached
    // or answers something that is not a document, the entry stays and the
    // call fails with FacturacionEncolada. A sale has at most one document:
    // StateError for a voided sale, one being voided or sent, and one whose
    // document of the other kind is queued or stands (not refused).
    static QCoro::Task<CpeInfo> emitirVenta(Company company, Sale sale, QString tipoDoc,
                                            std::optional<Customer> cliente,
                                            std::optional<nlohmann::ordered_json> extras = std::nullopt);
    // Sends the queue in its order; the number of entries sent. A run asked
    // for while another run of the same company goes on returns 0 at once;
    // a run leaves an entry whose direct emission is still on its way, and
    // the entry of a sale being voided, and goes on with the later ones.
    static QCoro::Task<int> procesarCola(Company company);
    static QCoro::Task<int> pendientesEnCola(Company company);
    static QCoro::Task<QSet<QString>> ventasEnCola(Company company);
    // The cached factura of the sale, else its boleta, else none.
    static QCoro::Task<std::optional<CpeInfo>> cacheDeVenta(QString saleId);
    // Voids the document with a credit note; returns the credit note.
    static QCoro::Task<CpeInfo> anular(Company company, QString saleId, CpeInfo documento, QString motivo);
    // The document as the service now reports it; none when it does not know it.
    static QCoro::Task<std::optional<CpeInfo>> actualizar(Company company, QString saleId, QString tipoDoc);
    // True while the sale's document is on its way to the service.
    static bool enEnvio(const QString& saleId);
    static QSet<QString> ventasEnEnvio();
    // Voids the sale on this computer and removes its queued documents, in
    // one transaction. A send of its document under way is awaited first.
    // A document the service accepted (not yet annulled) is voided only by a
    // credit note: RequiereNotaCredito, the sale left as it is, unless
    // notaEmitida says the note was just issued.
    static QCoro::Task<void> anularVenta(Company company, Sale sale, bool notaEmitida = false);

    // --- Credit notes of returns of part of a sale -----------------------

    // Issues the credit note of a return, queued like a sale's document: the
    // entry is written before the request leaves; an error answer fails with
    // FacturacionException and is not queued; when the service cannot be
    // reached the entry stays (FacturacionEncolada) and procesarCola sends it
    // later. The note is cached under the return's id.
    static QCoro::Task<CpeInfo> emitirNotaDevolucion(Company company, QString returnId, nlohmann::ordered_json body);
    // The cached credit note of a return; none while it waits or without one.
    static QCoro::Task<std::optional<CpeInfo>> notaDeDevolucion(QString returnId);
    // True while the return's credit note is in this computer's queue.
    static QCoro::Task<bool> notaDevolucionEnCola(Company company, QString returnId);

    // --- Documents that are not sales (never queued) --------------------

    // The bodies of a credit or debit note, a retention or perception
    // certificate and a dispatch guide, members in the service's order; each
    // carries a new random reference.
    static nlohmann::ordered_json payloadNota(const Company& company, const DatosNota& datos);
    static nlohmann::ordered_json payloadRetPerc(const DatosRetPerc& datos);
    static nlohmann::ordered_json payloadGuia(const DatosGuia& datos);
    // "POST /emitir" with a note body; 90 s.
    static QCoro::Task<CpeInfo> emitirNota(Company company, nlohmann::ordered_json body);
    // clase "retencion" or "percepcion": "POST /retencion" or "POST /percepcion"; 90 s.
    static QCoro::Task<CpeInfo> emitirRetPerc(Company company, QString clase, nlohmann::ordered_json body);
    // "POST /guia"; 90 s.
    static QCoro::Task<CpeInfo> emitirGuia(Company company, nlohmann::ordered_json body);

    static QString _prefCola(const QString& companyId) { return QStringLiteral("fact_cola_") + companyId; }
    static QString _prefCpe(const QString& saleId, const QString& tipoDoc)
    {
        return QStringLiteral("cpe_") + saleId + QLatin1Char('_') + tipoDoc;
    }
    static QString _prefCfg(const QString& companyId) { return QStringLiteral("fact_cfg_") + companyId; }

private:
    static QCoro::Task<nlohmann::ordered_json> _leerCola(QString companyId);
    // Adds the entry at the end, replacing one with the same "clave"; true
    // when there was one. StateError for a second document of the sale.
    static QCoro::Task<bool> _encolar(QString companyId, nlohmann::ordered_json entrada);
    static QCoro::Task<void> _quitarDeCola(QString companyId, QString clave);
    // Adds the entry at the end unless one with its "clave" is queued (left
    // as it is); true when there was one.
    static QCoro::Task<bool> _reservar(QString companyId, nlohmann::ordered_json entrada);
    // StateError when the queue holds an entry of the same sale with
    // another "clave" (a document of the other kind).
    static void _unaEntradaPorVenta(const nlohmann::ordered_json& cola, const nlohmann::ordered_json& entrada);
    static QCoro::Task<bool> _enCola(QString companyId, QString clave);
    // StateError for a voided sale or one whose document of the other kind
    // stands (was not refused).
    static QCoro::Task<void> _unDocumentoPorVenta(QString companyId, QString saleId, QString tipoDoc);
    // Caches the sale's document; a refused one of the other kind goes.
    static QCoro::Task<void> _guardarDeVenta(QString saleId, CpeInfo cpe);
    // A line in the technical log.
    static void _registrar(const QString& texto);
    static QCoro::Task<void> _guardar(QString saleId, CpeInfo cpe);
    static QCoro::Task<FactConfig> _guardarCfg(QString companyId, nlohmann::ordered_json answer);
    // A document object with its id and number.
    static bool _esDocumento(const nlohmann::ordered_json& answer);
    // The document an answer reports; RespuestaIlegible when it reports none.
    static CpeInfo _documento(const nlohmann::ordered_json& answer);
};
