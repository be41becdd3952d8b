/*
 * Talks to a company's electronic-invoicing service over HTTP: it checks the service, reads and
 * saves its configuration, lists and consults documents and downloads their files. JSON requests
 * go through _call, which loads the connection, rewrites some routes into named operations, runs
 * httpExchange and turns error statuses into FacturacionException. descargar runs its own
 * exchange, since it returns raw bytes. Configuration answers pass through _guardarCfg, whose
 * stored copy is what config falls back on when the request brings nothing usable.
 */
#include "services/invoicing/facturacion_service.h"

#include "core/errors.h"
#include "data/app_database.h"
#include "services/invoicing/http_exchange.h"
#include "services/invoicing/json_text.h"
#include "services/net/network_access.h"

#include <QHash>
#include <QStringList>
#include <QUrl>

namespace {

using ojson = nlohmann::ordered_json;

QString faltaConexion()
{
    return QStringLiteral("Falta conectar con el servicio de facturación electrónica (ruta y token en Ajustes > "
                          "Facturación SUNAT).");
}

HttpHeaders jsonHeaders(const ConexionFact& conexion)
{
    HttpHeaders headers;
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    headers.append({QByteArrayLiteral("Authorization"), conexion.authorization()});
    return headers;
}

// For requests without a body, which therefore declare no Content-Type.
HttpHeaders authHeaders(const ConexionFact& conexion)
{
    HttpHeaders headers;
    headers.append({QByteArrayLiteral("Authorization"), conexion.authorization()});
    return headers;
}

// "POST /emitir" and its kin are sent to the base address itself, with the
// operation named in the body.
const QHash<QString, QString>& operaciones()
{
    // Keys are the method, one space and the path, matched exactly. "GET /guia" is therefore not
    // found here although "POST /guia" is; _call rewrites it in a separate branch.
    static const QHash<QString, QString> table = {
        {QStringLiteral("POST /emitir"), QStringLiteral("emitir")},
        {QStringLiteral("POST /guia"), QStringLiteral("generar_guia")},
        {QStringLiteral("POST /retencion"), QStringLiteral("generar_retencion")},
        {QStringLiteral("POST /percepcion"), QStringLiteral("generar_percepcion")},
        {QStringLiteral("POST /anular"), QStringLiteral("anular")},
    };
    return table;
}

// Key and value are encoded one by one before joining, so a separator inside a value cannot split
// the pair: id "a&b" becomes "id=a%26b".
QString queryString(const FactQuery& query)
{
    QStringList pairs;
    for (const auto& [key, value] : query)
        pairs << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                + QString::fromLatin1(QUrl::toPercentEncoding(value));
    return pairs.join(QLatin1Char('&'));
}

// The service's words reach the screen: each is cut, and so is the number
// of detail lines.
constexpr int maxDetalles = 20;

// The largest file download accepted.
constexpr qint64 maxArchivo = 16 * 1024 * 1024;

// Turns an error answer into the exception to throw. An answer that is not an object, including
// the null of an unreadable body, leaves only the generic text, such as "Error 502" for status
// 502.
FacturacionException errorAnswer(const ojson& answer, int status)
{
    QString mensaje = QStringLiteral("Error ") + QString::number(status);
    QStringList detalles;
    if (answer.is_object()) {
        // A member holding null counts as absent, so {"errors": null, "error": "x"} yields "x".
        auto present = [&](const char* key) { return answer.contains(key) && !answer.at(key).is_null(); };
        if (present("errors"))
            mensaje = serverText(jsonText(answer.at("errors")));
        else if (present("error"))
            mensaje = serverText(jsonText(answer.at("error")));
        // "errores" is consulted only when "detalles" is absent or null; a "detalles" that is not
        // an array gives no detail lines.
        const char* detailKey = present("detalles") ? "detalles" : "errores";
        if (answer.contains(detailKey) && answer.at(detailKey).is_array()) {
            for (const auto& d : answer.at(detailKey)) {
                // Tested before adding, so 25 details give 20 lines plus one holding the ellipsis,
                // which shows that the list was cut.
                if (detalles.size() == maxDetalles) {
                    detalles << QStringLiteral("\u2026");
                    break;
                }
                detalles << serverText(jsonText(d));
            }
        }
    }
    return FacturacionException(mensaje, detalles, status);
}

QString rutaNoValida()
{
    return QStringLiteral("La dirección del servicio de facturación electrónica no es válida: debe empezar con "
                          "https:// (revísela en Ajustes > Facturación SUNAT).");
}

Verificacion unProblema(QString codigo, QString mensaje, QString solucion)
{
    Verificacion v;
    v.problemas << ProblemaFact{std::move(codigo), std::move(mensaje), std::move(solucion)};
    return v;
}

} // namespace

// Returns one set of values shared by the whole process. Callers read it as each request starts,
// so a change applies to later requests and not to one already running.
FactTimeouts& FacturacionService::timeouts()
{
    static FactTimeouts values;
    return values;
}

// Resolves the connection, picks the form of the request, sends it and decodes the answer. The
// connection is read anew on each call, so changed settings apply to the next request.
QCoro::Task<ojson> FacturacionService::_call(Company company, QString method, QString path,
                                             std::optional<ojson> body, std::optional<FactQuery> query,
                                             std::optional<int> timeoutMs)
{
    const ConexionFact conexion = co_await ConexionFact::leer(company);
    // Status 0 cannot be mistaken for an HTTP status, so callers can tell a configuration error
    // from an answer of the service.
    if (!conexion.completa())
        throw FacturacionException(faltaConexion(), {}, 0);
    // An address stored before addresses were checked: a configuration
    // error like a missing one, not a lost connection.
    if (!ConexionFact::rutaValida(conexion.ruta))
        throw FacturacionException(rutaNoValida(), {}, 0);

    const QString key = method + QLatin1Char(' ') + path;
    QString sendMethod = method;
    QString address = conexion.ruta + path;
    std::optional<ojson> sendBody = body;
    // Example: "POST /emitir" with {"a": 1} goes to the base address as {"operacion": "emitir",
    // "a": 1}. The object keeps insertion order, so the operation comes first. The body's members
    // are copied afterwards, so one named "operacion" would replace the operation set here;
    // callers must not use that name.
    if (operaciones().contains(key)) {
        sendMethod = QStringLiteral("POST");
        address = conexion.ruta;
        ojson b = ojson::object();
        b["operacion"] = operaciones().value(key).toStdString();
        if (body && body->is_object()) {
            for (auto it = body->begin(); it != body->end(); ++it)
                b[it.key()] = it.value();
        }
        sendBody = std::move(b);
    } else if (method == QLatin1String("GET")
               && (path == QLatin1String("/comprobante") || path == QLatin1String("/guia"))) {
        // These two lookups also travel as operations: "GET /guia" with id=5 is posted to the base
        // address as {"operacion": "consultar_guia", "id": "5"}. Query values arrive as JSON
        // strings, even when they look like numbers.
        sendMethod = QStringLiteral("POST");
        address = conexion.ruta;
        ojson b = ojson::object();
        b["operacion"] = path == QLatin1String("/comprobante") ? "consultar" : "consultar_guia";
        if (query) {
            for (const auto& [k, v] : *query)
                b[k.toStdString()] = v.toStdString();
        }
        sendBody = std::move(b);
        // The pairs are now in the body; left set, they would be appended to the address as well.
        query.reset();
    }

    QUrl url(address);
    if (query && !query->empty())
        url.setQuery(queryString(*query));

    const HttpHeaders headers = jsonHeaders(conexion);
    std::optional<QByteArray> payload;
    // Tests the rewritten method, not the caller's, so a lookup turned into a POST does send its
    // body.
    if (sendMethod != QLatin1String("GET") && sendBody)
        payload = QByteArray::fromStdString(sendBody->dump());

    QByteArray verb = sendMethod.toLatin1();
    const HttpAnswer answer =
        co_await httpExchange(std::move(verb), url, headers, payload, timeoutMs.value_or(timeouts().defecto));
    const std::optional<QString> text = answer.text();
    // A body that cannot be decoded as text or parsed becomes null instead of failing here. The
    // status is examined afterwards, so an error status with an HTML page still raises the
    // service's error.
    const ojson decoded = text ? parseJson(*text) : ojson(nullptr);
    if (answer.status >= 400)
        throw errorAnswer(decoded, answer.status);
    co_return decoded;
}

// Reports every outcome of the request as a value: the service's own report, a single problem made
// here, or the sinConexion mark.
QCoro::Task<Verificacion> FacturacionService::verificar(Company company)
{
    // Checked ahead of _call, which would also refuse, so that a missing connection gets its own
    // code and remedy instead of the general "SERVICIO" problem.
    const ConexionFact conexion = co_await ConexionFact::leer(company);
    if (!conexion.completa()) {
        co_return unProblema(QStringLiteral("SIN_SERVICIO"),
                             QStringLiteral("Falta conectar con el servicio de facturación electrónica."),
                             QStringLiteral("Ingrese la ruta y el token que le entrego su proveedor en Ajustes > "
                                            "Facturación SUNAT."));
    }
    std::optional<Verificacion> result;
    bool sinConexion = false;
    try {
        QString method = QStringLiteral("GET");
        QString path = QStringLiteral("/verificar");
        const ojson answer = co_await _call(company, method, path, std::nullopt, std::nullopt, timeouts().verificar);
        // An answer that is not an object, such as the null of an unreadable body, says nothing
        // about the company and is treated as no connection.
        if (answer.is_object())
            result = Verificacion::fromJson(answer);
        else
            sinConexion = true;
    } catch (const FacturacionException& e) {
        // Only 401 points at the token. Other statuses, and the status 0 of an address that is not
        // valid, keep the exception's own message under "SERVICIO".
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
    } catch (...) {
        // Catches what is not a FacturacionException, such as a time-out, a refused connection or
        // an answer above the size limit.
        sinConexion = true;
    }
    if (sinConexion) {
        Verificacion v;
        v.sinConexion = true;
        co_return v;
    }
    // Always filled here: each path above sets either result or sinConexion, and the latter has
    // already returned.
    co_return *result;
}

// Stores the answer as received, not the parsed FactConfig, so config can parse it again later. An
// answer that is not an object never overwrites the stored copy.
QCoro::Task<FactConfig> FacturacionService::_guardarCfg(QString companyId, ojson answer)
{
    if (answer.is_object()) {
        QString key = _prefCfg(companyId);
        QString text = jsonDump(answer);
        co_await AppDatabase::instance().setPref(std::move(key), std::move(text));
    }
    co_return FactConfig::fromJson(answer);
}

// Asks the service first and uses the stored copy only when the request fails or brings no object.
// The caller is not told which source it got.
QCoro::Task<FactConfig> FacturacionService::config(Company company)
{
    std::optional<ojson> answer;
    try {
        QString method = QStringLiteral("GET");
        QString path = QStringLiteral("/config");
        ojson a = co_await _call(company, method, path, std::nullopt, std::nullopt, timeouts().config);
        if (a.is_object())
            answer = std::move(a);
    } catch (...) {
    }
    // Saving happens outside the try, so a failure to store is passed on to the caller instead of
    // being taken for an unreachable service.
    if (answer)
        co_return co_await _guardarCfg(company.id, *answer);
    QString key = _prefCfg(company.id);
    const std::optional<QString> stored = co_await AppDatabase::instance().getPref(std::move(key));
    if (stored) {
        // The stored text is checked like a fresh answer; one that no longer parses to an object
        // leads to the default configuration.
        const ojson cached = parseJson(*stored);
        if (cached.is_object())
            co_return FactConfig::fromJson(cached);
    }
    co_return FactConfig{};
}

// Unlike config, a failed request reaches the caller, and the stored copy stays as it was because
// _guardarCfg runs only after _call succeeds.
QCoro::Task<FactConfig> FacturacionService::guardarConfig(Company company, ojson cambios)
{
    QString method = QStringLiteral("PUT");
    QString path = QStringLiteral("/config");
    ojson answer = co_await _call(company, method, path, std::move(cambios));
    co_return co_await _guardarCfg(company.id, std::move(answer));
}

QCoro::Task<QString> FacturacionService::probarCredenciales(Company company)
{
    QString method = QStringLiteral("POST");
    QString path = QStringLiteral("/probar");
    // An empty object makes the request carry "{}"; without it the POST would go out with an empty
    // body.
    ojson empty = ojson::object();
    const ojson answer = co_await _call(company, method, path, std::move(empty));
    co_return jsonMemberText(answer, "mensaje");
}

// JSON cannot hold raw bytes, so the certificate travels as Base64 text. The answer is handled as
// a configuration, which refreshes the stored copy too.
QCoro::Task<FactConfig> FacturacionService::subirCertificado(Company company, QByteArray pfx, QString clave)
{
    ojson body = ojson::object();
    body["pfx_base64"] = pfx.toBase64().toStdString();
    body["clave"] = clave.toStdString();
    QString method = QStringLiteral("PUT");
    QString path = QStringLiteral("/certificado");
    ojson answer = co_await _call(company, method, path, std::move(body));
    co_return co_await _guardarCfg(company.id, std::move(answer));
}

// Asks for up to 200 documents. "/comprobantes" is not the rewritten "/comprobante", so this stays
// a GET with "?limite=200" in the address. An answer that is not an array gives an empty list, not
// an error.
QCoro::Task<QList<CpeInfo>> FacturacionService::listar(Company company)
{
    FactQuery query;
    query.emplace_back(QStringLiteral("limite"), QStringLiteral("200"));
    QString method = QStringLiteral("GET");
    QString path = QStringLiteral("/comprobantes");
    const ojson answer = co_await _call(company, method, path, std::nullopt, std::move(query));
    QList<CpeInfo> list;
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
    const ojson answer = co_await _call(company, method, path, std::nullopt, std::move(query));
    co_return CpeInfo::fromJson(answer);
}

// Repeats the connection checks of _call because it bypasses it: the answer is a file, not JSON.
// Its FacturacionExceptions carry no status; errors of httpExchange pass through unchanged.
QCoro::Task<QByteArray> FacturacionService::descargar(Company company, QString id, QString tipo)
{
    const ConexionFact conexion = co_await ConexionFact::leer(company);
    if (!conexion.completa())
        throw FacturacionException(QStringLiteral("Falta conectar con el servicio de facturación."));
    if (!ConexionFact::rutaValida(conexion.ruta))
        throw FacturacionException(rutaNoValida());
    QUrl url(conexion.ruta + QStringLiteral("/archivo"));
    FactQuery query;
    query.emplace_back(QStringLiteral("id"), id);
    query.emplace_back(QStringLiteral("tipo"), tipo);
    url.setQuery(queryString(query));
    const HttpHeaders headers = authHeaders(conexion);
    QByteArray verb = QByteArrayLiteral("GET");
    // A signed XML or a CDR archive: larger than any JSON answer.
    HttpOptions options;
    // Without this the default limit of 1 MiB would apply and larger files would fail with
    // AnswerTooLargeError.
    options.maxBytes = maxArchivo;
    const HttpAnswer answer =
        co_await httpExchange(std::move(verb), url, headers, std::nullopt, timeouts().descarga, options);
    // Stricter than _call: any status but 200 fails, so an answer such as 204 is not returned as
    // an empty file.
    if (answer.status != 200)
        throw FacturacionException(QStringLiteral("No se pudo descargar el archivo (") + QString::number(answer.status)
                                   + QLatin1Char(')'));
    co_return answer.body;
}

// Case does not matter but spaces do: "dni" gives "1", while " DNI" falls through to "0".
QString FacturacionService::tipoDocIdentidad(const QString& tipo)
{
    const QString t = tipo.toUpper();
    if (t == QLatin1String("DNI"))
        return QStringLiteral("1");
    if (t == QLatin1String("RUC"))
        return QStringLiteral("6");
    if (t == QLatin1String("CE"))
        return QStringLiteral("4");
    if (t == QLatin1String("PASAPORTE"))
        return QStringLiteral("7");
    return QStringLiteral("0");
}

QString FacturacionService::nombreTipoDoc(const QString& codigo)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("01"), QStringLiteral("Factura")},
        {QStringLiteral("03"), QStringLiteral("Boleta")},
        {QStringLiteral("07"), QStringLiteral("Nota de crédito")},
        {QStringLiteral("08"), QStringLiteral("Nota de débito")},
        {QStringLiteral("09"), QStringLiteral("Guía de remisión")},
        {QStringLiteral("31"), QStringLiteral("Guía transportista")},
        {QStringLiteral("20"), QStringLiteral("Retención")},
        {QStringLiteral("40"), QStringLiteral("Percepción")},
    };
    // An unlisted code, the empty one included, gets the general word, so the result is never
    // empty.
    return names.value(codigo, QStringLiteral("Comprobante"));
}
