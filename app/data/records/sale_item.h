#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

class ColumnRow;

// A row of the table sale_items.
struct SaleItem {
    QString id{};
    QString companyId{};
    QString saleId{};
    QString productId{};
    QString productName{};
    QString barcode{};
    double quantity{0.0};
    double unitPrice{0.0};
    // What the line cost: quantity x unit price less its own discount.
    double total{0.0};
    // The line's own discount, an amount (0 on older rows and lines without one).
    double discount{0.0};
    // The line's tax type when it was sold ("gravado", "exonerado",
    // "inafecto"); empty on older rows: the company's rate decides.
    QString taxType{};
    // The product's cost when it was sold; none on lines recorded before
    // sales kept it.
    std::optional<double> unitCost{};

    static SaleItem fromMap(const QVariantMap& row);
    // The current row of a running statement, with the same checks.
    static SaleItem fromRow(const ColumnRow& row);
};
