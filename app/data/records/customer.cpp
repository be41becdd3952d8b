#include "data/records/customer.h"

#include "data/records/row_fields.h"

Customer Customer::fromMap(const QVariantMap& row)
{
    using namespace RowFields;
    Customer r;
    r.id = requiredText(row, "id");
    r.companyId = requiredText(row, "company_id");
    r.docType = text(row, "doc_type", QStringLiteral("DNI"));
    r.docNumber = text(row, "doc_number", QString());
    r.name = requiredText(row, "name");
    r.phone = text(row, "phone", QString());
    r.email = text(row, "email", QString());
    r.address = text(row, "address", QString());
    r.isWholesale = flag(row, "is_wholesale", false);
    return r;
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
    });
}
