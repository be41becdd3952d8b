// The cost of one round trip to the database thread (a preference read)
// beside the same statement through the raw sqlite3 API on the same file.

#include "data/app_database.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

void BM_GetPref(benchmark::State& state)
{
    auto& db = testDatabase();
    runTask(db.setPref(QStringLiteral("bench"), QStringLiteral("value")));
    for (auto _ : state)
        benchmark::DoNotOptimize(runTask(db.getPref(QStringLiteral("bench"))));
}

void BM_GetPrefRaw(benchmark::State& state)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(testDatabase().filePath().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, "SELECT value FROM local_prefs WHERE key = ?", -1, &stmt, nullptr);
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, "bench", -1, SQLITE_STATIC);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

BENCHMARK(BM_GetPref);
BENCHMARK(BM_GetPrefRaw);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    OpenDatabase folder;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
