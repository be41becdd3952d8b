// The products list's reads on a catalogue of N products (catalog_seed.h's
// names, no sales): the first page of 60 and the count of one- and
// two-word searches, each the median of repeated reads through
// ProductRepo on the read lane, as the products screen and the POS ask
// for them. The figures are times of the SQL and the hop to the read lane
// and back, no widgets.
//
//     bench_search [--products N] [--rounds R]

#include "catalog_seed.h"

#include "data/app_database.h"
#include "data/product_repo.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString seeded(int products)
{
    // One file per seed and schema version: a file is never upgraded here.
    const QString folder = QDir::tempPath() + QStringLiteral("/kalmora_bench_search_v%1_s%2_%3")
                                                  .arg(CatalogSeed::version)
                                                  .arg(AppDatabase::schemaVersion)
                                                  .arg(products);
    if (QFile::exists(folder + QStringLiteral("/kalmora.db")))
        return folder;
    const QString building = folder + QStringLiteral(".building");
    QDir(building).removeRecursively();
    runTask(testDatabase().initAt(building));
    runTask(testDatabase().close());
    CatalogSeed::detail::fill(building + QStringLiteral("/kalmora.db"), products, 0);
    QDir(folder).removeRecursively();
    if (!QDir().rename(building, folder))
        throw std::runtime_error("cannot move the seeded database into place");
    return folder;
}

template <typename F>
double medianMs(int rounds, F&& read)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        read();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int products = 100000;
    int rounds = 15;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--products")
            products = std::max(1, atoi(argv[++i]));
        else if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, atoi(argv[++i]));
    }
    QElapsedTimer seeding;
    seeding.start();
    const QString folder = seeded(products);
    std::printf("catalogue of %d products ready in %.1f s\n", products, double(seeding.elapsed()) / 1000.0);
    runTask(testDatabase().initAt(folder));
    const ProductRepo repo(testDatabase(), QString::fromLatin1(CatalogSeed::companyId), QString::fromLatin1(CatalogSeed::branchId));

    const QStringList queries{QString(), QStringLiteral("gloria"), QStringLiteral("yogurt"),
                              QStringLiteral("gaseosa gloria"), QStringLiteral("leche gloria"),
                              QStringLiteral("harina laive premium"), QStringLiteral("zzz")};
    std::printf("%-24s %10s %8s %10s %8s\n", "query", "page ms", "rows", "count ms", "count");
    for (const QString& query : queries) {
        ProductFilter filter;
        filter.query = query;
        int rows = 0;
        const double pageMs = medianMs(rounds, [&]() {
            rows = int(runTask(repo.page(filter, std::nullopt, 60)).products.size());
        });
        int count = 0;
        const double countMs = medianMs(std::max(3, rounds / 3), [&]() { count = runTask(repo.count(filter)); });
        std::printf("%-24s %10.2f %8d %10.2f %8d\n", query.isEmpty() ? "(none)" : qPrintable(query), pageMs, rows,
                    countMs, count);
    }
    runTask(testDatabase().close());
    return 0;
}
