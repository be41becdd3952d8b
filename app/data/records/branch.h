#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

// A row of the table branches.
struct Branch {
    QString id{};
    QString companyId{};
    QString name{};
    QString code{};
    QString address{};
    QString phone{};
    bool isMain{false};

    static Branch fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};
