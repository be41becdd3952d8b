// Two and more real clients (the program's own SyncService, each on its own
// database file) against the real server on a PostgreSQL of its own.

#include "server_fixture.h"

#include "data/app_database.h"
#include "services/sync/sync_service.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace SyncRows;

namespace {

// All the tests use this one company id, so the key is made once and init() has to empty the
// server between tests.
const QString company = QStringLiteral("c-shop");

// The helpers below act on whichever folder was opened last, so each block of a test begins with
// this call.
void useComputer(const QTemporaryDir& folder)
{
    runTask(testDatabase().close());
    runTask(testDatabase().initAt(folder.path()));
}

// One complete run for the shop on the open computer. It throws when the run fails; syncFailure()
// is the variant for a test that expects that.
void runSync()
{
    SyncService service{testDatabase()};
    service.timeouts = SyncTimeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(20000)};
    runTask(service.synchronizeCompany(company));
}

// Gives the error's text, or an empty text when the run succeeded, so a test can go on and look at
// what a failed run left behind.
QString syncFailure()
{
    try {
        runSync();
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return {};
}

// A local write of any table: the statement, then the queue entry.
void write(const QString& table, const QString& id, const QString& sql, const QVariantList& args = {})
{
    // The values are captured by copy because the work is moved into the transaction. Row and
    // queue entry are written together: neither stays without the other.
    auto work = [=](SqlExecutor& ex) {
        ex.exec(sql, args);
        AppDatabase::enqueueSync(ex, company, table, id);
    };
    runTask(testDatabase().transaction(std::move(work)));
}

// The company row is written with a plain statement and a fixed id, without registering a shop, so
// no user or branch row comes with it.
void addShop()
{
    write("companies", company, "INSERT INTO companies (id, name, updated_at) VALUES (?, 'Bodega Norte', 100)",
          {company});
}

// A sale of one line on this computer: the sale, its item, the branch's
// stock row lowered and the movement, as the sales repository writes them.
void sell(const QString& saleId, const QString& productId, double quantity, qint64 at)
{
    // Stock rows are named product:branch, for example p-arroz:b-1. The row must be there before
    // the sale.
    const QString stockId = productId + ":b-1";
    auto work = [=](SqlExecutor& ex) {
        // The money is fixed at 3.81 + 0.69 = 4.50 and the number at 1, whatever the quantity.
        // What varies between calls is the ids, the quantity and the time.
        ex.exec("INSERT INTO sales (id, company_id, user_id, series, number, date, subtotal, tax, total, branch_id, "
                "updated_at) VALUES (?, ?, 'u-1', 'NV01', 1, ?, 3.81, 0.69, 4.5, 'b-1', ?)",
                {saleId, company, at, at});
        AppDatabase::enqueueSync(ex, company, "sales", saleId);
        ex.exec("INSERT INTO sale_items (id, company_id, sale_id, product_id, product_name, quantity, unit_price, "
                "total, updated_at) VALUES (?, ?, ?, ?, 'Arroz', ?, 4.5, 4.5, ?)",
                {saleId + "-i", company, saleId, productId, quantity, at});
        AppDatabase::enqueueSync(ex, company, "sale_items", saleId + "-i");
        // Lowers the figure already there instead of writing a new one, and marks the row as not
        // yet synced.
        ex.exec("UPDATE product_stocks SET stock = stock - ?, updated_at = ?, synced = 0 WHERE id = ?",
                {quantity, at, stockId});
        // Read after the update, inside the same transaction, so the movement records the stock
        // that this sale left: from 10, selling 1 gives a movement of -1 with 9 after it.
        const double after = ex.scalar("SELECT stock FROM product_stocks WHERE id = ?", {stockId}).toDouble();
        AppDatabase::enqueueSync(ex, company, "product_stocks", stockId);
        ex.exec("INSERT INTO inventory_movements (id, company_id, product_id, branch_id, type, quantity, stock_after, "
                "reference, date, updated_at) VALUES (?, ?, ?, 'b-1', 'venta', ?, ?, 'NV01-1', ?, ?)",
                {saleId + "-m", company, productId, -quantity, after, at, at});
        // The fourth queue entry of the sale. All four rows and their entries are committed
        // together, so a run cannot find half a sale.
        AppDatabase::enqueueSync(ex, company, "inventory_movements", saleId + "-m");
    };
    runTask(testDatabase().transaction(std::move(work)));
}

double stock(const QString& productId)
{
    return scalar("SELECT stock FROM product_stocks WHERE id = ?", {productId + ":b-1"}).toDouble();
}

double serverStock(const TempPostgres& db, const QString& productId)
{
    // The server keeps each row as JSON text, so the figure is taken out of the stored change and
    // cast to a number.
    auto conn = db.connect();
    PgResult r = conn->exec("SELECT (data::json->>'stock')::float8 FROM changes WHERE entity = 'product_stocks' "
                            "AND id = $1",
                            {(productId + ":b-1").toStdString()});
    // -1 stands for no stored row, which a stock of 0 could not be told from otherwise.
    return r.rows() ? r.real(0, 0) : -1;
}

// The number of changes of each logged request of that kind, in order.
QList<int> loggedChanges(const ServerProcess& server, const QString& request)
{
    QList<int> counts;
    // Only requests answered with 200 are counted. A line without a changes= figure would add 0 to
    // the list.
    for (const QString& line : server.logLines(request + " 200"))
        counts << QRegularExpression("changes=(\\d+)").match(line).captured(1).toInt();
    return counts;
}

} // namespace

class TestServerSync : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPostgres> m_db;
    // Made once for the shop and used by every test. The tables emptied in init() are not where it
    // is kept, so it stays valid.
    std::string m_key;

    // A server of the test's own, its log fresh; the settings point at it.
    std::unique_ptr<ServerProcess> server(QStringList args = {})
    {
        // Each test starts its own server on the shared PostgreSQL, so the requests a test counts
        // in the log are its own and options such as the page size can differ.
        return std::make_unique<ServerProcess>(*m_db, args);
    }

private slots:
    void initTestCase()
    {
        try {
            m_db = std::make_unique<TempPostgres>();
            m_key = addKey(*m_db, {company});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void init()
    {
        // Every test starts from an empty server.
        auto conn = m_db->connect();
        // The tests reuse the same company and row ids. Changes or marks left by an earlier test
        // would be pulled as if they belonged to this one.
        conn->exec("TRUNCATE changes, company_marks, stock_bases");
    }

    void productSaleAndItemsTravelBothWays()
    {
        auto s = server();
        SyncServerSettings settings(s->url(), QString::fromStdString(m_key));
        QTemporaryDir first, second;

        useComputer(first);
        addShop();
        write("products", "p-arroz",
              "INSERT INTO products (id, company_id, name, barcode, sale_price, updated_at) "
              "VALUES ('p-arroz', ?, 'Arroz', '7750001', 4.5, 100)",
              {company});
        write("product_stocks", "p-arroz:b-1",
              "INSERT INTO product_stocks (id, company_id, product_id, branch_id, stock, updated_at) "
              "VALUES ('p-arroz:b-1', ?, 'p-arroz', 'b-1', 10, 100)",
              {company});
        // Sold before the first sync, so the stock row and the sale go up in the same run, with 9
        // already in the row.
        sell("s-1", "p-arroz", 1, 200);
        runSync();
        QCOMPARE(queueCount(company), 0);

        useComputer(second);
        runSync();
        QCOMPARE(scalar("SELECT name FROM companies WHERE id = ?", {company}).toString(), QString("Bodega Norte"));
        QCOMPARE(product("p-arroz").value("barcode").toString(), QString("7750001"));
        QCOMPARE(scalar("SELECT total FROM sales WHERE id = 's-1'").toDouble(), 4.5);
        QCOMPARE(scalar("SELECT product_id FROM sale_items WHERE sale_id = 's-1'").toString(), QString("p-arroz"));
        // 10 - 1 = 9. The pulled movement must not be taken off again from a row that already
        // counts it.
        QCOMPARE(stock("p-arroz"), 9.0);

        // The other way: a product and a sale made on the second computer.
        write("products", "p-azucar",
              "INSERT INTO products (id, company_id, name, sale_price, updated_at) "
              "VALUES ('p-azucar', ?, 'Azucar', 3.2, 300)",
              {company});
        // The second computer sells from the stock it has just received: 9 - 2 = 7.
        sell("s-2", "p-arroz", 2, 300);
        runSync();

        useComputer(first);
        runSync();
        QCOMPARE(product("p-azucar").value("name").toString(), QString("Azucar"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM sale_items").toInt(), 2);
        QCOMPARE(scalar("SELECT quantity FROM sale_items WHERE sale_id = 's-2'").toDouble(), 2.0);
        // The first computer comes to 7 without having made the second sale itself.
        QCOMPARE(stock("p-arroz"), 7.0);
        // Rows received from the server must not be queued here, or they would be sent back again.
        QCOMPARE(queueCount(company), 0);
        runTask(testDatabase().close());
    }

    void queuedRowsArriveInRequestsOf200()
    {
        auto s = server();
        SyncServerSettings settings(s->url(), QString::fromStdString(m_key));
        QTemporaryDir first, second;
        useComputer(first);
        // 450 queued rows: the company and 449 products.
        addCompany(company, "Empresa", true);
        addProducts(company, "p-", 449);
        runSync();
        // 450 rows in requests of at most 200: 200 + 200 + 50. The list also fixes their order,
        // with the short request at the end.
        QCOMPARE(loggedChanges(*s, "POST /sync/push"), (QList<int>{200, 200, 50}));

        useComputer(second);
        runSync();
        QCOMPARE(scalar("SELECT COUNT(*) FROM products").toInt(), 449);
        // Numbering starts at p-0000, so this is the last of the 449 products, from the request of
        // 50.
        QCOMPARE(product("p-0448").value("name").toString(), QString("Producto p-0448"));
        runTask(testDatabase().close());
    }

    void stockFollowsTheMovements()
    {
        auto s = server();
        SyncServerSettings settings(s->url(), QString::fromStdString(m_key));
        QTemporaryDir first, second;

        useComputer(first);
        addShop();
        write("product_stocks", "p-arroz:b-1",
              "INSERT INTO product_stocks (id, company_id, product_id, branch_id, stock, updated_at) "
              "VALUES ('p-arroz:b-1', ?, 'p-arroz', 'b-1', 10, 100)",
              {company});
        // Explains the 10 units of p-arroz with a first movement. p-viejo below gets a stock row
        // alone, so the test covers both cases.
        write("inventory_movements", "m-0",
              "INSERT INTO inventory_movements (id, company_id, product_id, branch_id, type, quantity, stock_after, "
              "date, updated_at) VALUES ('m-0', ?, 'p-arroz', 'b-1', 'inicial', 10, 10, 100, 100)",
              {company});
        // Stock carried over from an old file: a row no movement explains.
        write("product_stocks", "p-viejo:b-1",
              "INSERT INTO product_stocks (id, company_id, product_id, branch_id, stock, updated_at) "
              "VALUES ('p-viejo:b-1', ?, 'p-viejo', 'b-1', 7, 100)",
              {company});
        runSync();
        useComputer(second);
        runSync();
        QCOMPARE(stock("p-arroz"), 10.0);
        QCOMPARE(stock("p-viejo"), 7.0);

        // Both computers of the branch sell 1 of each before syncing; the
        // second's clock is behind, so its stock row is the older one.
        useComputer(first);
        // The later time, 5000, belongs to the first computer; the second sells at 4000. If the
        // newest stock row simply won, one of the two sales would be lost.
        sell("s-a", "p-arroz", 1, 5000);
        useComputer(second);
        sell("s-b", "p-arroz", 1, 4000);
        sell("s-c", "p-viejo", 1, 4001);

        // In the first round the first computer sends its sale before the second has sent its own.
        // It needs the second round to receive them.
        for (int round = 0; round < 2; ++round) {
            useComputer(first);
            runSync();
            useComputer(second);
            runSync();
        }
        // 10 - 1 - 1 = 8. Each computer alone had reached 9, so taking either row whole would give
        // 9.
        QCOMPARE(stock("p-arroz"), 8.0);
        // 7 - 1 = 6: the starting 7, which has no movement behind it, must not be lost when the
        // sale's movement is applied.
        QCOMPARE(stock("p-viejo"), 6.0);
        useComputer(first);
        QCOMPARE(stock("p-arroz"), 8.0);
        QCOMPARE(stock("p-viejo"), 6.0);
        QCOMPARE(serverStock(*m_db, "p-arroz"), 8.0);
        QCOMPARE(serverStock(*m_db, "p-viejo"), 6.0);
        // The initial one and the three sales, each held once although the rounds were repeated.
        QCOMPARE(scalar("SELECT COUNT(*) FROM inventory_movements").toInt(), 4);
        runTask(testDatabase().close());
    }

    void joiningComputerCatchesUpPageByPage()
    {
        // Pages of 100 make 451 changes take several pulls within one run.
        auto s = server({"--max-changes", "100"});
        SyncServerSettings settings(s->url(), QString::fromStdString(m_key));
        QTemporaryDir first, joining, interrupted;

        useComputer(first);
        addCompany(company, "Empresa", true);
        addProducts(company, "p-", 450);
        runSync();

        // A new computer: one run, five pages, everything.
        useComputer(joining);
        runSync();
        QCOMPARE(scalar("SELECT COUNT(*) FROM products").toInt(), 450);
        QCOMPARE(scalar("SELECT COUNT(*) FROM companies").toInt(), 1);
        // The first computer's own run logged five pulls, which mid(5) skips. The rest are the
        // joining computer's: 4 x 100 + 51 = 451, the company and 450 products.
        QCOMPARE(loggedChanges(*s, "GET /sync/pull").mid(5), (QList<int>{100, 100, 100, 100, 51}));
        auto conn = m_db->connect();
        const qint64 last = conn->exec("SELECT last_mark FROM company_marks").integer(0, 0);
        // The mark kept on the computer equals the server's last one, so the next run starts after
        // everything already received.
        QCOMPARE(runTask(testDatabase().getPref("last_pull_" + company))->toLongLong(), last);

        // Each page is its own transaction: a row this computer cannot take
        // in the third page leaves the first two merged and the mark after them.
        // (p-0249 is the 251st change stored: the company row came first.)
        conn->exec("UPDATE changes SET data = replace(data, '\"name\"', '\"colour\":\"rojo\",\"name\"') "
                   "WHERE id = 'p-0249'");
        // Starts from nothing, as the joining computer did, but now the third page, changes 201 to
        // 300, holds a product with a column its table does not have.
        useComputer(interrupted);
        QVERIFY(!syncFailure().isEmpty());
        const int kept = scalar("SELECT COUNT(*) FROM products").toInt();
        // 200 changes were merged, and one of them was the company: 200 - 1 = 199 products.
        // Nothing of the third page stays, not even the rows before the bad one.
        QCOMPARE(kept, 199); // pages 1 and 2 less the company row
        const qint64 mark = runTask(testDatabase().getPref("last_pull_" + company))->toLongLong();
        // Skipping 199 marks gives the 200th change, the last of page 2. A mark beyond it would
        // make the next run pass over rows never stored.
        const qint64 page2End = conn->exec("SELECT mark FROM changes ORDER BY mark OFFSET 199 LIMIT 1").integer(0, 0);
        QCOMPARE(mark, page2End);
        runTask(testDatabase().close());
    }

    void cleanupTestCase()
    {
        // The servers were local to their tests and are already gone, so only the database is left
        // to stop.
        m_db.reset();
    }
};

QTEST_GUILESS_MAIN(TestServerSync)
#include "test_server_sync.moc"
