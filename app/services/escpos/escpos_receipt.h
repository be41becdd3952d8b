#pragma once

#include "services/escpos/escpos_ticket.h"
#include "services/escpos/ticket_text.h"
#include "services/receipt/receipt_document.h"

#include <QByteArray>
#include <optional>

// The receipt as ESC/POS text: the same content as the roll receipt
// (company, document, lines, totals, amount in words, payment, QR, footer),
// headings bold and double size, the logo as a raster image when there is
// one, then a cut.
namespace EscPosReceipt {

TicketText text(const ReceiptContent& content);
QByteArray build(const ReceiptContent& content, const EscPosLayout& layout,
                 std::optional<DrawerPin> drawer = std::nullopt);

// A short ticket that shows the printer works: the company, the code page's
// accents, the columns and a cut.
TicketText testTicket(const Company& company, const EscPosLayout& layout);

} // namespace EscPosReceipt
