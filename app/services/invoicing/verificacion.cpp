/*
 * Turns the service's verification answer into a Verificacion, then tells from it whether a
 * document type can be issued and, if not, which text explains it. Decoding is tolerant: a member
 * that is missing or of the wrong kind keeps its default, so a malformed answer ends as not ready
 * instead of as an error. motivoBloqueo asks puedeEmitir first, so the decision is taken in one
 * place.
 */
#include "services/invoicing/verificacion.h"

#include "services/invoicing/json_text.h"
#include "services/net/network_access.h"

#include <QStringList>

namespace {

QList<ProblemaFact> problemList(const nlohmann::ordered_json& json, const char* key)
{
    QList<ProblemaFact> list;
    if (json.contains(key) && json.at(key).is_array()) {
        for (const auto& p : json.at(key)) {
            // Entries after the twentieth are dropped, however long the answer is.
            if (list.size() == 20)
                break;
            list << ProblemaFact::fromJson(p);
        }
    }
    return list;
}

} // namespace

ProblemaFact ProblemaFact::fromJson(const nlohmann::ordered_json& json)
{
    // The service's words, shown as plain text: cut.
    return {serverText(jsonMemberText(json, "codigo"), 100), serverText(jsonMemberText(json, "mensaje")),
            serverText(jsonMemberText(json, "solucion"))};
}

Verificacion Verificacion::fromJson(const nlohmann::ordered_json& json)
{
    Verificacion v;
    if (!json.is_object())
        return v;
    v.listo = jsonTrue(json, "listo");
    v.problemas = problemList(json, "problemas");
    v.avisos = problemList(json, "avisos");
    if (json.contains("tipos") && json.at("tipos").is_object()) {
        // Only the literal true allows a type; a value such as 1 or "true" is stored as false and
        // blocks it.
        for (auto it = json.at("tipos").begin(); it != json.at("tipos").end(); ++it)
            v.tipos.insert(QString::fromStdString(it.key()), it.value().is_boolean() && it.value().get<bool>());
    }
    if (json.contains("razones") && json.at("razones").is_object()) {
        for (auto it = json.at("razones").begin(); it != json.at("razones").end(); ++it)
            v.razones.insert(QString::fromStdString(it.key()), serverText(jsonText(it.value())));
    }
    return v;
}

bool Verificacion::puedeEmitir(const QString& tipoDoc) const
{
    if (sinConexion)
        return true;
    if (!listo)
        return false;
    // A type that the answer does not list counts as allowed once listo is true.
    return tipos.value(tipoDoc, true);
}

std::optional<QString> Verificacion::motivoBloqueo(const QString& tipoDoc) const
{
    if (puedeEmitir(tipoDoc))
        return std::nullopt;
    // General problems win over the type's own reason.
    if (!problemas.isEmpty()) {
        QStringList lines;
        for (const ProblemaFact& p : problemas)
            lines << QStringLiteral("\u2022 ") + p.mensaje + QStringLiteral("\n   ") + p.solucion;
        return lines.join(QLatin1Char('\n'));
    }
    if (razones.contains(tipoDoc))
        return razones.value(tipoDoc);
    return QStringLiteral("Este comprobante no está disponible todavía.");
}
