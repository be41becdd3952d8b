// A large pull fills the word index once at the end instead of row by row:
// afterwards the index holds exactly one entry per product with its current
// texts, as if every row had been written alone, and local writes are
// indexed again as before.

#include "data/app_database.h"
#include "data/product_repo.h"
#include "data/search_fold.h"
#include "data/sync_store.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QtTest>

using nlohmann::ordered_json;
using namespace SyncRows;

namespace {

const QString company = QStringLiteral("c1");

ordered_json productChange(const QString& id, const QString& name, qint64 updatedAt, const QString& barcode = {})
{
    return ordered_json{{"entity", "products"},
                        {"id", id.toStdString()},
                        {"data",
                         {{"id", id.toStdString()},
                          {"company_id", company.toStdString()},
                          {"name", name.toStdString()},
                          {"barcode", barcode.toStdString()},
                          {"updated_at", updatedAt}}}};
}

QStringList found(const QString& query)
{
    QStringList ids;
    for (const Product& p : runTask(ProductRepo(testDatabase(), company, QString()).search(query)))
        ids << p.id;
    ids.sort();
    return ids;
}

// Every product's entry against the product's own texts, name folded.
void checkIndexIsExact()
{
    QCOMPARE(scalar("SELECT COUNT(*) FROM products_fts").toInt(), scalar("SELECT COUNT(*) FROM products").toInt());
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM products p JOIN products_fts f ON f.rowid = p.rowid "
                                   "WHERE f.name = %1 AND f.barcode IS p.barcode AND f.sku IS p.sku")
                        .arg(SearchFold::foldedSql(QStringLiteral("p.name"))))
                 .toInt(),
             scalar("SELECT COUNT(*) FROM products").toInt());
}

} // namespace

class TestPullIndex : public QObject {
    Q_OBJECT

private slots:
    void init() { m_db = std::make_unique<OpenDatabase>(); addCompany(company); }
    void cleanup() { m_db.reset(); }

    void smallAndLargePullsLeaveTheSameExactIndex_data()
    {
        QTest::addColumn<int>("rows");
        // Three more products than rows below: just under the bulk size.
        QTest::newRow("row by row") << SyncStore::bulkIndexRows - 4;
        QTest::newRow("filled at the end") << SyncStore::bulkIndexRows + 100;
    }

    void smallAndLargePullsLeaveTheSameExactIndex()
    {
        QFETCH(int, rows);
        // Local products first: one the pull renames, one it leaves, one with
        // an unsent local edit that wins over the pulled row.
        addProduct(company, "old", "Galleta de avena", 10, 1, false);
        addProduct(company, "kept", "Mantequilla Laive", 10, 1, false);
        addProduct(company, "mine", "Yogurt local", 50, 0, true);
        ordered_json changes = ordered_json::array();
        changes.push_back(productChange("old", QStringLiteral("Chocolate Sublime"), 20, QStringLiteral("7751")));
        changes.push_back(productChange("mine", QStringLiteral("Yogurt del servidor"), 40));
        for (int i = 0; i < rows; ++i)
            changes.push_back(productChange(QStringLiteral("n%1").arg(i, 4, 10, QLatin1Char('0')),
                                            i % 2 ? QStringLiteral("Leche Gloria %1").arg(i)
                                                  : QStringLiteral("Azúcar rubia %1").arg(i),
                                            30));
        // The same product twice in one answer: the later one is kept.
        changes.push_back(productChange("n0000", QStringLiteral("Arroz Costeño"), 31));

        runTask(SyncStore(testDatabase()).applyPull(company, changes));

        checkIndexIsExact();
        QCOMPARE(found("galleta"), QStringList());
        QCOMPARE(found("sublime"), QStringList{"old"});
        QCOMPARE(found("7751"), QStringList{"old"});
        QCOMPARE(found("laive"), QStringList{"kept"});
        QCOMPARE(found("yogurt"), QStringList{"mine"});
        QCOMPARE(found("servidor"), QStringList());
        QCOMPARE(found("costeno"), QStringList{"n0000"});
        QCOMPARE(found("azucar").size(), (rows + 1) / 2 - 1);
        QCOMPARE(found("gloria").size(), rows / 2);

        // Local writes are indexed again afterwards.
        addProduct(company, "later", "Fideos Don Vittorio", 60);
        editProduct(company, "kept", "Mantequilla Gloria", 70);
        checkIndexIsExact();
        QCOMPARE(found("vittorio"), QStringList{"later"});
        QCOMPARE(found("laive"), QStringList());
        QCOMPARE(found("mantequilla gloria"), QStringList{"kept"});
    }

    void aLargePullThatFailsLeavesIndexAndTriggersAsTheyWere()
    {
        addProduct(company, "old", "Galleta de avena", 10, 1, false);
        ordered_json changes = ordered_json::array();
        changes.push_back(productChange("old", QStringLiteral("Chocolate"), 20));
        for (int i = 0; i < SyncStore::bulkIndexRows; ++i)
            changes.push_back(productChange(QStringLiteral("n%1").arg(i), QStringLiteral("Leche %1").arg(i), 30));
        ordered_json bad = productChange("bad", QStringLiteral("Malo"), 30);
        bad["data"]["no_such_column"] = 1;
        changes.push_back(bad);

        QVERIFY_THROWS_EXCEPTION(SyncDataError, runTask(SyncStore(testDatabase()).applyPull(company, changes)));

        QCOMPARE(scalar("SELECT COUNT(*) FROM products").toInt(), 1);
        checkIndexIsExact();
        QCOMPARE(found("galleta"), QStringList{"old"});
        QCOMPARE(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'products_fts_%'")
                     .toInt(),
                 4);
        addProduct(company, "later", "Fideos", 60);
        QCOMPARE(found("fideos"), QStringList{"later"});
    }

private:
    std::unique_ptr<OpenDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestPullIndex)
#include "test_pull_index.moc"
