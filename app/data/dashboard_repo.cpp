/*
 * Computes the dashboard's sales totals, product counts and pending sync count with read queries.
 * Day boundaries are worked out in local time before the database work starts, then passed in as
 * milliseconds. The sales queries share one FROM and WHERE fragment, so the same sales count in
 * the day, month and seven-day figures. Its placeholders fix the argument order: company, branch,
 * start date, then whatever a query appends.
 */
#include "data/dashboard_repo.h"

#include "data/app_database.h"
#include "data/sql_executor.h"

#include <QVariantList>

namespace {

// Every valid sale counts net of what was returned of it.
const QString countedSales = QStringLiteral(
    "FROM sales WHERE company_id = ? AND branch_id = ? AND deleted = 0 AND status = 'emitida' AND date >= ?");
const QString userFilter = QStringLiteral(" AND user_id = ?");

// The stock conditions sit in the join and not in WHERE, so a product with no stock row in this
// branch is kept and counts as 0. A minimum of 5 with 5 in stock is low; a minimum of 0 is never
// reported.
const QString lowStockCount = QStringLiteral(
    "SELECT COUNT(*) c FROM products p "
    "LEFT JOIN product_stocks ps ON ps.product_id = p.id AND ps.branch_id = ? AND ps.deleted = 0 "
    "WHERE p.company_id = ? AND p.deleted = 0 AND p.active = 1 AND p.min_stock > 0 "
    "AND COALESCE(ps.stock, 0) <= p.min_stock");

} // namespace

DashboardRepo::DashboardRepo(AppDatabase& db, QString companyId, QString branchId, std::optional<QString> userId)
    : m_db(db), m_companyId(std::move(companyId)), m_branchId(std::move(branchId)), m_userId(std::move(userId))
{
    m_db.checkOpen();
}

QDateTime DashboardRepo::startOfDay(const QDate& day)
{
    // startOfDay also copes with a zone whose clocks skip midnight.
    return day.startOfDay();
}

QCoro::Task<DashboardStats> DashboardRepo::load(QDateTime now) const
{
    const QDate today = now.date();
    const qint64 todayStart = startOfDay(today).toMSecsSinceEpoch();
    const qint64 monthStart = startOfDay(QDate(today.year(), today.month(), 1)).toMSecsSinceEpoch();
    auto work = [companyId = m_companyId, branchId = m_branchId, userId = m_userId, todayStart,
                 monthStart](SqlExecutor& ex) {
        DashboardStats stats;
        const QString filter = userId ? userFilter : QString();
        QVariantList todayArgs{companyId, branchId, todayStart};
        QVariantList monthArgs{companyId, branchId, monthStart};
        // The user id goes last because its filter ends the SQL; filter and argument must be added
        // together or the placeholders no longer match.
        if (userId) {
            todayArgs << *userId;
            monthArgs << *userId;
        }
        const QList<QVariantMap> today =
            ex.select(QStringLiteral("SELECT COUNT(*) c, COALESCE(SUM(total - returned_total),0) t ") + countedSales + filter,
                      todayArgs);
        if (!today.isEmpty()) {
            stats.todayCount = today.first().value(QStringLiteral("c")).toInt();
            stats.todayTotal = today.first().value(QStringLiteral("t")).toDouble();
        }
        stats.monthTotal =
            ex.scalar(QStringLiteral("SELECT COALESCE(SUM(total - returned_total),0) t ") + countedSales + filter, monthArgs).toDouble();
        stats.activeProducts =
            ex.scalar(QStringLiteral("SELECT COUNT(*) c FROM products WHERE company_id = ? AND deleted = 0 AND active = 1"),
                      {companyId})
                .toInt();
        // The branch comes before the company here, since the join's placeholder precedes the one
        // in WHERE.
        stats.lowStockProducts = ex.scalar(lowStockCount, {branchId, companyId}).toInt();
        // The product and queue counts ignore the user filter, and the queue count covers the
        // whole company.
        stats.pendingChanges =
            ex.scalar(QStringLiteral("SELECT COUNT(*) c FROM sync_queue WHERE company_id = ?"), {companyId}).toInt();
        return stats;
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<QList<DayTotal>> DashboardRepo::last7Days(QDateTime now) const
{
    const QDate today = now.date();
    QList<DayTotal> days;
    QVariantList bounds;
    for (int n = 6; n >= 0; --n) {
        const QDate day = today.addDays(-n);
        days << DayTotal{day, 0};
        // Each day adds two bounds, its own start and the next day's, so day i finds them at 2i
        // and 2i + 1. Using the next midnight instead of adding 24 hours keeps days right when the
        // clocks change.
        bounds << startOfDay(day).toMSecsSinceEpoch() << startOfDay(day.addDays(1)).toMSecsSinceEpoch();
    }
    // The lambda is mutable because it fills in the totals on its own copy of days and returns
    // that.
    auto work = [companyId = m_companyId, branchId = m_branchId, userId = m_userId, days,
                 bounds](SqlExecutor& ex) mutable {
        // The upper bound is exclusive, so a sale at exactly midnight counts only in the day that
        // begins then.
        const QString sql = QStringLiteral("SELECT COALESCE(SUM(total - returned_total),0) t ") + countedSales +
                            QStringLiteral(" AND date < ?") + (userId ? userFilter : QString());
        for (int i = 0; i < days.size(); ++i) {
            QVariantList args{companyId, branchId, bounds.at(2 * i), bounds.at(2 * i + 1)};
            if (userId)
                args << *userId;
            days[i].total = ex.scalar(sql, args).toDouble();
        }
        return days;
    };
    co_return co_await m_db.run(std::move(work));
}
