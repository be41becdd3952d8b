#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

#include "core/payment_split.h"
#include "core/sale_amounts.h"
#include "data/records/sale_item.h"

class ColumnRow;

// A row of the table sales.
struct Sale {
    QString id{};
    QString companyId{};
    QString userId{};
    QString userName{};
    std::optional<QString> customerId{};
    QString customerName{};
    QString customerDoc{};
    QString branchId{};
    QString branchName{};
    QString series{};
    qint64 number{0};
    QDateTime date{};
    double subtotal{0.0};
    double tax{0.0};
    double discount{0.0};
    double total{0.0};
    QString priceType{QStringLiteral("publico")};
    QString paymentMethod{QStringLiteral("Efectivo")};
    double amountPaid{0.0};
    double changeGiven{0.0};
    QString status{QStringLiteral("emitida")};
    // The tax rule the sale was recorded under; every later document of the
    // sale is built from these, not from the company's current settings.
    double taxRate{18.0};
    bool pricesIncludeTax{true};
    // What was refunded by returns of part of the sale (whole cents).
    double returnedTotal{0.0};
    // The till of the computer that recorded the sale ('' without one).
    QString cashSessionId{};

    // The payments, one per method (loaded with the items); not a column.
    QList<PaymentSplit::Applied> payments{};
    std::vector<SaleItem> items;

    // Series, "-" and the number padded with zeros to 8 digits.
    QString receiptNumber() const;
    bool isWholesale() const { return priceType == QStringLiteral("mayorista"); }
    // The stored sale split by tax type, as every document of it shows it:
    // the exonerated and unaffected bases from the items (the sale's own
    // discount shared as when it was recorded), the taxed base what is left
    // of the stored subtotal, and the stored tax and total. Needs the items.
    SaleAmounts bases() const;

    static Sale fromMap(const QVariantMap& row);
    // The current row of a running statement, with the same checks.
    static Sale fromRow(const ColumnRow& row);
    QVariantMap toMap() const;
};
