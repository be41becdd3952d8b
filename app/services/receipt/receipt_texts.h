#pragma once

#include "data/records/sale.h"

#include <QString>
#include <utility>
#include <vector>

// The words a receipt prints, whatever it is printed on: the PDF and printed
// page (ReceiptDocument) and the thermal printer's text (EscPosReceipt) take
// their labels, marks and closing sentence from here, so the two always say
// the same. The title, number, status line, amount in words, total rows and
// QR text come from ReceiptDocument's own functions, shared the same way.
namespace ReceiptTexts {

inline QString ruc(const QString& number) { return QStringLiteral("RUC: ") + number; }
inline QString phone(const QString& number) { return QStringLiteral("Tel: ") + number; }
inline QString branch(const QString& name) { return QStringLiteral("Sucursal: ") + name; }

// A reprint, a voided sale, a wholesale sale.
inline QString copia() { return QStringLiteral("COPIA"); }
inline QString anulada() { return QStringLiteral("ANULADA"); }
inline QString wholesale() { return QStringLiteral("VENTA AL POR MAYOR"); }

inline QString dateLabel() { return QStringLiteral("Fecha:"); }
inline QString customerLabel() { return QStringLiteral("Cliente:"); }
inline QString documentLabel() { return QStringLiteral("Doc:"); }
inline QString sellerLabel() { return QStringLiteral("Atendido por:"); }

// The heads of the lines' columns.
inline QString descriptionHead() { return QStringLiteral("DESCRIPCIÓN"); }
inline QString quantityHead() { return QStringLiteral("CANT"); }
inline QString unitPriceHead() { return QStringLiteral("P.UNIT"); }
inline QString amountHead() { return QStringLiteral("IMPORTE"); }
// A line's unit price under its name on the roll.
inline QString unitPrice(const QString& amount) { return QStringLiteral("P.U. ") + amount; }
// The row under a line with a discount of its own.
inline QString itemDiscount() { return QStringLiteral("Descuento del ítem"); }

inline QString totalLabel() { return QStringLiteral("TOTAL:"); }
inline QString changeLabel() { return QStringLiteral("Vuelto:"); }

// The payment lines: "Pago (Yape):" with what was handed over, one per
// method of a sale paid in parts; what went on the customer's account as
// "Crédito (fiado):".
std::vector<std::pair<QString, double>> paymentLines(const Sale& sale);

// Under a nota de venta.
inline QString internalDocument() { return QStringLiteral("Documento interno - no constituye comprobante fiscal"); }
inline QString hash(const QString& value) { return QStringLiteral("Hash: ") + value; }
// Under an electronic document: what it is the printed form of, and where
// the tax authority shows it.
QString closingSentence(const QString& title, const QString& sunatUrl);

} // namespace ReceiptTexts
