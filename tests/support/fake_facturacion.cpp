/*
 * Plays an invoicing service in memory: requests are answered from JSON state that tests can set
 * and read. handle offers a request to the override hook first, and without an answer from it
 * picks a branch by method and path. The operations that issue something go through emitir, which
 * builds the document and stores it. State is read and changed under m_mutex, so the handler and
 * the tests can work on different threads. Hooks and callbacks are called after the mutex is
 * released, because they may call back into this object.
 */
#include "support/fake_facturacion.h"

#include <QUrlQuery>
#include <cmath>

namespace {
using ojson = nlohmann::ordered_json;

// Gives an empty string when the key is not in the query.
std::string queryValue(const std::string& query, const char* key)
{
    return QUrlQuery(QString::fromStdString(query)).queryItemValue(QString::fromLatin1(key)).toStdString();
}
} // namespace

FakeFacturacion::FakeFacturacion(int port) : server(port)
{
    // The empty lists and objects are spelled out, because empty braces would become null in this
    // JSON library.
    m_verificacion = {{"listo", true}, {"problemas", ojson::array()}, {"avisos", ojson::array()},
                      {"tipos", ojson::object()}, {"razones", ojson::object()}};
    m_config = {{"habilitado", false},   {"ambiente", "demo"},         {"ruc", ""},
                {"razon_social", ""},    {"nombre_comercial", ""},     {"direccion", ojson::object()},
                {"usuario_sol", ""},     {"tiene_clave_sol", false},   {"tiene_certificado", false},
                {"certificado", nullptr}, {"series", {{"03", "B001"}, {"01", "F001"}}},
                {"gre_client_id", ""},   {"tiene_gre_secret", false}};
    // Set last, when the state is filled, so the first request already finds a configuration to
    // answer from.
    server.setHandler([this](const FakeRequest& r) { return handle(r); });
}

void FakeFacturacion::setOverride(std::function<std::optional<FakeAnswer>(const FakeRequest&)> hook)
{
    std::lock_guard lock(m_mutex);
    m_override = std::move(hook);
}

void FakeFacturacion::setVerificacion(ojson v)
{
    std::lock_guard lock(m_mutex);
    m_verificacion = std::move(v);
}

void FakeFacturacion::setDocumentos(ojson list)
{
    std::lock_guard lock(m_mutex);
    m_documentos = std::move(list);
    // The counter follows the length of the list, not the numbers in it: after a list of three,
    // the next document is doc-4.
    m_siguiente = int(m_documentos.size()) + 1;
}

ojson FakeFacturacion::documentos() const
{
    std::lock_guard lock(m_mutex);
    return m_documentos;
}

ojson FakeFacturacion::config() const
{
    std::lock_guard lock(m_mutex);
    return m_config;
}

void FakeFacturacion::setConfig(ojson c)
{
    std::lock_guard lock(m_mutex);
    m_config = std::move(c);
}

void FakeFacturacion::setOnChange(std::function<void()> onChange)
{
    std::lock_guard lock(m_mutex);
    m_onChange = std::move(onChange);
}

// Keys are the ones handle records: the name of an operation, or "PUT /config" without the /api of
// the real path. Requests the override answered are missing here, since handle returns before
// recording them.
std::vector<ojson> FakeFacturacion::bodies(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    std::vector<ojson> list;
    for (const auto& [k, body] : m_bodies) {
        if (k == key)
            list.push_back(body);
    }
    return list;
}

// Takes the method and the full path, as in "PUT /api/config", unlike the shorter keys of bodies.
size_t FakeFacturacion::requestsTo(const std::string& route) const
{
    size_t n = 0;
    for (const FakeRequest& r : server.requests()) {
        if (r.method + " " + r.path == route)
            ++n;
    }
    return n;
}

void FakeFacturacion::changed()
{
    std::function<void()> onChange;
    {
        // The lock covers only the copy. The mutex is not recursive, so a callback that reads
        // documentos() or config() would block forever if it were called with the lock held.
        std::lock_guard lock(m_mutex);
        onChange = m_onChange;
    }
    if (onChange)
        onChange();
}

// One counter serves all types: with the initial series, a document of type 03 is B001-1 and one
// of type 01 issued after it is F001-2.
ojson FakeFacturacion::emitir(const std::string& tipo, const ojson& body)
{
    // Called with the mutex held.
    const bool demo = m_config.value("ambiente", std::string("demo")) != "produccion";
    std::string serie = tipo == "03" ? "B001" : tipo == "01" ? "F001" : tipo == "09" ? "T001"
                        : tipo == "20" ? "R001" : tipo == "40" ? "P001" : tipo == "08" ? "FD01" : "FC01";
    // A configured series wins over the default above. contains is asked first because [] would
    // add a null entry for a missing key.
    if (m_config.contains("series") && m_config["series"].contains(tipo))
        serie = m_config["series"][tipo].get<std::string>();
    const std::string numero = serie + "-" + std::to_string(m_siguiente);
    // Missing quantities or prices count as 0. Items of 3 x 2.50 and 1 x 1.20 give 8.70, rounded
    // to cents when the document is built.
    double total = 0;
    if (body.contains("items") && body["items"].is_array()) {
        for (const auto& i : body["items"])
            total += i.value("cantidad", 0.0) * i.value("precioUnitario", 0.0);
    }
    // Where there are details, the impTotal of the first one replaces the sum of the items.
    if (body.contains("detalles") && body["detalles"].is_array() && !body["detalles"].empty())
        total = body["detalles"][0].value("impTotal", 0.0);
    const bool guia = tipo == "09";
    // Type 09 starts as EN_PROCESO and not accepted in either environment, and consultar_guia
    // accepts it later. Other types are final at once: ACEPTADO under produccion, otherwise
    // GENERADA_DEMO with aceptado false.
    ojson doc = {{"id", "doc-" + std::to_string(m_siguiente)},
                 {"tipo_doc", tipo},
                 {"numero", numero},
                 {"estado", guia ? "EN_PROCESO" : (demo ? "GENERADA_DEMO" : "ACEPTADO")},
                 {"hash", "hash-" + std::to_string(m_siguiente)},
                 {"qr", "20100070970|" + tipo + "|" + numero},
                 {"mensaje", guia ? "Guía recibida por SUNAT, en proceso." : demo ? "Generado en modo de prueba" : "Comprobante aceptado"},
                 {"observaciones", ojson::array()},
                 {"total", std::round(total * 100) / 100},
                 {"demo", demo},
                 {"aceptado", !guia && !demo},
                 {"pendiente", false},
                 {"anulacion", nullptr}};
    ++m_siguiente;
    // The newest document comes first in the list.
    m_documentos.insert(m_documentos.begin(), doc);
    return doc;
}

FakeAnswer FakeFacturacion::handle(const FakeRequest& r)
{
    std::function<std::optional<FakeAnswer>(const FakeRequest&)> hook;
    {
        std::lock_guard lock(m_mutex);
        hook = m_override;
    }
    // An empty result from the hook lets the request go on to the service, so a test can override
    // one route and keep the rest.
    if (hook) {
        if (std::optional<FakeAnswer> a = hook(r))
            return *a;
    }
    const ojson body = r.json();
    const std::string route = r.method + " " + r.path;
    std::optional<FakeAnswer> answer;
    bool cambio = false;
    {
        std::lock_guard lock(m_mutex);
        // A body that is not an object falls through to the 404 at the end, since value() throws
        // on anything else.
        if (route == "POST /api" && body.is_object()) {
            const std::string op = body.value("operacion", std::string());
            // Recorded before the operation is looked at, so unknown ones that get 422 are kept
            // too.
            m_bodies.emplace_back(op, body);
            if (op == "emitir") {
                answer = FakeAnswer::json(emitir(body.value("tipo_doc", std::string("03")), body));
                cambio = true;
            } else if (op == "generar_guia") {
                answer = FakeAnswer::json(emitir("09", body));
                cambio = true;
            } else if (op == "generar_retencion") {
                answer = FakeAnswer::json(emitir("20", body));
                cambio = true;
            } else if (op == "generar_percepcion") {
                answer = FakeAnswer::json(emitir("40", body));
                cambio = true;
            } else if (op == "consultar_guia") {
                // Goes by reference, so the acceptance stays in the stored list and later listings
                // show it.
                for (auto& d : m_documentos) {
                    if (d.value("id", std::string()) == body.value("id", std::string())) {
                        d["estado"] = "ACEPTADO";
                        d["aceptado"] = true;
                        d["mensaje"] = "La guía fue aceptada";
                        answer = FakeAnswer::json(d);
                        cambio = true;
                    }
                }
                if (!answer)
                    answer = FakeAnswer::json({{"error", "Guía no encontrada"}}, 404);
            } else if (op == "consultar") {
                answer = FakeAnswer::json({{"error", "No existe"}}, 404);
            } else {
                answer = FakeAnswer::json({{"error", "Operación desconocida"}}, 422);
            }
        } else if (route == "GET /api/verificar") {
            answer = FakeAnswer::json(m_verificacion);
        } else if (route == "GET /api/config") {
            answer = FakeAnswer::json(m_config);
        } else if (route == "PUT /api/config" && body.is_object()) {
            m_bodies.emplace_back("PUT /config", body);
            // Keys that were not sent keep their value, and the two secrets leave only a flag in
            // the configuration. Nested objects are replaced whole: a series object with just "01"
            // drops "03", and emitir then uses its default B001.
            for (auto it = body.begin(); it != body.end(); ++it) {
                if (it.key() == "clave_sol")
                    m_config["tiene_clave_sol"] = true;
                else if (it.key() == "gre_client_secret")
                    m_config["tiene_gre_secret"] = true;
                else
                    m_config[it.key()] = it.value();
            }
            answer = FakeAnswer::json(m_config);
            cambio = true;
        } else if (route == "PUT /api/certificado" && body.is_object()) {
            m_bodies.emplace_back("PUT /certificado", body);
            m_config["tiene_certificado"] = true;
            m_config["certificado"] = {{"vigente_hasta", "2027-12-31T23:59:59"}, {"dias_para_vencer", 378}};
            answer = FakeAnswer::json(m_config);
            cambio = true;
        } else if (route == "POST /api/probar") {
            answer = FakeAnswer::json({{"mensaje", "Credenciales SOL correctas"}});
        } else if (route == "GET /api/comprobantes") {
            answer = FakeAnswer::json(m_documentos);
        } else if (route == "GET /api/archivo") {
            FakeAnswer a;
            a.contentType = queryValue(r.query, "tipo") == "cdr" ? "application/zip" : "application/xml";
            a.body = "<Invoice id=\"" + queryValue(r.query, "id") + "\"/>";
            answer = a;
        } else if (r.method == "GET" && r.path.rfind("/api/consulta/ruc/", 0) == 0) {
            // The prefix "/api/consulta/ruc/" is 18 characters long, so substr(18) is the number
            // asked for. The other fields are the same for any number.
            answer = FakeAnswer::json({{"encontrado", true},
                                       {"tipo", "ruc"},
                                       {"numero", r.path.substr(18)},
                                       {"nombre", "BODEGA KALMORA S.A.C."},
                                       {"direccion", "AV. LOS OLIVOS 123"},
                                       {"ubigeo", "150101"},
                                       {"departamento", "LIMA"},
                                       {"provincia", "LIMA"},
                                       {"distrito", "LIMA"}});
        } else {
            answer = FakeAnswer::json({{"error", "No encontrado"}}, 404);
        }
    }
    // Outside the block above, because changed() locks the same mutex.
    if (cambio)
        changed();
    // Each branch above sets an answer, and a new one has to do so too, or this would read an
    // empty optional.
    return *answer;
}
