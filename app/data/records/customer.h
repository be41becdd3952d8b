#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

class ColumnRow;

// A row of the table customers.
struct Customer {
    QString id{};
    QString companyId{};
    QString docType{QStringLiteral("DNI")};
    QString docNumber{};
    QString name{};
    QString phone{};
    QString email{};
    QString address{};
    bool isWholesale{false};
    // The most the customer may owe on credit ("Límite de crédito"); none
    // when no limit is set.
    std::optional<double> creditLimit{};

    static Customer fromMap(const QVariantMap& row);
    // The current row of a running statement, with the same checks.
    static Customer fromRow(const ColumnRow& row);
    QVariantMap toMap() const;
};
