#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The result of a RUC or DNI lookup.
struct DatosDoc {
    bool encontrado = false;
    QString tipo;   // "ruc" or "dni"
    QString numero;
    QString nombre;
    QString direccion;
    QString ubigeo;
    QString departamento;
    QString provincia;
    QString distrito;
    // A warning about the taxpayer's status.
    std::optional<QString> advertencia;
    // Why nothing was found.
    std::optional<QString> motivo;
    // The lookup could not be made now; an automatic caller stays silent.
    bool temporal = false;

    // Every text read from an answer is the service's own words: control
    // characters become blanks and each is cut to a sensible length.
    // The answer of the company's invoicing service.
    static DatosDoc fromJson(const nlohmann::ordered_json& json);
    // The answer of the public lookup service for the requested document.
    static DatosDoc deProveedor(const nlohmann::ordered_json& json, const QString& tipo, const QString& numero);

    static DatosDoc rucInvalido();
    static DatosDoc dniInvalido();
    static DatosDoc noEncontrado();
    static DatosDoc sinConsulta();
    // No public lookup service is configured (deployment setting lookup_url).
    static DatosDoc sinServicio();
};
