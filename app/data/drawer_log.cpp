/*
 * Writes drawer openings to drawer_openings and reads them back as DrawerOpening values. record
 * checks and stamps the opening first, then inserts the row and its sync entry in one transaction;
 * recent only reads, through run. Both hand the database a closure that holds copies, so it does
 * not depend on the caller's variables.
 */
#include "data/drawer_log.h"

#include "data/app_database.h"
#include "data/clock.h"
#include "data/write_checks.h"

#include <QUuid>
#include <algorithm>

QCoro::Task<DrawerOpening> DrawerLog::record(AppDatabase& db, QString companyId, QString branchId, QString userId, QString userName)
{
    DrawerOpening o;
    o.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    o.companyId = WriteChecks::requiredText(companyId, QStringLiteral("la empresa"));
    o.branchId = WriteChecks::optionalText(branchId, QStringLiteral("la sucursal"));
    o.userId = WriteChecks::requiredText(userId, QStringLiteral("el usuario"));
    o.userName = WriteChecks::optionalText(userName, QStringLiteral("el nombre del usuario"));
    // One reading of the clock serves openedAt, opened_at and updated_at, so the returned opening
    // carries the same millisecond that recent later reads from the row.
    const qint64 at = _now();
    o.openedAt = QDateTime::fromMSecsSinceEpoch(at);
    auto work = [o, at](SqlExecutor& ex) {
        ex.exec(QStringLiteral("INSERT INTO drawer_openings (id, company_id, branch_id, user_id, user_name, opened_at, "
                               "updated_at, deleted, synced) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                {o.id, o.companyId, o.branchId, o.userId, o.userName, at, at});
        // Queued in the transaction of the insert, so that neither is kept without the other.
        AppDatabase::enqueueSync(ex, o.companyId, QStringLiteral("drawer_openings"), o.id);
    };
    co_await db.transaction(std::move(work));
    co_return o;
}

QCoro::Task<QList<DrawerOpening>> DrawerLog::recent(AppDatabase& db, QString companyId, int limit, QString branchId)
{
    // The order follows the placeholders: branchId is bound twice, once for the test that lets
    // every branch through and once for the comparison. A limit of 0 becomes 1 and one of 5000
    // becomes 1000.
    const QVariantList args{companyId, branchId, branchId, std::clamp(limit, 1, 1000)};
    auto work = [args](SqlExecutor& ex) {
        QList<DrawerOpening> out;
        const QList<QVariantMap> rows =
            ex.select(QStringLiteral("SELECT id, company_id, branch_id, user_id, user_name, opened_at FROM "
                                     "drawer_openings WHERE company_id = ? AND (? = '' OR branch_id = ?) AND deleted = 0 "
                                     "ORDER BY opened_at DESC, id LIMIT ?"),
                      args);
        for (const QVariantMap& row : rows) {
            DrawerOpening o;
            o.id = row.value(QStringLiteral("id")).toString();
            o.companyId = row.value(QStringLiteral("company_id")).toString();
            o.branchId = row.value(QStringLiteral("branch_id")).toString();
            o.userId = row.value(QStringLiteral("user_id")).toString();
            o.userName = row.value(QStringLiteral("user_name")).toString();
            o.openedAt = QDateTime::fromMSecsSinceEpoch(row.value(QStringLiteral("opened_at")).toLongLong());
            out << o;
        }
        return out;
    };
    co_return co_await db.run(std::move(work));
}
