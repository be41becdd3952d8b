#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <vector>

// A row of the table sale_return_items: units of one sold line brought back.
struct SaleReturnItem {
    QString id{};
    QString companyId{};
    QString returnId{};
    QString saleId{};
    QString saleItemId{};
    QString productId{};
    QString productName{};
    double quantity{0.0};
    double unitPrice{0.0};
    double total{0.0};

    static SaleReturnItem fromMap(const QVariantMap& row);
};

// A row of the table sale_returns: part of a sale brought back and refunded.
struct SaleReturn {
    QString id{};
    QString companyId{};
    QString saleId{};
    QString branchId{};
    QString userId{};
    QString userName{};
    QDateTime date{};
    // The amount refunded, whole cents.
    double total{0.0};
    QString refundMethod{QStringLiteral("Efectivo")};
    QString reason{};

    std::vector<SaleReturnItem> items;

    static SaleReturn fromMap(const QVariantMap& row);
};
