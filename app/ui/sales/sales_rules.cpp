/*
 * Decides what a sale's row, menu and actions show or offer, from the sale and its document alone.
 * The functions keep no data between calls; SalesScreen and the row model call them with what they
 * currently hold. Status "emitida" marks a valid sale, and another value counts as voided
 * throughout.
 */
#include "ui/sales/sales_rules.h"

#include "ui/invoicing/estado_cpe.h"
#include "ui/sales/amounts.h"

#include <QRegularExpression>

namespace SalesRules {

std::optional<Customer> clienteDe(const Sale& sale)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // " DNI  12  34 " gives the type "DNI" and the number "12 34"; "DNI" alone gives no customer.
    const QStringList parts = sale.customerDoc.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return std::nullopt;
    Customer c;
    c.id = sale.customerId.value_or(QString());
    c.companyId = sale.companyId;
    c.docType = parts.first();
    c.docNumber = parts.mid(1).join(QLatin1Char(' '));
    c.name = sale.customerName;
    c.isWholesale = false;
    return c;
}

// An unreturned valid sale without a document, with invoicing on, gives detail, emit03, emit01,
// return, void; a voided one with an accepted document gives detail, cpe_refresh, cpe_credit_note.
QStringList menuValues(const Sale& sale, const std::optional<CpeInfo>& document, bool invoicingEnabled,
                       bool onItsWay)
{
    const bool voided = sale.status != QLatin1String("emitida");
    QStringList values{QStringLiteral("detail")};
    if (!voided && !document && invoicingEnabled && !onItsWay)
        values << QStringLiteral("emit03") << QStringLiteral("emit01");
    if (document) {
        values << QStringLiteral("cpe_refresh");
        if (!voided && !onItsWay && !document->aceptado && !document->numeroAnulacion)
            values << QStringLiteral("cpe_retry");
    }
    if (needsCreditNote(sale, document))
        values << QStringLiteral("cpe_credit_note");
    const bool settled = !onItsWay && !(document && document->pendiente);
    if (!voided && settled && Amounts::toCents(sale.returnedTotal) < Amounts::toCents(sale.total))
        values << QStringLiteral("return");
    // Offered even while a document is on its way; SalesScreen::_voidLocally deals with one
    // accepted in the meantime.
    if (!voided)
        values << QStringLiteral("void");
    return values;
}

bool needsCreditNote(const Sale& sale, const std::optional<CpeInfo>& document)
{
    return sale.status != QLatin1String("emitida") && document && document->aceptado && !document->numeroAnulacion;
}

QString paymentLabel(const Sale& sale)
{
    QStringList methods;
    for (const PaymentSplit::Applied& p : sale.payments) {
        if (!methods.contains(p.method))
            methods << p.method;
    }
    // Repeated methods count once, in order of first use: A, B, A gives "A + B".
    if (methods.isEmpty() || (methods.size() == 1 && methods.first() == sale.paymentMethod))
        return sale.paymentMethod;
    return methods.join(QStringLiteral(" + "));
}

qint64 validTotalCents(const QList<Sale>& sales)
{
    // A sale of 100.00 with 30.00 returned adds 10000 - 3000 = 7000; a voided one adds nothing.
    qint64 sum = 0;
    for (const Sale& s : sales) {
        if (s.status == QLatin1String("emitida"))
            sum += Amounts::toCents(s.total) - Amounts::toCents(s.returnedTotal);
    }
    return sum;
}

QDateTime rangeStart(const QDate& day)
{
    // startOfDay gives the first moment that exists, even where a clock change skips midnight.
    return day.startOfDay();
}

QDateTime rangeEnd(const QDate& day)
{
    return QDateTime(day, QTime(23, 59, 59, 999));
}

std::optional<QString> reasonFrom(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    // "  no " trims to two characters and gives nothing.
    if (trimmed.size() < 3)
        return std::nullopt;
    return trimmed;
}

QColor colorCpe(const CpeInfo& cpe)
{
    return colorEstado(cpe);
}

QString chipCpe(const CpeInfo& cpe)
{
    // A test document's state already says so.
    const bool dichoPrueba = cpe.tono() == CpeInfo::Tono::prueba;
    return cpe.numero + QStringLiteral(" · ") + cpe.estadoTexto() +
           (cpe.demo && !dichoPrueba ? QStringLiteral(" (prueba)") : QString());
}

QString kindFor(const QString& action, const std::optional<CpeInfo>& document)
{
    if (action == QLatin1String("emit01"))
        return QStringLiteral("01");
    // Only a sale's own kinds are sent again, whatever the service stored.
    if (action == QLatin1String("cpe_retry") && document && document->tipoDoc == QLatin1String("01"))
        return document->tipoDoc;
    return QStringLiteral("03");
}

} // namespace SalesRules
