/*
 * Converts supplier rows to Supplier and back. Both readers, from a map and from a running
 * statement's current row, go through one template, so column names and checks cannot drift apart
 * between them; toMap uses the same names in the other direction.
 */
#include "data/records/supplier.h"

#include "data/column_row.h"
#include "data/records/row_fields.h"

namespace {

template <typename Row>
Supplier read(const Row& row)
{
    using namespace RowFields;
    Supplier r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.companyId = requiredText(row, QStringLiteral("company_id"));
    r.name = requiredText(row, QStringLiteral("name"));
    // From here on the columns are optional and read with a fallback, unlike the three above.
    r.ruc = text(row, QStringLiteral("ruc"), QString());
    r.contactName = text(row, QStringLiteral("contact_name"), QString());
    r.phone = text(row, QStringLiteral("phone"), QString());
    r.email = text(row, QStringLiteral("email"), QString());
    r.address = text(row, QStringLiteral("address"), QString());
    r.notes = text(row, QStringLiteral("notes"), QString());
    return r;
}

} // namespace

Supplier Supplier::fromMap(const QVariantMap& row)
{
    return read(row);
}

Supplier Supplier::fromRow(const ColumnRow& row)
{
    return read(row);
}

QVariantMap Supplier::toMap() const
{
    // updated_at, deleted and synced are left out, since RowWriter::stamped adds them on a write.
    return RowFields::written({
        {QStringLiteral("id"), id},
        {QStringLiteral("company_id"), companyId},
        {QStringLiteral("name"), name},
        {QStringLiteral("ruc"), ruc},
        {QStringLiteral("contact_name"), contactName},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("email"), email},
        {QStringLiteral("address"), address},
        {QStringLiteral("notes"), notes},
    });
}
