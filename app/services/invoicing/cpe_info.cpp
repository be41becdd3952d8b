#include "services/invoicing/cpe_info.h"

namespace {

QString textOf(const nlohmann::json& json, const char* key)
{
    if (!json.is_object() || !json.contains(key))
        return {};
    return jsonText(json.at(key));
}

bool literalTrue(const nlohmann::json& json, const char* key)
{
    return json.is_object() && json.contains(key) && json.at(key).is_boolean() && json.at(key).get<bool>();
}

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string utf8(const QString& s)
{
    return s.toStdString();
}

} // namespace

QString jsonText(const nlohmann::json& value)
{
    if (value.is_string())
        return qs(value.get<std::string>());
    if (value.is_null())
        return {};
    return qs(value.dump());
}

CpeInfo CpeInfo::fromJson(const nlohmann::json& json)
{
    CpeInfo c;
    c.id = textOf(json, "id");
    c.tipoDoc = textOf(json, "tipo_doc");
    c.numero = textOf(json, "numero");
    c.estado = textOf(json, "estado");
    c.hash = textOf(json, "hash");
    c.qr = textOf(json, "qr");
    if (json.is_object() && json.contains("mensaje") && !json.at("mensaje").is_null())
        c.mensaje = jsonText(json.at("mensaje"));
    if (json.is_object() && json.contains("observaciones") && json.at("observaciones").is_array()) {
        for (const auto& o : json.at("observaciones"))
            c.observaciones << jsonText(o);
    }
    if (json.is_object() && json.contains("total") && json.at("total").is_number())
        c.total = json.at("total").get<double>();
    c.demo = literalTrue(json, "demo");
    c.aceptado = literalTrue(json, "aceptado");
    c.pendiente = literalTrue(json, "pendiente");
    if (json.is_object() && json.contains("anulacion") && json.at("anulacion").is_object()) {
        const auto& a = json.at("anulacion");
        if (a.contains("numero") && !a.at("numero").is_null())
            c.numeroAnulacion = jsonText(a.at("numero"));
    }
    return c;
}

nlohmann::ordered_json CpeInfo::toJson() const
{
    nlohmann::ordered_json j;
    j["id"] = utf8(id);
    j["tipo_doc"] = utf8(tipoDoc);
    j["numero"] = utf8(numero);
    j["estado"] = utf8(estado);
    j["hash"] = utf8(hash);
    j["qr"] = utf8(qr);
    j["mensaje"] = mensaje ? nlohmann::ordered_json(utf8(*mensaje)) : nlohmann::ordered_json(nullptr);
    j["observaciones"] = nlohmann::ordered_json::array();
    for (const QString& o : observaciones)
        j["observaciones"].push_back(utf8(o));
    j["total"] = total;
    j["demo"] = demo;
    j["aceptado"] = aceptado;
    j["pendiente"] = pendiente;
    if (numeroAnulacion) {
        nlohmann::ordered_json a;
        a["numero"] = utf8(*numeroAnulacion);
        j["anulacion"] = a;
    } else {
        j["anulacion"] = nullptr;
    }
    return j;
}

QString CpeInfo::estadoTexto() const
{
    if (aceptado)
        return observaciones.isEmpty() ? QStringLiteral("Aceptado por SUNAT")
                                       : QStringLiteral("Aceptado con observaciones");
    if (estado == QLatin1String("PENDIENTE"))
        return QStringLiteral("Pendiente de envio a SUNAT");
    if (estado == QLatin1String("RECHAZADO"))
        return QStringLiteral("Rechazado por SUNAT");
    if (estado == QLatin1String("ERROR"))
        return QStringLiteral("Error: corregir y reintentar");
    return estado;
}
