#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

class ColumnRow;

// A row of the table inventory_movements.
struct InventoryMovement {
    QString type{};
    double quantity{0.0};
    double stockAfter{0.0};
    QString reference{};
    QString note{};
    QDateTime date{};

    static InventoryMovement fromMap(const QVariantMap& row);
    // The current row of a running statement, with the same checks.
    static InventoryMovement fromRow(const ColumnRow& row);
};
