#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

// A row of the table categories.
struct Category {
    QString id{};
    QString companyId{};
    QString name{};

    static Category fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};
