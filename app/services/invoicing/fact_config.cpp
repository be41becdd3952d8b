/*
 * Builds a FactConfig from the service's JSON, checking nested objects and numbers before reading
 * them, so that a missing or mistyped one leaves the field at its initial value instead of
 * throwing.
 */
#include "services/invoicing/fact_config.h"

#include "services/invoicing/json_text.h"

FactConfig FactConfig::fromJson(const nlohmann::ordered_json& json)
{
    FactConfig c;
    if (!json.is_object())
        return c;
    c.habilitado = jsonTrue(json, "habilitado");
    // Unlike the jsonMemberText fields, this one is not assigned when missing or null, so the
    // initial value of FactConfig survives.
    if (json.contains("ambiente") && !json.at("ambiente").is_null())
        c.ambiente = jsonText(json.at("ambiente"));
    c.ruc = jsonMemberText(json, "ruc");
    c.razonSocial = jsonMemberText(json, "razon_social");
    c.nombreComercial = jsonMemberText(json, "nombre_comercial");
    if (json.contains("direccion") && json.at("direccion").is_object())
        c.direccion = json.at("direccion");
    c.usuarioSol = jsonMemberText(json, "usuario_sol");
    c.tieneClaveSol = jsonTrue(json, "tiene_clave_sol");
    c.tieneCertificado = jsonTrue(json, "tiene_certificado");
    if (json.contains("certificado") && json.at("certificado").is_object()) {
        const auto& cert = json.at("certificado");
        if (cert.contains("vigente_hasta") && !cert.at("vigente_hasta").is_null())
            c.vigenteHasta = jsonText(cert.at("vigente_hasta"));
        // Reading as double accepts whole and fractional numbers; the cast then drops the
        // fraction, so 12.9 becomes 12.
        if (cert.contains("dias_para_vencer") && cert.at("dias_para_vencer").is_number())
            c.diasParaVencer = static_cast<int>(cert.at("dias_para_vencer").get<double>());
    }
    if (json.contains("series") && json.at("series").is_object()) {
        // The keys are taken as they come, without a list of known ones.
        for (auto it = json.at("series").begin(); it != json.at("series").end(); ++it)
            c.series.insert(QString::fromStdString(it.key()), jsonText(it.value()));
    }
    c.greClientId = jsonMemberText(json, "gre_client_id");
    c.tieneGreSecret = jsonTrue(json, "tiene_gre_secret");
    return c;
}
