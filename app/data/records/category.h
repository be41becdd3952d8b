#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

class ColumnRow;

// A row of the table categories.
struct Category {
    QString id{};
    QString companyId{};
    QString name{};

    static Category fromMap(const QVariantMap& row);
    // The current row of a running statement, with the same checks.
    static Category fromRow(const ColumnRow& row);
    QVariantMap toMap() const;
};
