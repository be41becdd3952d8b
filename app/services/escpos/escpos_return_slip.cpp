/*
 * Builds the slip of a return as a TicketText by appending blocks from top to bottom, so the order
 * of the calls is the order on paper. Nothing here knows the paper's width.
 */
#include "services/escpos/escpos_return_slip.h"

#include "core/cents.h"
#include "core/dates.h"
#include "core/quantities.h"
#include "services/receipt/receipt_document.h"

namespace EscPosReturnSlip {

TicketText text(const Company& company, const Sale& sale, const std::optional<CpeInfo>& saleDocument,
                const SaleReturn& saleReturn, const std::optional<CpeInfo>& creditNote)
{
    const QString symbol = company.currencySymbol;
    // Amounts arrive as doubles and go through Cents, so they are printed with the company's
    // symbol.
    auto money = [&symbol](double amount) { return Cents::orZero(amount).format(symbol); };
    TicketText t;
    t.heading(company.name.toUpper());
    if (!company.ruc.isEmpty())
        t.centred(QStringLiteral("RUC: ") + company.ruc);
    if (!company.address.isEmpty())
        t.centred(company.address);
    t.blank();
    t.centred(QStringLiteral("DEVOLUCIÓN"), true);
    t.pair(QStringLiteral("Comprobante:"), ReceiptDocument::number(sale, saleDocument));
    // A credit note still without a number is left out, so no label stands without its value.
    if (creditNote && !creditNote->numero.isEmpty())
        t.pair(QStringLiteral("Nota de crédito:"), creditNote->numero);
    t.divider();
    t.pair(QStringLiteral("Fecha:"), Dates::full(saleReturn.date));
    t.pair(QStringLiteral("Cliente:"), sale.customerName);
    t.pair(QStringLiteral("Atendido por:"), saleReturn.userName);
    if (!saleReturn.reason.trimmed().isEmpty())
        t.text(QStringLiteral("Motivo: ") + saleReturn.reason);
    t.divider();
    t.row(QStringLiteral("DESCRIPCIÓN"), QStringLiteral("CANT"), QStringLiteral("IMPORTE"), true);
    for (const SaleReturnItem& item : saleReturn.items) {
        // The name gets the full width and may wrap; the unit price then stands in the row's
        // description cell, beside quantity and amount.
        t.text(item.productName);
        t.row(QStringLiteral("P.U. ") + money(item.unitPrice), Quantities::format(item.quantity), money(item.total));
    }
    t.divider();
    t.pair(QStringLiteral("TOTAL DEVUELTO:"), money(saleReturn.total), true);
    t.pair(QStringLiteral("Devuelto en:"), saleReturn.refundMethod);
    t.blank();
    t.blank();
    // Underscores form one long word, which wrap() would break if it outgrew the 32 columns of 58
    // mm paper.
    t.centred(QStringLiteral("______________________________"));
    t.centred(QStringLiteral("Firma del cliente"));
    return t;
}

} // namespace EscPosReturnSlip
