/*
 * Lets two shop computers, each with its own database, exchange changes through one fake sync
 * server. Rows are written together with their entries in the sync queue, a run uploads the queue
 * and fetches what the other side sent, and the checks then read the tables and the queue length.
 * The steps build on each other: the first computer fills the server, the second catches up, both
 * change data, and an edit is slipped in while an upload is still waiting. The timestamps 100,
 * 2000, 2500 and 3000 decide which version of a row is the newer one.
 */
#include "data/app_database.h"
#include "services/sync/sync_service.h"
#include "support/fake_sync_server.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace SyncRows;

namespace {

const QString company = QStringLiteral("c-shop");

// A computer of the shop: a database file of its own, open for the whole
// test beside the other computer's; both share one sync server.
struct Computer {
    // The folder is declared before the database, so it is destroyed after it. The destructor
    // closes the database first, and the directory is removed once nothing has it open.
    QTemporaryDir folder;
    AppDatabase db;

    Computer() { runTask(db.initAt(folder.path())); }
    ~Computer() { runTask(db.close()); }
};

// The service lives inside the coroutine and holds on to the database, so the database passed in
// must outlive the returned task.
QCoro::Task<void> runSync(AppDatabase& db)
{
    SyncService service{db};
    service.timeouts = SyncTimeouts{std::chrono::milliseconds(500), std::chrono::milliseconds(3000)};
    co_await service.synchronizeCompany(company);
}

void recordShopOn(AppDatabase& db)
{
    auto work = [](SqlExecutor& ex) {
        // The row and its queue entry are written by the same executor, so they commit or roll
        // back together. A row without its entry would not be uploaded.
        auto write = [&ex](const QString& table, const QString& id, const QString& sql, const QVariantList& args) {
            ex.exec(sql, args);
            AppDatabase::enqueueSync(ex, company, table, id);
        };
        write("companies", company, "INSERT INTO companies (id, name, updated_at) VALUES (?, 'Bodega Dos', 100)",
              {company});
        write("products", "p-arroz",
              "INSERT INTO products (id, company_id, name, barcode, sale_price, updated_at) "
              "VALUES ('p-arroz', ?, 'Arroz', '7750001', 4.5, 100)",
              {company});
        write("customers", "k-juan",
              "INSERT INTO customers (id, company_id, name, doc_number, updated_at) "
              "VALUES ('k-juan', ?, 'Juan Perez', '12345678', 100)",
              {company});
        // The amounts agree with each other: 2 x 4.5 = 9.0 on the item, and 7.63 + 1.37 = 9.0 on
        // the sale.
        write("sales", "s-1",
              "INSERT INTO sales (id, company_id, user_id, series, number, date, subtotal, tax, total, updated_at) "
              "VALUES ('s-1', ?, 'u-1', 'NV01', 1, 100, 7.63, 1.37, 9.0, 100)",
              {company});
        write("sale_items", "i-1",
              "INSERT INTO sale_items (id, company_id, sale_id, product_id, product_name, quantity, unit_price, "
              "total, updated_at) VALUES ('i-1', ?, 's-1', 'p-arroz', 'Arroz', 2, 4.5, 9.0, 100)",
              {company});
    };
    runTask(db.transaction(std::move(work)));
}

} // namespace

class TestSyncTwoComputers : public QObject {
    Q_OBJECT

private slots:
    void changesTravelBetweenComputers()
    {
        Computer first, second;
        FakeSyncServer server;
        SyncServerSettings settings(server);

        // First computer: a product created, a sale recorded.
        recordShopOn(first.db);
        runTask(runSync(first.db));
        QCOMPARE(queueCount(first.db, company), 0);

        // Second computer, empty, gets all of it in one run.
        runTask(runSync(second.db));
        QCOMPARE(scalar(second.db, "SELECT name FROM companies WHERE id = ?", {company}).toString(), QStringLiteral("Bodega Dos"));
        QCOMPARE(product(second.db, "p-arroz").value("barcode").toString(), QStringLiteral("7750001"));
        // A downloaded row arrives already marked as synced, and the empty queue below shows that
        // receiving rows does not queue them to be sent back.
        QCOMPARE(product(second.db, "p-arroz").value("synced").toInt(), 1);
        QCOMPARE(scalar(second.db, "SELECT total FROM sales WHERE id = 's-1'").toDouble(), 9.0);
        QCOMPARE(scalar(second.db, "SELECT quantity FROM sale_items WHERE sale_id = 's-1'").toDouble(), 2.0);
        QCOMPARE(scalar(second.db, "SELECT deleted FROM customers WHERE id = 'k-juan'").toInt(), 0);
        QCOMPARE(queueCount(second.db, company), 0);

        // First computer: the customer deleted, the product's price changed.
        auto changes = [](SqlExecutor& ex) {
            // Deletion is a flag on a row that stays in the table, which lets it travel like any
            // other update. The time 2000 makes it newer than the copy stamped 100.
            ex.exec("UPDATE customers SET deleted = 1, synced = 0, updated_at = 2000 WHERE id = 'k-juan'");
            AppDatabase::enqueueSync(ex, company, "customers", "k-juan");
            ex.exec("UPDATE products SET sale_price = 5.0, synced = 0, updated_at = 2000 WHERE id = 'p-arroz'");
            AppDatabase::enqueueSync(ex, company, "products", "p-arroz");
        };
        runTask(first.db.transaction(std::move(changes)));
        runTask(runSync(first.db));

        // Second computer: a customer added before its run; while the run
        // waits on its upload the cashier renames the product (newer than the
        // first computer's price change, not yet uploaded).
        auto newCustomer = [](SqlExecutor& ex) {
            ex.exec("INSERT INTO customers (id, company_id, name, updated_at) VALUES ('k-ana', ?, 'Ana Ruiz', 2500)",
                    {company});
            AppDatabase::enqueueSync(ex, company, "customers", "k-ana");
        };
        runTask(second.db.transaction(std::move(newCustomer)));
        server.setDelay("/sync/push", 500);
        // Earlier runs have already pushed, so their requests must be forgotten. Otherwise the
        // wait below would succeed at once and the edit would come too early.
        server.clearRequests();
        // A QCoro task starts at the call and hands back control at its first real wait. The event
        // loop turned by QTRY_VERIFY then carries it on to the upload.
        QCoro::Task<void> running = runSync(second.db);
        QTRY_VERIFY(server.received("/sync/push"));
        editProduct(second.db, company, "p-arroz", "Arroz Costeno", 3000);
        runTask(std::move(running));
        server.setDelay("/sync/push", 0);

        // The run that was interrupted by the edit still applies the deletion, but it leaves the
        // product alone: the local row is stamped 3000 and the incoming one 2000. The whole row
        // wins, so the price stays 4.5 and does not become 5.0.
        QCOMPARE(scalar(second.db, "SELECT deleted FROM customers WHERE id = 'k-juan'").toInt(), 1);
        QVariantMap arroz = product(second.db, "p-arroz");
        QCOMPARE(arroz.value("name").toString(), QStringLiteral("Arroz Costeno"));
        QCOMPARE(arroz.value("sale_price").toDouble(), 4.5);
        QCOMPARE(arroz.value("synced").toInt(), 0);
        // The new customer has left the queue and the rename remains. Finishing the upload must
        // not clear an entry made while it was under way.
        QCOMPARE(queueCount(second.db, company), 1);

        // The next run of the second computer uploads the rename ...
        runTask(runSync(second.db));
        QCOMPARE(queueCount(second.db, company), 0);
        QCOMPARE(product(second.db, "p-arroz").value("synced").toInt(), 1);

        // ... and the first computer receives it with the new customer.
        runTask(runSync(first.db));
        QCOMPARE(product(first.db, "p-arroz").value("name").toString(), QStringLiteral("Arroz Costeno"));
        QCOMPARE(scalar(first.db, "SELECT name FROM customers WHERE id = 'k-ana'").toString(), QStringLiteral("Ana Ruiz"));
        // After several runs in both directions the sale still has a single line, so repeated
        // syncing does not duplicate rows.
        QCOMPARE(scalar(first.db, "SELECT COUNT(*) FROM sale_items").toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSyncTwoComputers)
#include "test_sync_two_computers.moc"
