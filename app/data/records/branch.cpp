#include "data/records/branch.h"

#include "data/records/row_fields.h"

Branch Branch::fromMap(const QVariantMap& row)
{
    using namespace RowFields;
    Branch r;
    r.id = requiredText(row, "id");
    r.companyId = requiredText(row, "company_id");
    r.name = requiredText(row, "name");
    r.code = text(row, "code", QString());
    r.address = text(row, "address", QString());
    r.phone = text(row, "phone", QString());
    r.isMain = flag(row, "is_main", false);
    return r;
}

QVariantMap Branch::toMap() const
{
    return RowFields::written({
        {QStringLiteral("id"), id},
        {QStringLiteral("company_id"), companyId},
        {QStringLiteral("name"), name},
        {QStringLiteral("code"), code},
        {QStringLiteral("address"), address},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("is_main"), isMain ? 1 : 0},
    });
}
