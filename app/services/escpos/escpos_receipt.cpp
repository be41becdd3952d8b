/*
 * Lays out the thermal receipt as a TicketText, from the shop's heading down to the closing lines,
 * and build() passes it to EscPosTicket::render() for the bytes. Labels come from ReceiptTexts,
 * and the title, number, totals and QR text from ReceiptDocument. Whether c.cpe is present decides
 * the ending: an internal document notice without it; status, hash and closing sentence with it.
 * Parts with no content are mostly left out, so the ticket's length varies.
 */
#include "services/escpos/escpos_receipt.h"

#include "core/cents.h"
#include "core/dates.h"
#include "core/quantities.h"
#include "services/receipt/receipt_texts.h"

#include <QImage>

namespace {

QString money(double amount, const QString& symbol)
{
    return Cents::orZero(amount).format(symbol);
}

} // namespace

namespace EscPosReceipt {

TicketText text(const ReceiptContent& c)
{
    const Company& company = c.company;
    const Sale& sale = c.sale;
    const QString symbol = company.currencySymbol;
    // Kept because the closing sentence at the end names the same title.
    const QString title = ReceiptDocument::title(c.cpe);
    TicketText t;
    t.logo(ReceiptDocument::logo(company));
    t.heading(company.name.toUpper());
    // The names are compared as stored, not as the upper-case heading shows them: "Bodega Sol" and
    // "BODEGA SOL" print both, while a difference in outer spaces alone does not repeat the name.
    if (!company.legalName.trimmed().isEmpty() && company.legalName.trimmed() != company.name.trimmed())
        t.centred(company.legalName);
    if (!company.ruc.isEmpty())
        t.centred(ReceiptTexts::ruc(company.ruc));
    if (!company.address.isEmpty())
        t.centred(company.address);
    if (!company.phone.isEmpty())
        t.centred(ReceiptTexts::phone(company.phone));
    if (!sale.branchName.isEmpty())
        t.centred(ReceiptTexts::branch(sale.branchName), true);
    t.blank();
    t.centred(title, true);
    t.centred(ReceiptDocument::number(sale, c.cpe), true);
    if (c.copia)
        t.centred(ReceiptTexts::copia(), true);
    if (sale.status == QLatin1String("anulada"))
        t.centred(ReceiptTexts::anulada(), true);
    if (sale.isWholesale())
        t.centred(ReceiptTexts::wholesale(), true);
    t.divider();

    t.pair(ReceiptTexts::dateLabel(), Dates::full(sale.date));
    t.pair(ReceiptTexts::customerLabel(), sale.customerName);
    if (!sale.customerDoc.isEmpty())
        t.pair(ReceiptTexts::documentLabel(), sale.customerDoc);
    t.pair(ReceiptTexts::sellerLabel(), sale.userName);
    t.divider();

    t.row(ReceiptTexts::descriptionHead(), ReceiptTexts::quantityHead(), ReceiptTexts::amountHead(), true);
    for (const SaleItem& item : sale.items) {
        t.text(item.productName);
        t.row(ReceiptTexts::unitPrice(money(item.unitPrice, symbol)), Quantities::format(item.quantity),
              money(ReceiptDocument::itemWorth(item).toDouble(), symbol));
        // Compared in cents, the same conversion money() prints with, so a discount that would
        // show as zero gets no line.
        if (Cents::orZero(item.discount) > Cents())
            t.pair(ReceiptTexts::itemDiscount(), QStringLiteral("- ") + money(item.discount, symbol));
    }
    t.divider();

    for (const auto& [label, amount] : ReceiptDocument::totalRows(company, sale))
        t.pair(label, amount);
    t.pair(ReceiptTexts::totalLabel(), money(sale.total, symbol), true);
    // Without an amount in words the line is left out.
    if (const auto words = ReceiptDocument::amountInWords(company, sale, c.cpe))
        t.text(*words);
    for (const auto& [label, amount] : ReceiptTexts::paymentLines(sale))
        t.pair(label, money(amount, symbol));
    if (sale.changeGiven > 0)
        t.pair(ReceiptTexts::changeLabel(), money(sale.changeGiven, symbol));
    t.divider();

    // Passed as UTF-8 bytes, as the encoder's qr() takes bytes and applies no code page to them.
    t.qr(ReceiptDocument::qrText(company, sale, c.cpe).toUtf8());
    if (!company.receiptFooter.trimmed().isEmpty())
        t.centred(company.receiptFooter);
    if (!c.cpe) {
        t.centred(ReceiptTexts::internalDocument());
    } else {
        // The status line reads through c.cpe, so it may only be asked for in this branch.
        if (const auto status = ReceiptDocument::statusLine(*c.cpe))
            t.centred(*status, true);
        if (!c.cpe->hash.isEmpty())
            t.centred(ReceiptTexts::hash(c.cpe->hash));
        t.centred(ReceiptTexts::closingSentence(title, c.sunatUrl));
    }
    return t;
}

QByteArray build(const ReceiptContent& content, const EscPosLayout& layout, std::optional<DrawerPin> drawer)
{
    return EscPosTicket::render(text(content), layout, drawer);
}

TicketText testTicket(const Company& company, const EscPosLayout& layout)
{
    TicketText t;
    t.heading(QStringLiteral("PRUEBA DE IMPRESIÓN"));
    t.centred(company.name);
    t.divider();
    // Shows whether the printer follows the chosen code page: if not, these letters come out as
    // other signs.
    t.text(QStringLiteral("Acentos: áéíóú ÁÉÍÓÚ ñ Ñ ü ¿? ¡!"));
    t.pair(QStringLiteral("Columnas:"), QString::number(layout.columns()));
    t.pair(QStringLiteral("Importe:"), money(12.5, company.currencySymbol), true);
    // Exactly as long as the configured line. If it wraps, the layout has too many columns for the
    // paper; if it stops short of the edge, too few.
    t.text(QString(layout.columns(), QLatin1Char('=')));
    return t;
}

} // namespace EscPosReceipt
