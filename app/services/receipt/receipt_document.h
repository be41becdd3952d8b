#pragma once

#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/cents.h"
#include "data/records/company.h"
#include "data/records/sale.h"
#include "platform/printing.h"
#include "services/invoicing/cpe_info.h"
#include "services/receipt/receipt_paper.h"

class QImage;
class QPainter;

// What one receipt shows and where it goes.
struct ReceiptContent {
    Company company;
    Sale sale;
    std::optional<CpeInfo> cpe;
    ReceiptPaper::Value paper = ReceiptPaper::roll80;
    int slot = 0;
    ReceiptPaper::TicketBox ticketBox;
    // The tax authority's public address named at the end of an electronic
    // receipt.
    QString sunatUrl;
    // A reprint: marked "COPIA". A voided sale is marked "ANULADA" across.
    bool copia = false;
};

// One receipt laid out on its page, in PDF points. The same drawing goes
// into a PDF document or onto a printer.
class ReceiptDocument {
public:
    explicit ReceiptDocument(const ReceiptContent& content);

    // The page: 80 mm wide and as high as the content on the roll, A4 else.
    QSizeF pageSize() const;
    void paint(QPainter& painter) const;

    // A job whose page is exactly the document's page, for the PDF.
    PrintJob pdfJob() const;
    // The job handed to a printer: the roll 80 mm wide with 5 mm margins,
    // A4 with 20 mm margins.
    PrintJob printJob() const;

    static QString title(const std::optional<CpeInfo>& cpe);
    static QString number(const Sale& sale, const std::optional<CpeInfo>& cpe);
    static std::optional<QString> statusLine(const CpeInfo& cpe);
    // The amount in words of a boleta or factura; none for other documents.
    static std::optional<QString> amountInWords(const Company& company, const Sale& sale,
                                                const std::optional<CpeInfo>& cpe);
    // What the sale's lines were worth before any discount: with the totals
    // below it the receipt reads as a sum (Subtotal - Descuento = Op. gravada
    // + IGV = TOTAL for prices without tax; = TOTAL for prices with tax).
    static Cents grossOf(const Sale& sale);
    // Every discount of the sale: the lines' own and the sale's.
    static Cents discountOf(const Sale& sale);
    // What an item was worth before its own discount (the IMPORTE printed;
    // the discount follows on a row of its own).
    static Cents itemWorth(const SaleItem& item);
    // The rows above TOTAL as the receipt shows them (label, amount): the
    // subtotal and discount when there is one, the bases, the tax.
    static std::vector<std::pair<QString, QString>> totalRows(const Company& company, const Sale& sale);
    static QString qrText(const Company& company, const Sale& sale, const std::optional<CpeInfo>& cpe);
    // The QR text of a nota de venta.
    static QString qrData(const Company& company, const Sale& sale);
    // The company's logo as every receipt prints it (PDF, page and thermal
    // printer): none when empty, not Base64 or not an image; at most 600
    // pixels a side.
    static QImage logo(const Company& company);

    struct Layout;

private:
    std::shared_ptr<const Layout> m_layout;
    QString m_jobTitle;
    ReceiptPaper::Value m_paper;
};
