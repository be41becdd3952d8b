// The server stores only what every computer of the company can read: the
// program's column rules checked on push for the sender's schema version,
// rows given to each computer with the columns of its own version, and a
// walk-in customer's over-long name refused at entry so that the other
// computers keep receiving.

#include "server_fixture.h"

#include "core/column_rules.h"
#include "core/errors.h"
#include "data/cash_session_repo.h"
#include "data/app_database.h"
#include "data/auth_repo.h"
#include "data/product_repo.h"
#include "data/records/branch.h"
#include "data/records/cart_line.h"
#include "data/sale_repo.h"
#include "services/sync/sync_service.h"
#include "support/column_cases.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>
#include <QtTest>

using nlohmann::json;

namespace {

// The company used by the tests that talk to the server directly; m_key is made for it.
const std::string company = "c-col";

// Status 0 means that no HTTP answer came at all, so it cannot be taken for a refusal by the
// server.
struct Answer {
    int status = 0;
    std::string body;
    // A body that is not JSON gives a discarded value here instead of an exception.
    json doc() const { return json::parse(body, nullptr, false); }
};

// Sends one request on a connection of its own. An empty version leaves the schema header out
// altogether, which is how the tests act as a program older than that header. Methods other than
// "POST" are sent as GET, without the body.
Answer send(const ServerProcess& server, const std::string& method, const std::string& path, const std::string& key,
            const std::string& body, const std::string& version)
{
    httplib::Client client(server.host(), server.port());
    client.set_read_timeout(30, 0);
    httplib::Headers headers{{"x-api-key", key}};
    if (!version.empty())
        headers.emplace("x-kalmora-schema", version);
    httplib::Result r = method == "POST" ? client.Post(path, headers, body, "application/json")
                                         : client.Get(path, headers);
    if (!r)
        return {0, "transport error"};
    return {r->status, r->body};
}

// Changes must be a JSON array, and go in one request even when there are several, so that a test
// can see them taken or refused together. The default version, 9, is the newest these tests use.
Answer push(const ServerProcess& s, const std::string& key, const json& changes, const std::string& version = "9")
{
    return send(s, "POST", "/sync/push?company_id=" + company, key,
                json{{"company_id", company}, {"changes", changes}}.dump(), version);
}

// The data of the change of that entity and id in a full pull.
json pulled(const ServerProcess& s, const std::string& key, const std::string& entity, const std::string& id,
            const std::string& version)
{
    // since=0 asks for everything from the start, so the result does not depend on earlier pulls.
    const json doc = send(s, "GET", "/sync/pull?company_id=" + company + "&since=0", key, {}, version).doc();
    for (const json& c : doc.value("changes", json::array()))
        if (c["entity"] == entity && c["id"] == id)
            return c["data"];
    // Becomes a JSON null, which callers can tell from a row with is_object().
    return nullptr;
}

json change(const std::string& entity, const std::string& id, json data)
{
    return json{{"entity", entity}, {"id", id}, {"data", std::move(data)}};
}

json companyRow(long long updatedAt)
{
    // A company's row has the company's own id as its id, hence the same value twice.
    json row = ColumnCases::baseRow("companies", company, company);
    row["updated_at"] = updatedAt;
    return row;
}

// Counts in the database itself, past the server, so a refusal is checked by what was stored and
// not only by the answer.
long long storedRows(const TempPostgres& db)
{
    return db.connect()->exec("SELECT count(*) FROM changes").integer(0, 0);
}

// Plays another computer by moving the one test database to that computer's folder. The old one is
// closed first; coming back to a folder finds its data again, which the last test relies on.
void useComputer(const QTemporaryDir& folder)
{
    runTask(testDatabase().close());
    runTask(testDatabase().initAt(folder.path()));
}

void runSync(const QString& companyId)
{
    // A new service for each run, so nothing it holds passes from one computer to the next.
    SyncService service{testDatabase()};
    service.timeouts = SyncTimeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(20000)};
    runTask(service.synchronizeCompany(companyId));
}

} // namespace

class TestServerColumns : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPostgres> m_db;
    // Declared after m_db, so it is destroyed first if cleanupTestCase does not run.
    std::unique_ptr<ServerProcess> m_server;
    std::string m_key;

private slots:
    void initTestCase()
    {
        // Turns the fixtures' exceptions into a test failure that shows the reason, such as
        // PostgreSQL not being installed; QtTest then skips the other tests.
        try {
            m_db = std::make_unique<TempPostgres>();
            m_server = std::make_unique<ServerProcess>(*m_db);
            m_key = addKey(*m_db, {QString::fromStdString(company)});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void init()
    {
        // Runs before each test and each data row, so the row counts start from zero. The key has
        // to outlive this, as it is made only once.
        m_db->connect()->exec("TRUNCATE changes, company_marks, stock_bases");
    }

    // The same values as the pull's test: taken or refused alike, and a
    // refused push stores nothing, not even the good row before it.
    void pushKeepsToTheColumnRules_data()
    {
        // Only the position goes through the data table; the test looks the case up again, so
        // cases() must give the same order on each call.
        QTest::addColumn<int>("index");
        const auto all = ColumnCases::cases();
        for (int i = 0; i < int(all.size()); ++i)
            QTest::newRow(all[size_t(i)].name.c_str()) << i;
    }

    void pushKeepsToTheColumnRules()
    {
        QFETCH(int, index);
        const ColumnCases::Case c = ColumnCases::cases()[size_t(index)];
        // Picks an id that is itself valid, so that only the value under test decides: the
        // company's own for its row, the tested value when the case is about the id column (it
        // must then be a string), and "r1" otherwise.
        const std::string id = c.entity == "companies" ? company
                             : c.column == "id"        ? c.value.get<std::string>()
                                                       : "r1";
        // Starts from a complete row and replaces one column, so the answer depends on that value
        // alone.
        json data = ColumnCases::baseRow(c.entity, company, id);
        data[c.column] = c.value;
        const json good = change("categories", "k1", {{"id", "k1"}, {"company_id", company}, {"name", "Granos"},
                                                      {"updated_at", 5}, {"deleted", 0}});
        const Answer a = push(*m_server, m_key, json::array({good, change(c.entity, id, data)}));
        if (c.accepted) {
            QCOMPARE(a.status, 200);
            // Two rows when accepted, the good one and the case's. When refused the count must be
            // 0; a 1 would mean that the push was applied in part.
            QCOMPARE(storedRows(*m_db), 2LL);
        } else {
            QCOMPARE(a.status, 400);
            QVERIFY2(a.doc()["error"].is_string(), a.body.c_str());
            QCOMPARE(storedRows(*m_db), 0LL);
        }
    }

    void rowsBeyondTheirEntityAreRefused()
    {
        // One row with 100,000 extra columns, c0 to c99999, which the entity does not have.
        json many = companyRow(10);
        for (int i = 0; i < 100000; ++i)
            many["c" + std::to_string(i)] = 0;
        QCOMPARE(push(*m_server, m_key, json::array({change("companies", company, many)})).status, 400);
        // A column of a later version than the sender's.
        json logo = companyRow(10);
        // The same row is refused for version 3 and taken for version 4, the first of the two that
        // has the logo. A version that is not a number is refused too, not read as some default.
        logo["logo"] = "iVBOR";
        QCOMPARE(push(*m_server, m_key, json::array({change("companies", company, logo)}), "3").status, 400);
        QCOMPARE(push(*m_server, m_key, json::array({change("companies", company, logo)}), "nueve").status, 400);
        // Checked before the accepted push, so that the three refusals are shown to have stored
        // nothing.
        QCOMPARE(storedRows(*m_db), 0LL);
        QCOMPARE(push(*m_server, m_key, json::array({change("companies", company, logo)}), "4").status, 200);
        QCOMPARE(storedRows(*m_db), 1LL);
    }

    void eachComputerGetsTheColumnsOfItsVersion()
    {
        // Holds one column that version 6 knows and version 3 does not, and one that version 6
        // lacks, so each pull below should see a different set.
        json row = companyRow(10);
        row["logo"] = "iVBOR";
        row["perm_seller_manage_products"] = 1;
        QCOMPARE(push(*m_server, m_key, json::array({change("companies", company, row)})).status, 200);

        const json newer = pulled(*m_server, m_key, "companies", company, "9");
        // The fallback, -1, differs from the stored 1, so a missing column fails the comparison.
        QCOMPARE(newer.value("perm_seller_manage_products", -1), 1);
        QCOMPARE(newer.value("logo", std::string()), std::string("iVBOR"));
        const json older = pulled(*m_server, m_key, "companies", company, "6");
        // Needed before the next check: contains() is also false on the null that pulled() gives
        // for a missing row.
        QVERIFY(older.is_object());
        QVERIFY(!older.contains("perm_seller_manage_products"));
        QCOMPARE(older.value("logo", std::string()), std::string("iVBOR"));
        const json oldest = pulled(*m_server, m_key, "companies", company, "3");
        QVERIFY(!oldest.contains("logo"));
        // A program that sends no version is one of the version before the header.
        QVERIFY(pulled(*m_server, m_key, "companies", company, "").contains("perm_seller_manage_products"));

        // An older program's newer write keeps the values of the columns it
        // does not know.
        json edited = older;
        edited["name"] = "Renombrada";
        // Later than the stored 10, so this write counts as the newer one. The row was pulled as
        // version 6 and goes back without the permission column.
        edited["updated_at"] = 20;
        QCOMPARE(push(*m_server, m_key, json::array({change("companies", company, edited)}), "6").status, 200);
        const json after = pulled(*m_server, m_key, "companies", company, "9");
        QCOMPARE(after.value("name", std::string()), std::string("Renombrada"));
        // The push did not carry this column, so a 1 here shows that the server merged the row
        // into the stored one instead of replacing it.
        QCOMPARE(after.value("perm_seller_manage_products", -1), 1);
    }

    // One computer records sales, one of them to a walk-in customer with a
    // name over the limit: that one is refused at entry, and the other
    // computer receives every sale that was recorded.
    void overLongWalkInNameNeverStopsTheOtherComputer()
    {
        QTemporaryDir first, second;
        useComputer(first);
        const Company shop = runTask(AuthRepo(testDatabase()).registerCompany(QStringLiteral("Bodega Sur"), {}, {}, {},
                                                                QStringLiteral("Ana"), QStringLiteral("ana"),
                                                                QStringLiteral("clave123")));
        // Registration gives the shop an id of its own, which m_key does not cover, so it needs a
        // key to itself.
        const std::string key = addKey(*m_db, {shop.id});
        // Kept in a named object until the test ends, since both computers synchronise with this
        // server and key.
        SyncServerSettings settings(m_server->url(), QString::fromStdString(key));
        const QString branchId =
            SyncRows::scalar(QStringLiteral("SELECT id FROM branches WHERE company_id = ?"), {shop.id}).toString();
        Product arroz;
        arroz.id = QStringLiteral("p-arroz");
        arroz.companyId = shop.id;
        arroz.name = QStringLiteral("Arroz");
        arroz.salePrice = 4.5;
        // Enough for the five sales of one unit each that are recorded below.
        arroz.stock = 10;
        runTask(ProductRepo(testDatabase(), shop.id, branchId).save(arroz, true));
        Branch branch;
        branch.id = branchId;
        branch.companyId = shop.id;
        branch.name = QStringLiteral("Sucursal Principal");
        User ana = runTask(AuthRepo(testDatabase()).usersOf(shop.id)).first();
        CartLine line;
        line.product = arroz;
        line.quantity = 1;
        line.unitPrice = 4.5;
        // A new shop sells with its till open.
        runTask(CashSessionRepo(testDatabase(), shop.id, ana.id).open(branch, Cents(), std::nullopt));
        // Looks up testDatabase() on each call, so the sale is recorded on whichever computer is
        // in use at that moment.
        const auto sellTo = [&](const QString& name) {
            Customer walkIn;
            walkIn.companyId = shop.id;
            walkIn.name = name;
            runTask(SaleRepo(testDatabase(), shop.id).createSale(branch, walkIn, {line}, QStringLiteral("Efectivo"),
                                                 QStringLiteral("publico"), 5, 0, 18, true, ana));
        };
        // The refusal comes from the local program, before any synchronisation. The counts of 4
        // and 5 below also show that it left no sale behind.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, sellTo(QString(201, QLatin1Char('n'))));
        for (int i = 0; i < 4; ++i)
            sellTo(QStringLiteral("Cliente %1").arg(i));
        runSync(shop.id);
        // An empty queue means that nothing recorded here is still waiting to be sent.
        QCOMPARE(SyncRows::queueCount(shop.id), 0);

        // An empty folder: all this computer knows of the shop comes from the synchronisation that
        // follows.
        useComputer(second);
        runSync(shop.id);
        QCOMPARE(SyncRows::scalar(QStringLiteral("SELECT COUNT(*) FROM sales WHERE company_id = ?"), {shop.id}).toInt(),
                 4);
        // This computer opens a till before it sells, as the first one did.
        runTask(CashSessionRepo(testDatabase(), shop.id, ana.id).open(branch, Cents(), std::nullopt));
        sellTo(QStringLiteral("Cliente de B"));
        runSync(shop.id);
        // Now the other way round: the first computer takes in the second's sale, and 4 + 1 makes
        // 5.
        useComputer(first);
        runSync(shop.id);
        QCOMPARE(SyncRows::scalar(QStringLiteral("SELECT COUNT(*) FROM sales WHERE company_id = ?"), {shop.id}).toInt(),
                 5);
        // Closed while both folders still exist; they are removed when this function returns.
        runTask(testDatabase().close());
    }

    void cleanupTestCase()
    {
        // The server ends before the database that it is connected to.
        m_server.reset();
        m_db.reset();
    }
};

QTEST_GUILESS_MAIN(TestServerColumns)
#include "test_server_columns.moc"
