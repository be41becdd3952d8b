// The reports and the product import on a large shop's database (the
// catalogue seed of bench_catalog: 100,000 products, 200,000 sales of one
// item over 400 days), seeded afresh with this build's schema. Measured:
//   month/ours   the seven sales reports of January 2025 (about 15,000
//                sales) through ReportRepo, awaited one after the other as
//                the screen would read them;
//   month/raw    the same figures through the raw sqlite3 C API on a second
//                connection (one grouped statement per report);
//   year/ours, year/raw: sales per product over 2024 (about 180,000 sales);
//   stock/ours, stock/raw: the stock valuation of 100,000 products;
//   import/10000 checking and importing 10,000 new products in one
//                transaction (each repetition other barcodes).
// The process exits with 2 when a month of reports takes 1 s or more, ours
// takes more than 2 times raw, or the import takes 10 s or more.

#include "catalog_seed.h"

#include "data/app_database.h"
#include "data/product_import.h"
#include "data/report_repo.h"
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

const QString company = QString::fromLatin1(CatalogSeed::companyId);
const QString branch = QString::fromLatin1(CatalogSeed::branchId);

// Both ends of a period are included: rawGroup turns the last day into an upper bound at the start
// of the day after it, so 31 January is counted in full.
const ReportPeriod january{QDate(2025, 1, 1), QDate(2025, 1, 31)};
const ReportPeriod year2024{QDate(2024, 1, 1), QDate(2024, 12, 31)};

// Null until main has seeded the database and opened this read-only connection; rawGroup must not
// run before that, and main closes it after the last benchmark.
sqlite3* raw = nullptr;

// The branch stays empty here, in line with the raw sales statements, which filter on the company
// alone.
ReportScope scopeOf(const ReportPeriod& period)
{
    return ReportScope{company, QString(), period, std::nullopt};
}

// One grouped statement, its rows read as the numbers they hold.
double rawGroup(const char* sql, const ReportPeriod& period)
{
    sqlite3_stmt* stmt = nullptr;
    // The statement is prepared on every call, so its compilation is part of the raw time. On
    // failure sqlite3 leaves stmt null, and there is nothing to finalize before the throw.
    if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(raw));
    const QByteArray c = company.toUtf8();
    sqlite3_bind_text(stmt, 1, c.constData(), int(c.size()), SQLITE_TRANSIENT);
    // The range is half open, in milliseconds from local midnight: January runs from 1 January
    // 00:00 up to but not including 1 February 00:00. A sale at 23:59:59.999 on the 31st still
    // counts, one at the next midnight does not.
    sqlite3_bind_int64(stmt, 2, period.from.startOfDay().toMSecsSinceEpoch());
    sqlite3_bind_int64(stmt, 3, period.to.addDays(1).startOfDay().toMSecsSinceEpoch());
    double sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // Column 0 is the group key or the sale id, so adding starts at 1. The sum means nothing
        // in itself; it makes sqlite3 deliver every figure. A NULL reads as 0.
        for (int i = 1; i < sqlite3_column_count(stmt); ++i)
            sum += sqlite3_column_double(stmt, i);
    }
    sqlite3_finalize(stmt);
    return sum;
}

// Shared tail of the statements that read sales alone. It needs the alias s and fixes the
// parameters rawGroup binds: ?1 company, ?2 start, ?3 end. Statements with joins repeat the
// conditions, because their joins must stand between FROM and WHERE.
#define COUNTED "FROM sales s WHERE s.company_id = ?1 AND s.deleted = 0 AND s.status = 'emitida' AND s.date >= ?2 " \
                "AND s.date < ?3"

// Each amount is rounded to whole hundredths before it is summed, so 10.25 enters as 1025 and the
// sum is exact integer arithmetic. The 'localtime' modifier cuts days at local midnight, as the
// bounds from rawGroup do.
const char* const rawByDay = "SELECT date(s.date / 1000, 'unixepoch', 'localtime') d, COUNT(*), "
                             "SUM(CAST(ROUND(s.subtotal * 100) AS INTEGER)), SUM(CAST(ROUND(s.tax * 100) AS INTEGER)), "
                             "SUM(CAST(ROUND(s.total * 100) AS INTEGER)) " COUNTED " GROUP BY d";
// All rows of a group share one product, so MAX only picks its single cost. The LEFT JOIN keeps
// items whose product row does not exist.
const char* const rawByProduct =
    "SELECT i.product_id, SUM(i.quantity), SUM(CAST(ROUND(i.total * 100) AS INTEGER)), MAX(p.cost_price) FROM sales s "
    "JOIN sale_items i ON i.sale_id = s.id LEFT JOIN products p ON p.id = i.product_id WHERE s.company_id = ?1 AND "
    "s.deleted = 0 AND s.status = 'emitida' AND s.date >= ?2 AND s.date < ?3 GROUP BY i.product_id";
// GROUP BY 1 groups on the COALESCE result, so items with no product, no category or an empty
// category name fall into one group.
const char* const rawByCategory =
    "SELECT COALESCE(c.name, ''), SUM(i.quantity), SUM(CAST(ROUND(i.total * 100) AS INTEGER)) FROM sales s "
    "JOIN sale_items i ON i.sale_id = s.id LEFT JOIN products p ON p.id = i.product_id "
    "LEFT JOIN categories c ON c.id = p.category_id WHERE s.company_id = ?1 AND s.deleted = 0 AND "
    "s.status = 'emitida' AND s.date >= ?2 AND s.date < ?3 GROUP BY 1";
const char* const rawBySeller =
    "SELECT s.user_id, COUNT(*), SUM(CAST(ROUND(s.total * 100) AS INTEGER)) " COUNTED " GROUP BY s.user_id";
const char* const rawByMethod =
    "SELECT s.payment_method, COUNT(*), SUM(CAST(ROUND(s.total * 100) AS INTEGER)) " COUNTED
    " GROUP BY s.payment_method";
// Without a GROUP BY this gives one row per sale. Each row costs two key lookups in local_prefs: a
// sale with id s1 looks for cpe_s1_01 and cpe_s1_03.
const char* const rawByDocument = "SELECT s.id, CAST(ROUND(s.total * 100) AS INTEGER), "
                                  "EXISTS (SELECT 1 FROM local_prefs lp WHERE lp.key = 'cpe_' || s.id || '_01'), "
                                  "EXISTS (SELECT 1 FROM local_prefs lp WHERE lp.key = 'cpe_' || s.id || '_03') " COUNTED;
// The tests on ?2 and ?3 exclude nothing for dates after 1970; they give rawGroup its usual three
// parameters to bind. A product without a stock row is counted by COUNT(*) but adds nothing to the
// sums.
const char* const rawStock =
    "SELECT COALESCE(c.name, ''), COUNT(*), SUM(ps.stock * p.cost_price), SUM(ps.stock * p.sale_price) FROM products p "
    "LEFT JOIN categories c ON c.id = p.category_id LEFT JOIN product_stocks ps ON ps.product_id = p.id "
    "WHERE p.company_id = ?1 AND p.deleted = 0 AND p.active = 1 AND p.stock_control = 1 AND ?2 >= 0 AND ?3 >= 0 "
    "GROUP BY 1";

// A coroutine that holds state by reference, so the caller must drive it to its end with runTask
// before state goes away. The repository is built before the loop and stays out of the timing.
QCoro::Task<void> oursMonth(benchmark::State& state)
{
    const ReportRepo repo(testDatabase(), scopeOf(january));
    for (auto _ : state) {
        const ReportTable day = co_await repo.salesByDay();
        const ReportTable product = co_await repo.salesByProduct();
        const ReportTable category = co_await repo.salesByCategory();
        const ReportTable seller = co_await repo.salesBySeller();
        const ReportTable method = co_await repo.salesByPaymentMethod();
        const ReportTable document = co_await repo.salesByDocumentType();
        const ReportTable taxes = co_await repo.taxesByDay();
        // The total is taken as hundredths: 1234550 is shown as 12345.5.
        state.counters["total"] = double(day.total(4).toLongLong()) / 100.0;
        state.counters["products"] = double(product.rows.size());
        benchmark::DoNotOptimize(category.rows.size() + seller.rows.size() + method.rows.size() +
                                 document.rows.size() + taxes.rows.size());
    }
}

void rawMonth(benchmark::State& state)
{
    for (auto _ : state) {
        double sum = 0;
        // rawByDay stands twice, for salesByDay and for taxesByDay, since it already sums the tax;
        // that makes seven statements against seven reports.
        for (const char* sql : {rawByDay, rawByProduct, rawByCategory, rawBySeller, rawByMethod, rawByDocument, rawByDay})
            sum += rawGroup(sql, january);
        benchmark::DoNotOptimize(sum);
    }
}

QCoro::Task<void> oursYear(benchmark::State& state)
{
    const ReportRepo repo(testDatabase(), scopeOf(year2024));
    for (auto _ : state) {
        const ReportTable product = co_await repo.salesByProduct();
        state.counters["products"] = double(product.rows.size());
    }
}

void rawYear(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(rawGroup(rawByProduct, year2024));
}

QCoro::Task<void> oursStock(benchmark::State& state)
{
    const ReportRepo repo(testDatabase(), ReportScope{company, branch, january, std::nullopt});
    for (auto _ : state) {
        const ReportTable stock = co_await repo.stockValuation();
        benchmark::DoNotOptimize(stock.rows.size());
    }
}

void rawStockValuation(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(rawGroup(rawStock, january));
}

// Kept outside import10000 because every repetition calls that function anew; a local counter
// would restart and repeat the barcodes already imported.
int importRound = 0;

QCoro::Task<void> import10000(benchmark::State& state)
{
    // The mapping is guessed from these titles, so the cells of each row built below must keep
    // this order.
    const QStringList header{"Nombre", "Código de barras", "Categoría", "Precio", "Costo", "Stock"};
    const ImportMapping mapping = ImportMapping::guess(header);
    const ProductImport import(testDatabase(), company, branch);
    for (auto _ : state) {
        state.PauseTiming();
        const int round = ++importRound;
        QList<QStringList> rows;
        rows.reserve(10000);
        // Round 2, row 37 gives the name "Importado 2 37" and the barcode 88002000037: 88, the
        // round in three digits, the row in six. The rows spread over 40 categories, 250 in each.
        for (int i = 0; i < 10000; ++i)
            rows << QStringList{QStringLiteral("Importado %1 %2").arg(round).arg(i),
                                QStringLiteral("88%1%2").arg(round, 3, 10, QLatin1Char('0')).arg(i, 6, 10, QLatin1Char('0')),
                                QStringLiteral("Categoría %1").arg(i % 40), QStringLiteral("3.50"),
                                QStringLiteral("2.10"), QStringLiteral("12")};
        state.ResumeTiming();
        // Checking and importing are both timed; only the building of the rows is paused.
        const QList<ImportRow> checked = co_await import.check(rows, mapping);
        const ImportSummary summary = co_await import.run(checked);
        state.counters["created"] = summary.created;
    }
}

template <typename F>
void add(const std::string& name, F fn, int repetitions = 5)
{
    // Wall time is used because the work happens on the database thread, which the main thread's
    // processor time would miss. The millisecond unit matters too: GetAdjustedRealTime reports in
    // it, and the limits in main are compared with that number.
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
}

// Prints as the console reporter does and also keeps each median under the name given to add,
// which main uses to look it up.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians;

    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports) {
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
    // Initialize removes the flags it recognises, so it works on a copy and leaves argv as it was.
    std::vector<char*> args(argv, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    // A seed of its own, made with this build's schema: the shared one in
    // the temporary folder may come from another build.
    QTemporaryDir work;
    // Opened once to create the file and its tables, closed while fill writes to it, then opened
    // again for the measurements.
    runTask(testDatabase().initAt(work.path()));
    runTask(testDatabase().close());
    CatalogSeed::detail::fill(work.filePath(QStringLiteral("kalmora.db")), CatalogSeed::products, CatalogSeed::sales);
    runTask(testDatabase().initAt(work.path()));
    if (sqlite3_open_v2(testDatabase().filePath().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK)
        return 1;
    // Wait up to 5 s for a lock instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(raw, 5000);

    add("month/ours", [](benchmark::State& s) { runTask(oursMonth(s)); });
    add("month/raw", rawMonth);
    add("year/ours", [](benchmark::State& s) { runTask(oursYear(s)); });
    add("year/raw", rawYear);
    add("stock/ours", [](benchmark::State& s) { runTask(oursStock(s)); });
    add("stock/raw", rawStockValuation);
    // Registered last: benchmarks run in this order by default, and the 30,000 products of its
    // three rounds would otherwise enlarge the stock valuation.
    add("import/10000", [](benchmark::State& s) { runTask(import10000(s)); }, 3);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double month = reporter.medians["month/ours"];
    const double monthRaw = reporter.medians["month/raw"];
    const double importTime = reporter.medians["import/10000"];
    // A median that was not measured, for instance filtered out on the command line, reads as 0,
    // and the checks above zero then fail the month. With 300 ms against 200 ms the ratio is 1.5
    // and passes; against 140 ms it is 2.14 and misses. The year and stock figures are printed but
    // do not affect the exit code.
    const bool met = month > 0 && monthRaw > 0 && month < 1000.0 && month / monthRaw <= 2.0 && importTime < 10000.0;
    std::printf("\nmedians in milliseconds\n");
    std::printf("a month of reports: ours %.1f, raw %.1f, ratio %.2f (limits 1,000 ms and 2)\n", month, monthRaw,
                monthRaw > 0 ? month / monthRaw : 0.0);
    std::printf("a year by product: ours %.1f, raw %.1f\n", reporter.medians["year/ours"], reporter.medians["year/raw"]);
    std::printf("stock valuation: ours %.1f, raw %.1f\n", reporter.medians["stock/ours"], reporter.medians["stock/raw"]);
    std::printf("import of 10,000 products: %.1f (limit 10,000 ms) %s\n", importTime, met ? "ok" : "MISSED");
    std::printf("cores: %d\n", QThread::idealThreadCount());

    // rawGroup finalizes its statements, so no open statement keeps this close from succeeding.
    sqlite3_close(raw);
    runTask(testDatabase().close());
    benchmark::Shutdown();
    return met ? 0 : 2;
}
