// Goods received on one computer reach another through the real server:
// the receipt and its lines, the "compra" movement, the branch stock and the
// product's cost.

#include "server_fixture.h"

#include "data/app_database.h"
#include "data/goods_receipt_repo.h"
#include "data/report_repo.h"
#include "push_rules.h"
#include "services/sync/sync_service.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace SyncRows;

namespace {

// Two temporary folders play the two computers, while the process works through one shared
// database object, so useComputer() must reopen it on a folder before anything is read or written
// there. Rows go in through write(), which also queues them, and runSync() exchanges them with a
// server started inside the test. The second folder begins empty, so whatever is found in it came
// through the pull. The last test needs no server: it asks PushRules directly what an older
// program may be given.
const QString company = QStringLiteral("c-shop");

void useComputer(const QTemporaryDir& folder)
{
    // The same object is opened again below, so it has to leave the earlier folder first.
    runTask(testDatabase().close());
    runTask(testDatabase().initAt(folder.path()));
}

void runSync()
{
    // A new service for each run: no state in memory passes from one computer to the other.
    SyncService service{testDatabase()};
    service.timeouts = SyncTimeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(20000)};
    runTask(service.synchronizeCompany(company));
}

// The statement and its queue entry share one transaction, so neither is stored without the other.
// The id must be the one the SQL writes; nothing here compares them.
void write(const QString& table, const QString& id, const QString& sql, const QVariantList& args = {})
{
    auto work = [=](SqlExecutor& ex) {
        ex.exec(sql, args);
        AppDatabase::enqueueSync(ex, company, table, id);
    };
    runTask(testDatabase().transaction(std::move(work)));
}

} // namespace

class TestServerGoodsReceipts : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPostgres> m_db;
    std::string m_key;

private slots:
    void initTestCase()
    {
        // An exception leaving a slot would end the program. Turned into a failure here, it makes
        // Qt Test skip the test functions.
        try {
            m_db = std::make_unique<TempPostgres>();
            m_key = addKey(*m_db, {company});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void receiptTravelsToTheOtherComputer()
    {
        ServerProcess server(*m_db);
        // Stays in scope for the syncs of both computers.
        SyncServerSettings settings(server.url(), QString::fromStdString(m_key));
        QTemporaryDir first, second;

        useComputer(first);
        write("companies", company, "INSERT INTO companies (id, name, updated_at) VALUES (?, 'Bodega Norte', 100)",
              {company});
        write("branches", "b-1", "INSERT INTO branches (id, company_id, name, is_main, updated_at) "
                                 "VALUES ('b-1', ?, 'Principal', 1, 100)",
              {company});
        write("suppliers", "sup-1", "INSERT INTO suppliers (id, company_id, name, updated_at) "
                                    "VALUES ('sup-1', ?, 'Molinos Ñaña', 100)",
              {company});
        write("products", "p-arroz",
              "INSERT INTO products (id, company_id, name, sale_price, cost_price, updated_at) "
              "VALUES ('p-arroz', ?, 'Arroz', 4.5, 2.0, 100)",
              {company});
        // The row's id joins product and branch with a colon. These 10 units at cost 2.0 are the
        // old side of the average checked below.
        write("product_stocks", "p-arroz:b-1",
              "INSERT INTO product_stocks (id, company_id, product_id, branch_id, stock, updated_at) "
              "VALUES ('p-arroz:b-1', ?, 'p-arroz', 'b-1', 10, 100)",
              {company});
        GoodsReceipt receipt;
        receipt.supplierId = QStringLiteral("sup-1");
        receipt.docNumber = QStringLiteral("F001-77");
        GoodsReceiptLine line;
        line.productId = QStringLiteral("p-arroz");
        line.quantity = 5;
        line.unitCost = 2.60;
        receipt.lines = {line};
        User user;
        user.id = QStringLiteral("u-1");
        user.name = QStringLiteral("Ana");
        // The receipt passed in has no id, so the returned one supplies it for the lookups on the
        // second computer.
        const GoodsReceipt stored =
            runTask(GoodsReceiptRepo(testDatabase(), company, QStringLiteral("b-1")).receive(receipt, user, CostMethod::weightedAverage));
        runSync();
        // An empty queue places any later gap on the receiving side. The test queued nothing for
        // the receipt itself; receive() must have.
        QCOMPARE(queueCount(company), 0);

        useComputer(second);
        runSync();
        // The total is 5 x 2.60, and a real number joined to text keeps its ".0".
        QCOMPARE(scalar("SELECT doc_number || '|' || supplier_name || '|' || total FROM goods_receipts WHERE id = ?",
                        {stored.id})
                     .toString(),
                 QStringLiteral("F001-77|Molinos Ñaña|13.0"));
        QCOMPARE(scalar("SELECT quantity || '|' || unit_cost FROM goods_receipt_items WHERE receipt_id = ?", {stored.id})
                     .toString(),
                 QStringLiteral("5.0|2.6"));
        QCOMPARE(scalar("SELECT stock FROM product_stocks WHERE id = 'p-arroz:b-1'").toDouble(), 15.0);
        // (10 x 2.00 + 5 x 2.60) / 15 = 2.20
        QCOMPARE(product("p-arroz").value("cost_price").toDouble(), 2.20);
        const ReportTable kardex =
            runTask(ReportRepo(testDatabase(), ReportScope{company, QStringLiteral("b-1"), ReportPeriod::today(), std::nullopt})
                        .kardex(QStringLiteral("p-arroz")));
        QCOMPARE(kardex.rows.last().at(1).toString(), QStringLiteral("Compra"));
        QCOMPARE(runTask(GoodsReceiptRepo(testDatabase(), company, QStringLiteral("b-1")).list(QStringLiteral("sup-1"))).size(), 1);
        // Closed while both folders still exist, since they are removed when the test returns.
        runTask(testDatabase().close());
    }

    // A program from before goods receipts is given neither their rows nor
    // the "compra" movements, whose type it would refuse.
    void olderProgramsAreNotGivenPurchases()
    {
        const std::string row = R"({"id":"m1","type":"compra","quantity":5})";
        // The limit lies between 17 and 18. A "venta" passes at 17, so the type decides and not
        // the table.
        QVERIFY(!PushRules::readableBy("inventory_movements", row, 17));
        QVERIFY(PushRules::readableBy("inventory_movements", row, 18));
        QVERIFY(PushRules::readableBy("inventory_movements", R"({"id":"m2","type":"venta"})", 17));
        QCOMPARE(QString::fromStdString(PushRules::rowFor("goods_receipts", R"({"id":"g1","total":5})", 17)),
                 QStringLiteral("{}"));
    }

    void cleanupTestCase() { m_db.reset(); }
};

QTEST_GUILESS_MAIN(TestServerGoodsReceipts)
#include "test_server_goods_receipts.moc"
