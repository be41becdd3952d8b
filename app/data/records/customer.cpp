/*
 * Maps a customers row to a Customer and back through one column table, keeping "no credit limit"
 * distinct from a limit of 0 in both directions.
 */
#include "data/records/customer.h"

#include "data/column_row.h"
#include "data/records/record_columns.h"

namespace {

const RecordColumns<Customer>& columns()
{
    using Need = RecordColumns<Customer>::Need;
    // A NULL credit_limit reads as nullopt and is written as NULL again, while a stored 0 stays a
    // limit of 0. A missing doc_type becomes "DNI".
    static const RecordColumns<Customer> table{
        {QStringLiteral("id"), &Customer::id, Need::Required},
        {QStringLiteral("company_id"), &Customer::companyId, Need::Required},
        {QStringLiteral("doc_type"), &Customer::docType},
        {QStringLiteral("doc_number"), &Customer::docNumber},
        {QStringLiteral("name"), &Customer::name, Need::Required},
        {QStringLiteral("phone"), &Customer::phone},
        {QStringLiteral("email"), &Customer::email},
        {QStringLiteral("address"), &Customer::address},
        {QStringLiteral("is_wholesale"), &Customer::isWholesale},
        {QStringLiteral("credit_limit"), &Customer::creditLimit},
    };
    return table;
}

} // namespace

Customer Customer::fromMap(const QVariantMap& row)
{
    return columns().read(row);
}

Customer Customer::fromRow(const ColumnRow& row)
{
    return columns().read(row);
}

QVariantMap Customer::toMap() const
{
    return columns().write(*this);
}
