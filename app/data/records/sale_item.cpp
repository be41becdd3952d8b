#include "data/records/sale_item.h"

#include "data/column_row.h"
#include "data/records/row_fields.h"

namespace {

template <typename Row>
SaleItem read(const Row& row)
{
    using namespace RowFields;
    SaleItem r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.companyId = requiredText(row, QStringLiteral("company_id"));
    r.saleId = requiredText(row, QStringLiteral("sale_id"));
    r.productId = requiredText(row, QStringLiteral("product_id"));
    r.productName = requiredText(row, QStringLiteral("product_name"));
    r.barcode = text(row, QStringLiteral("barcode"), QString());
    r.quantity = real(row, QStringLiteral("quantity"), 0.0);
    r.unitPrice = real(row, QStringLiteral("unit_price"), 0.0);
    r.total = real(row, QStringLiteral("total"), 0.0);
    r.taxType = text(row, QStringLiteral("tax_type"), QString());
    return r;
}

} // namespace

SaleItem SaleItem::fromMap(const QVariantMap& row)
{
    return read(row);
}

SaleItem SaleItem::fromRow(const ColumnRow& row)
{
    return read(row);
}
