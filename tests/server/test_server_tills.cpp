// Two tills of one shop: two real data folders, the program's own
// repositories and SyncService, the real server on a PostgreSQL of its own.
// Each till sells offline with its own receipt series; after syncing both
// agree on every sale, item, movement and stock figure.

#include "server_fixture.h"

#include "core/errors.h"
#include "data/app_database.h"
#include "data/auth_repo.h"
#include "data/branch_repo.h"
#include "data/cash_session_repo.h"
#include "data/dashboard_repo.h"
#include "data/device_settings.h"
#include "data/drawer_log.h"
#include "data/product_repo.h"
#include "data/sale_repo.h"
#include "services/sync/sync_service.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace SyncRows;

namespace {

// A Shop holds no database of its own, so after this call the same Shop object sells, voids and
// reports on the till in the folder given.
void useComputer(const QTemporaryDir& folder)
{
    runTask(testDatabase().close());
    runTask(testDatabase().initAt(folder.path()));
}

// Exchanges changes for the open till only. Two tills agree after each has sent its rows and then
// run once more than the other's last sending.
void runSync(const QString& companyId)
{
    SyncService service{testDatabase()};
    service.timeouts = SyncTimeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(20000)};
    runTask(service.synchronizeCompany(companyId));
}

// What both tills must agree on, read from the open database.
struct ShopState {
    QStringList sales;     // id|series|number|status|total
    QStringList items;     // id|sale|product|quantity|total
    QStringList movements; // id|product|branch|type|quantity
    double stock = 0;
    // Kept whole, though the comparison below uses two of its figures.
    DashboardStats dashboard;

    // The lists must match row for row, which works because state() reads them in a fixed order.
    // Of the dashboard, today's total and count are compared.
    bool operator==(const ShopState& o) const
    {
        return sales == o.sales && items == o.items && movements == o.movements && stock == o.stock
               && dashboard.todayTotal == o.dashboard.todayTotal && dashboard.todayCount == o.dashboard.todayCount;
    }
};

// Turns each row into one text, so two databases can be compared as lists and a failed comparison
// shows the row that differs.
QStringList lines(const QString& sql)
{
    QStringList out;
    for (const QVariantMap& row : select(sql)) {
        QStringList values;
        // A QVariantMap is walked by key, so the values come in alphabetical order of their column
        // names and not in the order of the SELECT. A sale reads
        // deleted|id|number|series|status|total. Both tills are read the same way, so the
        // comparison holds.
        for (const QVariant& v : row)
            values << v.toString();
        out << values.join(u'|');
    }
    return out;
}

// A shop registered on the first till: its administrator, main branch and
// one product with 200 units.
struct Shop {
    Company company;
    Branch branch;
    User admin;
    Product rice;

    // Must run once, with the first till open. The second till gets the shop by syncing;
    // registering it there again would make another company.
    static Shop registered()
    {
        Shop shop;
        shop.company = runTask(AuthRepo(testDatabase()).registerCompany(QStringLiteral("Bodega Dos Cajas"), {}, {}, {},
                                                          QStringLiteral("Ana"), QStringLiteral("ana"),
                                                          QStringLiteral("clave123")));
        // The branch and the administrator are made by registerCompany, so the first of each list
        // is the shop's.
        shop.branch = runTask(BranchRepo(testDatabase(), shop.company.id).all()).first();
        shop.admin = runTask(AuthRepo(testDatabase()).usersOf(shop.company.id)).first();
        Product rice;
        rice.id = QStringLiteral("p-arroz");
        rice.companyId = shop.company.id;
        rice.name = QStringLiteral("Arroz 1kg");
        rice.barcode = QStringLiteral("7750001000011");
        rice.salePrice = 4.5;
        rice.stock = 200;
        // Saving the product with stock also leaves a movement for the 200 units, which the tests
        // count as the initial one.
        runTask(ProductRepo(testDatabase(), shop.company.id, shop.branch.id).save(rice, true));
        shop.rice = rice;
        return shop;
    }

    ShopState state() const
    {
        // Reads the till that is open now. The shop's ids are the same on each till, so one Shop
        // serves for both.
        ShopState s;
        // Ordered by id, because the two databases received their rows in a different order. The
        // deleted mark is read too, so a row deleted on one till alone would show.
        s.sales = lines("SELECT id, series, number, status, total, deleted FROM sales ORDER BY id");
        s.items = lines("SELECT id, sale_id, product_id, quantity, total, deleted FROM sale_items ORDER BY id");
        s.movements = lines("SELECT id, product_id, branch_id, type, quantity FROM inventory_movements ORDER BY id");
        // The stock row's id joins product and branch with a colon, as the server's copy is looked
        // up further on.
        s.stock = scalar("SELECT stock FROM product_stocks WHERE id = ?", {rice.id + ':' + branch.id}).toDouble();
        s.dashboard = runTask(DashboardRepo(testDatabase(), company.id, branch.id, std::nullopt).load());
        return s;
    }

    Sale sell() const
    {
        // A new shop sells with its till open on each computer.
        const CashSessionRepo tills(testDatabase(), company.id, admin.id);
        // Opens a shift with no cash only when this computer has none. Fifty sales share one
        // shift, and a shift that a test opened with money in it is kept.
        if (!runTask(tills.openHere()))
            runTask(tills.open(branch, Cents(), std::nullopt));
        CartLine line;
        line.product = rice;
        line.quantity = 1;
        line.unitPrice = rice.salePrice;
        // Each sale is one unit for 4.50, paid in cash. The repository gives it the next number of
        // the open till's series.
        return runTask(SaleRepo(testDatabase(), company.id).createSale(branch, std::nullopt, {line}, QStringLiteral("Efectivo"),
                                                       QStringLiteral("publico"), 5, 0, 18, true, admin));
    }

    // Looks the sale up by its receipt in the open database, so a till can void a sale made on the
    // other once it has been pulled.
    void voidSale(const QString& series, qint64 number) const
    {
        SaleRepo repo(testDatabase(), company.id);
        for (const Sale& sale : runTask(repo.history())) {
            if (sale.series == series && sale.number == number) {
                runTask(repo.voidSale(sale));
                return;
            }
        }
        // QFAIL leaves this helper but not the test that called it. The test goes on, already
        // marked as failed.
        QFAIL(qPrintable(QStringLiteral("no sale %1-%2").arg(series).arg(number)));
    }
};

} // namespace

class TestServerTills : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPostgres> m_db;

    // The server's own figure, read from the stored change. It gives -1 when the server has no
    // such row, so that cannot pass for a stock of 0.
    double serverStock(const QString& stockId)
    {
        auto conn = m_db->connect();
        PgResult r = conn->exec("SELECT (data::json->>'stock')::float8 FROM changes WHERE entity = 'product_stocks' "
                                "AND id = $1",
                                {stockId.toStdString()});
        return r.rows() ? r.real(0, 0) : -1;
    }

    QString serverCompanyColumn(const QString& companyId, const std::string& column)
    {
        // The column's name goes in as a parameter of the ->> operator, so one statement reads
        // whichever column is asked for.
        auto conn = m_db->connect();
        PgResult r = conn->exec("SELECT data::json->>$2 FROM changes WHERE entity = 'companies' AND id = $1",
                                {companyId.toStdString(), column});
        // A text of its own for a company the server never received; an empty result would look
        // like an empty column, which one test expects.
        if (!r.rows())
            return QStringLiteral("(none)");
        // A view into the result's memory. It is turned into a QString before the result is gone.
        const std::string_view text = r.text(0, 0);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

    // The second till joins the shop: it is given its own series (as the
    // server's join does) and pulls everything.
    void joinSecondTill(const Shop& shop)
    {
        // The key and the series are named variables because setPref takes them by move.
        QString key = DeviceSettings::seriesKey(shop.company.id);
        QString series = QStringLiteral("NV02");
        // The series must be set before this till sells. With the first till's series, both would
        // give out NV01-1, NV01-2 and so on.
        runTask(testDatabase().setPref(std::move(key), std::move(series)));
        runSync(shop.company.id);
    }

private slots:
    void initTestCase()
    {
        try {
            m_db = std::make_unique<TempPostgres>();
            // init() runs before the first test, when no test has started a server yet, and
            // emptying tables that do not exist would fail.
            addKey(*m_db, {QStringLiteral("c-schema")}); // makes the server's tables
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void init()
    {
        auto conn = m_db->connect();
        // Each test registers a new shop, but the changes of earlier ones would stay on the
        // server. The product's id is the same in every shop.
        conn->exec("TRUNCATE changes, company_marks, stock_bases");
    }

    void twoTillsSellingOfflineAgree_data()
    {
        // The test runs once for each row, with init() before it. The result must not depend on
        // which till reaches the server first.
        QTest::addColumn<bool>("firstSyncsFirst");
        QTest::newRow("first till syncs first") << true;
        QTest::newRow("second till syncs first") << false;
    }

    void twoTillsSellingOfflineAgree()
    {
        QFETCH(bool, firstSyncsFirst);
        QTemporaryDir first, second;
        useComputer(first);
        const Shop shop = Shop::registered();
        // The shop's id is made when it is registered, so each test needs a key of its own.
        const std::string key = addKey(*m_db, {shop.company.id});
        ServerProcess server(*m_db);
        SyncServerSettings settings(server.url(), QString::fromStdString(key));
        runSync(shop.company.id);
        useComputer(second);
        joinSecondTill(shop);

        // Offline, 50 sales on each till; each voids one of its own.
        auto sellFifty = [&shop](const QTemporaryDir& till, const QString& series, qint64 voided) {
            // The till is opened first, since selling and voiding act on the open database. The
            // void comes after the 50 sales, so it leaves the numbering 1 to 50 as it was.
            useComputer(till);
            for (int i = 0; i < 50; ++i)
                shop.sell();
            shop.voidSale(series, voided);
        };
        sellFifty(first, QStringLiteral("NV01"), 10);
        sellFifty(second, QStringLiteral("NV02"), 20);

        const QTemporaryDir& early = firstSyncsFirst ? first : second;
        const QTemporaryDir& late = firstSyncsFirst ? second : first;
        // Three runs are enough: the early till sends, the late one sends and receives, and the
        // early one comes back for the late one's rows.
        for (const QTemporaryDir* till : {&early, &late, &early}) {
            useComputer(*till);
            runSync(shop.company.id);
        }

        useComputer(first);
        const ShopState onFirst = shop.state();
        useComputer(second);
        const ShopState onSecond = shop.state();
        // The lists are compared one by one first, because QCOMPARE shows what differs. The check
        // of the whole state after them adds stock and dashboard.
        QCOMPARE(onFirst.sales, onSecond.sales);
        QCOMPARE(onFirst.items, onSecond.items);
        QCOMPARE(onFirst.movements, onSecond.movements);
        QVERIFY(onFirst == onSecond);

        // 100 different numbers, each series without gaps.
        const QStringList numbers = lines("SELECT series || '-' || number FROM sales ORDER BY series, number");
        QCOMPARE(numbers.size(), 100);
        // A set drops repeated values, so 100 remaining means no receipt was given out twice.
        QCOMPARE(QSet<QString>(numbers.cbegin(), numbers.cend()).size(), 100);
        for (const QString& series : {QStringLiteral("NV01"), QStringLiteral("NV02")}) {
            QStringList expected;
            for (int n = 1; n <= 50; ++n)
                expected << series + '-' + QString::number(n);
            // Sorted by number, each series must be exactly 1 to 50. A gap, a repeat or a number
            // from the other till would change the list.
            QCOMPARE(numbers.filter(series + '-'), expected);
        }
        QCOMPARE(lines("SELECT series || '-' || number FROM sales WHERE status = 'anulada' ORDER BY series"),
                 (QStringList{"NV01-10", "NV02-20"}));
        // Voiding keeps the sold lines: there are still 100 with two sales voided.
        QCOMPARE(onFirst.items.size(), 100);
        // The initial stock, 100 sales and 2 voids.
        QCOMPARE(onFirst.movements.size(), 103);
        // 200 - 100 sold + 2 given back by the voids = 102.
        QCOMPARE(onFirst.stock, 102.0);
        QCOMPARE(serverStock(shop.rice.id + ':' + shop.branch.id), 102.0);
        // The dashboard leaves voided sales out: 100 - 2 = 98, and 98 x 4.50 = 441.00.
        QCOMPARE(onFirst.dashboard.todayCount, 98);
        QCOMPARE(onFirst.dashboard.todayTotal, 98 * 4.5);
        QCOMPARE(queueCount(shop.company.id), 0);

        // A void of the other till's sale travels too.
        shop.voidSale(QStringLiteral("NV01"), 30);
        runSync(shop.company.id);
        useComputer(first);
        runSync(shop.company.id);
        QCOMPARE(scalar("SELECT status FROM sales WHERE series = 'NV01' AND number = 30").toString(),
                 QStringLiteral("anulada"));
        // The void gives one unit back: 102 + 1 = 103, on the till that made the sale and on the
        // server alike.
        QCOMPARE(shop.state().stock, 103.0);
        QCOMPARE(serverStock(shop.rice.id + ':' + shop.branch.id), 103.0);
        runTask(testDatabase().close());
    }

    // What one till keeps for itself (its counter, its printer) no row
    // pulled from the other changes.
    void eachTillKeepsItsCounterAndPrinter()
    {
        QTemporaryDir first, second;
        useComputer(first);
        const Shop shop = Shop::registered();
        const std::string key = addKey(*m_db, {shop.company.id});
        ServerProcess server(*m_db);
        SyncServerSettings settings(server.url(), QString::fromStdString(key));
        runSync(shop.company.id);
        useComputer(second);
        joinSecondTill(shop);
        // The second till's copy of the company, read before the first
        // till's sales and printer.
        const Company staleOnSecond = *runTask(AuthRepo(testDatabase()).companyById(shop.company.id));

        useComputer(first);
        for (int i = 0; i < 3; ++i)
            shop.sell();
        // Read after the three sales, so this copy already holds the counter they moved on.
        const Company onFirst = *runTask(AuthRepo(testDatabase()).companyById(shop.company.id));
        Company withPrinter = onFirst;
        withPrinter.printerName = QStringLiteral("Termica-Caja-1");
        // Takes the company as it was read and as it should be. Here the two differ in the printer
        // alone.
        runTask(AuthRepo(testDatabase()).saveCompanyChanges(onFirst, withPrinter));
        runSync(shop.company.id);

        // The second till saves its receipt footer from its stale copy: a
        // newer company row goes to the server and to the first till.
        useComputer(second);
        runSync(shop.company.id);
        // Built from the old copy on purpose. Its printer and counter are out of date, so saving
        // it shows whether stale values spread to the other till.
        Company footer = staleOnSecond;
        footer.receiptFooter = QStringLiteral("Gracias, vuelva pronto");
        runTask(AuthRepo(testDatabase()).saveCompanyChanges(staleOnSecond, footer));
        runSync(shop.company.id);
        const Company secondNow = *runTask(AuthRepo(testDatabase()).companyById(shop.company.id));
        QCOMPARE(secondNow.printerName, QString());
        // The series comes from this till's own settings and stays NV02, although the pulled
        // company row is the first till's.
        QCOMPARE(secondNow.receiptSeries, QStringLiteral("NV02"));
        // This till has sold nothing, so its counter is still 1 after the other's three sales.
        QCOMPARE(secondNow.receiptNextNumber, 1);

        useComputer(first);
        runSync(shop.company.id);
        const Company firstNow = *runTask(AuthRepo(testDatabase()).companyById(shop.company.id));
        QCOMPARE(firstNow.receiptFooter, QStringLiteral("Gracias, vuelva pronto"));
        QCOMPARE(firstNow.printerName, QStringLiteral("Termica-Caja-1"));
        // Three sales used 1 to 3, so the next is 4. The newer company row from the second till
        // must not put it back to 1.
        QCOMPARE(firstNow.receiptNextNumber, 4);
        // Proves it with a real sale: a counter put back would print a number already used.
        QCOMPARE(shop.sell().receiptNumber(), QStringLiteral("NV01-00000004"));
        // Nothing of either till's own travelled.
        QCOMPARE(serverCompanyColumn(shop.company.id, "printer_name"), QString());
        // The server's copy still says 1 although the first till has reached 4, so the counter was
        // never sent.
        QCOMPARE(serverCompanyColumn(shop.company.id, "receipt_next_number"), QStringLiteral("1"));
        runTask(testDatabase().close());
    }

    // Two tills' shifts, one closed and one still open, reach a third
    // computer through the server with their figures and movements; the
    // open one arrives closed once its computer has closed it.
    void cashSessionsOfTwoTillsReachAThird()
    {
        QTemporaryDir first, second, third;
        useComputer(first);
        const Shop shop = Shop::registered();
        const std::string key = addKey(*m_db, {shop.company.id});
        ServerProcess server(*m_db);
        SyncServerSettings settings(server.url(), QString::fromStdString(key));
        runSync(shop.company.id);
        useComputer(second);
        joinSecondTill(shop);
        // Made while the second till is open but used on all three computers: it works on the
        // shared database, whichever folder that has open.
        const CashSessionRepo tills(testDatabase(), shop.company.id, shop.admin.id);

        useComputer(first);
        // Opened by hand with 100.00, so the sales below find a shift already open and go into it.
        const CashSession closedOne = runTask(tills.open(shop.branch, Cents::fromCents(10000), std::nullopt));
        shop.sell();
        shop.sell();
        runTask(tills.addMovement(closedOne.id, QStringLiteral("retiro"), Cents::fromCents(500),
                                  QStringLiteral("Proveedor")));
        // Expected is 100.00 + 2 x 4.50 - 5.00 taken out = 104.00. Counting 103.50 leaves 0.50
        // short, so the two figures differ and cannot be mixed up unnoticed.
        runTask(tills.close(closedOne.id, Cents::fromCents(10350), std::nullopt));
        // Kept in memory to compare with what the third computer works out from the rows it pulls.
        const CashSummary firstFigures = runTask(tills.summary(closedOne.id));
        runSync(shop.company.id);

        useComputer(second);
        const CashSession openOne = runTask(tills.open(shop.branch, Cents::fromCents(5000), std::nullopt));
        const Sale sold = shop.sell();
        // The sale and its void fall in the same shift, which is sent while still open.
        shop.voidSale(sold.series, sold.number);
        runSync(shop.company.id);

        useComputer(third);
        QString series = QStringLiteral("NV03");
        QString seriesKey = DeviceSettings::seriesKey(shop.company.id);
        // The third computer gets a series of its own, as each till must, before it pulls the
        // shop.
        runTask(testDatabase().setPref(std::move(seriesKey), std::move(series)));
        runSync(shop.company.id);
        const QList<CashSession> seen = runTask(tills.sessions(shop.branch.id));
        QCOMPARE(seen.size(), 2);
        const std::optional<CashSession> closedHere = runTask(tills.byId(closedOne.id));
        // Checks that the shift was found as well as closed, because the lines below read through
        // the optional.
        QVERIFY(closedHere && !closedHere->isOpen());
        QCOMPARE(closedHere->expectedCash, 104.0);
        QCOMPARE(closedHere->countedCash, 103.5);
        // The whole summary must match, so the sales and the withdrawal have arrived along with
        // the shift itself.
        QCOMPARE(runTask(tills.summary(closedOne.id)), firstFigures);
        QCOMPARE(runTask(tills.movements(closedOne.id)).size(), 1);
        // The other till is open on its own computer, not here.
        QVERIFY(runTask(tills.byId(openOne.id))->isOpen());
        QVERIFY(!runTask(tills.openHere()));
        // A shift can be closed only on the computer that opened it. Here the attempt must throw,
        // although the row is present and open.
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(tills.close(openOne.id, Cents(), std::nullopt)));
        QCOMPARE(runTask(tills.summary(openOne.id)).voidsCount, 1);

        useComputer(second);
        runTask(tills.close(openOne.id, Cents::fromCents(5000), std::nullopt));
        runSync(shop.company.id);
        useComputer(third);
        runSync(shop.company.id);
        const std::optional<CashSession> nowClosed = runTask(tills.byId(openOne.id));
        QVERIFY(nowClosed && !nowClosed->isOpen());
        // 50.00 + 4.50 sold - 4.50 voided = 50.00. The row the third computer already had as open
        // is now replaced by the closed one.
        QCOMPARE(nowClosed->expectedCash, 50.0);
        // A voided sale still counts as a sale of the shift, beside the one counted as a void.
        QCOMPARE(runTask(tills.summary(openOne.id)).salesCount, 1);
        runTask(testDatabase().close());
    }

    // The owner sees every opening of a drawer without a sale, on whichever
    // computer it was opened, with who opened it and when.
    void drawerOpeningsReachTheOtherTill()
    {
        QTemporaryDir first, second;
        useComputer(first);
        const Shop shop = Shop::registered();
        const std::string key = addKey(*m_db, {shop.company.id});
        ServerProcess server(*m_db);
        SyncServerSettings settings(server.url(), QString::fromStdString(key));
        // Recorded before the second till joins, so it reaches that till with its first pull.
        const DrawerOpening early =
            runTask(DrawerLog::record(testDatabase(), shop.company.id, shop.branch.id, shop.admin.id, QStringLiteral("Ana Dueña")));
        runSync(shop.company.id);
        useComputer(second);
        joinSecondTill(shop);
        // No user u-luis is created in this shop. The opening carries the name itself, so it can
        // be shown without a user row.
        const DrawerOpening late =
            runTask(DrawerLog::record(testDatabase(), shop.company.id, shop.branch.id, QStringLiteral("u-luis"), QStringLiteral("Luis")));
        runSync(shop.company.id);
        // The first till synced before the second opening was made, so it has to run again to
        // receive it.
        useComputer(first);
        runSync(shop.company.id);

        for (const QTemporaryDir* computer : {&first, &second}) {
            useComputer(*computer);
            const QList<DrawerOpening> seen = runTask(DrawerLog::recent(testDatabase(), shop.company.id, 10, shop.branch.id));
            QCOMPARE(seen.size(), 2);
            // The newest comes first: the second till's opening, then the first till's. Both
            // computers must give the same order.
            QCOMPARE(seen[0].id, late.id);
            QCOMPARE(seen[0].userName, QStringLiteral("Luis"));
            QCOMPARE(seen[0].openedAt, late.openedAt);
            QCOMPARE(seen[1].id, early.id);
            QCOMPARE(seen[1].userName, QStringLiteral("Ana Dueña"));
            QCOMPARE(seen[1].openedAt, early.openedAt);
            // Neither till has an opening waiting, so its own was sent and the one it received was
            // not queued again.
            QCOMPARE(scalar("SELECT count(*) FROM sync_queue WHERE entity = 'drawer_openings'").toInt(), 0);
        }
        auto conn = m_db->connect();
        PgResult stored = conn->exec("SELECT count(*) FROM changes WHERE entity = 'drawer_openings'");
        // One stored change for each opening: two tills and repeated runs have not doubled them.
        QCOMPARE(stored.integer(0, 0), 2);
        runTask(testDatabase().close());
    }
};

// Runs with a core application and no window system, which is enough for the repositories and the
// sync. The .moc below is needed because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestServerTills)
#include "test_server_tills.moc"
