/*
 * Turns an operation of the invoicing service into one HTTP exchange, and its answer into decoded
 * JSON, raw file bytes or an exception. Both request routines read the company's connection first
 * and stop before sending when it is incomplete or its address is refused. llamar then rewrites
 * some method and path pairs into a POST to the base address, and hands an answer of status 400 or
 * above to errorAnswer. descargar asks for a file at its own path and accepts nothing but a 200.
 */
#include "services/invoicing/facturacion_cliente.h"

#include "services/invoicing/conexion_fact.h"
#include "services/invoicing/facturacion_exception.h"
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

// A download sends no body, so it goes without a Content-Type; the token is still needed.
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
    // Built on the first call and shared by later ones. A key is the method, one space and the
    // path, exactly as llamar composes it; a pair that is not here keeps its own path unless
    // llamar's second branch takes it.
    static const QHash<QString, QString> table = {
        {QStringLiteral("POST /emitir"), QStringLiteral("emitir")},
        {QStringLiteral("POST /guia"), QStringLiteral("generar_guia")},
        {QStringLiteral("POST /retencion"), QStringLiteral("generar_retencion")},
        {QStringLiteral("POST /percepcion"), QStringLiteral("generar_percepcion")},
        {QStringLiteral("POST /anular"), QStringLiteral("anular")},
    };
    return table;
}

QString queryString(const FactQuery& query)
{
    // Keys and values are encoded before the joining signs are added, so an "&" or "=" inside a
    // value cannot split a pair: id "A&1" becomes "id=A%261".
    QStringList pairs;
    for (const auto& [key, value] : query)
        pairs << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(value));
    return pairs.join(QLatin1Char('&'));
}

// The service's words reach the screen: each is cut, and so is the number
// of detail lines.
constexpr int maxDetalles = 20;

// The largest file download accepted.
constexpr qint64 maxArchivo = 16 * 1024 * 1024;

// Copes with any decoded answer: an unreadable page arrives as null and leaves "Error 503" with no
// details. The status travels in the exception because procesarCola uses it to choose between
// dropping an entry and stopping the run.
FacturacionException errorAnswer(const ojson& answer, int status)
{
    QString mensaje = QStringLiteral("Error ") + QString::number(status);
    QStringList detalles;
    if (answer.is_object()) {
        // A member set to null counts as absent, so an answer with "errors" null and "error"
        // filled still takes its message from "error".
        auto present = [&](const char* key) { return answer.contains(key) && !answer.at(key).is_null(); };
        if (present("errors"))
            mensaje = serverText(jsonText(answer.at("errors")));
        else if (present("error"))
            mensaje = serverText(jsonText(answer.at("error")));
        const char* detailKey = present("detalles") ? "detalles" : "errores";
        if (answer.contains(detailKey) && answer.at(detailKey).is_array()) {
            for (const auto& d : answer.at(detailKey)) {
                // Checked before appending: of 25 details the first 20 are kept and an ellipsis
                // becomes the 21st line, showing that some were left out.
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

} // namespace

QCoro::Task<ojson> FacturacionCliente::llamar(Company company, QString method, QString path, std::optional<ojson> body,
                                              std::optional<FactQuery> query, std::optional<int> timeoutMs)
{
    const ConexionFact conexion = co_await ConexionFact::leer(m_db, company);
    // Status 0 sets these two failures apart from a rejected document: procesarCola discards an
    // entry only on a 4xx other than 401, so here it stops and the entry stays queued.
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
    if (operaciones().contains(key)) {
        sendMethod = QStringLiteral("POST");
        address = conexion.ruta;
        ojson b = ojson::object();
        b["operacion"] = operaciones().value(key).toStdString();
        // The caller's members follow "operacion", which stays first in the body; one of that same
        // name would replace its value. A body that is not an object is left out and the operation
        // goes alone.
        if (body && body->is_object()) {
            for (auto it = body->begin(); it != body->end(); ++it)
                b[it.key()] = it.value();
        }
        sendBody = std::move(b);
    } else if (method == QLatin1String("GET") &&
               (path == QLatin1String("/comprobante") || path == QLatin1String("/guia"))) {
        // Both lookups are a GET to the caller but must leave as a POST, since the operation is
        // named in a body and a GET gets no payload below.
        sendMethod = QStringLiteral("POST");
        address = conexion.ruta;
        ojson b = ojson::object();
        b["operacion"] = path == QLatin1String("/comprobante") ? "consultar" : "consultar_guia";
        if (query) {
            for (const auto& [k, v] : *query)
                b[k.toStdString()] = v.toStdString();
        }
        sendBody = std::move(b);
        // The pairs now travel in the body; without this they would also be added to the address.
        query.reset();
    }

    QUrl url(address);
    if (query && !query->empty())
        url.setQuery(queryString(*query));

    const HttpHeaders headers = jsonHeaders(conexion);
    std::optional<QByteArray> payload;
    if (sendMethod != QLatin1String("GET") && sendBody)
        payload = QByteArray::fromStdString(sendBody->dump());

    QByteArray verb = sendMethod.toLatin1();
    const HttpAnswer answer =
        co_await httpExchange(std::move(verb), url, headers, payload, timeoutMs.value_or(m_timeouts.defecto));
    const std::optional<QString> text = answer.text();
    // Decoded before the status is checked, because errorAnswer needs the service's words. Below
    // 400 the result is returned as it is, so an empty 204 reaches the caller as null, which
    // _documento refuses.
    const ojson decoded = text ? parseJson(*text) : ojson(nullptr);
    if (answer.status >= 400)
        throw errorAnswer(decoded, answer.status);
    co_return decoded;
}

QCoro::Task<QByteArray> FacturacionCliente::descargar(Company company, QString id, QString tipo)
{
    const ConexionFact conexion = co_await ConexionFact::leer(m_db, company);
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
    // Raises the limit for this exchange alone; llamar passes no options.
    options.maxBytes = maxArchivo;
    const HttpAnswer answer =
        co_await httpExchange(std::move(verb), url, headers, std::nullopt, m_timeouts.descarga, options);
    // Stricter than llamar: the body of a 204 or a redirect is not the file and must not be
    // returned as one. The status appears in the message only, not as the exception's own status.
    if (answer.status != 200)
        throw FacturacionException(QStringLiteral("No se pudo descargar el archivo (") +
                                   QString::number(answer.status) + QLatin1Char(')'));
    co_return answer.body;
}
