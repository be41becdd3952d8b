#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

class ColumnRow;

// A row of the table suppliers.
struct Supplier {
    QString id{};
    QString companyId{};
    QString name{};
    QString ruc{};
    QString contactName{};
    QString phone{};
    QString email{};
    QString address{};
    QString notes{};

    static Supplier fromMap(const QVariantMap& row);
    // The current row of a running statement, with the same checks.
    static Supplier fromRow(const ColumnRow& row);
    QVariantMap toMap() const;
};
