/*
 * Reads inventory_movements rows into a record that keeps only what describes the movement; there
 * is no way back to a row here.
 */
#include "data/records/inventory_movement.h"

#include "data/column_row.h"
#include "data/records/record_columns.h"

namespace {

const RecordColumns<InventoryMovement>& columns()
{
    using Need = RecordColumns<InventoryMovement>::Need;
    // The empty member makes a column checked but not kept: the row must still carry id,
    // company_id and product_id as text, so a query that leaves one of them out makes the read
    // throw.
    static const RecordColumns<InventoryMovement> table{
        {QStringLiteral("id"), {}, Need::Checked},
        {QStringLiteral("company_id"), {}, Need::Checked},
        {QStringLiteral("product_id"), {}, Need::Checked},
        {QStringLiteral("type"), &InventoryMovement::type, Need::Required},
        {QStringLiteral("quantity"), &InventoryMovement::quantity},
        {QStringLiteral("stock_after"), &InventoryMovement::stockAfter},
        {QStringLiteral("reference"), &InventoryMovement::reference},
        {QStringLiteral("note"), &InventoryMovement::note},
        {QStringLiteral("date"), &InventoryMovement::date},
    };
    return table;
}

} // namespace

InventoryMovement InventoryMovement::fromMap(const QVariantMap& row)
{
    return columns().read(row);
}

InventoryMovement InventoryMovement::fromRow(const ColumnRow& row)
{
    return columns().read(row);
}
