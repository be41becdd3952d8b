#pragma once

#include "platform/printing.h"
#include "services/cash/cash_report.h"
#include "services/receipt/receipt_paper.h"

// A cash report laid out on the receipt's paper: the 80 mm roll (one page
// as long as the report) or A4 (as many pages as it takes), in PDF points.
class CashReportDocument {
public:
    CashReportDocument(CashReport report, ReceiptPaper::Value paper, ReceiptPaper::TicketBox box);

    int pageCount() const;
    // A job whose pages are exactly the document's pages, for the PDF.
    PrintJob pdfJob() const;
    // The job handed to a printer, with the receipt's margins.
    PrintJob printJob() const;

    struct Layout;

private:
    std::shared_ptr<const Layout> m_layout;
};
