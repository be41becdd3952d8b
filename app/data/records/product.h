#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

class ColumnRow;

// A row of the table products.
struct Product {
    QString id{};
    QString companyId{};
    std::optional<QString> categoryId{};
    std::optional<QString> supplierId{};
    QString barcode{};
    QString sku{};
    QString name{};
    QString description{};
    double costPrice{0.0};
    double salePrice{0.0};
    double wholesalePrice{0.0};
    double wholesaleMinQty{0.0};
    double stock{0.0};
    double minStock{0.0};
    bool active{true};
    // "gravado", "exonerado", "inafecto", or empty: the company's rate
    // decides (gravado, or exonerado when the rate is 0).
    QString taxType{};
    // false: "No controlar stock" (sold without a stock figure, no
    // movements).
    bool stockControl{true};
    // The code the shop's label scale prints for it (digits, no leading
    // zeros; empty for none), and whether its quantity is a weight in kg.
    QString scaleCode{};
    bool soldByWeight{false};

    static Product fromMap(const QVariantMap& row);
    // The current row of a running statement, with the same checks.
    static Product fromRow(const ColumnRow& row);
    QVariantMap toMap() const;
};
