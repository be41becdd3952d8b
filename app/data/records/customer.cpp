#include "data/records/customer.h"

#include "data/column_row.h"
#include "data/records/row_fields.h"

namespace {

template <typename Row>
Customer read(const Row& row)
{
    using namespace RowFields;
    Customer r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.companyId = requiredText(row, QStringLiteral("company_id"));
    r.docType = text(row, QStringLiteral("doc_type"), QStringLiteral("DNI"));
    r.docNumber = text(row, QStringLiteral("doc_number"), QString());
    r.name = requiredText(row, QStringLiteral("name"));
    r.phone = text(row, QStringLiteral("phone"), QString());
    r.email = text(row, QStringLiteral("email"), QString());
    r.address = text(row, QStringLiteral("address"), QString());
    r.isWholesale = flag(row, QStringLiteral("is_wholesale"), false);
    if (cellOf(row, QStringLiteral("credit_limit")).kind != RowCell::Kind::Absent)
        r.creditLimit = real(row, QStringLiteral("credit_limit"), 0.0);
    return r;
}

} // namespace

Customer Customer::fromMap(const QVariantMap& row)
{
    return read(row);
}

Customer Customer::fromRow(const ColumnRow& row)
{
    return read(row);
}

QVariantMap Customer::toMap() const
{
    return RowFields::written({
        {QStringLiteral("id"), id},
        {QStringLiteral("company_id"), companyId},
        {QStringLiteral("doc_type"), docType},
        {QStringLiteral("doc_number"), docNumber},
        {QStringLiteral("name"), name},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("email"), email},
        {QStringLiteral("address"), address},
        {QStringLiteral("is_wholesale"), isWholesale ? 1 : 0},
        {QStringLiteral("credit_limit"), creditLimit ? QVariant(*creditLimit) : QVariant(QMetaType(QMetaType::Double))},
    });
}
