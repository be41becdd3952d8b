#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

class ColumnRow;

// A row of the table cash_movements: cash that went into or out of a till
// during its session. "ingreso" and "retiro" are typed with a reason;
// "anulacion" is the cash a voided sale gave back (sale_id names it).
struct CashMovement {
    QString id{};
    QString companyId{};
    QString sessionId{};
    QString kind{};
    double amount{0.0};
    QString reason{};
    QString saleId{};
    QString userId{};
    QString userName{};
    QDateTime date{};

    static CashMovement fromMap(const QVariantMap& row);
    static CashMovement fromRow(const ColumnRow& row);
    QVariantMap toMap() const;
};
