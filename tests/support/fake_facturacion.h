#pragma once

#include "support/fake_invoicing_server.h"

#include <QString>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// A small invoicing service with state, on a FakeInvoicingServer, for the
// screens' tests and the hand-run fake service: verification, configuration
// (secrets only remembered as present), certificate, credentials test, the
// list of documents it issued, files, RUC lookup, and every operation posted
// to the base address ("emitir", "generar_guia", "generar_retencion",
// "generar_percepcion", "anular", "consultar", "consultar_guia"). Its base
// address is url(); requests elsewhere get 404.
class FakeFacturacion {
public:
    using ojson = nlohmann::ordered_json;

    explicit FakeFacturacion(int port = 0);

    QString url() const { return server.url() + QStringLiteral("/api"); }

    // Answers instead of the service for the requests it returns one for.
    void setOverride(std::function<std::optional<FakeAnswer>(const FakeRequest&)> hook);
    void setVerificacion(ojson v);
    void setDocumentos(ojson list);
    ojson documentos() const;
    ojson config() const;
    void setConfig(ojson c);
    // Called after every change of the state (for a service that keeps it).
    void setOnChange(std::function<void()> onChange);

    // The bodies received for an operation ("emitir", "generar_guia", ...)
    // or a method and path ("PUT /config"), in order.
    std::vector<ojson> bodies(const std::string& operacionOrRoute) const;
    size_t requestsTo(const std::string& route) const;

private:
    FakeAnswer handle(const FakeRequest& r);
    ojson emitir(const std::string& tipo, const ojson& body);
    void changed();

    mutable std::mutex m_mutex;
    std::function<std::optional<FakeAnswer>(const FakeRequest&)> m_override;
    std::function<void()> m_onChange;
    ojson m_verificacion;
    ojson m_config;
    ojson m_documentos = ojson::array();
    std::vector<std::pair<std::string, ojson>> m_bodies;
    int m_siguiente = 1;

public:
    // Declared last, so that it stops (waiting for the answers on their way)
    // before the state its answers read is destroyed.
    FakeInvoicingServer server;
};
