/*
 * Reads returns and their lines from maps, one RowFields call per column. The identifiers that tie
 * a line to its return, sale, sold line and product must be present, or the call throws
 * ArgumentError. SaleReturn::items stays empty here: the caller loads the lines and attaches them.
 */
#include "data/records/sale_return.h"

#include "data/records/row_fields.h"

SaleReturnItem SaleReturnItem::fromMap(const QVariantMap& row)
{
    using namespace RowFields;
    SaleReturnItem r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.companyId = requiredText(row, QStringLiteral("company_id"));
    r.returnId = requiredText(row, QStringLiteral("return_id"));
    r.saleId = requiredText(row, QStringLiteral("sale_id"));
    r.saleItemId = requiredText(row, QStringLiteral("sale_item_id"));
    r.productId = requiredText(row, QStringLiteral("product_id"));
    // From here on a missing or null column takes its default, but a value of the wrong kind still
    // throws.
    r.productName = text(row, QStringLiteral("product_name"), QString());
    r.quantity = real(row, QStringLiteral("quantity"), 0.0);
    r.unitPrice = real(row, QStringLiteral("unit_price"), 0.0);
    r.total = real(row, QStringLiteral("total"), 0.0);
    return r;
}

SaleReturn SaleReturn::fromMap(const QVariantMap& row)
{
    using namespace RowFields;
    SaleReturn r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.companyId = requiredText(row, QStringLiteral("company_id"));
    r.saleId = requiredText(row, QStringLiteral("sale_id"));
    r.branchId = text(row, QStringLiteral("branch_id"), QString());
    r.userId = text(row, QStringLiteral("user_id"), QString());
    r.userName = text(row, QStringLiteral("user_name"), QString());
    r.date = dateTime(row, QStringLiteral("date"));
    r.total = real(row, QStringLiteral("total"), 0.0);
    // Repeats the field's default in the header; change both together, or a row without a method
    // would differ from a new SaleReturn.
    r.refundMethod = text(row, QStringLiteral("refund_method"), QStringLiteral("Efectivo"));
    r.reason = text(row, QStringLiteral("reason"), QString());
    return r;
}
