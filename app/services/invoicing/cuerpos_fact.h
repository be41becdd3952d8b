#pragma once

#include "data/records/company.h"
#include "data/records/customer.h"
#include "data/records/sale.h"
#include "services/invoicing/cpe_info.h"
#include "services/invoicing/facturacion_documentos.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// The request bodies of the invoicing service, members in the service's
// order. Pure: no request, no preference, nothing kept.
namespace CuerposFact {

// A sale's boleta ("03") or factura ("01"): the figures and tax rule the
// sale stored, its customer (none or one without a number: "CLIENTES
// VARIOS"), the members of extras last (replacing those of the same name).
// An item with a discount of its own carries it as "descuento".
nlohmann::ordered_json venta(const Company& company, const Sale& sale, const QString& tipoDoc,
                             const std::optional<Customer>& cliente,
                             const std::optional<nlohmann::ordered_json>& extras = std::nullopt);
// A credit or debit note, a retention or perception certificate and a
// dispatch guide, from what was typed; each carries a new random reference.
nlohmann::ordered_json nota(const Company& company, const DatosNota& datos);
nlohmann::ordered_json retPerc(const DatosRetPerc& datos);
nlohmann::ordered_json guia(const DatosGuia& datos);
// The void of an accepted document by a credit note.
nlohmann::ordered_json anulacion(const CpeInfo& documento, const QString& motivo);

// SUNAT catalogue 06: "1" DNI, "6" RUC, "4" CE, "7" PASAPORTE, else "0".
QString tipoDocIdentidad(const QString& tipo);

} // namespace CuerposFact
