/*
 * Reads a Category from a map or a statement's current row through one template, and writes it
 * back under the same column names. All three columns are required, so a NULL in one of them
 * throws instead of giving a half-filled record.
 */
#include "data/records/category.h"

#include "data/column_row.h"
#include "data/records/row_fields.h"

namespace {

template <typename Row>
Category read(const Row& row)
{
    using namespace RowFields;
    Category r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.companyId = requiredText(row, QStringLiteral("company_id"));
    // Required means present and text; an empty name passes.
    r.name = requiredText(row, QStringLiteral("name"));
    return r;
}

} // namespace

Category Category::fromMap(const QVariantMap& row)
{
    return read(row);
}

Category Category::fromRow(const ColumnRow& row)
{
    return read(row);
}

QVariantMap Category::toMap() const
{
    return RowFields::written({
        {QStringLiteral("id"), id},
        {QStringLiteral("company_id"), companyId},
        {QStringLiteral("name"), name},
    });
}
