/*
 * Reads a cash_movements row from a map or a running statement through one template, and writes
 * the record back as a map. The column names stand in both read() and toMap(), so a new column has
 * to be added in both.
 */
#include "data/records/cash_movement.h"

#include "data/column_row.h"
#include "data/records/row_fields.h"

namespace {

template <typename Row>
CashMovement read(const Row& row)
{
    using namespace RowFields;
    CashMovement r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.companyId = requiredText(row, QStringLiteral("company_id"));
    r.sessionId = requiredText(row, QStringLiteral("session_id"));
    r.kind = requiredText(row, QStringLiteral("kind"));
    // A missing amount reads as 0 and does not fail the row, while the columns read with
    // requiredText throw.
    r.amount = real(row, QStringLiteral("amount"), 0.0);
    r.reason = text(row, QStringLiteral("reason"), QString());
    r.saleId = text(row, QStringLiteral("sale_id"), QString());
    r.userId = requiredText(row, QStringLiteral("user_id"));
    r.userName = text(row, QStringLiteral("user_name"), QString());
    r.date = dateTime(row, QStringLiteral("date"));
    return r;
}

} // namespace

CashMovement CashMovement::fromMap(const QVariantMap& row)
{
    return read(row);
}

CashMovement CashMovement::fromRow(const ColumnRow& row)
{
    return read(row);
}

QVariantMap CashMovement::toMap() const
{
    // Texts left null, such as the saleId of a movement without a sale, go out as "", and the date
    // as milliseconds since the epoch.
    return RowFields::written({
        {QStringLiteral("id"), id},
        {QStringLiteral("company_id"), companyId},
        {QStringLiteral("session_id"), sessionId},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("amount"), amount},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("sale_id"), saleId},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("user_name"), userName},
        {QStringLiteral("date"), date.toMSecsSinceEpoch()},
    });
}
