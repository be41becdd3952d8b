/*
 * Builds an InventoryMovement from a map or from a statement's current row, by way of one shared
 * template. There is only the reading direction: the record drops its ids, so it can't be turned
 * back into a full row.
 */
#include "data/records/inventory_movement.h"

#include "data/column_row.h"
#include "data/records/row_fields.h"

namespace {

template <typename Row>
InventoryMovement read(const Row& row)
{
    using namespace RowFields;
    // Listed per product only; the ids must be text but are not kept.
    requiredText(row, QStringLiteral("id"));
    // A query for movements has to select all three id columns, or reading throws.
    requiredText(row, QStringLiteral("company_id"));
    requiredText(row, QStringLiteral("product_id"));
    InventoryMovement r;
    r.type = requiredText(row, QStringLiteral("type"));
    r.quantity = real(row, QStringLiteral("quantity"), 0.0);
    r.stockAfter = real(row, QStringLiteral("stock_after"), 0.0);
    r.reference = text(row, QStringLiteral("reference"), QString());
    r.note = text(row, QStringLiteral("note"), QString());
    // Required, unlike the quantities: a missing date throws.
    r.date = dateTime(row, QStringLiteral("date"));
    return r;
}

} // namespace

InventoryMovement InventoryMovement::fromMap(const QVariantMap& row)
{
    return read(row);
}

InventoryMovement InventoryMovement::fromRow(const ColumnRow& row)
{
    return read(row);
}
