/*
 * Checks the product repository against a real database file by comparing its answers with
 * expected values, with rows read back through plain SQL, or with a result computed separately in
 * C++. A typical test opens the database, seeds the companies, builds a repository for one company
 * and branch, and drives the returned tasks to completion with runTask. The helpers and the
 * repository reach the same database through testDatabase(), so a row written by one side is
 * visible to the other. The database has to be open before a repository is constructed, and jobs
 * that hold a lane have to be released before the variables they write to leave scope.
 */
#include "data/app_database.h"
#include "data/product_repo.h"
#include "data/read_lane.h"
#include "support/legacy_database.h"
#include "support/test_env.h"

#include "core/errors.h"

#include "core/fire_and_forget.h"
#include "core/spanish_order.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <functional>
#include <limits>

namespace {

// These ids have to match the rows seedCompanies() inserts. The shared product() helper and
// likeReference() are tied to c1, so a test about another company overrides companyId and builds
// its own repository.
const QString company = QStringLiteral("c1");
const QString mainBranch = QStringLiteral("b-main");
const QString otherBranch = QStringLiteral("b-2");

// Two companies; c1 has a main branch and two others (one deleted), c2 one.
void seedCompanies()
{
    // The updated_at of the seeded rows is 0, so these rows never look newer than anything a test
    // writes later.
    auto work = [](SqlExecutor& ex) {
        for (const char* id : {"c1", "c2"})
            ex.exec("INSERT INTO companies (id, name, updated_at) VALUES (?, ?, 0)", {id, QString("Empresa ") + id});
        // The columns are id, company, name, is_main and deleted. The lower case "almacen" has to
        // come before "Barranco", which a plain byte comparison would reverse, and the closed
        // branch and the one of c2 have to stay out of c1's lists.
        const QVariantList branches[] = {
            {"b-main", "c1", "Principal", 1, 0}, {"b-2", "c1", "almacen", 0, 0},
            {"b-3", "c1", "Barranco", 0, 0},     {"b-gone", "c1", "Cerrada", 0, 1},
            {"b-c2", "c2", "Otra", 1, 0}};
        for (const QVariantList& b : branches)
            ex.exec("INSERT INTO branches (id, company_id, name, is_main, deleted, updated_at) VALUES (?, ?, ?, ?, ?, 0)",
                    b);
    };
    runTask(testDatabase().run(std::move(work)));
}

// Builds the product in memory and writes nothing; a test adds the fields it needs and then calls
// save(). Stock, minimum stock, category and the active flag keep the defaults of Product, while
// the price of 2.5 is a valid one, so a refusal in a test comes from the field that the test
// itself changed.
Product product(const QString& id, const QString& name, const QString& barcode = {}, const QString& sku = {})
{
    Product p;
    p.id = id;
    p.companyId = company;
    p.name = name;
    p.barcode = barcode;
    p.sku = sku;
    p.salePrice = 2.5;
    return p;
}

// Keeps the order of the list, so comparing the result with an expected list checks the sorting as
// well as the selection.
QStringList names(const QList<Product>& products)
{
    QStringList out;
    for (const Product& p : products)
        out << p.name;
    return out;
}

// Reads a single value without going through the repository, which lets a test tell what is stored
// from what the repository reports. The statement and its arguments are captured by value, so the
// job owns them while it runs.
QVariant sqlValue(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { return ex.scalar(sql, args); };
    return runTask(testDatabase().run(std::move(work)));
}

// The row counterpart of sqlValue(). Without an ORDER BY in the statement the order of the rows is
// not defined, so tests that index into the result either sort it or expect a single row.
QList<QVariantMap> sqlRows(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { return ex.select(sql, args); };
    return runTask(testDatabase().run(std::move(work)));
}

// Saving the products a test starts from also fills the queue. Emptying it after the setup makes a
// later queue() show just what the step under test has added.
void clearQueue()
{
    runTask(testDatabase().run([](SqlExecutor& ex) { ex.exec("DELETE FROM sync_queue"); }));
}

// The entries are sorted by entity and then by id, not by the time of writing, so expected lists
// are in alphabetical order: inventory_movements, then product_stocks, then products.
QStringList queue()
{
    QStringList out;
    for (const QVariantMap& r : sqlRows("SELECT entity, entity_id FROM sync_queue ORDER BY entity, entity_id"))
        out << r.value("entity").toString() + "/" + r.value("entity_id").toString();
    return out;
}

// The rule the word search keeps, written out as plain LIKE conditions over
// every row: each word in name, barcode or SKU.
// A text without accents, ñ as n, in lower case.
QString plain(const QString& text)
{
    // Form D splits an accented letter into its base letter and a combining mark, and dropping the
    // marks leaves the base. "Azúcar" becomes "azucar", and "NIÑO" becomes "nino" because ñ
    // decomposes into n and a tilde.
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toLower();
}

// LIKE's rule for one word ("%" any run, "_" one character, ASCII case
// ignored) as a regular expression.
bool likeMatches(const QString& text, const QString& word)
{
    QString pattern;
    // Characters other than the two wildcards are escaped, so a dot, a quote or a bracket in the
    // word stands for itself. "glo_ia" becomes "glo.ia" and matches "gloria", while "g%a" becomes
    // "g.*a".
    for (const QChar c : word)
        pattern += c == u'%' ? QStringLiteral(".*") : c == u'_' ? QStringLiteral(".") : QRegularExpression::escape(c);
    // The pattern has no anchors, so it may match anywhere in the text, as LIKE does with "%" on
    // both sides of the word. The dot has to match line breaks too, because "%" and "_" in LIKE
    // do.
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption)
        .match(text)
        .hasMatch();
}

// The rows the search must give: every word in the name (accents and ñ
// ignored), the barcode or the SKU, in the catalogue's order.
QStringList likeReference(const QString& query, bool activeOnly = false)
{
    // Works the answer out row by row in C++, without the word index or the repository, so an
    // error in the index cannot show up on both sides of a comparison.
    QStringList out;
    // Rows come in rowid order and the sort below is stable, so products with equal Spanish keys
    // stay in rowid order. A plain sort could swap "agua" and "Agua" and make the comparison fail
    // at random.
    QList<QVariantMap> rows = sqlRows("SELECT name, barcode, sku, active, rowid AS row_key FROM products p WHERE "
                                      "p.company_id = ? AND p.deleted = 0 ORDER BY p.rowid",
                                      {company});
    // Spanish order, then the row key.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return SpanishOrder::key(a.value("name").toString()) < SpanishOrder::key(b.value("name").toString());
    });
    for (const QVariantMap& r : rows) {
        if (activeOnly && r.value("active").toInt() != 1)
            continue;
        bool all = true;
        // Words are joined by AND and the three fields by OR, so "7750 inca" may find one word in
        // the barcode and the other in the name. Accents are stripped for the name alone; barcode
        // and SKU are compared as typed. A query of blanks gives no words, which leaves the flag
        // true and keeps the row.
        for (const QString& word : query.trimmed().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            all = all && (likeMatches(plain(r.value("name").toString()), plain(word))
                          || likeMatches(r.value("barcode").toString(), word)
                          || likeMatches(r.value("sku").toString(), word));
        if (all)
            out << r.value("name").toString();
    }
    return out;
}

// Runs the work on a lane and sets the flag once it has finished; a null lane means the database's
// read lane. The work is taken by value because the coroutine outlives the call when it is started
// with fireAndForget, and the flag has to outlive the coroutine, which writes through the pointer.
// If the work throws, the flag stays false.
template <typename F>
QCoro::Task<void> readOnTheLane(F work, bool* done, ReadLane* lane = nullptr)
{
    co_await (lane ? *lane : testDatabase().reads()).run(std::move(work));
    *done = true;
}

// A job that holds a lane until released; with statements, it runs SQL
// over and over meanwhile and notes when SQLite stopped one (interrupt()).
struct LaneHolder {
    // The flags are shared with the job, which polls them while the test carries on, so they are
    // atomic and kept alive by both sides. The plain bool below is different: the coroutine holds
    // its address, so the holder must stay in place until finish() has seen it set.
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> started = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> interrupted = std::make_shared<std::atomic<bool>>(false);
    bool done = false;

    // Starts the job and waits until it is running, so that work queued afterwards really finds
    // the lane occupied. The result of the wait is dropped, which means that a timeout does not
    // fail the test at this point.
    LaneHolder(ReadLane& lane, bool statements)
    {
        auto work = [release = release, started = started, interrupted = interrupted, statements](SqlExecutor& ex) {
            started->store(true);
            while (!release->load()) {
                if (!statements) {
                    // Without statements the lane is busy but SQLite is idle, so an interrupt has
                    // nothing to stop. The short sleep keeps the loop from using a whole core.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                try {
                    // Counting 100,000 generated rows keeps SQLite working long enough for an
                    // interrupt to hit a running statement, yet ends by itself, so the release
                    // flag is looked at again between two rounds.
                    ex.scalar("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                              "SELECT count(*) FROM n");
                } catch (const SqlError&) {
                    // The error is noted and swallowed so that the loop goes on. An interrupted
                    // holder therefore still occupies the lane until it is released, and the test
                    // decides when the waiting count may run.
                    interrupted->store(true);
                }
            }
        };
        fireAndForget(readOnTheLane(std::move(work), &done, &lane));
        (void)QTest::qWaitFor([this]() { return started->load(); }, TestWaits::eventWaitMs);
    }
    // Has to be called before the holder leaves scope, because the coroutine still writes to the
    // done flag when the job ends. The release comes first, since waiting for the end of a job
    // that is still held would only run into the timeout.
    void finish()
    {
        release->store(true);
        QTRY_VERIFY(done);
    }
};

// Every page of a filter, one after the other.
QList<Product> allPages(const ProductRepo& repo, const ProductFilter& filter, int limit, int* pages = nullptr)
{
    // The first page is asked for without a cursor, and after that the cursor of the previous page
    // is handed back until a page has none. The loop runs at least once, so a filter that matches
    // nothing still counts as one page.
    QList<Product> out;
    std::optional<ProductCursor> after;
    int n = 0;
    do {
        ProductPage page = runTask(repo.page(filter, after, limit));
        out << page.products;
        after = page.next;
        ++n;
    } while (after);
    if (pages)
        *pages = n;
    return out;
}

// Products written straight into the table in one transaction (the index's
// triggers run as for any other write): name, barcode, sku, active.
void insertProducts(const QList<QStringList>& rows)
{
    // A row may be shorter than four fields: absent texts become empty strings and an absent
    // active flag counts as "1", so {"Ábaco"} is an active product with just a name. Ids start at
    // bulk-0 on each call, so a second call in the same database would collide with the first.
    auto work = [rows](SqlExecutor& ex) {
        int i = 0;
        for (const QStringList& r : rows) {
            ex.exec("INSERT INTO products (id, company_id, name, barcode, sku, active, updated_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, 0)",
                    {QString("bulk-%1").arg(i++), company, r.value(0), r.value(1), r.value(2),
                     r.value(3, "1").toInt()});
        }
    };
    runTask(testDatabase().transaction(std::move(work)));
}

QString indexCheck()
{
    // Throws (SQLITE_CORRUPT) when the index does not hold exactly the rows'
    // texts.
    auto work = [](SqlExecutor& ex) {
        // In FTS5, an insert into the column named after the table is a command and adds no entry.
        // The returned text is entries/rows, counted without a filter, so products marked as
        // deleted and those of other companies are included.
        ex.exec("INSERT INTO products_fts (products_fts) VALUES ('integrity-check')");
        return ex.scalar("SELECT count(*) FROM products_fts").toString() + "/" +
               ex.scalar("SELECT count(*) FROM products").toString();
    };
    return runTask(testDatabase().run(std::move(work)));
}

} // namespace

// Qt Test calls the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name. The class has no members and the tests set up their own data, so they can
// run alone or in another order.
class TestProductRepo : public QObject {
    Q_OBJECT
private slots:
    void constructionNeedsAnOpenDatabase()
    {
        TempDataFolder folder;
        try {
            // The folder exists but init() has not been called. The refusal has to come from the
            // constructor itself, before any query is tried; if it does not throw, the next line
            // fails the test.
            ProductRepo repo(testDatabase(), company, mainBranch);
            QFAIL("expected a state error");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("La base de datos no ha sido inicializada."));
        }
    }

    void searchMatchesEveryWordInNameBarcodeOrSku_data()
    {
        // The queries run against the products saved in the test body. Among those are a deleted
        // "Coca Cola borrada" and a "Coca Cola 500 ml" of company c2, so the expected lists for
        // "coca" also show that neither of them comes through.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("two words any order") << "500 coca" << QStringList{"Coca Cola 500 ml"};
        QTest::newRow("case of ascii letters") << "COCA" << QStringList{"Coca Cola 1 L", "Coca Cola 500 ml"};
        // "7750" is in the barcodes of Inca Kola, Azúcar rubia and Galletas Niño, and "inca" then
        // keeps one of the three.
        QTest::newRow("word in barcode, word in name") << "7750 inca" << QStringList{"Inca Kola 500 ml"};
        QTest::newRow("sku") << "SKU-IK" << QStringList{"Inca Kola 500 ml"};
        // "Galletas Niño" comes before "galletas soda" because case is ignored and n sorts before
        // s. A byte comparison would put the lower case name last, after Inca Kola.
        QTest::newRow("blanks only lists all, inactive included")
            << "   " << QStringList{"Azúcar rubia 1 kg", "Coca Cola 1 L", "Coca Cola 500 ml", "Galletas Niño",
                                 "galletas soda", "Inca Kola 500 ml"};
        // Splitting on blanks gives the words "coca'", "OR" and "'1'='1", and no product contains
        // them all. If the text were pasted into the statement instead of being handled as data,
        // the query could list products or fail.
        QTest::newRow("quote is just text") << "coca' OR '1'='1" << QStringList{};
        QTest::newRow("nothing") << "fanta" << QStringList{};
        QTest::newRow("without the accent") << "azucar" << QStringList{"Azúcar rubia 1 kg"};
        QTest::newRow("with the accent, upper case") << "AZÚCAR" << QStringList{"Azúcar rubia 1 kg"};
        QTest::newRow("n for ñ") << "nino" << QStringList{"Galletas Niño"};
        QTest::newRow("ñ typed, upper case") << "NIÑO" << QStringList{"Galletas Niño"};
        // Stripping the accent from the typed word gives "coca", and "500" then leaves out "Coca
        // Cola 1 L", whose barcode 7752222 does not contain it either.
        QTest::newRow("accent typed where the name has none") << "cóca 500" << QStringList{"Coca Cola 500 ml"};
    }

    void searchMatchesEveryWordInNameBarcodeOrSku()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        OpenDatabase db;
        seedCompanies();
        ProductRepo repo(testDatabase(), company, mainBranch);
        runTask(repo.save(product("p1", "Coca Cola 500 ml", "7751111"), true));
        runTask(repo.save(product("p2", "Coca Cola 1 L", "7752222"), true));
        runTask(repo.save(product("p3", "Inca Kola 500 ml", "7750333", "SKU-IK"), true));
        runTask(repo.save(product("p7", "Azúcar rubia 1 kg", "7750444"), true));
        runTask(repo.save(product("p8", "Galletas Niño", "7750555"), true));
        Product inactive = product("p4", "galletas soda");
        inactive.active = false;
        runTask(repo.save(inactive, true));
        Product deleted = product("p5", "Coca Cola borrada");
        // The product is saved before it is removed so that its row really exists with the deleted
        // flag set; the search has to filter it out, not merely fail to find it.
        runTask(repo.save(deleted, true));
        runTask(repo.remove(deleted));
        auto other = product("p6", "Coca Cola 500 ml de otra empresa");
        other.companyId = "c2";
        runTask(ProductRepo(testDatabase(), "c2", "b-c2").save(other, true));

        QCOMPARE(names(runTask(repo.search(query))), found);
    }

    void searchByCategoryAndBranchStock()
    {
        OpenDatabase db;
        seedCompanies();
        ProductRepo repo(testDatabase(), company, mainBranch);
        // The blanks around the name are trimmed before it is stored, and the returned category
        // carries the trimmed name together with the id that products refer to.
        const Category drinks = runTask(repo.addCategory("  Bebidas "));
        QCOMPARE(drinks.name, QStringLiteral("Bebidas"));
        Product cola = product("p1", "Cola");
        cola.categoryId = drinks.id;
        // Saving a new product turns this figure into stock of the repository's own branch,
        // b-main. A repository for another branch of the same company sees the same product with
        // its own stock.
        cola.stock = 7;
        runTask(repo.save(cola, true));
        runTask(repo.save(product("p2", "Pan"), true));

        // An empty query sets no word condition, so the category alone decides: Cola is listed and
        // Pan, which has no category, is not.
        const QList<Product> inCategory = runTask(repo.search({}, drinks.id));
        QCOMPARE(names(inCategory), QStringList{"Cola"});
        QCOMPARE(inCategory.at(0).stock, 7.0);
        QCOMPARE(inCategory.at(0).categoryId, std::optional<QString>(drinks.id));
        // Another branch never stocked it: 0, whatever products.stock holds.
        const QList<Product> elsewhere = runTask(ProductRepo(testDatabase(), company, otherBranch).search("cola"));
        QCOMPARE(elsewhere.at(0).stock, 0.0);
        QCOMPARE(sqlValue("SELECT stock FROM products WHERE id = 'p1'").toDouble(), 7.0);
    }

    void byBarcode()
    {
        OpenDatabase db;
        seedCompanies();
        ProductRepo repo(testDatabase(), company, mainBranch);
        Product p = product("p1", "Leche", "7750001");
        p.stock = 3;
        runTask(repo.save(p, true));
        Product inactive = product("p2", "Inactivo", "7750002");
        inactive.active = false;
        runTask(repo.save(inactive, true));
        Product gone = product("p3", "Borrado", "7750003");
        runTask(repo.save(gone, true));
        runTask(repo.remove(gone));
        Product foreign = product("p4", "Ajeno", "7750004");
        foreign.companyId = "c2";
        runTask(ProductRepo(testDatabase(), "c2", "b-c2").save(foreign, true));
        runTask(repo.save(product("p5", "Mayus", "ABC1"), true));

        // Blanks and a tab around the code are ignored, as the second argument list below shows
        // for codes made of blanks alone, which find nothing.
        const auto found = runTask(repo.byBarcode("  7750001\t"));
        QVERIFY(found.has_value());
        QCOMPARE(found->id, QStringLiteral("p1"));
        QCOMPARE(found->stock, 3.0);
        // Unlike the word search, the lookup wants the whole code in its exact case. The codes
        // belong in turn to an inactive product, a deleted one and one of another company;
        // "775000" is a mere prefix of 7750001, "abc1" differs from ABC1 in case, and the last two
        // are blank.
        for (const char* code : {"7750002", "7750003", "7750004", "775000", "abc1", "", "   "})
            QVERIFY2(!runTask(repo.byBarcode(code)).has_value(), code);
        QVERIFY(runTask(repo.byBarcode("ABC1")).has_value());
    }

    void initialStock_data()
    {
        QTest::addColumn<double>("stock");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("twelve") << 12.0;
    }

    void initialStock()
    {
        QFETCH(double, stock);
        OpenDatabase db;
        seedCompanies();
        ProductRepo repo(testDatabase(), company, mainBranch);
        Product p = product("p1", "Arroz");
        p.stock = stock;
        runTask(repo.save(p, true));

        const auto rows = sqlRows("SELECT * FROM product_stocks");
        const auto movements = runTask(repo.movementsOf("p1"));
        // A product that starts at zero writes its own row and nothing else. The missing stock row
        // reads as zero later, so there is no need for a row or a movement that says nothing.
        if (stock == 0) {
            QVERIFY(rows.isEmpty());
            QVERIFY(movements.isEmpty());
            QCOMPARE(queue(), QStringList{"products/p1"});
            return;
        }
        QCOMPARE(rows.size(), 1);
        // The id of a stock row is the product id and the branch id joined by a colon, as in
        // stockId(), so a product has one predictable row per branch.
        QCOMPARE(rows[0]["id"].toString(), QStringLiteral("p1:b-main"));
        QCOMPARE(rows[0]["company_id"].toString(), company);
        QCOMPARE(rows[0]["branch_id"].toString(), mainBranch);
        QCOMPARE(rows[0]["stock"].toDouble(), 12.0);
        QCOMPARE(rows[0]["synced"].toInt(), 0);
        QCOMPARE(movements.size(), 1);
        QCOMPARE(movements[0].type, QStringLiteral("inicial"));
        QCOMPARE(movements[0].quantity, 12.0);
        QCOMPARE(movements[0].stockAfter, 12.0);
        QCOMPARE(movements[0].note, QStringLiteral("Stock inicial"));
        QCOMPARE(movements[0].reference, QString(""));
        // The id of the movement is generated, so it is read back to build the expected queue. One
        // save with stock 12 queues three rows: the movement, the branch stock and the product.
        const QString movementId = sqlValue("SELECT id FROM inventory_movements").toString();
        QCOMPARE(queue(), (QStringList{"inventory_movements/" + movementId, "product_stocks/p1:b-main", "products/p1"}));
    }

    void editingAProductWritesNoMovement()
    {
        OpenDatabase db;
        seedCompanies();
        ProductRepo repo(testDatabase(), company, mainBranch);
        Product p = product("p1", "Azucar");
        p.stock = 5;
        runTask(repo.save(p, true));
        Product read = runTask(repo.search("azucar")).at(0);
        read.name = "Azucar rubia";
        // The changed stock has to be ignored when an existing product is saved. Stock moves
        // through adjustStock() or applyStockDelta(), so accepting 40 here would change the
        // quantity without a movement to explain it.
        read.stock = 40;
        runTask(repo.save(read, false));
        // The one movement is the "inicial" written when the product was created with stock 5.
        QCOMPARE(runTask(repo.movementsOf("p1")).size(), 1);
        const Product again = runTask(repo.search("rubia")).at(0);
        QCOMPARE(again.stock, 5.0); // the branch stock, untouched
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM products").toInt(), 1);
    }

    void adjustStock()
    {
        OpenDatabase db;
        seedCompanies();
        ProductRepo repo(testDatabase(), company, mainBranch);
        Product p = product("p1", "Aceite");
        p.stock = 2;
        runTask(repo.save(p, true));
        clearQueue();
        // The change is relative and may take the stock below zero: 2 - 3 = -1. The negative
        // change is recorded as "ajuste", while the change of 0 that follows is recorded as
        // "ingreso" and still writes a movement with the stock unchanged at -1.
        runTask(repo.adjustStock(p, "merma", -3));
        runTask(repo.adjustStock(p, "", 0));
        // Sorting by rowid gives the order of insertion even if two movements are written within
        // the same millisecond. Index 0 is the initial movement of 2, so the adjustments are at 1
        // and 2.
        const auto movements = sqlRows("SELECT type, quantity, stock_after, note FROM inventory_movements "
                                       "ORDER BY rowid");
        QCOMPARE(movements.size(), 3);
        QCOMPARE(movements[1]["type"].toString(), QStringLiteral("ajuste"));
        QCOMPARE(movements[1]["quantity"].toDouble(), -3.0);
        QCOMPARE(movements[1]["stock_after"].toDouble(), -1.0);
        QCOMPARE(movements[1]["note"].toString(), QStringLiteral("merma"));
        QCOMPARE(movements[2]["type"].toString(), QStringLiteral("ingreso"));
        QCOMPARE(movements[2]["quantity"].toDouble(), 0.0);
        QCOMPARE(movements[2]["stock_after"].toDouble(), -1.0);
        QCOMPARE(runTask(repo.search("aceite")).at(0).stock, -1.0);
        // One queue row per touched row: the stock row once, two movements.
        QCOMPARE(queue().size(), 3);
        QCOMPARE(queue().count("product_stocks/p1:b-main"), 1);
    }

    void applyStockDeltaRevivesADeletedRowAndJoinsTheTransaction()
    {
        OpenDatabase db;
        seedCompanies();
        // The stock row is planted before the product exists, marked as deleted and synced and
        // holding 4, so that the later checks can tell whether a change revives it or starts again
        // from nothing.
        runTask(testDatabase().run([](SqlExecutor& ex) {
            ex.exec("INSERT INTO product_stocks (id, company_id, product_id, branch_id, stock, updated_at, deleted, "
                    "synced) VALUES ('p1:b-main', 'c1', 'p1', 'b-main', 4, 0, 1, 1)");
        }));
        // A deleted row counts as stock 0 for reads ...
        runTask(ProductRepo(testDatabase(), company, mainBranch).save(product("p1", "Sal"), true));
        QCOMPARE(runTask(ProductRepo(testDatabase(), company, mainBranch).search("sal")).at(0).stock, 0.0);
        // ... but its stock is the starting point of the next change.
        const double after = runTask(testDatabase().transaction([](SqlExecutor& ex) {
            return ProductRepo::applyStockDelta(ex, "b-main", "c1", "p1", 1);
        }));
        QCOMPARE(after, 5.0);
        const auto row = sqlRows("SELECT stock, deleted, synced FROM product_stocks").at(0);
        QCOMPARE(row["deleted"].toInt(), 0);
        QCOMPARE(row["synced"].toInt(), 0);

        // Inside a transaction that fails, nothing of it stays.
        try {
            // Before the throw, b-main stands at 15 and b-2 has a new row with 10. Afterwards the
            // single row with 5 is left and b-2 has no queue entry, so the queue is written in the
            // same transaction as the stock.
            runTask(testDatabase().transaction([](SqlExecutor& ex) {
                ProductRepo::applyStockDelta(ex, "b-main", "c1", "p1", 10);
                ProductRepo::applyStockDelta(ex, "b-2", "c1", "p1", 10);
                throw SqlError("fallo");
            }));
            QFAIL("expected the failure");
        } catch (const SqlError&) {
        }
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM product_stocks").toInt(), 1);
        QCOMPARE(sqlValue("SELECT stock FROM product_stocks").toDouble(), 5.0);
        QCOMPARE(queue().count("product_stocks/p1:b-2"), 0);
        QCOMPARE(ProductRepo::stockId("p", "b"), QStringLiteral("p:b"));
    }

    void movementsOfKeepsTheNewest100OfThisBranch()
    {
        OpenDatabase db;
        seedCompanies();
        // Movement i is dated 1000 + i, from 1000 to 1104. The last two rows are dated 99999, so
        // either of them would head the list if the branch or the deleted flag were not taken into
        // account.
        auto work = [](SqlExecutor& ex) {
            for (int i = 0; i < 105; ++i)
                ex.exec("INSERT INTO inventory_movements (id, company_id, product_id, branch_id, type, quantity, "
                        "stock_after, date, updated_at) VALUES (?, 'c1', 'p1', 'b-main', 'ingreso', ?, ?, ?, 0)",
                        {QString("m%1").arg(i), i, i, 1000 + i});
            ex.exec("INSERT INTO inventory_movements (id, company_id, product_id, branch_id, type, quantity, "
                    "stock_after, date, updated_at) VALUES ('x', 'c1', 'p1', 'b-2', 'ingreso', 1, 1, 99999, 0)");
            ex.exec("INSERT INTO inventory_movements (id, company_id, product_id, branch_id, type, quantity, "
                    "stock_after, date, updated_at, deleted) VALUES ('d', 'c1', 'p1', 'b-main', 'ingreso', 1, 1, "
                    "99999, 0, 1)");
        };
        runTask(testDatabase().run(std::move(work)));
        const auto movements = runTask(ProductRepo(testDatabase(), company, mainBranch).movementsOf("p1"));
        // Of the 105 movements the newest 100 stay, newest first: quantities 104 down to 5, with 0
        // to 4 cut off.
        QCOMPARE(movements.size(), 100);
        QCOMPARE(movements.first().quantity, 104.0);
        QCOMPARE(movements.last().quantity, 5.0);
        QCOMPARE(movements.first().date.toMSecsSinceEpoch(), 1104);
    }

    void lowStockAtTheMinimum()
    {
        OpenDatabase db;
        seedCompanies();
        ProductRepo repo(testDatabase(), company, mainBranch);
        // A product is low when it is active, has a minimum above zero and its stock is at or
        // below that minimum. "no-min" shows that a minimum of 0 switches the warning off even at
        // -2, "at-min" that 5 of 5 already counts, and "never" has no stock row at all.
        const struct {
            const char* id;
            double stock, min;
            bool active;
        } cases[] = {{"at-min", 5, 5, true},  {"above", 6, 5, true},     {"no-min", -2, 0, true},
                     {"below", 1, 5, true},   {"inactive", 0, 5, false}, {"never", 0, 2, true}};
        for (const auto& c : cases) {
            Product p = product(c.id, c.id);
            // A new product starts at zero or more; a stock below zero comes later.
            p.stock = std::max(c.stock, 0.0);
            p.minStock = c.min;
            p.active = c.active;
            runTask(repo.save(p, true));
            if (c.stock < 0)
                runTask(repo.adjustStock(p, QString(), c.stock));
        }
        // The stocks of the three are 0, 1 and 5, so the list runs from the lowest stock up.
        QCOMPARE(names(runTask(repo.lowStock())), (QStringList{"never", "below", "at-min"}));
        // In another branch nothing is stocked: every active product with a minimum.
        QCOMPARE(names(runTask(ProductRepo(testDatabase(), company, otherBranch).lowStock())).size(), 4);
    }

    void stockByBranchListsEveryLiveBranchMainFirst()
    {
        OpenDatabase db;
        seedCompanies();
        ProductRepo repo(testDatabase(), company, mainBranch);
        runTask(repo.save(product("p1", "Fideos"), true));
        // Adjusting through a repository for b-3 creates the stock row there. The product is built
        // anew with the same id, because the row is found by id and not by the object that was
        // saved.
        runTask(ProductRepo(testDatabase(), company, "b-3").adjustStock(product("p1", "Fideos"), "", 4));
        // Principal and almacen have no stock row for the product and are still listed with 0. The
        // deleted branch and the one of c2 are missing, and after the main branch the names are
        // sorted without regard to case.
        const auto stocks = runTask(repo.stockByBranch("p1"));
        QStringList seen;
        for (const BranchStock& s : stocks)
            seen << QString("%1=%2").arg(s.branch.name).arg(s.stock);
        QCOMPARE(seen, (QStringList{"Principal=0", "almacen=0", "Barranco=4"}));
    }

    void categories()
    {
        OpenDatabase db;
        seedCompanies();
        ProductRepo repo(testDatabase(), company, mainBranch);
        Category snacks = runTask(repo.addCategory("snacks"));
        const Category drinks = runTask(repo.addCategory("Bebidas"));
        runTask(repo.addCategory("Bebidas")); // duplicates are allowed here
        QCOMPARE(runTask(repo.categories()).size(), 3);

        // The category passed in is updated too, so the caller's object carries the trimmed name
        // without being read again. This is why snacks is not const.
        runTask(repo.renameCategory(snacks, "  Abarrotes "));
        QCOMPARE(snacks.name, QStringLiteral("Abarrotes"));
        QCOMPARE(runTask(repo.categories()).first().name, QStringLiteral("Abarrotes"));

        for (const char* id : {"p1", "p2"}) {
            Product p = product(id, id);
            p.categoryId = drinks.id;
            runTask(repo.save(p, true));
        }
        Product gone = product("p3", "p3");
        gone.categoryId = drinks.id;
        runTask(repo.save(gone, true));
        // p3 keeps its category id after removal, but the count below covers live products and
        // gives 2, not 3.
        runTask(repo.remove(gone));
        QCOMPARE(runTask(repo.categoryProductCount(drinks.id)), 2);

        clearQueue();
        // Takes the category off the live products and queues each product it changed. The removed
        // p3 is left as it was and is not queued, so its row still names the category.
        runTask(repo.deleteCategory(drinks));
        QCOMPARE(runTask(repo.categoryProductCount(drinks.id)), 0);
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM products WHERE category_id IS NULL").toInt(), 2);
        QCOMPARE(sqlValue("SELECT category_id FROM products WHERE id = 'p3'").toString(), drinks.id);
        QCOMPARE(queue(), (QStringList{"categories/" + drinks.id, "products/p1", "products/p2"}));
        QStringList left;
        for (const Category& c : runTask(repo.categories()))
            left << c.name;
        // The second "Bebidas" survives because a category is deleted by id; another one of the
        // same name is not affected.
        QCOMPARE(left, (QStringList{"Abarrotes", "Bebidas"}));
    }

    void rowsAreStampedAndNeverRemoved()
    {
        OpenDatabase db;
        seedCompanies();
        ProductRepo repo(testDatabase(), company, mainBranch);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        runTask(repo.save(product("p1", "Te"), true));
        // Marks the row as synced by hand, so that finding 0 after the removal proves that
        // remove() reset the flag and did not just leave the value of the first save.
        runTask(testDatabase().run([](SqlExecutor& ex) { ex.exec("UPDATE products SET synced = 1"); }));
        runTask(repo.remove(product("p1", "Te")));
        const auto row = sqlRows("SELECT deleted, synced, updated_at, barcode FROM products").at(0);
        QCOMPARE(row["deleted"].toInt(), 1);
        QCOMPARE(row["synced"].toInt(), 0);
        QVERIFY(row["updated_at"].toLongLong() >= before);
        QCOMPARE(row["barcode"].toString(), QString("")); // an empty field is stored as ""
        QVERIFY(runTask(repo.search()).isEmpty());
    }

    // Values no shop can have are refused with their message, and nothing is
    // written: no product row, no phantom stock row, no queue entry.
    void impossibleValuesAreRefusedBeforeWriting()
    {
        OpenDatabase db;
        seedCompanies();
        ProductRepo repo(testDatabase(), company, mainBranch);
        // p1 exists so that the adjustments below get past the check for an unknown product and
        // are refused for the branch or for the number.
        runTask(repo.save(product("p1", "Arroz"), true));
        runTask(testDatabase().run([](SqlExecutor& ex) {
            // The rows of c2 are written directly and before the snapshot, so a refusal has to
            // come from comparing companies and not from a missing id.
            ex.exec("INSERT INTO categories (id, company_id, name, updated_at) VALUES ('cat-c2', 'c2', 'Ajena', 0)");
            ex.exec("INSERT INTO products (id, company_id, name, updated_at) VALUES ('p-c2', 'c2', 'Ajeno', 0)");
        }));
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Makes a write that differs from a valid new product in whatever the change does, so the
        // message can be traced to that one value. The repository is captured by reference and has
        // to outlive the returned function; here both repositories are declared before the list of
        // cases.
        auto saving = [](const ProductRepo& r, std::function<void(Product&)> change, bool isNew = true) {
            return [&r, change, isNew] {
                Product p = product("nuevo", "Nuevo");
                change(p);
                runTask(r.save(p, isNew));
            };
        };
        // Constructing a repository for a branch that does not exist is accepted. The refusal
        // comes with the first write that would put stock there.
        const ProductRepo nowhere(testDatabase(), company, "b-x");
        struct Case {
            const char* name;
            std::function<void()> write;
            QString message;
        };
        const QList<Case> cases{
            {"empty name", saving(repo, [](Product& p) { p.name = "   "; }), "Falta el nombre del producto."},
            {"ten million characters", saving(repo, [](Product& p) { p.name = QString(10'000'000, 'a'); }),
             "El nombre del producto no puede tener más de 200 caracteres."},
            {"long description", saving(repo, [](Product& p) { p.description = QString(1001, 'd'); }),
             "La descripción no puede tener más de 1000 caracteres."},
            {"price -5", saving(repo, [](Product& p) { p.salePrice = -5; }),
             "El precio de venta no puede ser menor que cero."},
            {"price +Inf", saving(repo, [inf](Product& p) { p.salePrice = inf; }),
             "El precio de venta no es un número válido."},
            {"cost NaN", saving(repo, [nan](Product& p) { p.costPrice = nan; }),
             "El precio de costo no es un número válido."},
            {"wholesale -1", saving(repo, [](Product& p) { p.wholesalePrice = -1; }),
             "El precio por mayor no puede ser menor que cero."},
            {"stock +Inf", saving(repo, [inf](Product& p) { p.stock = inf; }), "El stock no es un número válido."},
            {"minimum -1", saving(repo, [](Product& p) { p.minStock = -1; }),
             "El stock mínimo no puede ser menor que cero."},
            {"unknown category", saving(repo, [](Product& p) { p.categoryId = "cat-x"; }),
             "La categoría no existe en esta empresa."},
            {"another company's category", saving(repo, [](Product& p) { p.categoryId = "cat-c2"; }),
             "La categoría no existe en esta empresa."},
            {"another company's product", saving(repo, [](Product& p) { p.id = "p-c2"; }, false),
             "El producto no pertenece a esta empresa."},
            {"initial stock in an unknown branch", saving(nowhere, [](Product& p) { p.stock = 5; }),
             "La sucursal no existe en esta empresa."},
            {"adjusting an unknown product", [&] { runTask(repo.adjustStock(product("fantasma", "X"), "", -1)); },
             "El producto no existe en esta empresa."},
            {"adjusting in an unknown branch", [&] { runTask(nowhere.adjustStock(product("p1", "Arroz"), "", 1)); },
             "La sucursal no existe en esta empresa."},
            {"adjusting by +Inf", [&] { runTask(repo.adjustStock(product("p1", "Arroz"), "", inf)); },
             "El cambio de stock no es un número válido."},
            {"empty category", [&] { runTask(repo.addCategory("  ")); }, "Falta el nombre de la categoría."},
            {"deleting another company's product", [&] { runTask(repo.remove(product("p-c2", "Ajeno"))); },
             "El producto no existe en esta empresa."},
        };
        // Turns the contents of the five tables into text, with all their columns. An extra row
        // shows up as a difference, and so does a changed stamp or flag in an existing one.
        auto snapshot = [] {
            QStringList out;
            for (const char* table : {"products", "product_stocks", "inventory_movements", "categories", "sync_queue"})
                for (const QVariantMap& r : sqlRows(QString("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
                    QStringList fields;
                    for (auto it = r.begin(); it != r.end(); ++it)
                        fields << it.key() + "=" + it.value().toString();
                    out << QString(table) + ": " + fields.join(",");
                }
            return out;
        };
        // One snapshot serves all the cases, since none may change anything. A write that slips
        // through fails the test at the case that made it.
        const QStringList before = snapshot();
        for (const Case& c : cases) {
            QString message;
            try {
                // A write that is wrongly accepted leaves the message empty, which differs from
                // the expected text. Errors of other types are not caught here and end the test.
                c.write();
            } catch (const ArgumentError& e) {
                message = e.text();
            }
            QVERIFY2(message == c.message, qPrintable(QString(c.name) + ": " + message));
            QVERIFY2(snapshot() == before, c.name);
        }
    }

    void pricesAreStoredAsWholeCents()
    {
        OpenDatabase db;
        seedCompanies();
        Product p = product("p1", "  Galletas  ");
        // 2.675 and 1.005 have no exact binary form and are held slightly below their written
        // value, so rounding the stored number strictly would give 2.67 and 1.00. The expected
        // 2.68 and 1.01 require rounding the decimal value, with halves going up.
        p.salePrice = 0.555;
        p.wholesalePrice = 2.675;
        p.costPrice = 1.005;
        runTask(ProductRepo(testDatabase(), company, mainBranch).save(p, true));
        const QVariantMap row = sqlRows("SELECT name, sale_price, wholesale_price, cost_price FROM products").at(0);
        QCOMPARE(row["name"].toString(), QStringLiteral("Galletas"));
        QCOMPARE(row["sale_price"].toDouble(), 0.56);
        QCOMPARE(row["wholesale_price"].toDouble(), 2.68);
        QCOMPARE(row["cost_price"].toDouble(), 1.01);
    }

    // The index only narrows: every query gives exactly what LIKE gives over
    // every row, for words long and short, wildcards, quotes and letters
    // LIKE compares exactly (ñ/Ñ), on both ways of reading (rows found
    // through the index, or so many that the list walks the catalogue), in
    // pages and in one list.
    void wordSearchGivesExactlyTheLikeRule()
    {
        OpenDatabase db;
        seedCompanies();
        QList<QStringList> rows;
        // Words of three characters or more are found through the index: the
        // rare ones read the rows found, the common ones ("gloria", "77501":
        // more rows than a page reads that way) walk the catalogue's order
        // keeping the rows found. The others (and wildcards only) walk it
        // reading every row.
        for (int i = 0; i < ProductRepo::narrowPageRows + 200; ++i)
            rows << QStringList{QString("Leche Gloria %1 ml").arg(400 + i % 7), QString("77501%1").arg(i, 5, 10, QChar('0')),
                                QString("SKU-%1").arg(i, 5, 10, QChar('0')), i % 50 == 0 ? "0" : "1"};
        // The odd rows cover one trap each: ñ in both cases, "500ml" without a blank, quotes in a
        // name and a literal "%". "Atún Gloria" and "Zumo gloria" sort before and after the bulk
        // rows, so a walk that starts late or stops early loses one of them.
        rows << QStringList{"Ñandú de peluche", "", "", "1"} << QStringList{"ñandú mini", "", "", "1"}
             << QStringList{"Inca Kola 500ml", "", "IK-500", "1"} << QStringList{"Coca \"Cola\" 500 ml", "", "", "1"}
             << QStringList{"galletas", "", "", "0"} << QStringList{"Gl%ria falsa", "", "", "1"}
             << QStringList{"Atún Gloria", "", "", "1"} << QStringList{"Zumo gloria", "", "", "1"};
        insertProducts(rows);
        ProductRepo repo(testDatabase(), company, mainBranch);

        for (const char* q : {"gloria", "GLORIA leche", "le", "leche 4", "ñandú", "ÑANDÚ", "Ñandú", "77501",
                              "sku-00042", "%loria", "glo_ia", "g%a", "%", "_", "\"quote\"", "cola\"", "xyz",
                              "a b c", "500ml", "kola 500", "ola", "lec", "e", "atún", "zumo glo", "gloria 6",
                              "77501 9"}) {
            const QString query = QString::fromUtf8(q);
            const QStringList expected = likeReference(query);
            QVERIFY2(names(runTask(repo.search(query))) == expected, q);
            ProductFilter filter;
            filter.query = query;
            // 997 and, further down, 2500 put the page breaks in different places, so an error at
            // a break is unlikely to hide in both runs.
            QVERIFY2(names(allPages(repo, filter, 997)) == expected, q);
            QVERIFY2(runTask(repo.count(filter)) == int(expected.size()), q);
            // The same filter is used again for the active products, so the pages are checked with
            // the extra condition against a reference that applies it too.
            filter.activeOnly = true;
            QVERIFY2(names(allPages(repo, filter, 2500)) == likeReference(query, true), q);
        }
    }

    // Product lists are in Spanish order (accents and case ignored, ñ after
    // n), page after page, whichever way the rows are read: along the order
    // index (no word, or a word too short for the word index), or the rows
    // the word index found.
    void listsAreInSpanishOrder()
    {
        OpenDatabase db;
        seedCompanies();
        insertProducts({{"Limpieza total"}, {"ojo de buey"}, {"Lácteos del valle"}, {"ñandú de peluche"},
                        {"nube de azúcar"}, {"Ñoquis"}, {"Azúcar rubia"}, {"azucarera"}, {"Nuez moscada"},
                        {"lapicero"}, {"Ábaco"}, {"Óleo"}});
        ProductRepo repo(testDatabase(), company, mainBranch);
        // ñ counts as a letter between n and o, so "ñandú" follows "Nuez" instead of standing
        // among the n's. A blank sorts before a letter, which puts "Azúcar rubia" before
        // "azucarera".
        const QStringList everything{"Ábaco", "Azúcar rubia", "azucarera", "Lácteos del valle", "lapicero",
                                     "Limpieza total", "nube de azúcar", "Nuez moscada", "ñandú de peluche",
                                     "Ñoquis", "ojo de buey", "Óleo"};
        struct Case {
            const char* query;
            QStringList expected;
        };
        // The empty query, "e" and "de" are too short for the word index and walk the order index,
        // while "azucar" goes through the word index. Both ways have to give the same order.
        const QList<Case> cases{
            {"", everything},
            {"e", {"azucarera", "Lácteos del valle", "lapicero", "Limpieza total", "nube de azúcar", "Nuez moscada",
                   "ñandú de peluche", "ojo de buey", "Óleo"}},
            {"azucar", {"Azúcar rubia", "azucarera", "nube de azúcar"}},
            {"de", {"Lácteos del valle", "nube de azúcar", "ñandú de peluche", "ojo de buey"}},
        };
        for (const Case& c : cases) {
            ProductFilter filter;
            filter.query = QString::fromUtf8(c.query);
            QVERIFY2(names(allPages(repo, filter, 2)) == c.expected, c.query);
            QVERIFY2(names(runTask(repo.search(filter.query))) == c.expected, c.query);
        }
        // A rename moves the product, read either way.
        runTask(testDatabase().run([](SqlExecutor& ex) {
            // The name is changed in plain SQL, so the sort key and the word index have to follow
            // without help from the repository. The product moves from first place to last.
            ex.exec("UPDATE products SET name = 'Zócalo de azúcar' WHERE name = 'Ábaco'");
        }));
        ProductFilter all;
        QCOMPARE(names(allPages(repo, all, 5)).last(), QStringLiteral("Zócalo de azúcar"));
        ProductFilter sweet;
        sweet.query = QStringLiteral("azúcar");
        QCOMPARE(names(allPages(repo, sweet, 1)),
                 (QStringList{"Azúcar rubia", "azucarera", "nube de azúcar", "Zócalo de azúcar"}));
    }

    // A search decides its rows on their index entries: the entry follows
    // every edit a list filters on (activity, category, removal), and rows of
    // another company never come along.
    void searchFiltersFollowEveryEdit()
    {
        OpenDatabase db;
        seedCompanies();
        ProductRepo repo(testDatabase(), company, mainBranch);
        const Category dairy = runTask(repo.addCategory("Lácteos"));
        const Category pantry = runTask(repo.addCategory("Abarrotes"));
        Product milk = product("p1", "Leche Gloria");
        milk.categoryId = dairy.id;
        runTask(repo.save(milk, true));
        runTask(repo.save(product("p2", "Atún Gloria"), true));
        Product theirs = product("p3", "Leche Gloria de otra empresa");
        theirs.companyId = "c2";
        runTask(ProductRepo(testDatabase(), "c2", "b-c2").save(theirs, true));

        // Reads the list in pages of one row and checks it against count(). If the two disagree,
        // it returns a text such as "count 3" in place of the names, so the comparison fails and
        // shows the figure.
        const auto shown = [&](const QString& query, bool activeOnly, std::optional<QString> category) {
            ProductFilter filter;
            filter.query = query;
            filter.activeOnly = activeOnly;
            filter.categoryId = category;
            const QStringList paged = names(allPages(repo, filter, 1));
            const int counted = runTask(repo.count(filter));
            return counted == paged.size() ? paged : QStringList{QStringLiteral("count %1").arg(counted)};
        };
        QCOMPARE(shown("gloria", true, std::nullopt), (QStringList{"Atún Gloria", "Leche Gloria"}));
        QCOMPARE(shown("gloria", false, dairy.id), QStringList{"Leche Gloria"});

        milk.active = false;
        runTask(repo.save(milk, false));
        QCOMPARE(shown("gloria", true, std::nullopt), QStringList{"Atún Gloria"});
        QCOMPARE(shown("gloria", false, std::nullopt), (QStringList{"Atún Gloria", "Leche Gloria"}));

        milk.categoryId = pantry.id;
        // The product is still inactive from the step before, so the category checks from here on
        // leave activeOnly off; otherwise they would be empty for the wrong reason.
        runTask(repo.save(milk, false));
        QCOMPARE(shown("gloria", false, dairy.id), QStringList{});
        QCOMPARE(shown("gloria", false, pantry.id), QStringList{"Leche Gloria"});
        // A removed category takes itself off its products (their category
        // alone is written).
        runTask(repo.deleteCategory(pantry));
        QCOMPARE(shown("gloria", false, pantry.id), QStringList{});

        // Removed: its deleted flag alone is written.
        runTask(repo.remove(milk));
        QCOMPARE(shown("gloria", false, std::nullopt), QStringList{"Atún Gloria"});
        // Three rows and three entries remain, because the removed product keeps both, as does the
        // one of company c2.
        QCOMPARE(indexCheck(), QString("3/3"));
    }

    // Pages follow each other in the catalogue's order without a gap or a
    // repeat, also across many products of the same name.
    void pagesCoverTheCatalogueInOrder()
    {
        OpenDatabase db;
        seedCompanies();
        QList<QStringList> rows;
        // A hundred products share the name "agua" in two spellings that sort as equal, so pages
        // of 7 break many times inside the run. The cursor then has to tell equal names apart by
        // something other than the name.
        for (int i = 0; i < 150; ++i)
            rows << QStringList{i % 3 == 0 ? "agua" : (i % 3 == 1 ? "Agua" : QString("Zumo %1").arg(i)), "", "",
                                i % 10 == 0 ? "0" : "1"};
        insertProducts(rows);
        ProductRepo repo(testDatabase(), company, mainBranch);
        int pages = 0;
        const QList<Product> all = allPages(repo, ProductFilter{}, 7, &pages);
        QCOMPARE(names(all), names(runTask(repo.search())));
        QCOMPARE(all.size(), 150);
        QCOMPARE(pages, 22); // 150 / 7, rounded up
        // Repeated names cannot show whether a row came twice, so the ids are counted: 150
        // different ones mean that there is no gap and no repeat.
        QSet<QString> ids;
        for (const Product& p : all)
            ids.insert(p.id);
        QCOMPARE(ids.size(), 150);
        ProductFilter active;
        active.activeOnly = true;
        const QList<Product> shown = allPages(repo, active, 60);
        // Every tenth product is inactive, which takes 15 from 150.
        QCOMPARE(shown.size(), 135);
        QVERIFY(std::all_of(shown.begin(), shown.end(), [](const Product& p) { return p.active; }));
        QCOMPARE(runTask(repo.count(active)), 135);
        QCOMPARE(runTask(repo.count(ProductFilter{})), 150);
        // The exact page size: no page of nothing after it.
        const ProductPage one = runTask(repo.page(ProductFilter{}, std::nullopt, 150));
        QVERIFY(!one.next);
    }

    // Every write keeps the index in the same transaction: save, edit,
    // upsert, a pulled replacement, a rolled back write.
    void theIndexFollowsEveryWrite()
    {
        OpenDatabase db;
        seedCompanies();
        ProductRepo repo(testDatabase(), company, mainBranch);
        runTask(repo.save(product("p1", "Leche Gloria", "7751"), true));
        runTask(repo.save(product("p2", "Yogurt Laive", "7752"), true));
        QCOMPARE(names(runTask(repo.search("gloria"))), QStringList{"Leche Gloria"});
        runTask(repo.save(product("p1", "Leche Pura Vida", "7751"), false));
        QVERIFY(runTask(repo.search("gloria")).isEmpty());
        QCOMPARE(names(runTask(repo.search("pura"))), QStringList{"Leche Pura Vida"});
        // A pulled change replaces the row (a new rowid, no delete trigger).
        runTask(testDatabase().run([](SqlExecutor& ex) {
            // The old name must leave the index along with the old row. If its entry stayed
            // behind, "laive" would still be found or the index check at the end would fail.
            ex.exec("INSERT OR REPLACE INTO products (id, company_id, name, barcode, updated_at) "
                    "VALUES ('p2', 'c1', 'Yogurt Gloria fresa', '7752', 5)");
        }));
        QCOMPARE(names(runTask(repo.search("yogurt"))), QStringList{"Yogurt Gloria fresa"});
        QVERIFY(runTask(repo.search("laive")).isEmpty());
        // A failing write leaves neither the row nor its entry.
        try {
            runTask(testDatabase().transaction([](SqlExecutor& ex) {
                // The first insert succeeds and the second repeats its id and fails, so the row
                // and its index entry have to be rolled back together.
                ex.exec("INSERT INTO products (id, company_id, name, updated_at) VALUES ('p3', 'c1', 'Arroz', 0)");
                ex.exec("INSERT INTO products (id, company_id, name, updated_at) VALUES ('p3', 'c1', 'Arroz', 0)");
            }));
            QFAIL("expected a failure");
        } catch (const SqlError&) {
        }
        QVERIFY(runTask(repo.search("arroz")).isEmpty());
        QCOMPARE(indexCheck(), QString("2/2"));
    }

    // A file of the previous version gets its index filled by the upgrade.
    void upgradeFillsTheIndex()
    {
        TempDataFolder folder;
        // The older file is written and closed first, so that init() finds it in the folder and
        // upgrades it while opening.
        LegacyDatabase(folder.file("kalmora.db"), AppDatabase::schemaVersion - 1).close();
        runTask(testDatabase().init());
        QCOMPARE(indexCheck(), QString("3/3"));
        // The company and the name are read from the upgraded file, so the test does not depend on
        // what the older file contains beyond a product p1. The first word of its name is then
        // searched for.
        const QString legacyCompany = sqlValue("SELECT company_id FROM products WHERE id = 'p1'").toString();
        const QString name = sqlValue("SELECT name FROM products WHERE id = 'p1'").toString();
        const QString word = name.split(' ').first();
        ProductRepo repo(testDatabase(), legacyCompany, QString());
        QVERIFY(names(runTask(repo.search(word))).contains(name));
        // This test calls init() itself instead of using OpenDatabase, so it also closes the
        // database, before the temporary folder goes out of scope.
        runTask(testDatabase().close());
    }

    // The lookup goes straight to its row through the barcode index, whatever
    // other indexes the catalogue has (one led SQLite to read every row).
    void barcodeLookupUsesTheBarcodeIndex()
    {
        OpenDatabase db;
        auto plan = [](SqlExecutor& ex) {
            QStringList steps;
            // EXPLAIN QUERY PLAN describes how SQLite would run the statement without running it,
            // so the three arguments just fill the placeholders and need not match any row.
            for (const QVariantMap& r :
                 ex.select("EXPLAIN QUERY PLAN " + ProductRepo::_barcodeLookupSql(), {"b", "c", "775"}))
                steps << r.value("detail").toString();
            return steps;
        };
        const QStringList steps = runTask(testDatabase().run(plan));
        // The first step has to use both columns of the index. With company_id alone, SQLite would
        // still go through all the products of the company. If there are no steps, value(0) is
        // empty and the check fails cleanly.
        QVERIFY2(steps.value(0).contains("idx_products_company_barcode (company_id=? AND barcode=?)"),
                 qPrintable(steps.join(" / ")));
    }

    // A count up to a limit stops past it; the figure is exact below it.
    void countsUpToALimit()
    {
        OpenDatabase db;
        seedCompanies();
        QList<QStringList> rows;
        // Of the 1200 products, the 12 with i divisible by 100 are inactive, which leaves 1188.
        // The two rows of zumo bring the total to 1202.
        for (int i = 0; i < 1200; ++i)
            rows << QStringList{QString("Leche Gloria %1").arg(i), "", "", i % 100 == 0 ? "0" : "1"};
        rows << QStringList{"Zumo de naranja", "", "", "1"} << QStringList{"Zumo de piña", "", "", "1"};
        insertProducts(rows);
        ProductRepo repo(testDatabase(), company, mainBranch);
        struct Case {
            const char* query;
            bool activeOnly;
            int limit;
            int expected;
        };
        // The result is the real count or limit + 1, whichever is smaller, so a figure above the
        // limit means "more than that". With 1202 products, a limit of 1202 gives the exact 1202,
        // a limit of 1201 gives 1202 as one too many, and a limit of 0 gives 1.
        for (const Case& c : {Case{"gloria", false, 1000, 1001}, Case{"gloria", true, 1200, 1188},
                              Case{"zumo", false, 1000, 2}, Case{"", false, 1202, 1202}, Case{"", false, 1201, 1202},
                              Case{"", false, 0, 1}, Case{"gl", false, 1000, 1001}, Case{"xyz", false, 1000, 0}}) {
            ProductFilter filter;
            filter.query = c.query;
            filter.activeOnly = c.activeOnly;
            QVERIFY2(runTask(repo.countUpTo(filter, c.limit)) == c.expected,
                     qPrintable(QString("%1 up to %2").arg(c.query).arg(c.limit)));
        }
    }

    // Counts have a lane of their own: a page is read while a count waits,
    // a newer count stops the statement of a running one (and nothing on the
    // list's lane), and only the latest count asked for gives a figure.
    void onlyTheLatestCountIsCountedAndNoneDelaysAPage()
    {
        OpenDatabase db;
        seedCompanies();
        QList<QStringList> rows;
        // Two of three products are Gloria and the third is Florida, which makes 200 and 100.
        for (int i = 0; i < 300; ++i)
            rows << QStringList{QString(i % 3 ? "Leche Gloria %1" : "Atún Florida %1").arg(i), "", "", "1"};
        insertProducts(rows);
        ProductRepo repo(testDatabase(), company, mainBranch);
        ProductFilter gloria, florida, all;
        gloria.query = "gloria";
        florida.query = "florida";

        {
            // The holder runs no SQL here, so the three counts simply queue up behind it. The page
            // is read at once because it uses the other lane; if it shared this one, the call
            // would not return before the release.
            LaneHolder counting(testDatabase().counts(), false);
            QCOMPARE(runTask(repo.page(gloria, std::nullopt, 60)).products.size(), 60);
            // A QCoro task starts when it is called, so the three requests are made in this order
            // before any of them is awaited. By the time the lane is free the first two are out of
            // date and give no figure, not even a wrong one.
            QCoro::Task<std::optional<int>> first = repo.latestCount(gloria);
            QCoro::Task<std::optional<int>> second = repo.latestCount(florida);
            QCoro::Task<std::optional<int>> third = repo.latestCount(all);
            counting.finish();
            QCOMPARE(runTask(std::move(first)), std::nullopt);
            QCOMPARE(runTask(std::move(second)), std::nullopt);
            QCOMPARE(runTask(std::move(third)), std::optional<int>(300));
        }
        {
            // Both lanes are kept busy with statements, so an interrupt that reached the wrong
            // connection would be noticed by the holder of the list's lane.
            LaneHolder lists(testDatabase().reads(), true);
            LaneHolder counting(testDatabase().counts(), true);
            QCoro::Task<std::optional<int>> count = repo.latestCount(florida);
            QTRY_VERIFY(counting.interrupted->load());
            // The interrupted holder still occupies its lane, so the new count gets its turn after
            // this release and then gives the 100 Florida products.
            counting.finish();
            QCOMPARE(runTask(std::move(count)), std::optional<int>(100));
            lists.finish();
            // Checked after the list's holder has ended, so an interrupt arriving at any moment of
            // its run would have been noted.
            QVERIFY(!lists.interrupted->load());
        }
    }

    // A long read on the read lane does not hold up the main connection: a
    // barcode lookup answers while the lane is still busy.
    void barcodeLookupDoesNotWaitForTheReadLane()
    {
        OpenDatabase db;
        seedCompanies();
        ProductRepo repo(testDatabase(), company, mainBranch);
        runTask(repo.save(product("p1", "Leche Gloria", "7751"), true));
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto started = std::make_shared<std::atomic<bool>>(false);
        auto longRead = [release, started](SqlExecutor& ex) {
            started->store(true);
            while (!release->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return ex.scalar("SELECT count(*) FROM products").toInt();
        };
        // The coroutine writes to this local variable when the read ends, so the test releases the
        // read and waits for the flag before it returns.
        bool readDone = false;
        fireAndForget(readOnTheLane(longRead, &readDone));
        // Without this wait the lookup could run before the long read has begun, and the test
        // would prove nothing.
        QTRY_VERIFY(started->load());
        const std::optional<Product> found = runTask(repo.byBarcode("7751"));
        QVERIFY(found);
        // The read cannot end before the release below, so a lookup that had to wait for the lane
        // would never have come back to this line.
        QVERIFY(!readDone);
        release->store(true);
        QTRY_VERIFY(readDone);
    }
};

// Creates an application object without a GUI, which supplies the event loop that the tasks and
// the waiting macros need. The .moc file is included because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestProductRepo)
#include "test_product_repo.moc"
