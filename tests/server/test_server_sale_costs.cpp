// The cost a sold line keeps travels with the sale through the real server:
// the other computer's margin is the one of the sale, whatever the product
// costs later, and a computer of the version before it is not given the
// column.

#include "server_fixture.h"

#include "data/app_database.h"
#include "data/auth_repo.h"
#include "data/cash_session_repo.h"
#include "data/product_repo.h"
#include "data/records/branch.h"
#include "data/records/cart_line.h"
#include "data/report_repo.h"
#include "data/sale_repo.h"
#include "services/sync/sync_service.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Closing comes first because the whole process shares one database object. Repositories built
// after this call work on the folder given.
void useComputer(const QTemporaryDir& folder)
{
    runTask(testDatabase().close());
    runTask(testDatabase().initAt(folder.path()));
}

// Sends and receives for the computer that is open now, and returns when the run is over. Errors
// are thrown to the test.
void runSync(const QString& companyId)
{
    SyncService service{testDatabase()};
    service.timeouts = SyncTimeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(20000)};
    runTask(service.synchronizeCompany(companyId));
}

// The product report's cost and margin of the first row, and its last
// column's title.
QString costAndMargin(const QString& companyId)
{
    // The period is today, which takes in the sale the test has just made.
    const ReportTable t =
        runTask(ReportRepo(testDatabase(), ReportScope{companyId, {}, ReportPeriod::today(), std::nullopt}).salesByProduct());
    // An empty text matches no expected value, so a report without rows fails the comparison
    // instead of reading the first row of an empty list.
    if (t.rows.isEmpty())
        return {};
    // The three parts are joined so that one comparison covers them, as in "1100|700|Margen". The
    // title shows that the last column is the margin.
    return t.rows.first().at(5).toString() + "|" + t.rows.first().at(6).toString() + "|" + t.columns.last().title;
}

} // namespace

class TestServerSaleCosts : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPostgres> m_db;
    // Uses m_db for as long as it runs, hence the order of the two members.
    std::unique_ptr<ServerProcess> m_server;

private slots:
    void initTestCase()
    {
        try {
            m_db = std::make_unique<TempPostgres>();
            m_server = std::make_unique<ServerProcess>(*m_db);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void theSaleKeepsItsCostOnEveryComputer()
    {
        QTemporaryDir first, second;
        useComputer(first);
        const Company shop = runTask(AuthRepo(testDatabase()).registerCompany(QStringLiteral("Bodega Norte"), {}, {}, {},
                                                                QStringLiteral("Ana"), QStringLiteral("ana"),
                                                                QStringLiteral("clave123")));
        const std::string key = addKey(*m_db, {shop.id});
        SyncServerSettings settings(m_server->url(), QString::fromStdString(key));
        Branch branch;
        branch.id = SyncRows::scalar(QStringLiteral("SELECT id FROM branches WHERE company_id = ?"), {shop.id}).toString();
        branch.companyId = shop.id;
        branch.name = QStringLiteral("Sucursal Principal");
        Product arroz;
        arroz.id = QStringLiteral("p-arroz");
        arroz.companyId = shop.id;
        arroz.name = QStringLiteral("Arroz");
        arroz.salePrice = 4.5;
        // The cost at the time of the sale. The sold line must keep 2.75 after the product moves
        // to 3.50.
        arroz.costPrice = 2.75;
        arroz.stock = 10;
        runTask(ProductRepo(testDatabase(), shop.id, branch.id).save(arroz, true));
        const User ana = runTask(AuthRepo(testDatabase()).usersOf(shop.id)).first();
        runTask(CashSessionRepo(testDatabase(), shop.id, ana.id).open(branch, Cents(), std::nullopt));
        CartLine line;
        line.product = arroz;
        line.quantity = 4;
        line.unitPrice = 4.5;
        runTask(SaleRepo(testDatabase(), shop.id).createSale(branch, std::nullopt, {line}, QStringLiteral("Efectivo"),
                                             QStringLiteral("publico"), 20, 0, 18, true, ana));
        runSync(shop.id);
        QCOMPARE(SyncRows::queueCount(shop.id), 0);

        // The second computer raises the cost after the sale.
        useComputer(second);
        runSync(shop.id);
        // No condition is needed: the shop has one sale with one line.
        QCOMPARE(SyncRows::scalar(QStringLiteral("SELECT unit_cost FROM sale_items")).toDouble(), 2.75);
        // In cents: the cost is 4 x 2.75 = 11.00, and the margin is 18.00 - 11.00 = 7.00.
        QCOMPARE(costAndMargin(shop.id), QStringLiteral("1100|700|Margen"));
        arroz.costPrice = 3.50;
        // The last argument is false here and true at the first save, because the product already
        // exists on this computer.
        runTask(ProductRepo(testDatabase(), shop.id, branch.id).save(arroz, false));
        runSync(shop.id);
        // A report working from the product's present cost would show 4 x 3.50 = 14.00 and a
        // margin of 4.00, that is 1400 and 400.
        QCOMPARE(costAndMargin(shop.id), QStringLiteral("1100|700|Margen"));

        useComputer(first);
        runSync(shop.id);
        // Proves that the new cost did reach the first computer. Otherwise the unchanged margin
        // below would say nothing.
        QCOMPARE(SyncRows::scalar(QStringLiteral("SELECT cost_price FROM products WHERE id = ?"), {arroz.id}).toDouble(),
                 3.5);
        QCOMPARE(costAndMargin(shop.id), QStringLiteral("1100|700|Margen"));

        // A computer of the version before keeps its lines without the column.
        httplib::Client client(m_server->host(), m_server->port());
        // Asks for the whole history as a program of schema 21 would, without a SyncService.
        const httplib::Result old = client.Get("/sync/pull?company_id=" + shop.id.toStdString() + "&since=0",
                                               httplib::Headers{{"x-api-key", key}, {"x-kalmora-schema", "21"}});
        QVERIFY(old);
        QCOMPARE(old->status, 200);
        const nlohmann::json doc = nlohmann::json::parse(old->body);
        int lines = 0;
        for (const nlohmann::json& c : doc["changes"]) {
            if (c["entity"] == "sale_items") {
                ++lines;
                // A column that this schema does know is still there, so the server has taken out
                // the new column and not emptied the row.
                QVERIFY(c["data"].contains("tax_type"));
                QVERIFY(!c["data"].contains("unit_cost"));
            }
        }
        // The one line sold must be in the answer, or the two checks above never ran.
        QCOMPARE(lines, 1);
        runTask(testDatabase().close());
    }

    void cleanupTestCase()
    {
        // Stops the server before the PostgreSQL it is connected to.
        m_server.reset();
        m_db.reset();
    }
};

QTEST_GUILESS_MAIN(TestServerSaleCosts)
#include "test_server_sale_costs.moc"
