#include "data/records/sale.h"

#include "data/column_row.h"
#include "data/records/row_fields.h"

namespace {

template <typename Row>
Sale read(const Row& row)
{
    using namespace RowFields;
    Sale r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.companyId = requiredText(row, QStringLiteral("company_id"));
    r.userId = requiredText(row, QStringLiteral("user_id"));
    r.userName = text(row, QStringLiteral("user_name"), QString());
    r.customerId = optionalText(row, QStringLiteral("customer_id"));
    r.customerName = text(row, QStringLiteral("customer_name"), QString());
    r.customerDoc = text(row, QStringLiteral("customer_doc"), QString());
    r.branchId = text(row, QStringLiteral("branch_id"), QString());
    r.branchName = text(row, QStringLiteral("branch_name"), QString());
    r.series = requiredText(row, QStringLiteral("series"));
    r.number = wholeRequired(row, QStringLiteral("number"));
    r.date = dateTime(row, QStringLiteral("date"));
    r.subtotal = real(row, QStringLiteral("subtotal"), 0.0);
    r.tax = real(row, QStringLiteral("tax"), 0.0);
    r.discount = real(row, QStringLiteral("discount"), 0.0);
    r.total = real(row, QStringLiteral("total"), 0.0);
    r.priceType = text(row, QStringLiteral("price_type"), QStringLiteral("publico"));
    r.paymentMethod = text(row, QStringLiteral("payment_method"), QStringLiteral("Efectivo"));
    r.amountPaid = real(row, QStringLiteral("amount_paid"), 0.0);
    r.changeGiven = real(row, QStringLiteral("change_given"), 0.0);
    r.status = text(row, QStringLiteral("status"), QStringLiteral("emitida"));
    r.taxRate = real(row, QStringLiteral("tax_rate"), 18.0);
    r.pricesIncludeTax = flag(row, QStringLiteral("prices_include_tax"), true);
    r.cashSessionId = text(row, QStringLiteral("cash_session_id"), QString());
    return r;
}

} // namespace

Sale Sale::fromMap(const QVariantMap& row)
{
    return read(row);
}

Sale Sale::fromRow(const ColumnRow& row)
{
    return read(row);
}

QVariantMap Sale::toMap() const
{
    return RowFields::written({
        {QStringLiteral("id"), id},
        {QStringLiteral("company_id"), companyId},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("user_name"), userName},
        {QStringLiteral("customer_id"), RowFields::nullable(customerId)},
        {QStringLiteral("customer_name"), customerName},
        {QStringLiteral("customer_doc"), customerDoc},
        {QStringLiteral("branch_id"), branchId},
        {QStringLiteral("branch_name"), branchName},
        {QStringLiteral("series"), series},
        {QStringLiteral("number"), number},
        {QStringLiteral("date"), date.toMSecsSinceEpoch()},
        {QStringLiteral("subtotal"), subtotal},
        {QStringLiteral("tax"), tax},
        {QStringLiteral("discount"), discount},
        {QStringLiteral("total"), total},
        {QStringLiteral("price_type"), priceType},
        {QStringLiteral("payment_method"), paymentMethod},
        {QStringLiteral("amount_paid"), amountPaid},
        {QStringLiteral("change_given"), changeGiven},
        {QStringLiteral("status"), status},
        {QStringLiteral("tax_rate"), taxRate},
        {QStringLiteral("prices_include_tax"), pricesIncludeTax},
        {QStringLiteral("cash_session_id"), cashSessionId},
    });
}

QString Sale::receiptNumber() const
{
    return series + QLatin1Char('-') + QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
}
