// The catalogue and sales paths on a large shop's database, each beside the
// same SQL through the raw sqlite3 C API on the same file:
//   byBarcode (the scan path, with the hop to the database thread and back),
//   search with one and with two words, createSale with 20 lines, and the
//   sales history of one day and of all dates.
// Ours runs inside one coroutine on the event loop, as a screen awaits it;
// the raw side reuses prepared statements and reads every column of every
// row. The table at the end gives the median of each and the ratio ours/raw.

#include "catalog_seed.h"

#include "data/app_database.h"
#include "data/product_repo.h"
#include "data/records/branch.h"
#include "data/records/user.h"
#include "data/sale_repo.h"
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

// ---- the raw side --------------------------------------------------------

sqlite3* raw = nullptr;

class Raw {
public:
    explicit Raw(const QString& sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(raw, utf8.constData(), -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(raw));
    }
    ~Raw() { sqlite3_finalize(m_stmt); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    Raw& bind(int i, const QByteArray& text)
    {
        sqlite3_bind_text(m_stmt, i, text.constData(), text.size(), SQLITE_TRANSIENT);
        return *this;
    }
    Raw& bind(int i, const QString& text) { return bind(i, text.toUtf8()); }
    Raw& bind(int i, double v)
    {
        sqlite3_bind_double(m_stmt, i, v);
        return *this;
    }
    Raw& bind(int i, qint64 v)
    {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Raw& null(int i)
    {
        sqlite3_bind_null(m_stmt, i);
        return *this;
    }
    // Steps through every row and reads every column; returns the rows.
    int rows()
    {
        int n = 0;
        const int columns = sqlite3_column_count(m_stmt);
        while (sqlite3_step(m_stmt) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(m_stmt, c)) {
                case SQLITE_INTEGER:
                    benchmark::DoNotOptimize(sqlite3_column_int64(m_stmt, c));
                    break;
                case SQLITE_FLOAT:
                    benchmark::DoNotOptimize(sqlite3_column_double(m_stmt, c));
                    break;
                case SQLITE_TEXT:
                    benchmark::DoNotOptimize(sqlite3_column_text(m_stmt, c));
                    benchmark::DoNotOptimize(sqlite3_column_bytes(m_stmt, c));
                    break;
                default:
                    break;
                }
            }
            ++n;
        }
        sqlite3_reset(m_stmt);
        return n;
    }
    void run()
    {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(raw));
    }
    double realColumn(int column = 0)
    {
        double v = 0;
        if (sqlite3_step(m_stmt) == SQLITE_ROW)
            v = sqlite3_column_double(m_stmt, column);
        sqlite3_reset(m_stmt);
        return v;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

void rawExec(const char* sql)
{
    if (sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(raw));
}

const QString joinedRead = QStringLiteral(
    "SELECT p.*, COALESCE(ps.stock, 0) AS branch_stock FROM products p "
    "LEFT JOIN product_stocks ps ON ps.product_id = p.id AND ps.branch_id = ? AND ps.deleted = 0 ");

QString searchSql(int words)
{
    QString sql = joinedRead + QStringLiteral("WHERE p.company_id = ? AND p.deleted = 0");
    for (int i = 0; i < words; ++i)
        sql += QStringLiteral(" AND (p.name LIKE ? OR p.barcode LIKE ? OR p.sku LIKE ?)");
    return sql + QStringLiteral(" ORDER BY p.name COLLATE NOCASE");
}

const QString historySql = QStringLiteral("SELECT * FROM sales WHERE company_id = ? AND deleted = 0");

// ---- inputs shared by both sides -----------------------------------------

QStringList scanCodes()
{
    QStringList codes;
    for (int i = 0; codes.size() < 1000; ++i) {
        const int n = (i * 9973 + 11) % products;
        if (n % 50 != 0) // every 50th product is inactive
            codes << barcodeOf(n);
    }
    return codes;
}

const QStringList oneWord{QStringLiteral("gloria")};
const QStringList twoWords{QStringLiteral("leche"), QStringLiteral("gloria")};

QDateTime dayStart()
{
    return firstDay().addDays(200);
}

QDateTime dayEnd()
{
    return dayStart().addDays(1).addMSecs(-1);
}

QList<CartLine> twentyLines(int round)
{
    QList<CartLine> lines;
    for (int i = 0; i < 20; ++i) {
        const int n = (round * 20 + i) * 4999 % products;
        CartLine line;
        line.product.id = productIdOf(n);
        line.product.companyId = company;
        line.product.name = nameOf(n);
        line.product.barcode = barcodeOf(n);
        line.quantity = 1 + i % 3;
        line.unitPrice = 2.5 + i;
        lines << line;
    }
    return lines;
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// ---- byBarcode -----------------------------------------------------------

QCoro::Task<void> oursByBarcode(benchmark::State& state)
{
    const QStringList codes = scanCodes();
    const ProductRepo repo(company, branch);
    int i = 0;
    for (auto _ : state) {
        const std::optional<Product> p = co_await repo.byBarcode(codes[i++ % codes.size()]);
        if (!p)
            state.SkipWithError("barcode not found");
        benchmark::DoNotOptimize(p);
    }
}

void rawByBarcode(benchmark::State& state)
{
    QList<QByteArray> codes;
    for (const QString& c : scanCodes())
        codes << c.toUtf8();
    Raw q(joinedRead +
          QStringLiteral("WHERE p.company_id = ? AND p.barcode = ? AND p.deleted = 0 AND p.active = 1 LIMIT 1"));
    int i = 0;
    for (auto _ : state) {
        q.bind(1, branch).bind(2, company).bind(3, codes[i++ % codes.size()]);
        if (q.rows() != 1)
            state.SkipWithError("barcode not found");
    }
}

// ---- search --------------------------------------------------------------

QCoro::Task<void> oursSearch(benchmark::State& state, QStringList words)
{
    const ProductRepo repo(company, branch);
    const QString query = words.join(QLatin1Char(' '));
    for (auto _ : state) {
        const QList<Product> found = co_await repo.search(query);
        state.counters["rows"] = static_cast<double>(found.size());
    }
}

void rawSearch(benchmark::State& state, const QStringList& words)
{
    Raw q(searchSql(static_cast<int>(words.size())));
    for (auto _ : state) {
        q.bind(1, branch).bind(2, company);
        int at = 3;
        for (const QString& w : words) {
            const QByteArray pattern = (QLatin1Char('%') + w + QLatin1Char('%')).toUtf8();
            for (int k = 0; k < 3; ++k)
                q.bind(at++, pattern);
        }
        state.counters["rows"] = q.rows();
    }
}

// ---- history -------------------------------------------------------------

QCoro::Task<void> oursHistory(benchmark::State& state, bool oneDay)
{
    const SaleRepo repo(company);
    for (auto _ : state) {
        // g++ 12 mishandles co_await inside a conditional expression.
        QList<Sale> sales;
        if (oneDay)
            sales = co_await repo.history(dayStart(), QString(), dayEnd());
        else
            sales = co_await repo.history();
        state.counters["rows"] = static_cast<double>(sales.size());
    }
}

void rawHistory(benchmark::State& state, bool oneDay)
{
    Raw q(historySql + (oneDay ? QStringLiteral(" AND date >= ? AND date <= ?") : QString()) +
          QStringLiteral(" ORDER BY date DESC LIMIT 200"));
    for (auto _ : state) {
        q.bind(1, company);
        if (oneDay)
            q.bind(2, dayStart().toMSecsSinceEpoch()).bind(3, dayEnd().toMSecsSinceEpoch());
        state.counters["rows"] = q.rows();
    }
}

// ---- createSale ----------------------------------------------------------

Branch saleBranch()
{
    Branch b;
    b.id = branch;
    b.companyId = company;
    b.name = QStringLiteral("Principal");
    return b;
}

User saleUser()
{
    User u;
    u.id = QString::fromLatin1(userId);
    u.companyId = company;
    u.name = QStringLiteral("Rosa Quispe");
    return u;
}

QCoro::Task<void> oursCreateSale(benchmark::State& state)
{
    const SaleRepo repo(company);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<CartLine> lines = twentyLines(round++);
        state.ResumeTiming();
        const Sale sale = co_await repo.createSale(saleBranch(), std::nullopt, std::move(lines),
                                                   QStringLiteral("Efectivo"), QStringLiteral("publico"), 500, 0,
                                                   18, true, saleUser());
        benchmark::DoNotOptimize(sale.number);
    }
}

void rawCreateSale(benchmark::State& state)
{
    Raw begin(QStringLiteral("BEGIN IMMEDIATE"));
    Raw commit(QStringLiteral("COMMIT"));
    Raw readCompany(QStringLiteral("SELECT receipt_series, receipt_next_number FROM companies WHERE id = ?"));
    Raw advance(QStringLiteral("UPDATE companies SET receipt_next_number = ?, updated_at = ?, synced = 0 WHERE id = ?"));
    Raw enqueue(QStringLiteral(
        "INSERT OR REPLACE INTO sync_queue (company_id, entity, entity_id, created_at) VALUES (?, ?, ?, ?)"));
    Raw insertSale(QStringLiteral(
        "INSERT INTO sales (id, company_id, user_id, user_name, customer_id, customer_name, customer_doc, branch_id, "
        "branch_name, series, number, date, subtotal, tax, discount, total, price_type, payment_method, amount_paid, "
        "change_given, status, updated_at, deleted, synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, 0, 0)"));
    Raw insertItem(QStringLiteral("INSERT INTO sale_items (id, company_id, sale_id, product_id, product_name, barcode, "
                                  "quantity, unit_price, total, updated_at, deleted, synced) VALUES (?, ?, ?, ?, ?, "
                                  "?, ?, ?, ?, ?, 0, 0)"));
    Raw readStock(QStringLiteral("SELECT stock FROM product_stocks WHERE id = ? LIMIT 1"));
    Raw writeStock(QStringLiteral("INSERT OR REPLACE INTO product_stocks (id, company_id, product_id, branch_id, "
                                  "stock, updated_at, deleted, synced) VALUES (?, ?, ?, ?, ?, ?, 0, 0)"));
    Raw insertMovement(QStringLiteral(
        "INSERT INTO inventory_movements (id, company_id, product_id, branch_id, type, quantity, stock_after, "
        "reference, note, date, updated_at, deleted, synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"));
    const auto queue = [&](const char* entity, const QString& id, qint64 now) {
        enqueue.bind(1, company).bind(2, QByteArray(entity)).bind(3, id).bind(4, now).run();
    };
    int round = 1000000;
    for (auto _ : state) {
        state.PauseTiming();
        const QList<CartLine> lines = twentyLines(round++);
        state.ResumeTiming();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        begin.run();
        readCompany.bind(1, company);
        const qint64 number = static_cast<qint64>(readCompany.realColumn(1));
        advance.bind(1, number + 1).bind(2, now).bind(3, company).run();
        queue("companies", company, now);
        double gross = 0;
        for (const CartLine& l : lines)
            gross += l.quantity * l.unitPrice;
        const QString saleId = newId();
        const QString reference = QStringLiteral("NV01-%1").arg(number, 8, 10, QLatin1Char('0'));
        insertSale.bind(1, saleId).bind(2, company).bind(3, QString::fromLatin1(userId)).bind(4, QStringLiteral("Rosa Quispe"));
        insertSale.null(5).bind(6, QStringLiteral("Cliente varios")).bind(7, QByteArray(""));
        insertSale.bind(8, branch).bind(9, QStringLiteral("Principal")).bind(10, QByteArray("NV01"));
        insertSale.bind(11, number).bind(12, now).bind(13, SaleRepo::roundToCents(gross / 1.18));
        insertSale.bind(14, SaleRepo::roundToCents(gross - SaleRepo::roundToCents(gross / 1.18))).bind(15, 0.0);
        insertSale.bind(16, gross).bind(17, QByteArray("publico")).bind(18, QByteArray("Efectivo"));
        insertSale.bind(19, 500.0).bind(20, SaleRepo::roundToCents(500 - gross)).bind(21, QByteArray("emitida"));
        insertSale.bind(22, now).run();
        queue("sales", saleId, now);
        for (const CartLine& l : lines) {
            const QString itemId = newId();
            insertItem.bind(1, itemId).bind(2, company).bind(3, saleId).bind(4, l.product.id);
            insertItem.bind(5, l.product.name).bind(6, l.product.barcode).bind(7, l.quantity);
            insertItem.bind(8, l.unitPrice).bind(9, l.quantity * l.unitPrice).bind(10, now).run();
            queue("sale_items", itemId, now);
            const QString stockId = ProductRepo::stockId(l.product.id, branch);
            readStock.bind(1, stockId);
            const double after = readStock.realColumn() - l.quantity;
            writeStock.bind(1, stockId).bind(2, company).bind(3, l.product.id).bind(4, branch);
            writeStock.bind(5, after).bind(6, now).run();
            queue("product_stocks", stockId, now);
            const QString movementId = newId();
            insertMovement.bind(1, movementId).bind(2, company).bind(3, l.product.id).bind(4, branch);
            insertMovement.bind(5, QByteArray("venta")).bind(6, -l.quantity).bind(7, after).bind(8, reference);
            insertMovement.bind(9, QByteArray("")).bind(10, now).bind(11, now).run();
            queue("inventory_movements", movementId, now);
        }
        commit.run();
    }
}

// ---- registration and the ratio table ------------------------------------

struct Pair {
    std::string name;
    double limit;
};

const std::vector<Pair> pairs{{"byBarcode", 2.0},        {"search/1 word", 1.5}, {"search/2 words", 1.5},
                              {"history/one day", 1.5}, {"history/all dates", 1.5}, {"createSale/20 lines", 1.5}};

// Keeps the median of every benchmark while printing as usual.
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

template <typename F>
void add(const std::string& name, F fn)
{
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

QCoro::Task<void> probeSelect(benchmark::State& state, int mode)
{
    const QString sql = historySql + QStringLiteral(" ORDER BY date DESC LIMIT 200");
    for (auto _ : state) {
        auto work = [sql, mode](SqlExecutor& ex) {
            if (mode == 0)
                return 0;
            const QList<QVariantMap> rows = ex.select(sql, {company});
            if (mode == 2) {
                int n = 0;
                for (const QVariantMap& r : rows)
                    n += Sale::fromMap(r).number > 0;
                return n;
            }
            return static_cast<int>(rows.size());
        };
        benchmark::DoNotOptimize(co_await AppDatabase::instance().run(std::move(work)));
    }
}

void probeInThread(benchmark::State& state)
{
    const QStringList codes = scanCodes();
    const QString sql = joinedRead +
          QStringLiteral("WHERE p.company_id = ? AND p.barcode = ? AND p.deleted = 0 AND p.active = 1 LIMIT 1");
    auto work = [&](SqlExecutor& ex) {
        int i = 0;
        for (auto _ : state) {
            auto row = ex.selectOne(sql, {branch, company, codes[i++ % codes.size()]});
            if (!row) state.SkipWithError("nf");
        }
    };
    runTask(AppDatabase::instance().run(work));
}

void probeRawInThread(benchmark::State& state)
{
    const QStringList codes = scanCodes();
    const QString sql = joinedRead +
          QStringLiteral("WHERE p.company_id = ? AND p.barcode = ? AND p.deleted = 0 AND p.active = 1 LIMIT 1");
    auto work = [&](SqlExecutor& ex) {
        sqlite3* saved = raw;
        raw = ex.handle();
        {
            Raw q(sql);
            int i = 0;
            for (auto _ : state) {
                q.bind(1, branch).bind(2, company).bind(3, codes[i++ % codes.size()]);
                if (q.rows() != 1) state.SkipWithError("nf");
            }
        }
        raw = saved;
    };
    runTask(AppDatabase::instance().run(work));
}

void registerAll()
{
    add("probe/rawinthread", probeRawInThread);
    add("probe/inthread", probeInThread);
    add("probe/hop", [](benchmark::State& s) { runTask(probeSelect(s, 0)); });
    add("probe/select", [](benchmark::State& s) { runTask(probeSelect(s, 1)); });
    add("probe/map", [](benchmark::State& s) { runTask(probeSelect(s, 2)); });
    add("byBarcode/ours", [](benchmark::State& s) { runTask(oursByBarcode(s)); });
    add("byBarcode/raw", rawByBarcode);
    add("search/1 word/ours", [](benchmark::State& s) { runTask(oursSearch(s, oneWord)); });
    add("search/1 word/raw", [](benchmark::State& s) { rawSearch(s, oneWord); });
    add("search/2 words/ours", [](benchmark::State& s) { runTask(oursSearch(s, twoWords)); });
    add("search/2 words/raw", [](benchmark::State& s) { rawSearch(s, twoWords); });
    add("history/one day/ours", [](benchmark::State& s) { runTask(oursHistory(s, true)); });
    add("history/one day/raw", [](benchmark::State& s) { rawHistory(s, true); });
    add("history/all dates/ours", [](benchmark::State& s) { runTask(oursHistory(s, false)); });
    add("history/all dates/raw", [](benchmark::State& s) { rawHistory(s, false); });
    add("createSale/20 lines/ours", [](benchmark::State& s) { runTask(oursCreateSale(s)); });
    add("createSale/20 lines/raw", rawCreateSale);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // A fresh copy of the seeded file for every run: createSale writes to it.
    const QString seed = seededFolder() + QStringLiteral("/kalmora.db");
    QTemporaryDir work;
    if (!QFile::copy(seed, work.filePath(QStringLiteral("kalmora.db")))) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(seed));
        return 1;
    }
    runTask(AppDatabase::instance().initAt(work.path()));
    if (sqlite3_open_v2(AppDatabase::instance().filePath().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK)
        return 1;
    // The same settings as the program's own connection.
    rawExec("PRAGMA foreign_keys = ON");
    rawExec("PRAGMA synchronous = FULL");
    sqlite3_busy_timeout(raw, 5000);

    registerAll();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-22s %14s %14s %8s %8s\n", "operation", "ours (us)", "raw (us)", "ratio", "limit");
    bool allMet = true;
    for (const Pair& p : pairs) {
        const auto ours = reporter.medians.find(p.name + "/ours");
        const auto rawRun = reporter.medians.find(p.name + "/raw");
        if (ours == reporter.medians.end() || rawRun == reporter.medians.end())
            continue;
        const double ratio = ours->second / rawRun->second;
        const bool met = ratio <= p.limit && (p.name != "byBarcode" || ours->second < 1000.0);
        allMet = allMet && met;
        std::printf("%-22s %14.1f %14.1f %8.2f %8.2f %s\n", p.name.c_str(), ours->second, rawRun->second, ratio,
                    p.limit, met ? "ok" : "MISSED");
    }
    std::printf("cores: %d\n", QThread::idealThreadCount());

    sqlite3_close(raw);
    runTask(AppDatabase::instance().close());
    benchmark::Shutdown();
    return allMet ? 0 : 2;
}
