/*
 * Turns a till session, its summary and its cash movements into styled text lines, a title and a
 * PDF file name, without drawing anything. isFinal() splits the content in two: a closed session
 * reports stored closing figures and a difference, an open one reports running figures and the
 * present time. lines() appends from top to bottom, so the order of the statements is the order on
 * paper. The small helpers turn dates, movement kinds and names into printable text.
 */
#include "services/cash/cash_report.h"

#include "core/cash_count.h"
#include "core/dates.h"

namespace {

// Shows local time, and "-" for a date that was not set, so that the line keeps its right column.
QString when(const QDateTime& t)
{
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QStringLiteral("-");
}

// Any kind not matched here reads as "Anulación". A new kind needs its own case here and a
// decision on its sign in lines().
QString kindLabel(const QString& kind)
{
    if (kind == QLatin1String("ingreso"))
        return QStringLiteral("Ingreso");
    if (kind == QLatin1String("retiro"))
        return QStringLiteral("Retiro");
    if (kind == QLatin1String("devolucion"))
        return QStringLiteral("Devolución");
    if (kind == QLatin1String("cobro"))
        return QStringLiteral("Cobro");
    return QStringLiteral("Anulación");
}

// Only letters, digits and "-" in a file name taken from a row.
QString safePart(const QString& text)
{
    QString out;
    // The letter test is Unicode, so accents stay while spaces, dots and slashes go: "San Martín
    // 2" becomes "SanMartín2".
    for (const QChar c : text)
        if (c.isLetterOrNumber() || c == u'-')
            out += c;
    // Cut after the filter, so the 40 characters are all ones that were kept.
    return out.left(40);
}

} // namespace

QString CashReport::title() const
{
    return isFinal() ? QStringLiteral("REPORTE Z - CIERRE DE CAJA") : QStringLiteral("REPORTE X - CAJA ABIERTA");
}

// Builds the whole report on each call. Both lambdas hold the currency symbol by reference, so
// they must not outlive this call.
QList<CashReport::Line> CashReport::lines() const
{
    using L = Line;
    const QString symbol = company.currencySymbol.isEmpty() ? QStringLiteral("S/") : company.currencySymbol;
    auto money = [&symbol](Cents c) { return c.format(symbol); };
    // What leaves the drawer, with its sign ("-S/ 20.00"; nothing is "S/ 0.00").
    auto leaving = [&symbol](Cents c) { return c.isZero() ? c.format(symbol) : QStringLiteral("-") + c.format(symbol); };
    QList<Line> out;
    out << L{L::centered, company.legalName.isEmpty() ? company.name : company.legalName, {}};
    if (!company.ruc.isEmpty())
        out << L{L::centered, QStringLiteral("RUC ") + company.ruc, {}};
    out << L{L::heading, title(), {}};
    out << L{L::plain, QStringLiteral("Sucursal"), session.branchName};
    out << L{L::plain, QStringLiteral("Caja"), session.computerName};
    out << L{L::plain, QStringLiteral("Cajero"), session.userName};
    out << L{L::plain, QStringLiteral("Apertura"), when(session.openedAt)};
    if (isFinal()) {
        out << L{L::plain, QStringLiteral("Cierre"), when(session.closedAt)};
        // The closer is named only when it is somebody other than the cashier already shown above.
        if (!session.closedByName.isEmpty() && session.closedByName != session.userName)
            out << L{L::plain, QStringLiteral("Cerrada por"), session.closedByName};
    } else {
        // An open session has no closing time, so the clock is read here and two calls can give
        // different text.
        out << L{L::plain, QStringLiteral("Emitido"), when(QDateTime::currentDateTime())};
    }

    out << L{L::rule, {}, {}};
    out << L{L::heading, QStringLiteral("EFECTIVO"), {}};
    out << L{L::plain, QStringLiteral("Fondo inicial"), money(summary.openingFloat)};
    out << L{L::plain, QStringLiteral("Ventas en efectivo"), money(summary.cashSales)};
    out << L{L::plain, QStringLiteral("Anulaciones en efectivo"), leaving(summary.voidedCash)};
    // Refunds and credit collections appear only when they are not zero, while the other cash
    // lines are printed even at zero.
    if (!summary.refundedCash.isZero())
        out << L{L::plain, QStringLiteral("Devoluciones en efectivo (%1)").arg(summary.refundsCount),
                 leaving(summary.refundedCash)};
    if (!summary.collectedCash.isZero())
        out << L{L::plain, QStringLiteral("Cobros de crédito en efectivo"), money(summary.collectedCash)};
    out << L{L::plain, QStringLiteral("Ingresos de efectivo"), money(summary.cashIn)};
    out << L{L::plain, QStringLiteral("Retiros de efectivo"), leaving(summary.cashOut)};
    // A closed session shows the expected cash stored with it, not one worked out again from the
    // summary.
    const Cents expected = isFinal() ? Cents::orZero(session.expectedCash) : summary.expectedCash();
    out << L{L::bold, QStringLiteral("Efectivo esperado"), money(expected)};
    if (isFinal()) {
        const Cents counted = Cents::orZero(session.countedCash);
        out << L{L::bold, QStringLiteral("Efectivo contado"), money(counted)};
        // Negative when cash is short: expected 150.00 and counted 145.00 give -5.00, printed as
        // "Faltante" 5.00. With 155.00 counted it is "Sobrante" 5.00.
        const Cents difference = counted - expected;
        const QString label = difference.isZero()       ? QStringLiteral("Diferencia")
                              : difference.isNegative() ? QStringLiteral("Faltante")
                                                        : QStringLiteral("Sobrante");
        // The label already tells the direction, so the amount is printed without its sign.
        out << L{L::bold, label, money(difference.isNegative() ? -difference : difference)};
    }

    out << L{L::rule, {}, {}};
    out << L{L::heading, QStringLiteral("POR MÉTODO DE PAGO"), {}};
    for (const CashSummary::Line& m : summary.byMethod)
        out << L{L::plain, QStringLiteral("%1 (%2)").arg(m.key).arg(m.count), money(m.total)};
    out << L{L::heading, QStringLiteral("POR COMPROBANTE"), {}};
    for (const CashSummary::Line& d : summary.byDocument)
        out << L{L::plain, QStringLiteral("%1 (%2)").arg(CashSummary::documentLabel(d.key)).arg(d.count),
                 money(d.total)};
    out << L{L::rule, {}, {}};
    out << L{L::bold, QStringLiteral("Ventas (%1)").arg(summary.salesCount), money(summary.salesTotal)};
    out << L{L::plain, QStringLiteral("Anulaciones (%1)").arg(summary.voidsCount), money(summary.voidsTotal)};

    if (!movements.isEmpty()) {
        out << L{L::rule, {}, {}};
        out << L{L::heading, QStringLiteral("MOVIMIENTOS DE CAJA"), {}};
        for (const CashMovement& m : movements) {
            // Just these two kinds bring cash in; any other kind is printed with a minus.
            const bool in = m.kind == QLatin1String("ingreso") || m.kind == QLatin1String("cobro");
            const QString sign = in ? QString() : QStringLiteral("-");
            // The three texts go in with one arg() call, which replaces them in a single pass, so
            // a "%1" typed in the reason stays as typed.
            out << L{L::plain,
                     QStringLiteral("%1 %2 %3").arg(m.date.toLocalTime().toString(QStringLiteral("HH:mm")),
                                                    kindLabel(m.kind), m.reason),
                     sign + money(Cents::orZero(m.amount))};
        }
    }

    // Both counts are stored as text and printed alike. One that cannot be read, or that has no
    // pieces, leaves out its whole section, heading included.
    for (const auto& [label, text] : {std::pair{QStringLiteral("CONTEO DE APERTURA"), session.openingCounts},
                                      std::pair{QStringLiteral("CONTEO DE CIERRE"), session.countedCounts}}) {
        const std::optional<CashCount> count = CashCount::fromText(text);
        if (!count || count->isEmpty())
            continue;
        out << L{L::rule, {}, {}};
        out << L{L::heading, label, {}};
        // Denominations are in cents, so 3 pieces of 2000 print as 60.00. Those without pieces are
        // skipped.
        for (const qint64 d : CashCount::denominations)
            if (count->pieces(d) > 0)
                out << L{L::plain, QStringLiteral("%1 x %2").arg(CashCount::label(d)).arg(count->pieces(d)),
                         money(Cents::fromCents(d * count->pieces(d)))};
    }
    return out;
}

QString CashReport::fileName() const
{
    // With a valid closing time the name comes out the same on every call; otherwise it carries
    // the current minute.
    const QDateTime at = session.closedAt.isValid() ? session.closedAt : QDateTime::currentDateTime();
    return QStringLiteral("%1_%2_%3_%4.pdf")
        .arg(isFinal() ? QStringLiteral("Z") : QStringLiteral("X"), safePart(session.branchName),
             at.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmm")), safePart(session.id.left(8)));
}
