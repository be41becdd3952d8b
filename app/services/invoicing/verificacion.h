#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// A problem or notice reported by the service's verification.
struct ProblemaFact {
    QString codigo;
    QString mensaje;
    QString solucion;

    static ProblemaFact fromJson(const nlohmann::ordered_json& json);
};

// Whether the company can issue electronic documents now.
struct Verificacion {
    bool listo = false;
    // True only when the service could not be reached.
    bool sinConexion = false;
    QList<ProblemaFact> problemas;
    QList<ProblemaFact> avisos;
    QMap<QString, bool> tipos;
    QMap<QString, QString> razones;

    bool puedeEmitir(const QString& tipoDoc) const;
    // Why the type cannot be issued; none when it can.
    std::optional<QString> motivoBloqueo(const QString& tipoDoc) const;

    static Verificacion fromJson(const nlohmann::ordered_json& json);
};
