#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

class ColumnRow;

// A row of the table branches.
struct Branch {
    QString id{};
    QString companyId{};
    QString name{};
    QString code{};
    QString address{};
    QString phone{};
    bool isMain{false};

    // The id of the main branch a computer makes for a company that has
    // none: the same on every computer of the company, so that two of them
    // never hold two different main branches.
    static QString mainBranchIdOf(const QString& companyId);

    static Branch fromMap(const QVariantMap& row);
    // The current row of a running statement, with the same checks.
    static Branch fromRow(const ColumnRow& row);
    QVariantMap toMap() const;
};
