#pragma once

#include "services/cash/cash_report.h"
#include "services/receipt/receipt_paper.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class AppDatabase;

// Prints and keeps the reports of a till through the receipt's own printing:
// this computer's paper layout and receipt printer (the print dialog when it
// has none installed by that name).
class CashReportService {
public:
    // The report as a PDF document in the given paper layout.
    static QCoro::Task<QByteArray> build(AppDatabase& db, CashReport report, ReceiptPaper::Value paper);
    // Prints the report in the stored layout, or as ESC/POS text on this
    // computer's thermal printer when it is in use. Throws when the printer
    // refuses the job or cannot be reached; false when the dialog was
    // cancelled.
    static QCoro::Task<bool> print(AppDatabase& db, CashReport report);
    // Writes the Z report as an A4 PDF in the folder "cierres_caja" of the data
    // folder (0600) and returns its path; the owner prints it again from
    // there. Throws AppError when it cannot be written.
    static QCoro::Task<QString> keep(AppDatabase& db, CashReport report);
    static QString keptFolder();
};
