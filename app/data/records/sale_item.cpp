/*
 * Reads sold lines from rows of sale_items, given either as a map or as the current row of a
 * statement, through one shared column table. Nothing here writes a line back to a map.
 */
#include "data/records/sale_item.h"

#include "data/column_row.h"
#include "data/records/record_columns.h"

namespace {

const RecordColumns<SaleItem>& columns()
{
    using Need = RecordColumns<SaleItem>::Need;
    // Each name is tied to its field by a member pointer, so the order here need not follow the
    // struct. unit_cost fills an optional, which keeps "no cost recorded" apart from a cost of 0.
    static const RecordColumns<SaleItem> table{
        {QStringLiteral("id"), &SaleItem::id, Need::Required},
        {QStringLiteral("company_id"), &SaleItem::companyId, Need::Required},
        {QStringLiteral("sale_id"), &SaleItem::saleId, Need::Required},
        {QStringLiteral("product_id"), &SaleItem::productId, Need::Required},
        {QStringLiteral("product_name"), &SaleItem::productName, Need::Required},
        {QStringLiteral("barcode"), &SaleItem::barcode},
        {QStringLiteral("quantity"), &SaleItem::quantity},
        {QStringLiteral("unit_price"), &SaleItem::unitPrice},
        {QStringLiteral("total"), &SaleItem::total},
        {QStringLiteral("tax_type"), &SaleItem::taxType},
        {QStringLiteral("discount"), &SaleItem::discount},
        {QStringLiteral("unit_cost"), &SaleItem::unitCost},
    };
    return table;
}

} // namespace

SaleItem SaleItem::fromMap(const QVariantMap& row)
{
    return columns().read(row);
}

SaleItem SaleItem::fromRow(const ColumnRow& row)
{
    return columns().read(row);
}
