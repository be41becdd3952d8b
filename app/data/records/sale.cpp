#include "data/records/sale.h"

#include "data/column_row.h"
#include "data/records/record_columns.h"

namespace {

const RecordColumns<Sale>& columns()
{
    using Need = RecordColumns<Sale>::Need;
    static const RecordColumns<Sale> table{
        {QStringLiteral("id"), &Sale::id, Need::Required},
        {QStringLiteral("company_id"), &Sale::companyId, Need::Required},
        {QStringLiteral("user_id"), &Sale::userId, Need::Required},
        {QStringLiteral("user_name"), &Sale::userName},
        {QStringLiteral("customer_id"), &Sale::customerId},
        {QStringLiteral("customer_name"), &Sale::customerName},
        {QStringLiteral("customer_doc"), &Sale::customerDoc},
        {QStringLiteral("branch_id"), &Sale::branchId},
        {QStringLiteral("branch_name"), &Sale::branchName},
        {QStringLiteral("series"), &Sale::series, Need::Required},
        {QStringLiteral("number"), &Sale::number, Need::Required},
        {QStringLiteral("date"), &Sale::date},
        {QStringLiteral("subtotal"), &Sale::subtotal},
        {QStringLiteral("tax"), &Sale::tax},
        {QStringLiteral("discount"), &Sale::discount},
        {QStringLiteral("total"), &Sale::total},
        {QStringLiteral("price_type"), &Sale::priceType},
        {QStringLiteral("payment_method"), &Sale::paymentMethod},
        {QStringLiteral("amount_paid"), &Sale::amountPaid},
        {QStringLiteral("change_given"), &Sale::changeGiven},
        {QStringLiteral("status"), &Sale::status},
        {QStringLiteral("tax_rate"), &Sale::taxRate},
        {QStringLiteral("prices_include_tax"), &Sale::pricesIncludeTax},
        {QStringLiteral("returned_total"), &Sale::returnedTotal},
        {QStringLiteral("cash_session_id"), &Sale::cashSessionId},
    };
    return table;
}

} // namespace

Sale Sale::fromMap(const QVariantMap& row)
{
    return columns().read(row);
}

Sale Sale::fromRow(const ColumnRow& row)
{
    return columns().read(row);
}

QVariantMap Sale::toMap() const
{
    return columns().write(*this);
}

QString Sale::receiptNumber() const
{
    return series + QLatin1Char('-') + QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
}
