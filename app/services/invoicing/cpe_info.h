#pragma once

#include "services/invoicing/json_text.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

// An electronic document as the invoicing service reports it.
struct CpeInfo {
    QString id;
    QString tipoDoc;
    QString numero;
    QString estado;
    QString hash;
    QString qr;
    std::optional<QString> mensaje;
    QStringList observaciones;
    double total = 0;
    bool demo = false;
    bool aceptado = false;
    bool pendiente = false;
    std::optional<QString> numeroAnulacion;

    // Members missing or null take their empty value; booleans are true only
    // for the literal true.
    static CpeInfo fromJson(const nlohmann::ordered_json& json);
    static CpeInfo fromJson(const nlohmann::json& json);
    nlohmann::ordered_json toJson() const;
    // Refused by SUNAT or in error: no document stands for the sale, which
    // may be issued again (the new document replaces this one).
    bool rechazado() const
    {
        return !aceptado && !pendiente && (estado == QLatin1String("RECHAZADO") || estado == QLatin1String("ERROR"));
    }
    // What the state means for the shop, one colour per meaning on every
    // screen: accepted, on its way (queued, in process, to be confirmed),
    // refused or in error, or a test document that is never sent.
    enum class Tono { aceptado, enCurso, fallido, prueba };
    // The status as every screen shows it, never the service's raw code.
    QString estadoTexto() const;
    Tono tono() const;
    // The name the screens show for a document type code ("01" "Factura",
    // "03" "Boleta", ...; "Comprobante" for an unknown one).
    static QString nombreTipo(const QString& codigo);
};
