#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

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
    QVariantMap toMap() const;
};
