// Returns, payments split between methods and sales on credit made on one
// computer arrive on another through the real server: the second computer
// sees the same stock, what is left to return and the customer's balance.
// A computer of the version before returns is not given their movements.

#include "server_fixture.h"

#include "data/cash_session_repo.h"
#include "data/app_database.h"
#include "data/auth_repo.h"
#include "data/credit_repo.h"
#include "data/customer_repo.h"
#include "data/product_repo.h"
#include "data/records/branch.h"
#include "data/records/cart_line.h"
#include "data/return_repo.h"
#include "data/sale_repo.h"
#include "services/sync/sync_service.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Repositories here are built on testDatabase(), the one database of the process, so changing
// computer means closing its file and opening the one in the other folder. Whatever runs next
// reads and writes that folder.
void useComputer(const QTemporaryDir& folder)
{
    runTask(testDatabase().close());
    runTask(testDatabase().initAt(folder.path()));
}

// The service is built anew for each run, so what has been sent and received so far must come from
// the open database. The call blocks until the run ends, and a failed run comes out as an
// exception.
void runSync(const QString& companyId)
{
    SyncService service{testDatabase()};
    service.timeouts = SyncTimeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(20000)};
    runTask(service.synchronizeCompany(companyId));
}

} // namespace

class TestServerReturnsCredit : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPostgres> m_db;
    // Declared after the database it runs on, since members are destroyed in reverse order.
    std::unique_ptr<ServerProcess> m_server;

private slots:
    void initTestCase()
    {
        // An exception must not leave a test slot, so it is turned into a failure with its text.
        // When initTestCase fails, QtTest does not run the tests.
        try {
            m_db = std::make_unique<TempPostgres>();
            m_server = std::make_unique<ServerProcess>(*m_db);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void returnsPaymentsAndCreditReachTheOtherComputer()
    {
        QTemporaryDir first, second;
        useComputer(first);
        const Company shop = runTask(AuthRepo(testDatabase()).registerCompany(QStringLiteral("Bodega Sur"), {}, {}, {},
                                                                QStringLiteral("Ana"), QStringLiteral("ana"),
                                                                QStringLiteral("clave123")));
        // The key is bound to the company's id, which exists only once registerCompany has run.
        const std::string key = addKey(*m_db, {shop.id});
        SyncServerSettings settings(m_server->url(), QString::fromStdString(key));
        Branch branch;
        // Registering the company also made its first branch. Its id is read back because stock
        // rows and sales must name that same branch.
        branch.id = SyncRows::scalar(QStringLiteral("SELECT id FROM branches WHERE company_id = ?"), {shop.id}).toString();
        branch.companyId = shop.id;
        branch.name = QStringLiteral("Sucursal Principal");
        Product arroz;
        arroz.id = QStringLiteral("p-arroz");
        arroz.companyId = shop.id;
        arroz.name = QStringLiteral("Arroz");
        arroz.salePrice = 4.5;
        arroz.stock = 10;
        runTask(ProductRepo(testDatabase(), shop.id, branch.id).save(arroz, true));
        Customer vecina;
        vecina.id = QStringLiteral("cu-rosa");
        vecina.companyId = shop.id;
        vecina.name = QStringLiteral("Rosa Quispe");
        vecina.creditLimit = 50.0;
        runTask(CustomerRepo(testDatabase(), shop.id).save(vecina));
        const User ana = runTask(AuthRepo(testDatabase()).usersOf(shop.id)).first();
        CartLine line;
        line.product = arroz;
        line.quantity = 4;
        line.unitPrice = 4.5;

        // A new shop sells with its till open.
        runTask(CashSessionRepo(testDatabase(), shop.id, ana.id).open(branch, Cents(), std::nullopt));
        // 18.00: 10.00 cash, 8.00 on the account; then one unit back to the
        // account and 3.00 paid.
        const Sale sale = runTask(SaleRepo(testDatabase(), shop.id).createSale(
            branch, vecina, {line}, QStringLiteral("Efectivo"), QStringLiteral("publico"), 0, 0, 18, true, ana,
            {{QStringLiteral("Efectivo"), Cents::fromDouble(10)}, {PaymentSplit::creditMethod, Cents::fromDouble(8)}}));
        // One unit is worth 4.50, so the customer's debt falls from 8.00 to 3.50. The id of the
        // sold line comes from the sale that createSale gave back.
        runTask(ReturnRepo(testDatabase(), shop.id).createReturn(sale.id, {{sale.items.at(0).id, 1}}, QStringLiteral("Roto"),
                                                 ReturnRepo::accountRefund, ana));
        runTask(CreditRepo(testDatabase(), shop.id).registerPayment(vecina.id, Cents::fromDouble(3), QStringLiteral("Yape"),
                                                    QDateTime::currentDateTime(), {}, ana, branch.id));
        // 8.00 on credit - 4.50 returned - 3.00 paid = 0.50 still owed.
        QCOMPARE(runTask(CreditRepo(testDatabase(), shop.id).balance(vecina.id)), Cents::fromDouble(0.50));
        runSync(shop.id);
        // An empty queue shows that the server took every local change, so the second computer can
        // be expected to see them all.
        QCOMPARE(SyncRows::queueCount(shop.id), 0);

        // This folder starts with a new database. The company, its customer and the sale can reach
        // it only through the server.
        useComputer(second);
        runSync(shop.id);
        QCOMPARE(runTask(CreditRepo(testDatabase(), shop.id).balance(vecina.id)), Cents::fromDouble(0.50));
        const QList<ReturnableLine> left = runTask(ReturnRepo(testDatabase(), shop.id).returnable(sale.id));
        QCOMPARE(left.size(), 1);
        // 4 units sold - 1 returned = 3 that may still come back.
        QCOMPARE(left.first().left, 3.0);
        // 10 at the start - 4 sold + 1 returned = 7. The stock row's id is made from the product
        // and the branch.
        QCOMPARE(SyncRows::scalar(QStringLiteral("SELECT stock FROM product_stocks WHERE id = ?"),
                                  {ProductRepo::stockId(arroz.id, branch.id)})
                     .toDouble(),
                 7.0);
        QCOMPARE(SyncRows::scalar(QStringLiteral("SELECT returned_total FROM sales WHERE id = ?"), {sale.id}).toDouble(),
                 4.5);
        QCOMPARE(SyncRows::scalar(QStringLiteral("SELECT credit_limit FROM customers WHERE id = ?"), {vecina.id})
                     .toDouble(),
                 50.0);
        // The sale object was made on the first computer, but its payments are looked up in the
        // second one's database: the cash part and the credit part.
        const QList<PaymentSplit::Applied> payments = runTask(SaleRepo(testDatabase(), shop.id).paymentsOf(sale));
        QCOMPARE(payments.size(), 2);

        // The second computer returns another unit: the first sees it.
        runTask(ReturnRepo(testDatabase(), shop.id).createReturn(sale.id, {{sale.items.at(0).id, 1}}, QStringLiteral("Roto"),
                                                 QStringLiteral("Efectivo"), ana));
        runSync(shop.id);
        useComputer(first);
        runSync(shop.id);
        // The first computer had 3 left to return. The unit returned on the second one brings it
        // to 2, and the stock below from 7 to 8.
        QCOMPARE(runTask(ReturnRepo(testDatabase(), shop.id).returnable(sale.id)).first().left, 2.0);
        QCOMPARE(SyncRows::scalar(QStringLiteral("SELECT stock FROM product_stocks WHERE id = ?"),
                                  {ProductRepo::stockId(arroz.id, branch.id)})
                     .toDouble(),
                 8.0);

        // A computer of the version before returns gets the stock but not the
        // movements of a kind it does not know, nor the new tables' columns.
        httplib::Client client(m_server->host(), m_server->port());
        // A plain request takes the place of an older program: since=0 asks from the beginning,
        // and the schema header tells the server which version is asking.
        const httplib::Result old = client.Get("/sync/pull?company_id=" + shop.id.toStdString() + "&since=0",
                                               httplib::Headers{{"x-api-key", key}, {"x-kalmora-schema", "14"}});
        // The result is false when no answer came. It has to be checked before old-> is used.
        QVERIFY(old);
        QCOMPARE(old->status, 200);
        const nlohmann::json doc = nlohmann::json::parse(old->body);
        int sales = 0;
        for (const nlohmann::json& c : doc["changes"]) {
            // Rows of entities without a type give the empty default and pass. On failure the
            // whole change is printed.
            QVERIFY2(c["data"].value("type", "") != "devolucion", c.dump().c_str());
            if (c["entity"] == "sales") {
                ++sales;
                QVERIFY(!c["data"].contains("returned_total"));
            }
        }
        // Without this count the check inside the loop would also pass on an answer holding no
        // sale at all.
        QCOMPARE(sales, 1);
        // The file is closed while its folder still exists; both temporary folders are removed
        // when the function returns.
        runTask(testDatabase().close());
    }

    void cleanupTestCase()
    {
        // The server goes first because it is still using the database.
        m_server.reset();
        m_db.reset();
    }
};

QTEST_GUILESS_MAIN(TestServerReturnsCredit)
#include "test_server_returns_credit.moc"
