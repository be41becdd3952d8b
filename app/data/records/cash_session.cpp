/*
 * Converts between a cash_sessions row and a CashSession, with one template for both row sources
 * and toMap() as its counterpart. A session without a closing time is held as an invalid QDateTime
 * in the record and as 0 in the row, and both directions have to keep to this pairing. Whether a
 * session is open is decided by the status text, not by the closing time.
 */
#include "data/records/cash_session.h"

#include "data/column_row.h"
#include "data/records/row_fields.h"

namespace {

// Instantiated for QVariantMap and for ColumnRow, whose definition has to be included here because
// the header only declares it.
template <typename Row>
CashSession read(const Row& row)
{
    using namespace RowFields;
    CashSession r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.companyId = requiredText(row, QStringLiteral("company_id"));
    r.branchId = requiredText(row, QStringLiteral("branch_id"));
    r.branchName = text(row, QStringLiteral("branch_name"), QString());
    r.computerId = requiredText(row, QStringLiteral("computer_id"));
    r.computerName = text(row, QStringLiteral("computer_name"), QString());
    r.userId = requiredText(row, QStringLiteral("user_id"));
    r.userName = text(row, QStringLiteral("user_name"), QString());
    // A row without a status reads as an open session, the same default as the member initialiser.
    r.status = text(row, QStringLiteral("status"), QStringLiteral("abierta"));
    r.openedAt = dateTime(row, QStringLiteral("opened_at"));
    r.openingFloat = real(row, QStringLiteral("opening_float"), 0.0);
    r.openingCounts = text(row, QStringLiteral("opening_counts"), QString());
    // Read as a plain number so that "not closed" can be told from a time: 0 or a missing value
    // leaves closedAt invalid, while 1000 becomes one second after the epoch.
    const qint64 closed = whole(row, QStringLiteral("closed_at"), 0);
    if (closed > 0)
        r.closedAt = QDateTime::fromMSecsSinceEpoch(closed);
    r.closedById = text(row, QStringLiteral("closed_by_id"), QString());
    r.closedByName = text(row, QStringLiteral("closed_by_name"), QString());
    r.countedCash = real(row, QStringLiteral("counted_cash"), 0.0);
    r.countedCounts = text(row, QStringLiteral("counted_counts"), QString());
    r.expectedCash = real(row, QStringLiteral("expected_cash"), 0.0);
    r.summary = text(row, QStringLiteral("summary"), QString());
    return r;
}

} // namespace

CashSession CashSession::fromMap(const QVariantMap& row)
{
    return read(row);
}

CashSession CashSession::fromRow(const ColumnRow& row)
{
    return read(row);
}

QVariantMap CashSession::toMap() const
{
    // The closing time is tested before it is converted, so an unset one is stored as exactly the
    // 0 that read() turns back into an invalid closedAt.
    return RowFields::written({
        {QStringLiteral("id"), id},
        {QStringLiteral("company_id"), companyId},
        {QStringLiteral("branch_id"), branchId},
        {QStringLiteral("branch_name"), branchName},
        {QStringLiteral("computer_id"), computerId},
        {QStringLiteral("computer_name"), computerName},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("user_name"), userName},
        {QStringLiteral("status"), status},
        {QStringLiteral("opened_at"), openedAt.toMSecsSinceEpoch()},
        {QStringLiteral("opening_float"), openingFloat},
        {QStringLiteral("opening_counts"), openingCounts},
        {QStringLiteral("closed_at"), closedAt.isValid() ? closedAt.toMSecsSinceEpoch() : qint64(0)},
        {QStringLiteral("closed_by_id"), closedById},
        {QStringLiteral("closed_by_name"), closedByName},
        {QStringLiteral("counted_cash"), countedCash},
        {QStringLiteral("counted_counts"), countedCounts},
        {QStringLiteral("expected_cash"), expectedCash},
        {QStringLiteral("summary"), summary},
    });
}
