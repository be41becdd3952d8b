/*
 * Settles what a customer tendered against a total. of() merges the parts by method, derives
 * either a remainder or change, takes the change out of cash and records the first problem found;
 * the three accessors then read the applied amounts, not the tendered ones.
 */
#include "core/payment_split.h"

Cents PaymentSplit::cashPart() const
{
    Cents sum;
    for (const Applied& p : payments) {
        if (p.method == cashMethod)
            sum += p.amount;
    }
    return sum;
}

Cents PaymentSplit::creditPart() const
{
    Cents sum;
    for (const Applied& p : payments) {
        if (p.method == creditMethod)
            sum += p.amount;
    }
    return sum;
}

// Ties keep the earlier method, and credit never wins: a sale paid wholly on credit, or with no
// payments, reports cash.
QString PaymentSplit::mainMethod() const
{
    const Applied* best = nullptr;
    for (const Applied& p : payments) {
        if (p.method != creditMethod && (!best || p.amount > best->amount))
            best = &p;
    }
    return best ? best->method : cashMethod;
}

PaymentSplit PaymentSplit::of(Cents total, const QList<PaymentPart>& parts, bool hasCustomer,
                              const QString& currencySymbol)
{
    PaymentSplit split;
    split.total = total;
    for (const PaymentPart& part : parts) {
        if (part.tendered.isNegative()) {
            // Stops at once: payments and tendered hold just the parts before this one, and no
            // change or remainder is worked out.
            split.problem = QStringLiteral("Un pago no puede ser negativo.");
            return split;
        }
        if (part.tendered.isZero())
            continue;
        split.tendered += part.tendered;
        bool joined = false;
        for (Applied& p : split.payments) {
            if (p.method == part.method) {
                p.tendered += part.tendered;
                joined = true;
            }
        }
        if (!joined)
            split.payments << Applied{part.method, Cents(), part.tendered};
    }
    Cents cash;
    Cents credit;
    for (const Applied& p : split.payments) {
        if (p.method == cashMethod)
            cash += p.tendered;
        if (p.method == creditMethod)
            credit += p.tendered;
    }
    const Cents excess = split.tendered - total;
    if (excess.isNegative())
        split.remaining = -excess;
    else
        split.change = excess;
    // Only cash shrinks: a total of 50 with card 30 and cash 30 gives change 10 and applies cash
    // 20.
    for (Applied& p : split.payments)
        p.amount = p.method == cashMethod ? p.tendered - std::min(split.change, p.tendered) : p.tendered;

    if (credit > Cents() && !hasCustomer)
        split.problem = QStringLiteral("El crédito (fiado) solo se da a un cliente registrado.");
    else if (split.change > cash)
        split.problem = QStringLiteral("Solo el efectivo da vuelto: los pagos superan el total en %1.")
                            .arg((split.change - cash).format(currencySymbol));
    else if (split.change > Cents() && credit > Cents())
        split.problem = QStringLiteral("Con crédito (fiado) no se da vuelto: ajuste los montos.");
    else if (split.remaining > Cents())
        split.problem = QStringLiteral("Falta cobrar %1.").arg(split.remaining.format(currencySymbol));
    // Card 60 and cash 10 against 50 leave an excess of 20: the message names the 10 that cash
    // cannot cover, and change drops to 10.
    if (split.problem)
        split.change = std::min(split.change, cash);
    return split;
}
