/*
 * Converts rows of users to User and back. Both readers share one template, so a stored row is
 * held to the same rules whether it comes as a map or from a running statement.
 */
#include "data/records/user.h"

#include "data/column_row.h"
#include "data/records/row_fields.h"

namespace {

template <typename Row>
User read(const Row& row)
{
    using namespace RowFields;
    User r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.companyId = requiredText(row, QStringLiteral("company_id"));
    r.name = requiredText(row, QStringLiteral("name"));
    r.username = requiredText(row, QStringLiteral("username"));
    r.passwordHash = requiredText(row, QStringLiteral("password_hash"));
    r.salt = requiredText(row, QStringLiteral("salt"));
    // The fallback equals the default in the struct and the table, so it does not make the user an
    // admin.
    r.role = text(row, QStringLiteral("role"), QStringLiteral("vendedor"));
    r.active = flag(row, QStringLiteral("active"), true);
    return r;
}

} // namespace

User User::fromMap(const QVariantMap& row)
{
    return read(row);
}

User User::fromRow(const ColumnRow& row)
{
    return read(row);
}

QVariantMap User::toMap() const
{
    // active goes out as 1 or 0 because its column is an INTEGER.
    return RowFields::written({
        {QStringLiteral("id"), id},
        {QStringLiteral("company_id"), companyId},
        {QStringLiteral("name"), name},
        {QStringLiteral("username"), username},
        {QStringLiteral("password_hash"), passwordHash},
        {QStringLiteral("salt"), salt},
        {QStringLiteral("role"), role},
        {QStringLiteral("active"), active ? 1 : 0},
    });
}
