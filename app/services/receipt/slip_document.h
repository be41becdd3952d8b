#pragma once

#include "core/cents.h"
#include "data/credit_repo.h"
#include "data/records/company.h"
#include "data/records/customer.h"
#include "data/records/sale.h"
#include "data/records/sale_return.h"
#include "platform/printing.h"
#include "services/invoicing/cpe_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class AppDatabase;

// One line of a slip: a text on the left, an amount or value on the right.
struct SlipLine {
    QString left;
    QString right{};
    bool strong{false};
    bool centered{false};
};

// A short document for the receipt printer (80 mm roll): the return slip of
// a return of part of a sale, and a customer's statement.
class SlipDocument {
public:
    SlipDocument(QString title, QList<SlipLine> lines);

    const QString& title() const { return m_title; }
    const QList<SlipLine>& lines() const { return m_lines; }
    // The job on the roll, as high as its lines.
    PrintJob printJob() const;

    // "DEVOLUCIÓN": the shop, the sale, the returned lines, the refund and
    // how it was given, the reason and the credit note when there is one.
    static SlipDocument returnSlip(const Company& company, const Sale& sale, const SaleReturn& saleReturn,
                                   const std::optional<CpeInfo>& note, bool noteQueued);
    // "ESTADO DE CUENTA": the shop, the customer, every entry with the
    // running balance, and the balance owed.
    static SlipDocument statement(const Company& company, const Customer& customer,
                                  const QList<StatementEntry>& entries, Cents balance);

    // On this computer's thermal printer as ESC/POS text when it is in use,
    // else on the company's printer when it is installed, else through the
    // system print dialog. Throws when the printer refuses the job or cannot
    // be reached.
    static QCoro::Task<void> print(AppDatabase& db, Company company, SlipDocument slip);

private:
    QString m_title;
    QList<SlipLine> m_lines;
};
