#pragma once

#include "core/cents.h"

#include <QList>
#include <QString>
#include <optional>

// A sale paid with one or more methods: what each payment covers of the
// total, the change (only cash gives change) and what is still missing.
// Amounts are whole cents.
struct PaymentPart {
    QString method;
    Cents tendered; // what the customer handed over with this method
};

struct PaymentSplit {
    // The method that puts the amount on the customer's account.
    static inline const QString creditMethod = QStringLiteral("Crédito (fiado)");
    static inline const QString cashMethod = QStringLiteral("Efectivo");

    struct Applied {
        QString method;
        Cents amount;   // the part of the total it pays
        Cents tendered; // what was handed over
    };

    Cents total;
    Cents tendered;  // all payments together
    Cents remaining; // total - tendered when more is still needed, else 0
    Cents change;    // given back, out of the cash
    // Payments of the same method are joined, in the order first given; a
    // payment of zero is left out.
    QList<Applied> payments;
    // Why the sale cannot be recorded with these payments; none when it can.
    std::optional<QString> problem;

    bool covers() const { return !problem.has_value(); }
    // The part of the total paid in cash (what stays in the drawer).
    Cents cashPart() const;
    // The part put on the customer's account.
    Cents creditPart() const;
    // The method of the largest payment other than the customer's account
    // (the first of equals), else "Efectivo": the single method older
    // computers read for the sale.
    QString mainMethod() const;

    // hasCustomer: the sale has a stored customer (credit needs one).
    static PaymentSplit of(Cents total, const QList<PaymentPart>& parts, bool hasCustomer,
                           const QString& currencySymbol = QStringLiteral("S/"));
};
