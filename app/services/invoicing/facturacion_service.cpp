/*
 * Turns requests about a company's electronic invoicing into calls of the HTTP client and reads
 * the JSON answers into typed results. Configuration answers, whether fetched, saved or returned
 * after a certificate upload, go through one helper that refreshes the copy in the preferences,
 * which is what config falls back on when the service gives no usable answer. Documents that are
 * not sales share one emission path that leaves nothing queued. Only verificar and config absorb
 * client errors; elsewhere they reach the caller.
 */
#include "services/invoicing/facturacion_service.h"

#include "core/errors.h"
#include "data/app_database.h"
#include "services/invoicing/json_text.h"

namespace {

using ojson = nlohmann::ordered_json;

// Builds a Verificacion holding a single problem, so a failure found on this side has the same
// form as the problems a caller already handles.
Verificacion unProblema(QString codigo, QString mensaje, QString solucion)
{
    Verificacion v;
    v.problemas << ProblemaFact{std::move(codigo), std::move(mensaje), std::move(solucion)};
    return v;
}

} // namespace

QCoro::Task<Verificacion> FacturacionService::verificar(Company company)
{
    // An incomplete connection is reported before any request is made, so the user is told to fill
    // in the settings instead of seeing a network failure.
    const ConexionFact conexion = co_await ConexionFact::leer(m_db, company);
    if (!conexion.completa()) {
        co_return unProblema(QStringLiteral("SIN_SERVICIO"),
                             QStringLiteral("Falta conectar con el servicio de facturación electrónica."),
                             QStringLiteral("Ingrese la ruta y el token que le entrego su proveedor en Ajustes > "
                                            "Facturación SUNAT."));
    }
    std::optional<Verificacion> result;
    bool sinConexion = false;
    // FacturacionException derives from AppError, so its handler must stay first; otherwise an
    // error answer such as a 401 would be reported as having no connection.
    try {
        QString method = QStringLiteral("GET");
        QString path = QStringLiteral("/verificar");
        const ojson answer = co_await m_cliente.llamar(company, method, path, std::nullopt, std::nullopt,
                                                       m_cliente.timeouts().verificar);
        // An answer that is valid JSON but not an object, such as a list, counts as no connection,
        // just like a transport failure.
        if (answer.is_object())
            result = Verificacion::fromJson(answer);
        else
            sinConexion = true;
    } catch (const FacturacionException& e) {
        // status is optional, and an empty one compares unequal to 401, so an error without a
        // status falls to the general branch, which shows the service's own message.
        if (e.status == 401) {
            result = unProblema(QStringLiteral("TOKEN_INVALIDO"),
                                QStringLiteral("El token del servicio de facturación no es válido o fue desactivado."),
                                QStringLiteral("Revise la ruta y el token en Ajustes > Facturación SUNAT, o pida uno "
                                               "nuevo a su proveedor."));
        } else {
            result = unProblema(QStringLiteral("SERVICIO"), e.mensaje,
                                QStringLiteral("Intente de nuevo en unos minutos. Si persiste, contacte a su "
                                               "proveedor."));
        }
    } catch (const AppError&) {
        // Not reached, no answer in time, or an answer that cannot be read.
        sinConexion = true;
    }
    if (sinConexion) {
        Verificacion v;
        v.sinConexion = true;
        co_return v;
    }
    // Each path that leaves sinConexion false has filled result, so it holds a value here. A new
    // branch above must set one or the other.
    co_return *result;
}

// Common end of config, guardarConfig and subirCertificado: stores the answer under the company's
// key, then returns it parsed.
QCoro::Task<FactConfig> FacturacionService::_guardarCfg(QString companyId, ojson answer)
{
    // Only an object replaces the stored copy, so an unexpected answer cannot overwrite the last
    // good configuration.
    if (answer.is_object()) {
        QString key = prefCfg(companyId);
        QString text = jsonDump(answer);
        co_await m_db.setPref(std::move(key), std::move(text));
    }
    co_return FactConfig::fromJson(answer);
}

QCoro::Task<FactConfig> FacturacionService::config(Company company)
{
    // The answer is carried out of the try block so that the write to the preferences happens
    // outside it: a database error there is not mistaken for an unreachable service.
    std::optional<ojson> answer;
    try {
        QString method = QStringLiteral("GET");
        QString path = QStringLiteral("/config");
        ojson a =
            co_await m_cliente.llamar(company, method, path, std::nullopt, std::nullopt, m_cliente.timeouts().config);
        // A non-object leaves answer empty and leads to the stored copy, the same as a failed
        // call.
        if (a.is_object())
            answer = std::move(a);
    } catch (const AppError&) {
        // Not connected or not reached: the copy kept from the last answer.
    }
    if (answer)
        co_return co_await _guardarCfg(company.id, *answer);
    QString key = prefCfg(company.id);
    const std::optional<QString> stored = co_await m_db.getPref(std::move(key));
    if (stored) {
        // parseJson gives null for text that is malformed or nested too deep, so a damaged copy
        // ends in the default configuration instead of an error.
        const ojson cached = parseJson(*stored);
        if (cached.is_object())
            co_return FactConfig::fromJson(cached);
    }
    co_return FactConfig{};
}

QCoro::Task<FactConfig> FacturacionService::guardarConfig(Company company, ojson cambios)
{
    QString method = QStringLiteral("PUT");
    QString path = QStringLiteral("/config");
    // What gets stored is the service's answer, not cambios. If the call fails, the exception
    // leaves here and the stored copy stays as it was.
    ojson answer = co_await m_cliente.llamar(company, method, path, std::move(cambios));
    co_return co_await _guardarCfg(company.id, std::move(answer));
}

QCoro::Task<QString> FacturacionService::probarCredenciales(Company company)
{
    QString method = QStringLiteral("POST");
    QString path = QStringLiteral("/probar");
    // The request carries an empty JSON object as its body, not an absent one.
    ojson empty = ojson::object();
    const ojson answer = co_await m_cliente.llamar(company, method, path, std::move(empty));
    co_return jsonMemberText(answer, "mensaje");
}

QCoro::Task<FactConfig> FacturacionService::subirCertificado(Company company, QByteArray pfx, QString clave)
{
    // JSON strings cannot hold arbitrary bytes, so the certificate file travels as base64 text.
    ojson body = ojson::object();
    body["pfx_base64"] = pfx.toBase64().toStdString();
    body["clave"] = clave.toStdString();
    QString method = QStringLiteral("PUT");
    QString path = QStringLiteral("/certificado");
    ojson answer = co_await m_cliente.llamar(company, method, path, std::move(body));
    co_return co_await _guardarCfg(company.id, std::move(answer));
}

QCoro::Task<QList<CpeInfo>> FacturacionService::listar(Company company)
{
    FactQuery query;
    // Asks for a limit of 200 documents and requests no further page, so a caller must not take
    // the list as the full history.
    query.emplace_back(QStringLiteral("limite"), QStringLiteral("200"));
    QString method = QStringLiteral("GET");
    QString path = QStringLiteral("/comprobantes");
    const ojson answer = co_await m_cliente.llamar(company, method, path, std::nullopt, std::move(query));
    QList<CpeInfo> list;
    // An answer that is not an array gives an empty list, which the caller cannot tell from a
    // company without documents.
    if (answer.is_array()) {
        for (const auto& element : answer)
            list << CpeInfo::fromJson(element);
    }
    co_return list;
}

QCoro::Task<CpeInfo> FacturacionService::consultarGuia(Company company, QString id)
{
    FactQuery query;
    query.emplace_back(QStringLiteral("id"), id);
    QString method = QStringLiteral("GET");
    QString path = QStringLiteral("/guia");
    const ojson answer = co_await m_cliente.llamar(company, method, path, std::nullopt, std::move(query));
    co_return CpeInfo::fromJson(answer);
}

QCoro::Task<QByteArray> FacturacionService::descargar(Company company, QString id, QString tipo)
{
    co_return co_await m_cliente.descargar(std::move(company), std::move(id), std::move(tipo));
}

// Posts the body with the emission time-out and returns the document. Nothing is written locally,
// so after a failure the caller holds the only record of the attempt.
QCoro::Task<CpeInfo> FacturacionService::_emitirDocumento(Company company, QString path, ojson body)
{
    QString method = QStringLiteral("POST");
    std::optional<ojson> sent = std::move(body);
    const int timeout = m_cliente.timeouts().emision;
    const ojson answer = co_await m_cliente.llamar(company, method, path, sent, std::nullopt, timeout);
    // Without this check a list or null would be handed on as if a document had been issued.
    if (!answer.is_object())
        throw RespuestaIlegible();
    co_return CpeInfo::fromJson(answer);
}

QCoro::Task<CpeInfo> FacturacionService::emitirNota(Company company, ojson body)
{
    QString path = QStringLiteral("/emitir");
    co_return co_await _emitirDocumento(company, path, body);
}

QCoro::Task<CpeInfo> FacturacionService::emitirRetPerc(Company company, QString clase, ojson body)
{
    // Only these two kinds have an operation of their own; anything else
    // would be sent as a request to a path of the caller's choosing.
    if (clase != QLatin1String("retencion") && clase != QLatin1String("percepcion"))
        throw ArgumentError(QStringLiteral("Tipo de comprobante desconocido."));
    // The checked clase doubles as the path: "retencion" becomes "/retencion". A new kind needs
    // both an entry in the check above and a service path of the same name.
    QString path = QLatin1Char('/') + clase;
    co_return co_await _emitirDocumento(company, path, body);
}

QCoro::Task<CpeInfo> FacturacionService::emitirGuia(Company company, ojson body)
{
    QString path = QStringLiteral("/guia");
    co_return co_await _emitirDocumento(company, path, body);
}
