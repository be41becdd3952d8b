#pragma once

#include "core/cents.h"

#include <QList>
#include <QString>
#include <optional>

// The figures of one cash session (the X report while it is open, the Z
// report once closed): what the drawer should hold and how the shift sold.
//
// Expected cash = opening float + cash taken by sales - cash given back for
// voided sales - cash refunded by returns + cash paid into customers'
// accounts + cash brought in - cash taken out.
struct CashSummary {
    struct Line {
        QString key; // a payment method ("Efectivo", ...) or a document kind ("nv", "03", "01")
        int count = 0;
        Cents total;
        bool operator==(const Line&) const = default;
    };

    Cents openingFloat;
    Cents cashSales;
    Cents voidedCash;
    Cents cashIn;
    Cents cashOut;
    Cents refundedCash;
    int refundsCount = 0;
    Cents collectedCash;
    int salesCount = 0;
    Cents salesTotal;
    int voidsCount = 0;
    Cents voidsTotal;
    // Every payment method (and the customer's account) in the fixed order,
    // counted or not.
    QList<Line> byMethod;
    // Nota de venta, boleta, factura, in that order.
    QList<Line> byDocument;

    Cents expectedCash() const;

    static const QStringList& paymentMethods();
    static const QStringList& documentKinds();
    // "Nota de venta", "Boleta", "Factura".
    static QString documentLabel(const QString& kind);
    // An empty summary of a session opened with that float: every method and
    // document kind at zero.
    static CashSummary empty(Cents openingFloat);

    // The stored form (JSON, every amount in whole cents).
    QString toText() const;
    // None for a text that is not a summary as toText writes it (a pulled
    // row may hold anything): not JSON, a member missing or not a whole
    // number, a negative amount, an unknown method or kind.
    static std::optional<CashSummary> fromText(const QString& text);

    bool operator==(const CashSummary&) const = default;
};

// The difference between the cash counted and the cash expected, as the
// close shows it: "Sobrante S/ 1.00", "Faltante S/ 0.50", "Cuadra".
QString cashDifferenceText(Cents counted, Cents expected, const QString& symbol);
