/*
 * Builds the lookup result from one of three sources: the company's service, the public provider,
 * or a fixed failure. Text taken from an answer passes through serverText, so it is cleaned and
 * bounded before it is stored. The fixed results carry a reason and a temporal flag, which tells
 * callers whether a later attempt could succeed.
 */
#include "services/lookup/datos_doc.h"

#include "services/invoicing/json_text.h"
#include "services/net/network_access.h"

namespace {

constexpr int maxTexto = 500;

QString texto(const nlohmann::ordered_json& json, const char* key)
{
    return serverText(jsonMemberText(json, key), maxTexto);
}

// Keeps an absent or null member apart from one that is present but empty; only the former gives
// nullopt.
std::optional<QString> optionalText(const nlohmann::ordered_json& json, const char* key)
{
    if (!json.is_object() || !json.contains(key) || json.at(key).is_null())
        return std::nullopt;
    return serverText(jsonText(json.at(key)), maxTexto);
}

DatosDoc fijo(const QString& motivo, bool temporal)
{
    DatosDoc d;
    d.motivo = motivo;
    d.temporal = temporal;
    return d;
}

} // namespace

DatosDoc DatosDoc::fromJson(const nlohmann::ordered_json& json)
{
    DatosDoc d;
    // Here the service itself says whether the document was found, and its flags are taken over
    // unchanged.
    d.encontrado = jsonTrue(json, "encontrado");
    d.tipo = texto(json, "tipo");
    d.numero = texto(json, "numero");
    d.nombre = texto(json, "nombre").trimmed();
    d.direccion = texto(json, "direccion").trimmed();
    d.ubigeo = texto(json, "ubigeo");
    d.departamento = texto(json, "departamento");
    d.provincia = texto(json, "provincia");
    d.distrito = texto(json, "distrito");
    d.advertencia = optionalText(json, "advertencia");
    d.motivo = optionalText(json, "motivo");
    d.temporal = jsonTrue(json, "temporal");
    return d;
}

DatosDoc DatosDoc::deProveedor(const nlohmann::ordered_json& json, const QString& tipo, const QString& numero)
{
    DatosDoc d;
    // The type and number come from the request, not from the answer.
    d.tipo = tipo;
    d.numero = numero;
    d.nombre = texto(json, "nombre").trimmed();
    // The provider's answer is judged by its name: a missing or blank one means not found.
    d.encontrado = !d.nombre.isEmpty();
    d.direccion = texto(json, "direccion").trimmed();
    d.ubigeo = texto(json, "ubigeo");
    d.departamento = texto(json, "departamento");
    d.provincia = texto(json, "provincia");
    d.distrito = texto(json, "distrito");
    if (tipo == QLatin1String("ruc")) {
        const QString estado = jsonMemberText(json, "estado");
        const QString condicion = jsonMemberText(json, "condicion");
        // An empty field says nothing about the status and raises no warning. With estado "BAJA"
        // and condicion "HABIDO" the text reads "El RUC figura como BAJA / HABIDO en SUNAT".
        if ((!estado.isEmpty() && estado != QLatin1String("ACTIVO"))
            || (!condicion.isEmpty() && condicion != QLatin1String("HABIDO"))) {
            d.advertencia = QStringLiteral("El RUC figura como ") + serverText(estado, 100) + QStringLiteral(" / ")
                + serverText(condicion, 100) + QStringLiteral(" en SUNAT");
        }
    }
    return d;
}

DatosDoc DatosDoc::rucInvalido()
{
    return fijo(QStringLiteral("RUC inválido"), false);
}

DatosDoc DatosDoc::dniInvalido()
{
    return fijo(QStringLiteral("DNI inválido (8 dígitos)"), false);
}

DatosDoc DatosDoc::noEncontrado()
{
    return fijo(QStringLiteral("No se encontró el documento"), false);
}

DatosDoc DatosDoc::sinConsulta()
{
    return fijo(QStringLiteral("No se pudo consultar ahora (revise su internet)"), true);
}

DatosDoc DatosDoc::sinServicio()
{
    return fijo(QStringLiteral("El servicio de consulta de RUC/DNI no está configurado en este equipo."), false);
}
