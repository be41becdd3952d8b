// Opening the dashboard on a large shop's database (the catalogue seed of
// bench_catalog: 100,000 products, 200,000 sales over 400 days) with 40,000
// changes waiting in the sync queue (half of them another company's), on the
// last day of a month so that the month's total covers a whole month of
// sales. Measured:
//   dashboard/ours   DashboardRepo::load and last7Days and ProductRepo::lowStock
//                    awaited one after the other, as the screen does;
//   dashboard/raw    the same SQL through the raw sqlite3 C API on a second
//                    connection, the low-stock products read into records;
//   stats/ours, week/ours: the two DashboardRepo calls alone.
// The dashboard must open in well under 100 ms: the process exits with 2
// when ours takes 100 ms or more, or more than 1.5 times raw.

#include "catalog_seed.h"

#include "data/app_database.h"
#include "data/dashboard_repo.h"
#include "data/product_repo.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace CatalogSeed;

const QString company = QString::fromLatin1(CatalogSeed::companyId);
const QString branch = QString::fromLatin1(CatalogSeed::branchId);

// The last day of January 2025 at 18:00, inside the seeded 400 days.
QDateTime benchNow()
{
    // Fixed rather than taken from the clock, so each run asks for the same days: the month from 1
    // January and the week from 25 to 31 January.
    return QDateTime(QDate(2025, 1, 31), QTime(18, 0));
}

// The second connection, used by rawExec and every Raw. It stays null until main opens it, so no
// Raw may be built before that, and each must be gone before main closes it.
sqlite3* raw = nullptr;

void rawExec(const char* sql)
{
    if (sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(raw));
}

// Owns one prepared statement on the raw connection and finalizes it when it goes out of scope.
// Copying is forbidden because two owners would finalize the same statement twice. Parameters
// count from 1 and columns from 0, as in SQLite itself.
class Raw {
public:
    explicit Raw(const QString& sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        // On failure SQLite leaves m_stmt null, so throwing here leaks nothing even though the
        // destructor will not run.
        if (sqlite3_prepare_v2(raw, utf8.constData(), -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(raw));
    }
    ~Raw() { sqlite3_finalize(m_stmt); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    Raw& bind(int i, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns; utf8 is destroyed
        // at the end of this function, long before the statement is stepped.
        sqlite3_bind_text(m_stmt, i, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
        return *this;
    }
    Raw& bind(int i, qint64 v)
    {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    // True only when a row is ready to read, so an INSERT that has run to its end returns false
    // too.
    bool step() { return sqlite3_step(m_stmt) == SQLITE_ROW; }
    // A statement that has been stepped must be reset before it can be bound again. The old
    // bindings survive the reset until they are overwritten.
    void reset() { sqlite3_reset(m_stmt); }
    sqlite3_stmt* get() const { return m_stmt; }
    double real(int c) const { return sqlite3_column_double(m_stmt, c); }
    qint64 whole(int c) const { return sqlite3_column_int64(m_stmt, c); }
    QString text(int c) const
    {
        // A NULL column yields a null pointer and zero bytes, which becomes an empty string.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c)),
                                 sqlite3_column_bytes(m_stmt, c));
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Changes waiting for the sync, written straight into the queue.
void fillQueue()
{
    // One transaction for all the rows; otherwise each insert would commit by itself, and with
    // synchronous = FULL that means waiting for the disk each time.
    rawExec("BEGIN");
    Raw insert(QStringLiteral("INSERT INTO sync_queue (company_id, entity, entity_id, created_at) VALUES (?, ?, ?, 0)"));
    for (int i = 0; i < 40000; ++i) {
        // Even numbers go to the measured company and odd ones to the other: queued-0 is ours,
        // queued-1 is not. That adds 20,000 rows to each, so the pending count has to filter by
        // company.
        insert.bind(1, i % 2 == 0 ? company : QStringLiteral("other-company"))
            .bind(2, QStringLiteral("sales"))
            .bind(3, QStringLiteral("queued-%1").arg(i));
        insert.step();
        insert.reset();
    }
    rawExec("COMMIT");
}

// ---- ours ----------------------------------------------------------------

QCoro::Task<void> oursDashboard(benchmark::State& state)
{
    // Both repositories are built before the loop, so their construction is not timed.
    const DashboardRepo repo(testDatabase(), company, branch, std::nullopt);
    const ProductRepo products(testDatabase(), company, branch);
    const QDateTime now = benchNow();
    for (auto _ : state) {
        const DashboardStats stats = co_await repo.load(now);
        const QList<DayTotal> days = co_await repo.last7Days(now);
        const QList<Product> low = co_await products.lowStock();
        benchmark::DoNotOptimize(stats.monthTotal);
        // Counters are overwritten on each pass, so the last values are the ones reported. They
        // let a reader check that the queries found data and that both sides agree on the
        // low-stock count.
        state.counters["month total"] = stats.monthTotal;
        state.counters["low stock"] = static_cast<double>(low.size());
        state.counters["day total"] = days.last().total;
    }
}

QCoro::Task<void> oursStats(benchmark::State& state)
{
    const DashboardRepo repo(testDatabase(), company, branch, std::nullopt);
    const QDateTime now = benchNow();
    for (auto _ : state) {
        const DashboardStats stats = co_await repo.load(now);
        state.counters["pending"] = stats.pendingChanges;
    }
}

QCoro::Task<void> oursWeek(benchmark::State& state)
{
    const DashboardRepo repo(testDatabase(), company, branch, std::nullopt);
    const QDateTime now = benchNow();
    for (auto _ : state) {
        const QList<DayTotal> days = co_await repo.last7Days(now);
        benchmark::DoNotOptimize(days.last().total);
    }
}

// ---- raw -----------------------------------------------------------------

const QString counted = QStringLiteral(
    "FROM sales WHERE company_id = ? AND branch_id = ? AND deleted = 0 AND status = 'emitida' AND date >= ?");

void rawDashboard(benchmark::State& state)
{
    // All statements are prepared before the loop, so the timing covers binding, stepping and
    // reading but not compiling the SQL. The shared tail takes company, branch and starting date,
    // in that order; the daily query adds a fourth parameter, the end date.
    Raw today(QStringLiteral("SELECT COUNT(*) c, COALESCE(SUM(total),0) t ") + counted);
    Raw month(QStringLiteral("SELECT COALESCE(SUM(total),0) t ") + counted);
    Raw active(QStringLiteral("SELECT COUNT(*) c FROM products WHERE company_id = ? AND deleted = 0 AND active = 1"));
    // The stock conditions sit in the ON clause so that a product without a stock row in this
    // branch is kept and counts as 0: with a min_stock of 5 it is low, since 0 <= 5. The branch
    // placeholder comes first here, hence the bind order in the loop.
    Raw lowCount(QStringLiteral(
        "SELECT COUNT(*) c FROM products p "
        "LEFT JOIN product_stocks ps ON ps.product_id = p.id AND ps.branch_id = ? AND ps.deleted = 0 "
        "WHERE p.company_id = ? AND p.deleted = 0 AND p.active = 1 AND p.min_stock > 0 "
        "AND COALESCE(ps.stock, 0) <= p.min_stock"));
    Raw pending(QStringLiteral("SELECT COUNT(*) c FROM sync_queue WHERE company_id = ?"));
    Raw day(QStringLiteral("SELECT COALESCE(SUM(total),0) t ") + counted + QStringLiteral(" AND date < ?"));
    Raw low(QStringLiteral(
        "SELECT p.*, COALESCE(ps.stock, 0) AS branch_stock FROM products p "
        "LEFT JOIN product_stocks ps ON ps.product_id = p.id AND ps.branch_id = ? AND ps.deleted = 0 "
        "WHERE p.company_id = ? AND p.deleted = 0 AND p.active = 1 AND p.min_stock > 0 "
        "AND COALESCE(ps.stock, 0) <= p.min_stock ORDER BY branch_stock ASC"));
    const QDate d = benchNow().date();
    const qint64 todayStart = d.startOfDay().toMSecsSinceEpoch();
    const qint64 monthStart = QDate(d.year(), d.month(), 1).startOfDay().toMSecsSinceEpoch();
    // The position of the name within p.* depends on the table's definition, so it is looked up
    // once by column name.
    int nameColumn = -1;
    for (int c = 0; c < sqlite3_column_count(low.get()); ++c) {
        if (qstrcmp(sqlite3_column_name(low.get(), c), "name") == 0)
            nameColumn = c;
    }
    for (auto _ : state) {
        today.bind(1, company).bind(2, branch).bind(3, todayStart);
        today.step();
        benchmark::DoNotOptimize(today.whole(0) + today.real(1));
        today.reset();
        month.bind(1, company).bind(2, branch).bind(3, monthStart);
        month.step();
        benchmark::DoNotOptimize(month.real(0));
        month.reset();
        active.bind(1, company);
        active.step();
        benchmark::DoNotOptimize(active.whole(0));
        active.reset();
        lowCount.bind(1, branch).bind(2, company);
        lowCount.step();
        benchmark::DoNotOptimize(lowCount.whole(0));
        lowCount.reset();
        pending.bind(1, company);
        pending.step();
        benchmark::DoNotOptimize(pending.whole(0));
        pending.reset();
        // From n = 6, 25 January, to n = 0, 31 January. Each range includes its start and excludes
        // the next day's start, so a sale at midnight falls in one day only. Asking for the next
        // startOfDay instead of adding 24 hours stays right when the clocks change.
        for (int n = 6; n >= 0; --n) {
            const QDate on = d.addDays(-n);
            day.bind(1, company)
                .bind(2, branch)
                .bind(3, on.startOfDay().toMSecsSinceEpoch())
                .bind(4, on.addDays(1).startOfDay().toMSecsSinceEpoch());
            day.step();
            benchmark::DoNotOptimize(day.real(0));
            day.reset();
        }
        // The low-stock products as records: their names and stocks.
        low.bind(1, branch).bind(2, company);
        QList<Product> products;
        while (low.step()) {
            Product p;
            p.name = low.text(nameColumn);
            // branch_stock is selected after p.*, so it is the last column however many the table
            // has.
            p.stock = low.real(sqlite3_column_count(low.get()) - 1);
            products << p;
        }
        low.reset();
        state.counters["low stock"] = static_cast<double>(products.size());
    }
}

template <typename F>
void add(const std::string& name, F fn)
{
    // Real time also counts time spent waiting, which CPU time would leave out. The nine
    // repetitions supply the median, and the microsecond unit is the one main's limit is written
    // in.
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
}

// Prints like the console reporter while keeping each benchmark's median for main's verdict.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians;

    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports) {
            // The key is function_name, the plain registered name; the full run name also carries
            // suffixes for the repetitions and the real-time setting, and main's lookups would not
            // match it.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(reports);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Interleaving mixes the repetitions of the benchmarks, so a slow spell of the machine does
    // not fall on one side alone. The flag goes right after the program name, so the same flag
    // given on the command line is parsed later and wins.
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    const QString seed = seededFolder() + QStringLiteral("/kalmora.db");
    QTemporaryDir work;
    // Work on a copy, because fillQueue writes to the database and the seed must stay as it was
    // for the next run.
    if (!QFile::copy(seed, work.filePath(QStringLiteral("kalmora.db")))) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(seed));
        return 1;
    }
    // Opening through the program brings the file's indexes up to date.
    runTask(testDatabase().initAt(work.path()));
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new, empty database.
    if (sqlite3_open_v2(testDatabase().filePath().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK)
        return 1;
    rawExec("PRAGMA foreign_keys = ON");
    rawExec("PRAGMA synchronous = FULL");
    // Wait up to five seconds for a lock held by the other connection instead of failing at once.
    sqlite3_busy_timeout(raw, 5000);
    fillQueue();

    // runTask drives the coroutine to its end before the lambda returns, as the coroutine holds a
    // reference to the state.
    add("dashboard/ours", [](benchmark::State& s) { runTask(oursDashboard(s)); });
    add("dashboard/raw", rawDashboard);
    add("stats/ours", [](benchmark::State& s) { runTask(oursStats(s)); });
    add("week/ours", [](benchmark::State& s) { runTask(oursWeek(s)); });
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double ours = reporter.medians["dashboard/ours"];
    const double rawTime = reporter.medians["dashboard/raw"];
    // A benchmark that did not run, for instance because of a filter, has a median of 0 and counts
    // as missed; the check also guards the division. With ours at 30,000 and raw at 25,000 the
    // ratio is 1.2 and passes; at 40,000 it is 1.6 and fails, though well under 100 ms.
    const bool met = ours > 0 && rawTime > 0 && ours < 100000.0 && ours / rawTime <= 1.5;
    std::printf("\nmedians in microseconds\n");
    std::printf("dashboard opening: ours %.1f, raw %.1f, ratio %.2f (limits 100,000 us and 1.5) %s\n", ours, rawTime,
                rawTime > 0 ? ours / rawTime : 0.0, met ? "ok" : "MISSED");
    std::printf("of which: stats %.1f, week %.1f\n", reporter.medians["stats/ours"], reporter.medians["week/ours"]);
    std::printf("cores: %d\n", QThread::idealThreadCount());

    sqlite3_close(raw);
    runTask(testDatabase().close());
    benchmark::Shutdown();
    // A missed limit exits with 2, which tells it apart from the 1 of a failed copy or open.
    return met ? 0 : 2;
}
