/*
 * Maps rows of the table suppliers to Supplier values and back. The three methods share one column
 * table, so a column that is added or renamed there changes reading and writing together.
 */
#include "data/records/supplier.h"

#include "data/column_row.h"
#include "data/records/record_columns.h"

namespace {

const RecordColumns<Supplier>& columns()
{
    using Need = RecordColumns<Supplier>::Need;
    // A static inside the function is built at its first use, so it does not depend on the order
    // in which other files set up their globals.
    static const RecordColumns<Supplier> table{
        {QStringLiteral("id"), &Supplier::id, Need::Required},
        {QStringLiteral("company_id"), &Supplier::companyId, Need::Required},
        {QStringLiteral("name"), &Supplier::name, Need::Required},
        {QStringLiteral("ruc"), &Supplier::ruc},
        {QStringLiteral("contact_name"), &Supplier::contactName},
        {QStringLiteral("phone"), &Supplier::phone},
        {QStringLiteral("email"), &Supplier::email},
        {QStringLiteral("address"), &Supplier::address},
        {QStringLiteral("notes"), &Supplier::notes},
    };
    return table;
}

} // namespace

Supplier Supplier::fromMap(const QVariantMap& row)
{
    return columns().read(row);
}

Supplier Supplier::fromRow(const ColumnRow& row)
{
    return columns().read(row);
}

QVariantMap Supplier::toMap() const
{
    return columns().write(*this);
}
