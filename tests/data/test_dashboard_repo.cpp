/*
 * Checks the figures a dashboard repository reads for one company and branch: today's count and
 * total, the month's total, the last seven daily totals, and the product and sync counts. Apart
 * from the closed-database test, each test first makes a seeded database and keeps it in scope,
 * since the repository reads through the same testDatabase(). The sales tests pass a fixed now to
 * load() and last7Days(), so their results do not depend on the day they run.
 */
#include "core/errors.h"
#include "data/app_database.h"
#include "data/dashboard_repo.h"
#include "data/sale_rows.h"
#include "support/seeded_database.h"

#include <QtTest>

namespace {

using DB = SeededDatabase;

// Local time, at noon unless told otherwise, so a sale given no hour sits well away from both ends
// of its day.
QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// The defaults make a sale that counts: issued, not deleted and in the repository's own branch.
// Changing one of these makes a row the figures must leave out.
QString sale(const QDateTime& when, double total, const QString& user = DB::adminId, const QString& status = "emitida",
             const QString& branch = DB::branchId, int deleted = 0)
{
    SaleRow r;
    r.companyId = DB::companyId;
    r.branchId = branch;
    r.userId = user;
    r.date = when;
    r.total = total;
    r.status = status;
    r.deleted = deleted;
    return insertSale(r);
}

QList<double> totals(const QList<DayTotal>& days)
{
    QList<double> out;
    for (const DayTotal& d : days)
        out << d.total;
    return out;
}

} // namespace

class TestDashboardRepo : public QObject {
    Q_OBJECT
private slots:
    void refusesAClosedDatabase()
    {
        // Only a data folder is set up, with no DB object, so the database is still closed. The
        // constructor itself must throw, before any query.
        TempDataFolder folder;
        try {
            DashboardRepo repo(testDatabase(), DB::companyId, DB::branchId, std::nullopt);
            QFAIL("no error");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("La base de datos no ha sido inicializada."));
        }
    }

    // The first day of a month, with sales at the edges of the day, a voided,
    // a deleted and another branch's sale, for the administrator and the
    // seller.
    void figuresOfTheDayMonthAndWeek_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("todayCount");
        QTest::addColumn<double>("todayTotal");
        QTest::addColumn<QList<double>>("week");
        // Bars run from the oldest day to today. The administrator's last one is 7.00 + 3.00 = 10;
        // the seller's holds only the 3.00, and the 5.00 of the day before is the administrator's
        // own sale.
        QTest::newRow("administrador") << true << 2 << 10.0 << QList<double>{2, 0, 0, 0, 0, 5, 10};
        QTest::newRow("vendedor") << false << 1 << 3.0 << QList<double>{2, 0, 0, 0, 0, 0, 3};
    }
    void figuresOfTheDayMonthAndWeek()
    {
        QFETCH(bool, admin);
        QFETCH(int, todayCount);
        QFETCH(double, todayTotal);
        QFETCH(QList<double>, week);
        DB db;
        sale(at(2026, 2, 28, 23, 59, 59), 5.00);            // yesterday, last second
        sale(at(2026, 3, 1, 0, 0, 0), 7.00);                // today, first moment
        sale(at(2026, 3, 1, 9), 100.00, DB::adminId, "anulada");
        sale(at(2026, 3, 1, 8), 3.00, DB::sellerId);
        sale(at(2026, 3, 1, 8, 30), 50.00, DB::adminId, "emitida", "otra-sucursal");
        sale(at(2026, 3, 1, 7), 40.00, DB::adminId, "emitida", DB::branchId, 1);
        sale(at(2026, 2, 23), 2.00, DB::sellerId);          // six days back: first bar
        sale(at(2026, 2, 22), 1.00);                        // seven days back: outside

        // An empty user means everyone's sales, an id only that seller's. The explicit optional
        // gives both arms of the conditional a common type.
        const DashboardRepo repo(testDatabase(), DB::companyId, DB::branchId,
                                 admin ? std::nullopt : std::optional<QString>(DB::sellerId));
        const QDateTime now = at(2026, 3, 1, 18);
        const DashboardStats stats = runTask(repo.load(now));
        QCOMPARE(stats.todayCount, todayCount);
        QCOMPARE(stats.todayTotal, todayTotal);
        // On the first day of the month the month is today.
        QCOMPARE(stats.monthTotal, todayTotal);

        const QList<DayTotal> days = runTask(repo.last7Days(now));
        // Days without sales still get a bar, with a total of 0.
        QCOMPARE(days.size(), 7);
        QCOMPARE(days.first().day, QDate(2026, 2, 23));
        QCOMPARE(days.last().day, QDate(2026, 3, 1));
        QCOMPARE(totals(days), week);
    }

    void weekRollsOverTheYearAndMonthCountsItsOwnDays()
    {
        DB db;
        sale(at(2025, 12, 31, 23, 59), 4.00);
        sale(at(2026, 1, 2, 10), 6.00);
        sale(at(2026, 1, 1, 10), 1.50);
        const DashboardRepo repo(testDatabase(), DB::companyId, DB::branchId, std::nullopt);
        const QDateTime now = at(2026, 1, 2, 11);
        // Six days before 2 January is 27 December, so the week crosses the year. The month does
        // not: 1.50 + 6.00 = 7.5, without the 4.00 of 31 December.
        const QList<DayTotal> days = runTask(repo.last7Days(now));
        QCOMPARE(days.first().day, QDate(2025, 12, 27));
        QCOMPARE(totals(days), (QList<double>{0, 0, 0, 0, 4, 1.5, 6}));
        const DashboardStats stats = runTask(repo.load(now));
        QCOMPARE(stats.monthTotal, 7.5);
        QCOMPARE(stats.todayTotal, 6.0);
        QCOMPARE(stats.todayCount, 1);
    }

    // Products and pending changes do not depend on who is looking.
    void productsLowStockAndPendingChangesAreTheSameForEveryRole()
    {
        DB db;
        // Seeded: four active products, one of them (leche 3, minimum 5) low.
        db.addProduct({"Fideos", "7750002", 2.0, 5, 0, 0, 5});         // at the minimum: low
        db.addProduct({"Atun", "7750003", 6.0, 9, 0, 0, 5});           // above
        db.addProduct({"Sal", "7750004", 1.0, 0, 0, 0, 0});            // no minimum
        db.addProduct({"Te", "7750005", 1.0, 0, 0, 0, 2, {}, false});  // inactive
        const QString other = db.addProduct({"Cafe", "7750006", 9.0, 50, 0, 0, 10});
        // Its only stock row is in another branch: none here, so it is low.
        db.scalar("UPDATE product_stocks SET branch_id = 'otra-sucursal' WHERE product_id = ?", {other});
        auto queue = [](SqlExecutor& ex) {
            AppDatabase::enqueueSync(ex, DB::companyId, "products", "p-1");
            AppDatabase::enqueueSync(ex, DB::companyId, "customers", "c-1");
            AppDatabase::enqueueSync(ex, "otra-empresa", "products", "p-2");
        };
        runTask(testDatabase().transaction(std::move(queue)));

        for (const auto& user : {std::optional<QString>(), std::optional<QString>(DB::sellerId)}) {
            const DashboardStats stats = runTask(DashboardRepo(testDatabase(), DB::companyId, DB::branchId, user).load());
            // Four seeded plus Fideos, Atun, Sal and Cafe make 8. Low are leche, Fideos and Cafe.
            // The change queued for the other company is not counted.
            QCOMPARE(stats.activeProducts, 8);
            QCOMPARE(stats.lowStockProducts, 3);
            QCOMPARE(stats.pendingChanges, 2);
        }
    }
};

QTEST_GUILESS_MAIN(TestDashboardRepo)
#include "test_dashboard_repo.moc"
