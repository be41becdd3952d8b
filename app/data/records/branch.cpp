#include "data/records/branch.h"

#include "data/column_row.h"
#include "data/records/row_fields.h"

#include <QUuid>

namespace {

template <typename Row>
Branch read(const Row& row)
{
    using namespace RowFields;
    Branch r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.companyId = requiredText(row, QStringLiteral("company_id"));
    r.name = requiredText(row, QStringLiteral("name"));
    r.code = text(row, QStringLiteral("code"), QString());
    r.address = text(row, QStringLiteral("address"), QString());
    r.phone = text(row, QStringLiteral("phone"), QString());
    r.isMain = flag(row, QStringLiteral("is_main"), false);
    return r;
}

} // namespace

QString Branch::mainBranchIdOf(const QString& companyId)
{
    static const QUuid mainBranches(QStringLiteral("5b0f6c1e-8f1d-4c7a-9a3e-2d6b1f4e7c90"));
    return QUuid::createUuidV5(mainBranches, companyId).toString(QUuid::WithoutBraces);
}

Branch Branch::fromMap(const QVariantMap& row)
{
    return read(row);
}

Branch Branch::fromRow(const ColumnRow& row)
{
    return read(row);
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
