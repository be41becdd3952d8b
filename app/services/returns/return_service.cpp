/*
 * Records a return of sold items and then, if the sale's electronic document calls for it, has a
 * credit note issued. The return is stored first and is not undone by trouble with the note, which
 * is reported in the outcome instead. The note's body is built from the stored return matched line
 * by line with the sale's items, so those items must be loaded before it is made.
 */
#include "services/returns/return_service.h"

#include "core/cents.h"
#include "core/errors.h"
#include "core/tax_type.h"
#include "data/sale_repo.h"
#include "services/invoicing/cuerpos_fact.h"
#include "services/invoicing/facturacion_documentos.h"
#include "services/invoicing/facturacion_exception.h"
#include "services/invoicing/facturacion_service.h"

#include <QHash>
#include <QRegularExpression>

namespace {

using ojson = nlohmann::ordered_json;

// The customer of the note, from what the sale recorded ("DNI 12345678").
DatosPersona personaDe(const Sale& sale)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // "DNI 12345678" gives the type from "DNI" and the number "12345678"; further pieces are
    // joined back with single spaces. Fewer than two pieces give type DNI and leave the number
    // unset.
    const QStringList parts = sale.customerDoc.trimmed().split(blanks, Qt::SkipEmptyParts);
    DatosPersona p;
    p.nombre = sale.customerName;
    if (parts.size() >= 2) {
        p.tipo = DocumentosFact::tipoPersonaNota(parts.first());
        p.numero = parts.mid(1).join(QLatin1Char(' '));
    } else {
        p.tipo = QStringLiteral("DNI");
    }
    return p;
}

} // namespace

// Needs every condition at once: a document that is present, accepted, without an annulment number
// and of type 01 or 03. It also guards the dereference of the optional in returnItems.
bool ReturnService::needsNote(const std::optional<CpeInfo>& document)
{
    return document && document->aceptado && !document->numeroAnulacion
        && (document->tipoDoc == QLatin1String("01") || document->tipoDoc == QLatin1String("03"));
}

ojson ReturnService::creditNoteBody(const Company& company, const Sale& sale, const CpeInfo& document,
                                    const SaleReturn& saleReturn)
{
    DatosNota datos;
    datos.tipoDoc = QStringLiteral("07");
    datos.docAfectadoTipo = document.tipoDoc;
    datos.serieNumero = document.numero;
    datos.motivo = motivoDevolucion;
    // A reason of blanks counts as none and gets the standard wording; any other is sent exactly
    // as typed, untrimmed.
    datos.descripcionMotivo = saleReturn.reason.trimmed().isEmpty() ? QStringLiteral("Devolución por ítem")
                                                                     : saleReturn.reason;
    datos.cliente = personaDe(sale);
    // The note follows the tax rule the sale was recorded under.
    Company rule = company;
    rule.taxRate = sale.taxRate;
    rule.pricesIncludeTax = sale.pricesIncludeTax;
    ojson body = CuerposFact::nota(rule, datos);
    // One return, one note: a resend is the same document to the service.
    body["sale_id"] = (QStringLiteral("devolucion-") + saleReturn.id).toStdString();

    // Looks up sold lines by id. The pointers refer into sale.items, which must not change while
    // the map is in use.
    QHash<QString, const SaleItem*> sold;
    for (const SaleItem& item : sale.items)
        sold.insert(item.id, &item);
    ojson items = ojson::array();
    Cents worth;
    for (const SaleReturnItem& back : saleReturn.items) {
        // Null when the returned line matches no sold line. The line is still sent, without a
        // barcode and with its tax type resolved from an empty text and the sale's rate.
        const SaleItem* item = sold.value(back.saleItemId);
        const TaxType tipo = TaxTypes::resolve(item ? item->taxType : QString(), sale.taxRate);
        ojson i = ojson::object();
        if (item && !item->barcode.isEmpty())
            i["codigo"] = item->barcode.toStdString();
        i["descripcion"] = back.productName.toStdString();
        i["cantidad"] = back.quantity;
        i["precioUnitario"] = Cents::orZero(back.unitPrice).toDouble();
        i["afectacion"] = TaxTypes::afectacion(tipo).toStdString();
        // Only Gravado lines carry the sale's rate; the other tax types send 0.
        i["porcentajeIgv"] = tipo == TaxType::Gravado ? sale.taxRate : 0.0;
        items.push_back(std::move(i));
        worth += Cents::orZero(back.total);
    }
    body["items"] = std::move(items);
    // The sale's discount shared by the returned lines: the note comes to
    // the amount refunded.
    const Cents refund = Cents::orZero(saleReturn.total);
    // The refund is brought to the same footing as the lines: where the sale's prices exclude tax,
    // the tax is taken out of it before comparing.
    const Cents refundLines = sale.pricesIncludeTax ? refund : refund.withoutRate(sale.taxRate);
    // Lines worth 100.00 with a refund of 90.00, tax included, give a discount of 10.00. When the
    // lines do not exceed the refund, the field is left out.
    if (worth > refundLines)
        body["descuento_global"] = (worth - refundLines).toDouble();
    return body;
}

// Everything but the invoicing service is taken by value, since the coroutine uses it after
// suspending.
QCoro::Task<ReturnService::Outcome> ReturnService::returnItems(FacturacionService& facturacion, Company company,
                                                               Sale sale, std::optional<CpeInfo> document,
                                                               QList<ReturnLine> lines, QString reason,
                                                               QString refundMethod, User user)
{
    const ReturnRepo repo(facturacion.database(), company.id, user.id);
    // A sale may arrive without its items; creditNoteBody needs them for barcodes and tax types.
    if (sale.items.empty()) {
        const SaleRepo sales(facturacion.database(), company.id);
        sale = co_await sales.withItems(sale);
    }
    Outcome outcome;
    // Outside the try on purpose of order: if recording fails, the error goes to the caller and no
    // note is attempted.
    outcome.saleReturn = co_await repo.createReturn(sale.id, std::move(lines), std::move(reason),
                                                    std::move(refundMethod), user);
    // The outcome keeps its initial state None, with no note and no problem text.
    if (!needsNote(document))
        co_return outcome;
    ojson body = creditNoteBody(company, sale, *document, outcome.saleReturn);
    try {
        // The id of the stored return goes along with the body, tying the note to that return.
        outcome.note = co_await facturacion.emitirNotaDevolucion(company, outcome.saleReturn.id, std::move(body));
        outcome.noteState = NoteState::Issued;
    } catch (const FacturacionEncolada&) {
        outcome.noteState = NoteState::Queued;
    } catch (const FacturacionException& e) {
        outcome.noteState = NoteState::Refused;
        outcome.problem = e.text();
    } catch (const AppError& e) {
        // The return stands; the note is told as not issued.
        outcome.noteState = NoteState::Refused;
        outcome.problem = e.text();
    }
    co_return outcome;
}
