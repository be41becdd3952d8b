#include "data/records/product.h"

#include "data/records/row_fields.h"

Product Product::fromMap(const QVariantMap& row)
{
    using namespace RowFields;
    Product r;
    r.id = requiredText(row, "id");
    r.companyId = requiredText(row, "company_id");
    r.categoryId = optionalText(row, "category_id");
    r.supplierId = optionalText(row, "supplier_id");
    r.barcode = text(row, "barcode", QString());
    r.sku = text(row, "sku", QString());
    r.name = requiredText(row, "name");
    r.description = text(row, "description", QString());
    r.costPrice = real(row, "cost_price", 0.0);
    r.salePrice = real(row, "sale_price", 0.0);
    r.wholesalePrice = real(row, "wholesale_price", 0.0);
    r.wholesaleMinQty = real(row, "wholesale_min_qty", 0.0);
    r.stock = real(row, "stock", 0.0);
    r.minStock = real(row, "min_stock", 0.0);
    r.active = flag(row, "active", true);
    return r;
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
    });
}
