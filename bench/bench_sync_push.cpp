// The sync push over HTTP against a local server (the test's fake sync
// server, cpp-httplib on 127.0.0.1), end to end: up to 10,000 queued
// products of a catalogue of the given size, pushed in the service's batches
// of 200 by SyncService's push (each batch read from the database, sent,
// and marked uploaded; the next batch read while one is on its way),
// beside the same request bodies sent by a plain client (cpp-httplib's,
// keep-alive, TCP_NODELAY, one write per request, no database). Prints the total of each side, their ratio and how the
// single requests spread (median, 90th percentile, worst).
//
//     bench_sync_push [rounds] [--catalogue N]

#include "data/app_database.h"
#include "data/sql_executor.h"
#include "data/sync_store.h"
#include "services/sync/sync_api_client.h"
#include "services/sync/sync_service.h"
#include "support/fake_sync_server.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <httplib.h>
#include <vector>

namespace {

const QString company = QStringLiteral("bench-sync");
constexpr int maxQueued = 10000;
int queued = maxQueued;

struct Spread {
    double totalMs = 0;
    // Of ours: reading the batches, the requests, the marks.
    double readMs = 0, pushMs = 0, markMs = 0;
    std::vector<double> each;

    void print(const char* name) const
    {
        std::vector<double> sorted = each;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](double q) { return sorted.empty() ? 0.0 : sorted[size_t(q * double(sorted.size() - 1))]; };
        std::printf("%-10s total %8.1f ms  requests %3zu  median %6.2f ms  p90 %6.2f ms  worst %6.2f ms\n", name,
                    totalMs, sorted.size(), at(0.5), at(0.9), sorted.empty() ? 0.0 : sorted.back());
    }
};

// The request bodies of every batch, as the service builds them.
QCoro::Task<std::vector<nlohmann::ordered_json>> batches()
{
    std::vector<nlohmann::ordered_json> out;
    const SyncStore store{testDatabase()};
    for (;;) {
        SyncBatch batch = co_await store.readBatch(company);
        if (batch.entries == 0)
            break;
        out.push_back(batch.changes);
        co_await store.markUploaded(std::move(batch));
    }
    co_return out;
}

// The service's own push: each batch read, pushed and marked (the next
// batch read while one is on its way).
QCoro::Task<Spread> ours(const FakeSyncServer& server)
{
    const SyncApiClient client(server.baseUrl(), QString::fromStdString(server.apiKey()));
    SyncService service{testDatabase()};
    Spread s;
    QElapsedTimer all;
    all.start();
    co_await service._push(client, company);
    s.totalMs = double(all.nsecsElapsed()) / 1e6;
    co_return s;
}

// The same steps one after the other, each timed: where the time goes.
QCoro::Task<Spread> steps(const FakeSyncServer& server)
{
    const SyncApiClient client(server.baseUrl(), QString::fromStdString(server.apiKey()));
    const SyncStore store{testDatabase()};
    Spread s;
    QElapsedTimer all;
    all.start();
    for (;;) {
        QElapsedTimer one;
        one.start();
        SyncBatch batch = co_await store.readBatch(company);
        if (batch.entries == 0)
            break;
        const qint64 read = one.nsecsElapsed();
        co_await client.push(company, batch.changes);
        const qint64 pushed = one.nsecsElapsed();
        co_await store.markUploaded(std::move(batch));
        s.each.push_back(double(one.nsecsElapsed()) / 1e6);
        s.readMs += double(read) / 1e6;
        s.pushMs += double(pushed - read) / 1e6;
        s.markMs += double(one.nsecsElapsed() - pushed) / 1e6;
    }
    s.totalMs = double(all.nsecsElapsed()) / 1e6;
    co_return s;
}

// A catalogue of `count` products, the first `queued` of them changed and
// waiting to be pushed.
void seed(int count)
{
    auto work = [=](SqlExecutor& ex) {
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("prod-%1").arg(i, 7, 10, QLatin1Char('0'));
            ex.exec(QStringLiteral("INSERT INTO products (id, company_id, name, barcode, updated_at, synced) "
                                   "VALUES (?, ?, ?, ?, ?, 1)"),
                    {id, company, QStringLiteral("Producto ") + id, QString::number(7750000000000LL + i), 1000 + i});
        }
    };
    runTask(testDatabase().transaction(std::move(work)));
}

void requeue()
{
    auto work = [](SqlExecutor& ex) {
        for (int i = 0; i < queued; ++i) {
            const QString id = QStringLiteral("prod-%1").arg(i, 7, 10, QLatin1Char('0'));
            ex.exec(QStringLiteral("UPDATE products SET synced = 0 WHERE id = ?"), {id});
            AppDatabase::enqueueSync(ex, company, QStringLiteral("products"), id);
        }
    };
    runTask(testDatabase().transaction(std::move(work)));
}

Spread plain(const FakeSyncServer& server, const std::vector<nlohmann::ordered_json>& bodies)
{
    const QUrl url(server.baseUrl());
    httplib::Client client(url.host().toStdString(), url.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(getenv("PLAIN_NAGLE") == nullptr);
    const httplib::Headers headers{{"x-api-key", server.apiKey()}};
    Spread s;
    QElapsedTimer all;
    all.start();
    for (const auto& changes : bodies) {
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["company_id"] = company.toStdString();
        body["changes"] = changes;
        const std::string text = body.dump();
        QElapsedTimer one;
        one.start();
        auto answer = client.Post("/sync/push", headers, text, "application/json");
        if (!answer || answer->status != 200)
            std::fprintf(stderr, "plain push failed\n");
        s.each.push_back(double(one.nsecsElapsed()) / 1e6);
    }
    s.totalMs = double(all.nsecsElapsed()) / 1e6;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 3;
    int catalogue = maxQueued;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--catalogue" && i + 1 < argc)
            catalogue = std::max(1, atoi(argv[++i]));
        else
            rounds = std::max(1, atoi(argv[i]));
    }
    queued = std::min(catalogue, maxQueued);
    OpenDatabase db;
    FakeSyncServer server;
    SyncRows::addCompany(company);
    QElapsedTimer seeding;
    seeding.start();
    seed(catalogue);
    std::printf("catalogue of %d products seeded in %.1f s\n", catalogue, double(seeding.elapsed()) / 1000.0);
    requeue();
    const std::vector<nlohmann::ordered_json> bodies = runTask(batches());
    std::printf("%d queued products in %zu requests\n", queued, bodies.size());

    {
        requeue();
        const Spread one = runTask(steps(server));
        std::printf("one step after the other: total %.1f ms, of which reading %.1f ms, requests %.1f ms, marks "
                    "%.1f ms\n\n",
                    one.totalMs, one.readMs, one.pushMs, one.markMs);
    }
    bool met = true;
    for (int round = 0; round < rounds; ++round) {
        // Alternating which goes first, so both see the same machine.
        requeue();
        Spread a, b;
        if (round % 2 == 0) {
            a = runTask(ours(server));
            b = plain(server, bodies);
        } else {
            b = plain(server, bodies);
            a = runTask(ours(server));
        }
        a.print("ours");
        b.print("plain");
        const double ratio = a.totalMs / b.totalMs;
        std::printf("ratio ours/plain %.2f (limit 1.50)\n\n", ratio);
        met = met && ratio <= 1.5;
    }
    return met ? 0 : 2;
}
