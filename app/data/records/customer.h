#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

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

    static Customer fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};
