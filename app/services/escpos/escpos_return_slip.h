#pragma once

#include "data/records/company.h"
#include "data/records/sale.h"
#include "data/records/sale_return.h"
#include "services/escpos/ticket_text.h"
#include "services/invoicing/cpe_info.h"

#include <optional>

// The slip of a return, for the thermal printer (ThermalPrinter::print):
// the company, "DEVOLUCIÓN", the sale's document and the credit note when
// one was issued, date, seller and reason, the lines brought back, the
// amount refunded and how, and a line for the customer's signature.
namespace EscPosReturnSlip {

TicketText text(const Company& company, const Sale& sale, const std::optional<CpeInfo>& saleDocument,
                const SaleReturn& saleReturn, const std::optional<CpeInfo>& creditNote);

} // namespace EscPosReturnSlip
