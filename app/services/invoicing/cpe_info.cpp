/*
 * Converts an electronic document between JSON and CpeInfo, and turns its state into the wording
 * and tone that the screens show. fromJson accepts incomplete input and shortens the long texts;
 * toJson writes the same member names, so a stored copy can be read back. estadoTexto and tono
 * both look at "aceptado" before the state code, and the order of their tests decides what is
 * shown when flags and code disagree.
 */
#include "services/invoicing/cpe_info.h"

#include "services/net/network_access.h"
#include <QHash>

namespace {

std::string utf8(const QString& s)
{
    return s.toStdString();
}

} // namespace

CpeInfo CpeInfo::fromJson(const nlohmann::json& json)
{
    // Converting to ordered_json selects the other overload, so the members are read in one place
    // only.
    return fromJson(nlohmann::ordered_json(json));
}

CpeInfo CpeInfo::fromJson(const nlohmann::ordered_json& json)
{
    CpeInfo c;
    // The default value has no state and no flags: it is not rechazado() and shows as "Estado por
    // confirmar".
    if (!json.is_object())
        return c;
    c.id = jsonMemberText(json, "id");
    c.tipoDoc = jsonMemberText(json, "tipo_doc");
    c.numero = jsonMemberText(json, "numero");
    c.estado = jsonMemberText(json, "estado");
    c.hash = jsonMemberText(json, "hash");
    c.qr = jsonMemberText(json, "qr");
    // The service's and SUNAT's words reach the screen: cut, and the
    // observations counted.
    if (json.contains("mensaje") && !json.at("mensaje").is_null())
        c.mensaje = serverText(jsonText(json.at("mensaje")), 1000);
    if (json.contains("observaciones") && json.at("observaciones").is_array()) {
        for (const auto& o : json.at("observaciones")) {
            // At most 50 observations are kept, each cut by its own limit, so a long reply cannot
            // grow the list without bound.
            if (c.observaciones.size() == 50)
                break;
            c.observaciones << serverText(jsonText(o), 1000);
        }
    }
    // A total sent as text, such as "118.00", is not a number here and leaves 0.
    if (json.contains("total") && json.at("total").is_number())
        c.total = json.at("total").get<double>();
    c.demo = jsonTrue(json, "demo");
    c.aceptado = jsonTrue(json, "aceptado");
    c.pendiente = jsonTrue(json, "pendiente");
    // Only the number of the voiding is kept; other members of "anulacion" do not survive a round
    // trip through toJson.
    if (json.contains("anulacion") && json.at("anulacion").is_object()) {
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
    // Null keeps "no message" distinct from an empty message when fromJson reads it back.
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
    // Acceptance outranks the code: an accepted document whose state says "ERROR" still shows as
    // accepted.
    if (aceptado)
        return observaciones.isEmpty() ? QStringLiteral("Aceptado por SUNAT")
                                       : QStringLiteral("Aceptado con observaciones");
    if (estado == QLatin1String("GENERADA_DEMO"))
        return QStringLiteral("Generado en modo de prueba (no enviado)");
    if (estado == QLatin1String("EN_PROCESO"))
        return QStringLiteral("En proceso en SUNAT");
    // Tested before "RECHAZADO" and "ERROR": with "pendiente" set, those states show as pending,
    // in step with tono() and rechazado().
    if (estado == QLatin1String("PENDIENTE") || pendiente)
        return QStringLiteral("Pendiente de envío a SUNAT");
    if (estado == QLatin1String("RECHAZADO"))
        return QStringLiteral("Rechazado por SUNAT");
    if (estado == QLatin1String("ERROR"))
        return QStringLiteral("Error: corregir y reintentar");
    return QStringLiteral("Estado por confirmar");
}

CpeInfo::Tono CpeInfo::tono() const
{
    if (aceptado)
        return Tono::aceptado;
    if (estado == QLatin1String("GENERADA_DEMO"))
        return Tono::prueba;
    // The same condition as rechazado(): a refusal still marked pending is not yet a failure.
    if (estado == QLatin1String("RECHAZADO") || estado == QLatin1String("ERROR"))
        return pendiente ? Tono::enCurso : Tono::fallido;
    // Takes "EN_PROCESO" and "PENDIENTE", and also unknown or empty codes, which therefore never
    // look like a failure.
    return Tono::enCurso;
}

QString CpeInfo::nombreTipo(const QString& codigo)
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
    return names.value(codigo, QStringLiteral("Comprobante"));
}
