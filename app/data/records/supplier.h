#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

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
    QVariantMap toMap() const;
};
