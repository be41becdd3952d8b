#include "data/records/sale_item.h"

#include "data/records/row_fields.h"

SaleItem SaleItem::fromMap(const QVariantMap& row)
{
    using namespace RowFields;
    SaleItem r;
    r.id = requiredText(row, "id");
    r.companyId = requiredText(row, "company_id");
    r.saleId = requiredText(row, "sale_id");
    r.productId = requiredText(row, "product_id");
    r.productName = requiredText(row, "product_name");
    r.barcode = text(row, "barcode", QString());
    r.quantity = real(row, "quantity", 0.0);
    r.unitPrice = real(row, "unit_price", 0.0);
    r.total = real(row, "total", 0.0);
    return r;
}
