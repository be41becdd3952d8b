// Sales' documents: emission, the offline queue's runs, voiding and
// refreshing.
#include "services/invoicing/facturacion_service.h"

#include "core/errors.h"
#include "data/app_database.h"
#include "data/clock.h"
#include "data/sale_repo.h"
#include "platform/technical_log.h"
#include "services/invoicing/json_text.h"

#include <exception>

namespace {

using ojson = nlohmann::ordered_json;

std::string s(const QString& text)
{
    return text.toStdString();
}

// A failure as the technical log keeps it: with the database's own words.
QString paraElRegistro(const AppError& e)
{
    if (const auto* sql = dynamic_cast<const SqlError*>(&e))
        return sql->text() + QStringLiteral(" | ") + sql->detail();
    return e.text();
}

} // namespace

QCoro::Task<CpeInfo> FacturacionService::emitirVenta(Company company, Sale sale, QString tipoDoc,
                                                     std::optional<Customer> cliente, std::optional<ojson> extras)
{
    const ojson body = CuerposFact::venta(company, sale, tipoDoc, cliente, extras);
    const QString claveVenta = ColaFact::claveVenta(sale.id, tipoDoc);

    // One sale, at most one document: none while the sale is being voided
    // or its document is already on its way.
    EnviosEnCurso& envios = m_cola.envios();
    if (envios.anulando(sale.id))
        throw StateError(QStringLiteral("La venta se está anulando: no se emite su comprobante."));
    if (envios.enEnvio(sale.id))
        throw StateError(QStringLiteral("El comprobante de esta venta ya se está enviando."));
    const EnviosEnCurso::Envio marca(envios, sale.id);
    co_await _unDocumentoPorVenta(company.id, sale.id, tipoDoc);

    // The entry is on disk before the request leaves: a kill or a power cut
    // while the answer is awaited leaves the document queued, and the service
    // deduplicates a resend by its "sale_id". An entry of an earlier failed
    // attempt is left where it is, as it is, until this attempt fails too.
    ojson entrada = ojson::object();
    entrada["clave"] = s(claveVenta);
    entrada["path"] = "/emitir";
    entrada["body"] = body;
    entrada["sale_id"] = s(sale.id);
    entrada["creado"] = _now();
    const bool yaEncolada = co_await m_cola.reservar(company.id, entrada);

    std::optional<CpeInfo> cpe;
    std::exception_ptr rechazo;
    try {
        QString method = QStringLiteral("POST");
        QString path = QStringLiteral("/emitir");
        const ojson answer =
            co_await m_cliente.llamar(company, method, path, body, std::nullopt, m_cliente.timeouts().emision);
        cpe = _documento(answer);
    } catch (const FacturacionException&) {
        rechazo = std::current_exception();
    } catch (const TransportError&) {
        // No network or a time-out: the entry stays queued.
    } catch (const RespuestaIlegible&) {
        // An answer that names no document: the entry stays queued.
    } catch (const AppError& e) {
        // Anything else of ours (an answer too large, the connection
        // unreadable) leaves the entry queued too, and a trace.
        _registrar(QStringLiteral("Emisión de la venta %1 sin respuesta legible: %2").arg(sale.id, paraElRegistro(e)));
    }

    if (rechazo) {
        // The service answered with an error, or nothing is configured: the
        // caller is told and this attempt is not queued. An entry of an
        // earlier failed attempt stays where it was.
        if (!yaEncolada)
            co_await m_cola.quitar(company.id, claveVenta);
        std::rethrow_exception(rechazo);
    }
    if (!cpe) {
        // A second failed attempt replaces the first and goes to the end.
        if (yaEncolada)
            co_await m_cola.encolar(company.id, entrada);
        throw FacturacionEncolada();
    }

    // The service accepted the document: that is what the caller hears,
    // whatever happens to this computer's copy of it.
    bool guardado = false;
    try {
        co_await m_cache.guardarDeVenta(sale.id, *cpe);
        guardado = true;
    } catch (const AppError& e) {
        // The entry stays: the next queue run sends it again, the service
        // answers the same document and the copy is written then.
        _registrar(QStringLiteral("El comprobante %1 de la venta %2 fue aceptado pero no se pudo guardar: %3")
                       .arg(cpe->numero, sale.id, paraElRegistro(e)));
    }
    if (guardado) {
        try {
            co_await m_cola.quitar(company.id, claveVenta);
        } catch (const AppError& e) {
            // A leftover entry is sent again and the service answers the same document.
            _registrar(QStringLiteral("La entrada %1 quedó en la cola: %2").arg(claveVenta, paraElRegistro(e)));
        }
    }
    co_return *cpe;
}

QCoro::Task<int> FacturacionService::procesarCola(Company company)
{
    if (!m_cola.empezarEnvio(company.id))
        co_return 0;
    struct Running {
        ColaFact& cola;
        QString id;
        ~Running() { cola.terminarEnvio(id); }
    } running{m_cola, company.id};

    const ojson cola = co_await m_cola.leer(company.id);
    EnviosEnCurso& envios = m_cola.envios();
    int enviados = 0;
    for (const ojson& entrada : cola) {
        const QString claveEntrada = jsonMemberText(entrada, "clave");
        const ojson path = entrada.is_object() ? entrada.value("path", ojson()) : ojson();
        const ojson body = entrada.is_object() ? entrada.value("body", ojson::object()) : ojson::object();
        const QString venta = jsonMemberText(entrada, "sale_id");
        std::optional<EnviosEnCurso::Envio> marca;
        if (!venta.isEmpty()) {
            // Its direct emission waits for the answer and settles it; the
            // entries after it go now.
            if (envios.enEnvio(venta))
                continue;
            // Its entry goes with the void under way.
            if (envios.anulando(venta))
                continue;
            marca.emplace(envios, venta);
        }
        bool descartar = false;
        bool detener = false;
        try {
            // Settled since the run began (the sale voided, or its document
            // issued by a direct emission): nothing to send.
            const bool sigue = co_await m_cola.contiene(company.id, claveEntrada);
            if (!sigue)
                continue;
            // Voided on another computer: the document is never issued.
            if (!venta.isEmpty()) {
                const SaleRepo repo(m_db, company.id);
                const std::optional<QString> estado = co_await repo.statusOf(venta);
                if (estado && *estado != QLatin1String("emitida")) {
                    co_await m_cola.quitar(company.id, claveEntrada);
                    continue;
                }
            }
            QString method = QStringLiteral("POST");
            QString ruta = path.is_string() ? jsonText(path) : QStringLiteral("/emitir");
            const ojson answer =
                co_await m_cliente.llamar(company, method, ruta, body, std::nullopt, m_cliente.timeouts().emision);
            // Only a readable document settles the entry: an empty answer, a
            // 204, an HTML page or a list leaves it queued and stops the run.
            CpeInfo cpe = _documento(answer);
            const QString devolucion = jsonMemberText(entrada, "return_id");
            if (!venta.isEmpty())
                co_await m_cache.guardarDeVenta(venta, std::move(cpe));
            else if (!devolucion.isEmpty()) {
                // A return's credit note is found by the return's id.
                cpe.tipoDoc = QStringLiteral("07");
                co_await m_cache.guardar(devolucion, std::move(cpe));
            }
            co_await m_cola.quitar(company.id, claveEntrada);
            ++enviados;
        } catch (const FacturacionException& e) {
            const int status = e.status.value_or(0);
            // The service rejected the document itself: it will never pass as it is.
            if (status >= 400 && status <= 499 && status != 401)
                descartar = true;
            else
                detener = true;
        } catch (const TransportError&) {
            detener = true;
        } catch (const RespuestaIlegible&) {
            detener = true;
        } catch (const AppError& e) {
            _registrar(QStringLiteral("Envío de la cola detenido en %1: %2").arg(claveEntrada, paraElRegistro(e)));
            detener = true;
        }
        if (detener)
            break;
        if (descartar)
            co_await m_cola.quitar(company.id, claveEntrada);
    }
    co_return enviados;
}

QCoro::Task<void> FacturacionService::anularVenta(Company company, Sale sale, bool notaEmitida)
{
    // From here no emission starts and no queue run sends this sale's entry.
    const EnviosEnCurso::Anulacion marca(m_cola.envios(), sale.id);
    // A send under way has its answer first: an accepted document is not
    // left standing for a voided sale.
    co_await m_cola.envios().esperar(sale.id);
    if (!notaEmitida) {
        const std::optional<CpeInfo> documento = co_await m_cache.deVenta(sale.id);
        if (documento && documento->aceptado && !documento->numeroAnulacion)
            throw RequiereNotaCredito(*documento);
    }
    // The void and the removal of the sale's queued entries are one
    // transaction: no document of a voided sale is ever sent from here.
    SaleRepo::Settle settle = [companyId = company.id, saleId = sale.id](SqlExecutor& ex) {
        ColaFact::quitarVenta(ex, companyId, saleId);
    };
    const SaleRepo repo(m_db, company.id);
    co_await repo.voidSale(std::move(sale), std::move(settle));
}

QCoro::Task<CpeInfo> FacturacionService::anular(Company company, QString saleId, CpeInfo documento, QString motivo)
{
    ojson body = CuerposFact::anulacion(documento, motivo);
    QString method = QStringLiteral("POST");
    QString path = QStringLiteral("/anular");
    const ojson answer =
        co_await m_cliente.llamar(company, method, path, std::move(body), std::nullopt, m_cliente.timeouts().emision);
    if (!answer.is_object() || !answer.contains("nota_credito"))
        throw RespuestaIlegible();
    const CpeInfo nota = _documento(answer.at("nota_credito"));
    // The cached document is replaced only by one that can be read.
    if (answer.contains("original") && _esDocumento(answer.at("original"))) {
        CpeInfo original = CpeInfo::fromJson(answer.at("original"));
        // The note stands whatever happens to this computer's copy: that is
        // what the caller hears. A refresh of the document brings it later.
        try {
            co_await m_cache.guardar(saleId, std::move(original));
        } catch (const AppError& e) {
            _registrar(QStringLiteral("La nota de crédito %1 de la venta %2 fue emitida pero el comprobante anulado no "
                                      "se pudo guardar: %3")
                           .arg(nota.numero, saleId, paraElRegistro(e)));
        }
    }
    co_return nota;
}

QCoro::Task<std::optional<CpeInfo>> FacturacionService::actualizar(Company company, QString saleId, QString tipoDoc)
{
    ojson answer;
    bool desconocido = false;
    try {
        FactQuery query;
        query.emplace_back(QStringLiteral("sale_id"), saleId);
        query.emplace_back(QStringLiteral("tipo_doc"), tipoDoc);
        QString method = QStringLiteral("GET");
        QString path = QStringLiteral("/comprobante");
        answer = co_await m_cliente.llamar(company, method, path, std::nullopt, std::move(query),
                                           m_cliente.timeouts().actualizar);
    } catch (const FacturacionException& e) {
        if (e.status != 404)
            throw;
        desconocido = true;
    }
    if (desconocido)
        co_return std::nullopt;
    const CpeInfo cpe = _documento(answer);
    co_await m_cache.guardar(saleId, cpe);
    co_return cpe;
}

QCoro::Task<int> FacturacionService::pendientesEnCola(Company company)
{
    co_return co_await m_cola.pendientes(company.id);
}

QCoro::Task<QSet<QString>> FacturacionService::ventasEnCola(Company company)
{
    co_return co_await m_cola.ventas(company.id);
}

QCoro::Task<std::optional<CpeInfo>> FacturacionService::cacheDeVenta(QString saleId)
{
    co_return co_await m_cache.deVenta(std::move(saleId));
}

bool FacturacionService::_esDocumento(const ojson& answer)
{
    if (!answer.is_object())
        return false;
    // An accepted answer without the document's id and number ({} for one)
    // names no document: it cannot be downloaded, voided nor printed.
    return !jsonMemberText(answer, "id").isEmpty() && !jsonMemberText(answer, "numero").isEmpty();
}

CpeInfo FacturacionService::_documento(const ojson& answer)
{
    if (!_esDocumento(answer))
        throw RespuestaIlegible();
    return CpeInfo::fromJson(answer);
}

QCoro::Task<void> FacturacionService::_unDocumentoPorVenta(QString companyId, QString saleId, QString tipoDoc)
{
    const SaleRepo repo(m_db, companyId);
    const std::optional<QString> estado = co_await repo.statusOf(saleId);
    if (estado && *estado != QLatin1String("emitida"))
        throw StateError(QStringLiteral("La venta está anulada: no se emite su comprobante."));
    // A document of the other kind stands for the sale unless SUNAT refused it.
    const std::optional<CpeInfo> otro = co_await m_cache.delOtroTipo(std::move(saleId), std::move(tipoDoc));
    if (otro && !otro->rechazado())
        throw StateError(QStringLiteral("La venta ya tiene el comprobante %1.").arg(otro->numero));
}

void FacturacionService::_registrar(const QString& texto) const
{
    TechnicalLog::write(m_db.folder(), QStringLiteral("Facturación: ") + texto);
}
