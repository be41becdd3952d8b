#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "data/records/company.h"
#include "data/records/sale.h"
#include "services/invoicing/cpe_info.h"
#include "services/receipt/direct_print_offer.h"
#include "services/receipt/receipt_paper.h"

class AppDatabase;

// The printed receipt of a sale: a nota de venta, or the printed form of an
// electronic document when the sale carries the invoicing service's answer.
// Keeps no state; the paper layout comes from ReceiptPaper.
class ReceiptService {
public:
    // Prints the receipt in the stored layout on the company's printer, or
    // through the system print dialog when it has none installed by that
    // name. For the shared A4 sheet the slot moves on after a print that did
    // not fail. Throws when the named printer refuses the job.
    // A reprint (copia) is marked "COPIA". With this computer's thermal
    // printer in use, the receipt goes to it as ESC/POS text instead.
    // Tells whether it printed and, after the system dialog, on which
    // printer (DirectPrintOffer).
    static QCoro::Task<ReceiptPrint> printTicket(AppDatabase& db, Company company, Sale sale, std::optional<CpeInfo> cpe = std::nullopt,
                                                 bool copia = false);

    // The receipt as a one-page PDF document.
    static QCoro::Task<QByteArray> buildTicket(AppDatabase& db, Company company, Sale sale, std::optional<CpeInfo> cpe,
                                               ReceiptPaper::Value paper, int slot, bool copia = false);

    // The QR text of a nota de venta: ruc|NV|series|number|tax|total|date|doc.
    static QString qrData(const Company& company, const Sale& sale);
};
