#pragma once

#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The company's configuration as its invoicing service keeps it. It carries
// no secret, only whether each one is present.
struct FactConfig {
    bool habilitado = false;
    QString ambiente = QStringLiteral("demo");
    QString ruc;
    QString razonSocial;
    QString nombreComercial;
    nlohmann::ordered_json direccion = nlohmann::ordered_json::object();
    QString usuarioSol;
    bool tieneClaveSol = false;
    bool tieneCertificado = false;
    std::optional<QString> vigenteHasta;
    std::optional<int> diasParaVencer;
    QMap<QString, QString> series;
    QString greClientId;
    bool tieneGreSecret = false;

    static FactConfig fromJson(const nlohmann::ordered_json& json);
};
