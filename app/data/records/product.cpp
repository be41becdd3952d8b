#include "data/records/product.h"

#include "data/column_row.h"
#include "data/records/row_fields.h"

namespace {

template <typename Row>
Product read(const Row& row)
{
    using namespace RowFields;
    Product r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.companyId = requiredText(row, QStringLiteral("company_id"));
    r.categoryId = optionalText(row, QStringLiteral("category_id"));
    r.supplierId = optionalText(row, QStringLiteral("supplier_id"));
    r.barcode = text(row, QStringLiteral("barcode"), QString());
    r.sku = text(row, QStringLiteral("sku"), QString());
    r.name = requiredText(row, QStringLiteral("name"));
    r.description = text(row, QStringLiteral("description"), QString());
    r.costPrice = real(row, QStringLiteral("cost_price"), 0.0);
    r.salePrice = real(row, QStringLiteral("sale_price"), 0.0);
    r.wholesalePrice = real(row, QStringLiteral("wholesale_price"), 0.0);
    r.wholesaleMinQty = real(row, QStringLiteral("wholesale_min_qty"), 0.0);
    r.stock = real(row, QStringLiteral("stock"), 0.0);
    r.minStock = real(row, QStringLiteral("min_stock"), 0.0);
    r.active = flag(row, QStringLiteral("active"), true);
    r.taxType = text(row, QStringLiteral("tax_type"), QString());
    r.stockControl = flag(row, QStringLiteral("stock_control"), true);
    r.scaleCode = text(row, QStringLiteral("scale_code"), QString());
    r.soldByWeight = flag(row, QStringLiteral("sold_by_weight"), false);
    return r;
}

} // namespace

Product Product::fromMap(const QVariantMap& row)
{
    return read(row);
}

Product Product::fromRow(const ColumnRow& row)
{
    return read(row);
}

QVariantMap Product::toMap() const
{
    return RowFields::written({
        {QStringLiteral("id"), id},
        {QStringLiteral("company_id"), companyId},
        {QStringLiteral("category_id"), RowFields::nullable(categoryId)},
        {QStringLiteral("supplier_id"), RowFields::nullable(supplierId)},
        {QStringLiteral("barcode"), barcode},
        {QStringLiteral("sku"), sku},
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("cost_price"), costPrice},
        {QStringLiteral("sale_price"), salePrice},
        {QStringLiteral("wholesale_price"), wholesalePrice},
        {QStringLiteral("wholesale_min_qty"), wholesaleMinQty},
        {QStringLiteral("stock"), stock},
        {QStringLiteral("min_stock"), minStock},
        {QStringLiteral("active"), active ? 1 : 0},
        {QStringLiteral("tax_type"), taxType},
        {QStringLiteral("stock_control"), stockControl ? 1 : 0},
        {QStringLiteral("scale_code"), scaleCode},
        {QStringLiteral("sold_by_weight"), soldByWeight ? 1 : 0},
    });
}
