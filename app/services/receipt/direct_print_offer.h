#pragma once

#include "data/records/company.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class AppDatabase;

// What came of printing a receipt: whether it printed, and the printer the
// user chose in the system print dialog when it went through the dialog to
// a printer (empty otherwise: a named printer, the thermal printer, a file).
struct ReceiptPrint {
    bool printed = false;
    QString dialogPrinter;
};

// With the receipt printer on "Preguntar siempre", the first receipt printed
// through the system dialog on a printer leads to one question: print
// directly on that printer from now on? Asked once per company on this
// computer, whatever the answer; only an administrator, who may change the
// printer, is asked.
namespace DirectPrintOffer {

// The local preference that records the question was asked.
QString askedKey(const QString& companyId);

// The printer to offer, or none: the print went through the dialog to a
// printer still installed, the company has no receipt printer, the user is
// an administrator and the question was not asked before.
QCoro::Task<std::optional<QString>> printerToOffer(AppDatabase& db, Company company, bool administrator, ReceiptPrint done);
// Records that the question was asked.
QCoro::Task<void> markAsked(AppDatabase& db, QString companyId);

// The question and its buttons.
QString title();
QString question(const QString& printer);
QString acceptText(const QString& printer); // "Imprimir directamente en <printer>"
QString keepAskingText();

} // namespace DirectPrintOffer
