#pragma once

#include "data/records/customer.h"
#include "data/records/sale.h"
#include "services/invoicing/cpe_info.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The rules of the sales history apart from its widgets.
namespace SalesRules {

// The customer of a document issued later, rebuilt from the sale: its
// trimmed customer_doc split at blanks; with fewer than two parts there is
// none, otherwise the first part is the type and the rest, joined by a
// blank, the number; the name is the sale's customer name.
std::optional<Customer> clienteDe(const Sale& sale);

// The values of a sale's menu, in order: "detail", "emit03", "emit01",
// "cpe_refresh", "cpe_retry", "cpe_credit_note", "return", "void", each when
// it applies. "return" ("Devolver productos") is for a valid sale not wholly
// returned whose document, if any, is settled (not on its way nor pending:
// its credit note needs the accepted document). A sale has at most one document: while one is queued or on its
// way (onItsWay) none other is offered, and a voided sale is issued nothing
// but the credit note its accepted document needs.
QStringList menuValues(const Sale& sale, const std::optional<CpeInfo>& document, bool invoicingEnabled,
                       bool onItsWay = false);

// A voided sale whose document the service accepted and no credit note
// annulled (accepted after another computer voided the sale).
bool needsCreditNote(const Sale& sale, const std::optional<CpeInfo>& document);

// How the sale was paid, as its chip and detail show it: the methods of a
// split joined by " + ", "Crédito (fiado)" for a sale on credit, else its
// payment method.
QString paymentLabel(const Sale& sale);

// The sum of the totals of the valid ("emitida") sales net of what was
// returned of them, in cents.
qint64 validTotalCents(const QList<Sale>& sales);

// The bounds given to the history: from the start day's midnight to the
// end day's last moment (23:59:59.999, so the whole last second counts).
QDateTime rangeStart(const QDate& day);
QDateTime rangeEnd(const QDate& day);

// The reason typed in the void dialog: trimmed, and only with at least 3
// characters.
std::optional<QString> reasonFrom(const QString& typed);

// The colour of a document's chip: dark green accepted, dark orange pending,
// dark red otherwise.
QColor colorCpe(const CpeInfo& cpe);
// The chip of a document: number, " · ", state, and " (prueba)" for a test one.
QString chipCpe(const CpeInfo& cpe);

// The document kind of an issue or retry: "03", "01", or for a retry the
// cached document's type ("03" without one).
QString kindFor(const QString& action, const std::optional<CpeInfo>& document);

} // namespace SalesRules
