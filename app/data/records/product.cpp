/*
 * Maps a products row to a Product and back through one column table, for rows from a map as well
 * as from a running statement.
 */
#include "data/records/product.h"

#include "data/column_row.h"
#include "data/records/record_columns.h"

namespace {

const RecordColumns<Product>& columns()
{
    using Need = RecordColumns<Product>::Need;
    // The member's type picks the conversion. category_id and supplier_id are optional texts, so
    // NULL stays "none" and is written as NULL, whereas a null barcode or sku is written as "". A
    // missing active or stock_control reads as true, and missing prices and stock as 0.
    static const RecordColumns<Product> table{
        {QStringLiteral("id"), &Product::id, Need::Required},
        {QStringLiteral("company_id"), &Product::companyId, Need::Required},
        {QStringLiteral("category_id"), &Product::categoryId},
        {QStringLiteral("supplier_id"), &Product::supplierId},
        {QStringLiteral("barcode"), &Product::barcode},
        {QStringLiteral("sku"), &Product::sku},
        {QStringLiteral("name"), &Product::name, Need::Required},
        {QStringLiteral("description"), &Product::description},
        {QStringLiteral("cost_price"), &Product::costPrice},
        {QStringLiteral("sale_price"), &Product::salePrice},
        {QStringLiteral("wholesale_price"), &Product::wholesalePrice},
        {QStringLiteral("wholesale_min_qty"), &Product::wholesaleMinQty},
        {QStringLiteral("stock"), &Product::stock},
        {QStringLiteral("min_stock"), &Product::minStock},
        {QStringLiteral("active"), &Product::active},
        {QStringLiteral("tax_type"), &Product::taxType},
        {QStringLiteral("stock_control"), &Product::stockControl},
        {QStringLiteral("scale_code"), &Product::scaleCode},
        {QStringLiteral("sold_by_weight"), &Product::soldByWeight},
    };
    return table;
}

} // namespace

Product Product::fromMap(const QVariantMap& row)
{
    return columns().read(row);
}

Product Product::fromRow(const ColumnRow& row)
{
    return columns().read(row);
}

// Flags go out as 1 or 0: a product with stock control switched off gives stock_control 0.
QVariantMap Product::toMap() const
{
    return columns().write(*this);
}
