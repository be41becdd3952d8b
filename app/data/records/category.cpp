/*
 * Maps a categories row to a Category and back; the same column table serves both directions, so a
 * column added there is read and written at once.
 */
#include "data/records/category.h"

#include "data/column_row.h"
#include "data/records/record_columns.h"

namespace {

const RecordColumns<Category>& columns()
{
    using Need = RecordColumns<Category>::Need;
    // All three columns are Required: a row lacking one throws and yields no half-filled category.
    static const RecordColumns<Category> table{
        {QStringLiteral("id"), &Category::id, Need::Required},
        {QStringLiteral("company_id"), &Category::companyId, Need::Required},
        {QStringLiteral("name"), &Category::name, Need::Required},
    };
    return table;
}

} // namespace

Category Category::fromMap(const QVariantMap& row)
{
    return columns().read(row);
}

Category Category::fromRow(const ColumnRow& row)
{
    return columns().read(row);
}

QVariantMap Category::toMap() const
{
    return columns().write(*this);
}
