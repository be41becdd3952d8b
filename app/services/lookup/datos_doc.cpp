#include "services/lookup/datos_doc.h"

#include "services/invoicing/json_text.h"

namespace {

std::optional<QString> optionalText(const nlohmann::ordered_json& json, const char* key)
{
    if (!json.is_object() || !json.contains(key) || json.at(key).is_null())
        return std::nullopt;
    return jsonText(json.at(key));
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
    d.encontrado = jsonTrue(json, "encontrado");
    d.tipo = jsonMemberText(json, "tipo");
    d.numero = jsonMemberText(json, "numero");
    d.nombre = jsonMemberText(json, "nombre").trimmed();
    d.direccion = jsonMemberText(json, "direccion").trimmed();
    d.ubigeo = jsonMemberText(json, "ubigeo");
    d.departamento = jsonMemberText(json, "departamento");
    d.provincia = jsonMemberText(json, "provincia");
    d.distrito = jsonMemberText(json, "distrito");
    d.advertencia = optionalText(json, "advertencia");
    d.motivo = optionalText(json, "motivo");
    d.temporal = jsonTrue(json, "temporal");
    return d;
}

DatosDoc DatosDoc::deProveedor(const nlohmann::ordered_json& json, const QString& tipo, const QString& numero)
{
    DatosDoc d;
    d.tipo = tipo;
    d.numero = numero;
    d.nombre = jsonMemberText(json, "nombre").trimmed();
    d.encontrado = !d.nombre.isEmpty();
    d.direccion = jsonMemberText(json, "direccion").trimmed();
    d.ubigeo = jsonMemberText(json, "ubigeo");
    d.departamento = jsonMemberText(json, "departamento");
    d.provincia = jsonMemberText(json, "provincia");
    d.distrito = jsonMemberText(json, "distrito");
    if (tipo == QLatin1String("ruc")) {
        const QString estado = jsonMemberText(json, "estado");
        const QString condicion = jsonMemberText(json, "condicion");
        if ((!estado.isEmpty() && estado != QLatin1String("ACTIVO"))
            || (!condicion.isEmpty() && condicion != QLatin1String("HABIDO"))) {
            d.advertencia = QStringLiteral("El RUC figura como ") + estado + QStringLiteral(" / ") + condicion
                + QStringLiteral(" en SUNAT");
        }
    }
    return d;
}

DatosDoc DatosDoc::rucInvalido()
{
    return fijo(QStringLiteral("RUC invalido"), false);
}

DatosDoc DatosDoc::dniInvalido()
{
    return fijo(QStringLiteral("DNI invalido (8 digitos)"), false);
}

DatosDoc DatosDoc::noEncontrado()
{
    return fijo(QStringLiteral("No se encontro el documento"), false);
}

DatosDoc DatosDoc::sinConsulta()
{
    return fijo(QStringLiteral("No se pudo consultar ahora (revise su internet)"), true);
}
