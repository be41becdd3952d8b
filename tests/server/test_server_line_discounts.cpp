// A sale whose lines carry discounts of their own, made on one computer,
// reaches another through the real server: the second computer reads the
// same line discounts and totals, and builds the same receipt rows and
// electronic document body from them. A computer of the version before line
// discounts is given the lines without the new column.

#include "server_fixture.h"

#include "data/app_database.h"
#include "data/cash_session_repo.h"
#include "data/auth_repo.h"
#include "data/product_repo.h"
#include "data/records/branch.h"
#include "data/records/cart_line.h"
#include "data/sale_repo.h"
#include "services/escpos/escpos_receipt.h"
#include "services/invoicing/cuerpos_fact.h"
#include "services/receipt/receipt_document.h"
#include "services/receipt/receipt_texts.h"
#include "services/sync/sync_service.h"
#include "support/exact_cents.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>
#include <QtTest>

namespace {

// One process plays both computers: the test database is closed and then opened at the folder
// given, so repos and sync runs that come next work on that computer's data until the next call.
void useComputer(const QTemporaryDir& folder)
{
    runTask(testDatabase().close());
    runTask(testDatabase().initAt(folder.path()));
}

void runSync(const QString& companyId)
{
    // A service of its own for each run carries nothing from the first computer's run into the
    // second's.
    SyncService service{testDatabase()};
    service.timeouts = SyncTimeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(20000)};
    runTask(service.synchronizeCompany(companyId));
}

Product product(const QString& companyId, const QString& id, const QString& name, double price)
{
    Product p;
    p.id = id;
    p.companyId = companyId;
    p.name = name;
    // The last three characters of the id keep the barcodes apart: "p-arroz" gives "775roz" and
    // "p-aceite" gives "775ite". Ids with the same ending would share a barcode.
    p.barcode = QStringLiteral("775") + id.right(3);
    p.salePrice = price;
    p.stock = 20;
    return p;
}

// What a computer shows of the sale: each line's discount and total, the
// receipt's discount rows and the body's line discounts.
QStringList seenOn(const Company& company, const Sale& recorded)
{
    // The repo works on the database open at this moment, so the same recorded sale can be passed
    // on either computer.
    const Sale sale = runTask(SaleRepo(testDatabase(), company.id).withItems(recorded));
    QStringList seen;
    for (const SaleItem& item : sale.items)
        seen << QStringLiteral("%1 off %2 = %3")
                    .arg(item.productName)
                    .arg(storedCents(item.discount))
                    .arg(storedCents(item.total));
    seen << QStringLiteral("sale off %1 total %2").arg(storedCents(sale.discount)).arg(storedCents(sale.total));
    for (const auto& [label, amount] : ReceiptDocument::totalRows(company, sale))
        seen << label + QLatin1Char(' ') + amount;
    ReceiptContent content;
    content.company = company;
    content.sale = sale;
    const TicketText thermal = EscPosReceipt::text(content);
    for (const TicketText::Block& b : thermal.blocks())
        if (b.kind == TicketText::Block::Kind::Pair && b.text == ReceiptTexts::itemDiscount())
            seen << b.text + QLatin1Char(' ') + b.value;
    // A line without a "descuento" key is written as "-", so a discount lost from the body shows
    // as a difference between the two lists. The check with contains is needed: the body is const,
    // and reading a missing key of a const object is undefined.
    const nlohmann::ordered_json body = CuerposFact::venta(company, sale, QStringLiteral("03"), std::nullopt);
    for (const auto& item : body["items"])
        seen << QString::fromStdString(item["descripcion"].get<std::string>() + " descuento " +
                                       (item.contains("descuento") ? item["descuento"].dump() : std::string("-")));
    return seen;
}

} // namespace

class TestServerLineDiscounts : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPostgres> m_db;
    std::unique_ptr<ServerProcess> m_server;

private slots:
    void initTestCase()
    {
        // An exception leaving a slot would end the run without a clear message. QFAIL here
        // reports its text and keeps the tests from running without a server.
        try {
            m_db = std::make_unique<TempPostgres>();
            m_server = std::make_unique<ServerProcess>(*m_db);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void lineDiscountsReachTheOtherComputer()
    {
        QTemporaryDir first, second;
        useComputer(first);
        const Company shop =
            runTask(AuthRepo(testDatabase()).registerCompany(QStringLiteral("Bodega Norte"), {}, {}, {}, QStringLiteral("Ana"),
                                               QStringLiteral("ana"), QStringLiteral("clave123")));
        const std::string key = addKey(*m_db, {shop.id});
        // runSync is given neither address nor key; they are handed over here, and the object
        // stays alive through the runs of both computers.
        SyncServerSettings settings(m_server->url(), QString::fromStdString(key));
        Branch branch;
        // The branch is the one the database already holds for the company, so its id is read, not
        // made up.
        branch.id =
            SyncRows::scalar(QStringLiteral("SELECT id FROM branches WHERE company_id = ?"), {shop.id}).toString();
        branch.companyId = shop.id;
        branch.name = QStringLiteral("Sucursal Principal");
        const Product arroz = product(shop.id, QStringLiteral("p-arroz"), QStringLiteral("Arroz"), 4.5);
        const Product aceite = product(shop.id, QStringLiteral("p-aceite"), QStringLiteral("Aceite"), 12.0);
        runTask(ProductRepo(testDatabase(), shop.id, branch.id).save(arroz, true));
        runTask(ProductRepo(testDatabase(), shop.id, branch.id).save(aceite, true));
        const User ana = runTask(AuthRepo(testDatabase()).usersOf(shop.id)).first();

        // 4 arroz less 2.00 (16.00), 2 aceite less 15 % (20.40), 0.40 off
        // the sale: 36.00.
        CartLine a;
        a.product = arroz;
        a.quantity = 4;
        a.unitPrice = 4.5;
        a.discountAmount = Cents::fromCents(200);
        // The percentage has to become an amount: 15 % of 2 x 12.00 is 3.60, the 360 cents looked
        // for below.
        CartLine b;
        b.product = aceite;
        b.quantity = 2;
        b.unitPrice = 12.0;
        b.discountPercent = 15;
        runTask(CashSessionRepo(testDatabase(), shop.id, ana.id).open(branch, Cents(), std::nullopt));
        const Sale sale = runTask(SaleRepo(testDatabase(), shop.id).createSale(branch, std::nullopt, {a, b}, QStringLiteral("Efectivo"),
                                                               QStringLiteral("publico"), 40, 0.40, 18, true, ana));
        QCOMPARE(storedCents(sale.total), 3600);
        const QStringList onFirst = seenOn(shop, sale);
        QVERIFY2(onFirst.contains(QStringLiteral("Arroz off 200 = 1600")), qPrintable(onFirst.join(u'\n')));
        QVERIFY2(onFirst.contains(QStringLiteral("Aceite off 360 = 2040")), qPrintable(onFirst.join(u'\n')));
        // The receipt's single discount row adds up the lines and the sale: 2.00 + 3.60 + 0.40 =
        // 6.00.
        QVERIFY2(onFirst.contains(QStringLiteral("Descuento: - S/ 6.00")), qPrintable(onFirst.join(u'\n')));
        runSync(shop.id);
        // An empty queue shows that nothing is still waiting on the first computer before the
        // second one pulls.
        QCOMPARE(SyncRows::queueCount(shop.id), 0);

        // The second folder is new and empty, so the lines found in it after the sync came through
        // the server.
        useComputer(second);
        runSync(shop.id);
        QCOMPARE(seenOn(shop, sale), onFirst);

        // A computer of the version before line discounts gets the lines
        // without the column it does not have.
        httplib::Client client(m_server->host(), m_server->port());
        // The request is made by hand because the schema number in the header has to be the older
        // computer's, and since=0 asks for the company's changes from the start.
        const httplib::Result old = client.Get("/sync/pull?company_id=" + shop.id.toStdString() + "&since=0",
                                               httplib::Headers{{"x-api-key", key}, {"x-kalmora-schema", "19"}});
        QVERIFY(old);
        QCOMPARE(old->status, 200);
        // Without this count an answer with no sale lines would pass, as the check inside the loop
        // would never run.
        int items = 0;
        const nlohmann::json doc = nlohmann::json::parse(old->body);
        for (const nlohmann::json& c : doc["changes"]) {
            if (c["entity"] == "sale_items") {
                ++items;
                QVERIFY2(!c["data"].contains("discount"), c.dump().c_str());
            }
        }
        QCOMPARE(items, 2);
        // The folders are deleted when the function returns, so the database in the second one is
        // closed first.
        runTask(testDatabase().close());
    }

    void cleanupTestCase()
    {
        // The server goes before the database it is connected to.
        m_server.reset();
        m_db.reset();
    }
};

QTEST_GUILESS_MAIN(TestServerLineDiscounts)
#include "test_server_line_discounts.moc"
