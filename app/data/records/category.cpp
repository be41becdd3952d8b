#include "data/records/category.h"

#include "data/records/row_fields.h"

Category Category::fromMap(const QVariantMap& row)
{
    using namespace RowFields;
    Category r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.companyId = requiredText(row, QStringLiteral("company_id"));
    r.name = requiredText(row, QStringLiteral("name"));
    return r;
}

QVariantMap Category::toMap() const
{
    return RowFields::written({
        {QStringLiteral("id"), id},
        {QStringLiteral("company_id"), companyId},
        {QStringLiteral("name"), name},
    });
}
