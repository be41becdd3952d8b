#pragma once

#include "services/cash/cash_report.h"
#include "services/escpos/ticket_text.h"
#include "services/receipt/slip_document.h"

// The short documents of the roll as thermal printer text, line for line
// what their PDF form shows, so the two cannot say different things:
// a slip (the return slip, a customer's statement) and the X and Z reports
// of a till. The title is a heading (bold, double size), strong lines bold,
// a line with a value has it at the right; ThermalPrinter::print cuts at
// the end.
namespace EscPosSlip {

TicketText text(const SlipDocument& slip);
TicketText text(const CashReport& report);

} // namespace EscPosSlip
