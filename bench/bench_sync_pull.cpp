// A new computer's first pull of a large catalogue: the test's fake sync
// server (cpp-httplib on 127.0.0.1) holds N products of one company and
// answers in pages of 5,000 like the real server. "fetch" asks for every
// page through SyncApiClient and throws it away; "ours" is SyncService's
// whole pull on an empty database (each page fetched, merged in one
// transaction, word index included, the mark advanced). Then it checks that
// the word index is exact: one entry per product, and a search finds what
// a scan of the names finds.
//
//     bench_sync_pull [--rows N] [--page P]

#include "catalog_seed.h"
#include "data/app_database.h"
#include "data/product_repo.h"
#include "data/sql_executor.h"
#include "services/sync/sync_api_client.h"
#include "services/sync/sync_service.h"
#include "support/fake_sync_server.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {

const QString company = QStringLiteral("bench-pull");

QCoro::Task<qint64> fetchAll(const FakeSyncServer& server)
{
    const SyncApiClient client(server.baseUrl(), QString::fromStdString(server.apiKey()));
    qint64 since = 0;
    qint64 rows = 0;
    for (;;) {
        const nlohmann::ordered_json answer = co_await client.pull(company, since);
        rows += qint64(answer["changes"].size());
        if (!answer.contains("more") || answer["changes"].empty())
            break;
        since = answer["server_time"].get<qint64>();
    }
    co_return rows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 200000;
    int page = 5000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--rows")
            rows = std::max(1, atoi(argv[++i]));
        else if (QByteArray(argv[i]) == "--page")
            page = std::max(1, atoi(argv[++i]));
    }
    OpenDatabase db;
    FakeSyncServer server;
    server.setPullPage(size_t(page));
    SyncServerSettings settings(server);
    SyncRows::addCompany(company);
    for (int i = 0; i < rows; ++i) {
        const std::string id = CatalogSeed::productIdOf(i).toStdString();
        server.putRow(company.toStdString(), "products", id,
                      {{"id", id},
                       {"company_id", company.toStdString()},
                       {"name", CatalogSeed::nameOf(i).toStdString()},
                       {"barcode", CatalogSeed::barcodeOf(i).toStdString()},
                       {"sku", "SKU-" + std::to_string(i)},
                       {"sale_price", 2.5 + double(i % 100)},
                       {"updated_at", 1000 + i}});
    }

    QElapsedTimer timer;
    timer.start();
    const qint64 fetched = runTask(fetchAll(server));
    const double fetchMs = double(timer.nsecsElapsed()) / 1e6;

    SyncService service{testDatabase()};
    Company c;
    c.id = company;
    timer.restart();
    runTask(service.synchronize(c));
    const double oursMs = double(timer.nsecsElapsed()) / 1e6;

    const int stored = SyncRows::scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toInt();
    const int indexed = SyncRows::scalar(QStringLiteral("SELECT COUNT(*) FROM products_fts")).toInt();
    const int orphans = SyncRows::scalar(QStringLiteral("SELECT COUNT(*) FROM products_fts WHERE rowid NOT IN "
                                                        "(SELECT rowid FROM products)"))
                            .toInt();
    const int byScan =
        SyncRows::scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE name LIKE '%gloria%'")).toInt();
    ProductFilter filter;
    filter.query = QStringLiteral("gloria");
    const int bySearch = runTask(ProductRepo(testDatabase(), company, QString()).count(filter));

    std::printf("%d rows in pages of %d: fetch %.1f ms (%lld rows), ours %.1f ms, ratio %.2f (limit 3.00)\n", rows,
                page, fetchMs, static_cast<long long>(fetched), oursMs, oursMs / fetchMs);
    std::printf("stored %d, indexed %d, stale entries %d, \"gloria\" by scan %d and by search %d\n", stored, indexed,
                orphans, byScan, bySearch);
    const bool exact = stored == rows && indexed == rows && orphans == 0 && byScan == bySearch;
    if (!exact)
        std::printf("the word index is not exact\n");
    return !exact ? 1 : oursMs / fetchMs <= 3.0 ? 0 : 2;
}
