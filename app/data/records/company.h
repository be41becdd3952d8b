#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

class ColumnRow;

// A row of the table companies.
struct Company {
    QString id{};
    QString name{};
    QString legalName{};
    QString ruc{};
    QString address{};
    QString phone{};
    QString email{};
    QString logo{};
    bool permSellerAdjustStock{false};
    bool permSellerViewCost{false};
    bool permSellerViewWholesale{true};
    bool permSellerWholesaleSales{true};
    bool permSellerManageProducts{false};
    bool permSellerCreateProducts{false};
    bool permSellerCreateCategories{false};
    // The largest discount a seller may give, in percent of the sale's
    // lines (100: no limit).
    double permSellerMaxDiscount{100.0};
    bool permSellerVoidSales{true};
    bool permSellerViewOthersSales{true};
    bool permSellerOpenDrawer{false};
    // The shop's scale labels (ScaleLabelSettings' stored form).
    QString scalePrefixes{};
    qint64 scaleCodeDigits{5};
    QString scaleCarries{QStringLiteral("peso")};
    // Cash brought into or taken out of the till by a seller.
    bool permSellerCashMovements{false};
    // Sales only with a till opened on the computer (cash sessions).
    bool cashSessionRequired{false};
    QString currencySymbol{QStringLiteral("S/")};
    double taxRate{18.0};
    QString taxName{QStringLiteral("IGV")};
    bool pricesIncludeTax{true};
    QString receiptSeries{QStringLiteral("NV01")};
    qint64 receiptNextNumber{1};
    QString receiptFooter{};
    QString printerName{};
    QString syncUrl{};
    QString syncApiKey{};
    bool syncAuto{false};
    qint64 lastPullAt{0};

    // Throws ArgumentError when id or name is missing or a value is of the wrong kind.
    static Company fromMap(const QVariantMap& row);
    // The current row of a running statement, with the same checks.
    static Company fromRow(const ColumnRow& row);
    // Has an entry for each field, with null strings given as "".
    QVariantMap toMap() const;
};
