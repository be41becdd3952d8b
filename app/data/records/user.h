#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

class ColumnRow;

// A row of the table users.
struct User {
    QString id{};
    QString companyId{};
    QString name{};
    QString username{};
    QString passwordHash{};
    QString salt{};
    QString role{QStringLiteral("vendedor")};
    bool active{true};

    bool isAdmin() const { return role == QStringLiteral("admin"); }

    static User fromMap(const QVariantMap& row);
    // The current row of a running statement, with the same checks.
    static User fromRow(const ColumnRow& row);
    QVariantMap toMap() const;
};
