#include "data/records/inventory_movement.h"

#include "data/records/row_fields.h"

InventoryMovement InventoryMovement::fromMap(const QVariantMap& row)
{
    using namespace RowFields;
    // Listed per product only; the ids must be text but are not kept.
    requiredText(row, "id");
    requiredText(row, "company_id");
    requiredText(row, "product_id");
    InventoryMovement r;
    r.type = requiredText(row, "type");
    r.quantity = real(row, "quantity", 0.0);
    r.stockAfter = real(row, "stock_after", 0.0);
    r.reference = text(row, "reference", QString());
    r.note = text(row, "note", QString());
    r.date = dateTime(row, "date");
    return r;
}
