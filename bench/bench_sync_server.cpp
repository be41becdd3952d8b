// The sync server against plain SQL through libpq on the same PostgreSQL:
// pushes of 200 changes from 20 concurrent clients (each a shop of its own,
// and all for one company), and a pull of 10,000 changes.

#include "server_fixture.h"

#include "data/app_database.h"
#include "services/sync/sync_service.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>

using nlohmann::json;

namespace {

// Changes in one request, and the step of both seeding loops. pullSize and the join's row count
// have to be multiples of it, or the last seeding request stores more rows than intended: 10000 /
// 200 gives 50 full requests.
constexpr int perPush = 200;
constexpr int clients = 20;
// Passed to the first server as --max-changes, so one pull can carry the whole set. The LIMIT in
// BM_PlainSqlPull10k is written out as 10000 and has to follow a change here.
constexpr int pullSize = 10000;

// Borrowed pointers to objects inside main's try block, since a benchmark function receives just
// its State. They are set before seed() and the benchmarks run, and must not be used once that
// block ends.
TempPostgres* database = nullptr;
ServerProcess* server = nullptr;
ServerProcess* joinServer = nullptr;
std::string key;
// Hands out blocks of perPush numbers, so threads running at once get distinct ids: with the
// counter at 10000, one caller takes 10000 to 10199 and the next starts at 10200.
std::atomic<long long> serial{0};

// The number at is used twice, as updated_at and for the barcode, so rows numbered differently
// also differ in barcode: 10000 gives "77510000".
json productRow(const std::string& company, const std::string& id, long long at)
{
    return json{{"id", id},           {"company_id", company}, {"category_id", nullptr}, {"supplier_id", nullptr},
                {"barcode", "775" + std::to_string(at % 1000000000)}, {"sku", ""}, {"name", "Producto " + id},
                {"description", ""}, {"cost_price", 2.5}, {"sale_price", 4.5}, {"wholesale_price", 4.0},
                {"wholesale_min_qty", 12}, {"stock", 0}, {"min_stock", 5}, {"active", 1}, {"updated_at", at},
                {"deleted", 0}};
}

std::string pushBody(const std::string& company, long long first)
{
    json changes = json::array();
    for (int i = 0; i < perPush; ++i) {
        const std::string id = "p-" + std::to_string(first + i);
        changes.push_back(json{{"entity", "products"}, {"id", id}, {"data", productRow(company, id, first + i)}});
    }
    return json{{"company_id", company}, {"changes", changes}}.dump();
}

// With shared set, all threads write to one company and compete inside it; otherwise the thread
// index keeps them apart, thread 3 writing to c-shop3.
std::string companyFor(const benchmark::State& state, bool shared)
{
    return shared ? std::string("c-one") : "c-shop" + std::to_string(state.thread_index());
}

// Runs once in each benchmark thread, so every thread has a connection of its own and reuses it
// for all its requests. Building the JSON is kept off the clock; the time covers sending the
// request and waiting for the answer.
void BM_ServerPush(benchmark::State& state)
{
    const std::string company = companyFor(state, state.range(0) == 1);
    httplib::Client client(server->host(), server->port());
    client.set_read_timeout(60, 0);
    // As the desktop program's HTTP client does.
    client.set_tcp_nodelay(true);
    client.set_keep_alive(true);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string body = pushBody(company, serial.fetch_add(perPush));
        state.ResumeTiming();
        auto r = client.Post("/sync/push?company_id=" + company, httplib::Headers{{"x-api-key", key}}, body, "application/json");
        // Without an answer r is false, and the short circuit keeps r->status from being read.
        if (!r || r->status != 200) {
            state.SkipWithError("push failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * perPush);
}

// The same rows stored with one statement per request, on a table of the
// same shape, in one transaction each: the least any server has to do.
void BM_PlainSqlPush(benchmark::State& state)
{
    const std::string company = companyFor(state, state.range(0) == 1);
    PgConnection conn(database->conninfo());
    for (auto _ : state) {
        // Serialising the rows is untimed, as in BM_ServerPush, while the array encoding, the
        // statement and the transaction from start to commit are timed.
        state.PauseTiming();
        const long long first = serial.fetch_add(perPush);
        std::vector<std::string> ids, datas;
        std::vector<long long> times;
        for (int i = 0; i < perPush; ++i) {
            ids.push_back("p-" + std::to_string(first + i));
            datas.push_back(productRow(company, ids.back(), first + i).dump());
            times.push_back(first + i);
        }
        state.ResumeTiming();
        PgTransaction tx(conn);
        // unnest walks the three arrays in step, so element n of each makes row n and they must be
        // equally long. The ids within a block are distinct, which matters because PostgreSQL
        // refuses an ON CONFLICT update that touches the same row twice in one statement.
        conn.exec("INSERT INTO plain_changes (company_id, entity, id, data, updated_at, mark) "
                  "SELECT $1, 'products', t.i, t.d, t.u, nextval('plain_marks') "
                  "FROM unnest($2::text[], $3::text[], $4::bigint[]) AS t(i, d, u) "
                  "ON CONFLICT (company_id, entity, id) DO UPDATE SET data = EXCLUDED.data, "
                  "updated_at = EXCLUDED.updated_at, mark = EXCLUDED.mark",
                  {company, pgTextArray(ids), pgTextArray(datas), pgIntArray(times)});
        tx.commit();
    }
    state.SetItemsProcessed(state.iterations() * perPush);
}

void BM_ServerPull10k(benchmark::State& state)
{
    httplib::Client client(server->host(), server->port());
    client.set_read_timeout(60, 0);
    // As the desktop program's HTTP client does.
    client.set_tcp_nodelay(true);
    client.set_keep_alive(true);
    for (auto _ : state) {
        auto r = client.Get("/sync/pull?company_id=c-pull&since=0", httplib::Headers{{"x-api-key", key}});
        if (!r || r->status != 200)
            state.SkipWithError("pull failed");
        else
            benchmark::DoNotOptimize(r->body.data());
    }
    state.SetItemsProcessed(state.iterations() * pullSize);
}

void BM_PlainSqlPull10k(benchmark::State& state)
{
    PgConnection conn(database->conninfo());
    for (auto _ : state) {
        // The index on (company_id, mark) made in seed() fits both the filter and the order.
        PgResult rows = conn.exec("SELECT entity, id, data, mark FROM plain_changes WHERE company_id = 'c-pull' "
                                  "ORDER BY mark LIMIT 10000");
        if (rows.rows() != pullSize)
            state.SkipWithError("pull size");
        benchmark::DoNotOptimize(rows.text(rows.rows() - 1, 2).data());
    }
    state.SetItemsProcessed(state.iterations() * pullSize);
}

// A new computer joining a company of 200,000 rows: one SyncService run on
// an empty database (pages of 5,000), seeded through HTTP beforehand.
void BM_JoinCompany200k(benchmark::State& state)
{
    constexpr int rows = 200000;
    httplib::Client client(server->host(), server->port());
    client.set_keep_alive(true);
    for (int first = 0; first < rows; first += perPush) {
        // Numbers start at 1000000, giving the ids p-1000000 to p-1199999 over 1000 requests.
        auto r = client.Post("/sync/push?company_id=c-join", httplib::Headers{{"x-api-key", key}}, pushBody("c-join", 1000000 + first),
                             "application/json");
        if (!r || r->status != 200) {
            state.SkipWithError("seeding failed");
            return;
        }
    }
    // The rows went in through server but are fetched from joinServer; both processes work on the
    // same database.
    SyncServerSettings settings(joinServer->url(), QString::fromStdString(key));
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass gets a new database, opened and dropped while the timer is paused, so only the
        // synchronisation counts.
        auto folder = std::make_unique<OpenDatabase>();
        SyncRows::addCompany("c-join");
        state.ResumeTiming();
        SyncService service{testDatabase()};
        runTask(service.synchronizeCompany("c-join"));
        state.PauseTiming();
        // The rate below is worked out from rows, so a run that stopped early would report a false
        // speed without this count.
        if (SyncRows::scalar("SELECT COUNT(*) FROM products").toInt() != rows)
            state.SkipWithError("not every row arrived");
        folder.reset();
        // The timer has to be running again when the pass ends, because the library stops it
        // itself after the last one.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// Arg(0) gives each thread its own company and Arg(1) puts all in one. Real time is used because
// the work is done in other processes, whose CPU time this one does not see.
BENCHMARK(BM_ServerPush)->Arg(0)->Threads(1)->UseRealTime();
BENCHMARK(BM_PlainSqlPush)->Arg(0)->Threads(1)->UseRealTime();
BENCHMARK(BM_ServerPush)->Arg(0)->Arg(1)->Threads(clients)->UseRealTime()->MinTime(3);
BENCHMARK(BM_PlainSqlPush)->Arg(0)->Arg(1)->Threads(clients)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ServerPull10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSqlPull10k)->Unit(benchmark::kMillisecond)->UseRealTime();
// A single pass, as the seeding of 200,000 rows sits inside the function and would be repeated
// with every further call.
BENCHMARK(BM_JoinCompany200k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Needs database, server and key to be set. The pull rows are pushed through the server and then
// copied from its table, so both pull benchmarks read the same data and marks.
void seed()
{
    PgConnection conn(database->conninfo());
    conn.execScript("CREATE TABLE plain_changes (company_id text NOT NULL, entity text NOT NULL, id text NOT NULL, "
                    "data text NOT NULL, updated_at bigint NOT NULL, mark bigint NOT NULL, "
                    "PRIMARY KEY (company_id, entity, id)); "
                    "CREATE INDEX plain_changes_mark ON plain_changes (company_id, mark); "
                    "CREATE SEQUENCE plain_marks;");
    httplib::Client client(server->host(), server->port());
    for (int first = 0; first < pullSize; first += perPush) {
        auto r = client.Post("/sync/push?company_id=c-pull", httplib::Headers{{"x-api-key", key}}, pushBody("c-pull", first),
                             "application/json");
        if (!r || r->status != 200)
            throw std::runtime_error("seeding the pull failed");
    }
    // There is no column list, so the SELECT has to keep the column order of the CREATE TABLE
    // above.
    conn.exec("INSERT INTO plain_changes SELECT company_id, entity, id, data, updated_at, mark FROM changes "
              "WHERE company_id = 'c-pull'");
    // Gives the planner fresh statistics after the bulk load.
    conn.exec("ANALYZE");
    serial = pullSize;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        // Declared before the server processes, so it is destroyed after them.
        TempPostgres db;
        ServerProcess process(db, {"--max-changes", QString::number(pullSize), "--threads", "32"});
        // The join runs against the default page size, as deployed.
        ServerProcess paged(db, {"--threads", "8"});
        joinServer = &paged;
        database = &db;
        server = &process;
        // The key is everything after the first ": " of the command's output, trimmed.
        const QString out = adminCommand(db, {"key", "add", "--all-companies"});
        key = out.section(": ", 1).trimmed().toStdString();
        seed();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_sync_server: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
