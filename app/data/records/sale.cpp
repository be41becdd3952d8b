#include "data/records/sale.h"

#include "data/records/row_fields.h"

Sale Sale::fromMap(const QVariantMap& row)
{
    using namespace RowFields;
    Sale r;
    r.id = requiredText(row, "id");
    r.companyId = requiredText(row, "company_id");
    r.userId = requiredText(row, "user_id");
    r.userName = text(row, "user_name", QString());
    r.customerId = optionalText(row, "customer_id");
    r.customerName = text(row, "customer_name", QString());
    r.customerDoc = text(row, "customer_doc", QString());
    r.branchId = text(row, "branch_id", QString());
    r.branchName = text(row, "branch_name", QString());
    r.series = requiredText(row, "series");
    r.number = wholeRequired(row, "number");
    r.date = dateTime(row, "date");
    r.subtotal = real(row, "subtotal", 0.0);
    r.tax = real(row, "tax", 0.0);
    r.discount = real(row, "discount", 0.0);
    r.total = real(row, "total", 0.0);
    r.priceType = text(row, "price_type", QStringLiteral("publico"));
    r.paymentMethod = text(row, "payment_method", QStringLiteral("Efectivo"));
    r.amountPaid = real(row, "amount_paid", 0.0);
    r.changeGiven = real(row, "change_given", 0.0);
    r.status = text(row, "status", QStringLiteral("emitida"));
    return r;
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
    });
}

QString Sale::receiptNumber() const
{
    return series + QLatin1Char('-') + QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
}
