/*
 * Maps a branches row to a Branch and back through one column table, and derives the id of a
 * company's main branch from the company id alone.
 */
#include "data/records/branch.h"

#include "data/column_row.h"
#include "data/records/record_columns.h"

#include <QUuid>

namespace {

const RecordColumns<Branch>& columns()
{
    using Need = RecordColumns<Branch>::Need;
    static const RecordColumns<Branch> table{
        {QStringLiteral("id"), &Branch::id, Need::Required},
        {QStringLiteral("company_id"), &Branch::companyId, Need::Required},
        {QStringLiteral("name"), &Branch::name, Need::Required},
        {QStringLiteral("code"), &Branch::code},
        {QStringLiteral("address"), &Branch::address},
        {QStringLiteral("phone"), &Branch::phone},
        {QStringLiteral("is_main"), &Branch::isMain},
    };
    return table;
}

} // namespace

// A version 5 UUID is a hash of a namespace and a name, so equal company ids give equal text
// without a lookup or any stored state.
QString Branch::mainBranchIdOf(const QString& companyId)
{
    // Part of the hash: with another value here, a company would get a different main branch id
    // than before.
    static const QUuid mainBranches(QStringLiteral("5b0f6c1e-8f1d-4c7a-9a3e-2d6b1f4e7c90"));
    return QUuid::createUuidV5(mainBranches, companyId).toString(QUuid::WithoutBraces);
}

Branch Branch::fromMap(const QVariantMap& row)
{
    return columns().read(row);
}

Branch Branch::fromRow(const ColumnRow& row)
{
    return columns().read(row);
}

QVariantMap Branch::toMap() const
{
    return columns().write(*this);
}
