/*
 * Maps rows of the table users to User values and back through one column table. The password hash
 * and the salt are columns like the others, so the map from toMap() carries them too.
 */
#include "data/records/user.h"

#include "data/column_row.h"
#include "data/records/record_columns.h"

namespace {

const RecordColumns<User>& columns()
{
    using Need = RecordColumns<User>::Need;
    // role and active are not marked as required; a new User starts as an active vendedor.
    static const RecordColumns<User> table{
        {QStringLiteral("id"), &User::id, Need::Required},
        {QStringLiteral("company_id"), &User::companyId, Need::Required},
        {QStringLiteral("name"), &User::name, Need::Required},
        {QStringLiteral("username"), &User::username, Need::Required},
        {QStringLiteral("password_hash"), &User::passwordHash, Need::Required},
        {QStringLiteral("salt"), &User::salt, Need::Required},
        {QStringLiteral("role"), &User::role},
        {QStringLiteral("active"), &User::active},
    };
    return table;
}

} // namespace

User User::fromMap(const QVariantMap& row)
{
    return columns().read(row);
}

User User::fromRow(const ColumnRow& row)
{
    return columns().read(row);
}

QVariantMap User::toMap() const
{
    return columns().write(*this);
}
