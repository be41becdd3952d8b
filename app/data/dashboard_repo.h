#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class AppDatabase;
// The figures of the dashboard; all 0 until loaded.
struct DashboardStats {
    double todayTotal = 0;
    int todayCount = 0;
    double monthTotal = 0;
    int activeProducts = 0;
    int lowStockProducts = 0;
    int pendingChanges = 0;
};

// One bar of the last seven days: the local calendar day and its total.
struct DayTotal {
    QDate day;
    double total = 0;
};

// The statistics of the dashboard for one company and this computer's
// branch. Counted sales are the branch's non-deleted sales with status
// "emitida" (voided ones count nowhere) and, when a user id is given (every
// role but the administrator), only that user's. Days are local-time
// calendar days compared in milliseconds since the epoch.
class DashboardRepo {
public:
    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open.
    DashboardRepo(AppDatabase& db, QString companyId, QString branchId, std::optional<QString> userId);

    // Today's count and total, the month's total, the active products, the
    // products low on stock in the branch and the pending sync changes, as of
    // the given moment (now by default).
    QCoro::Task<DashboardStats> load(QDateTime now = QDateTime::currentDateTime()) const;
    // Seven days, oldest first and the day of `now` last.
    QCoro::Task<QList<DayTotal>> last7Days(QDateTime now = QDateTime::currentDateTime()) const;

    // Local midnight at the start of the calendar day.
    static QDateTime startOfDay(const QDate& day);

private:
    AppDatabase& m_db;
    QString m_companyId;
    QString m_branchId;
    std::optional<QString> m_userId;
};
