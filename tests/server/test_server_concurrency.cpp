// Pulls running while other computers push never miss a change, and random
// schedules of edits, pushes and pulls on computers with skewed clocks end
// with the same rows everywhere.

#include "server_fixture.h"

#include "data/app_database.h"
#include "services/sync/sync_service.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <set>
#include <thread>

using nlohmann::json;
using namespace SyncRows;

namespace {

// Only the random schedule test uses this company. The other tests name their own ids (c-busy,
// c-other, c-race), so they can share one database without touching these rows.
const QString company = QStringLiteral("c-conv");

// Builds one entry of a push's changes array. The id and company are repeated inside data, and
// updated_at acts as the row's version.
json product(const std::string& companyId, const std::string& id, long long updatedAt)
{
    return json{{"entity", "products"},
                {"id", id},
                {"data", {{"id", id}, {"company_id", companyId}, {"name", "P " + id}, {"updated_at", updatedAt}}}};
}

// Pulls the company again and again, following the marks, until told to
// stop; then once more. Returns every id seen.
std::set<std::string> follow(const ServerProcess& server, const std::string& key, const std::string& companyId,
                             const std::atomic<bool>& stop, std::string* failure)
{
    // Each follower runs on its own thread, so it opens its own connection instead of sharing one.
    httplib::Client client(server.host(), server.port());
    std::set<std::string> seen;
    long long since = 0;
    for (bool last = false;;) {
        // Read before the request, not after it. The caller sets stop once all pushes are
        // answered, so a pull that starts after seeing it covers them all. Read after the answer,
        // a push landing in between could be taken as already covered.
        const bool finishing = stop.load();
        auto r = client.Get("/sync/pull?company_id=" + companyId + "&since=" + std::to_string(since),
                            httplib::Headers{{"x-api-key", key}});
        // The loop gives up at the first bad answer. The caller looks at the message only after
        // joining the thread.
        if (!r || r->status != 200) {
            *failure = "pull failed";
            return seen;
        }
        const json answer = json::parse(r->body);
        // A set folds repeats together, so this shows that no change was missed, not that each was
        // delivered once.
        for (const json& c : answer["changes"])
            seen.insert(c["id"].get<std::string>());
        // The next pull asks from this mark onwards. If a push were committed later under a lower
        // mark, no further pull would return it, which is the loss this test looks for.
        since = answer["server_time"].get<long long>();
        if (last)
            return seen;
        // While the server says there is more, the loop keeps paging even after stop. For example,
        // stop seen with more = true pulls again; the next answer with more = false sets last, and
        // one extra pull follows before returning.
        last = finishing && !answer.value("more", false);
    }
}

// A computer is a folder holding its own database plus a clock error. All of them share the single
// testDatabase(), so only one is in use at a time.
class Computer {
public:
    explicit Computer(qint64 clockSkew) : skew(clockSkew) {}
    QTemporaryDir folder;
    // Milliseconds added to the schedule's common time when an edit is stamped. The real system
    // clock is not touched.
    qint64 skew;

    // Switches the shared database over to this computer's folder. Call it before writing, reading
    // or synchronising on behalf of a computer, or the work lands in the database of the one used
    // before.
    void use() const
    {
        runTask(testDatabase().close());
        runTask(testDatabase().initAt(folder.path()));
    }
};

// The address and key are not passed in but come from the stored settings, so these must be set
// before the first call.
SyncApiClient client()
{
    return SyncApiClient::fromSettings(SyncTimeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(20000)});
}

// Makes a local edit the way the sync expects it: the row change and its queue entry go in one
// transaction, so neither can exist without the other. The table and id must name the row that the
// SQL touches, because the queue entry is made from them.
void write(const QString& table, const QString& id, const QString& sql, const QVariantList& args)
{
    auto work = [=](SqlExecutor& ex) {
        ex.exec(sql, args);
        AppDatabase::enqueueSync(ex, company, table, id);
    };
    runTask(testDatabase().transaction(std::move(work)));
}

// What must agree everywhere: products and stock rows.
QStringList localRows()
{
    // Each row becomes one line of text, such as "products p-a N7 1000123 0". serverRows() builds
    // the same lines in the same order, so a change to the format here has to be made there too.
    QStringList rows;
    for (const QVariantMap& r : select("SELECT id, name, updated_at, deleted FROM products ORDER BY id"))
        rows << QString("products %1 %2 %3 %4")
                    .arg(r["id"].toString(), r["name"].toString())
                    .arg(r["updated_at"].toLongLong())
                    .arg(r["deleted"].toInt());
    // Stock passes through double on both sides, so 50 and 50.0 give the same text.
    for (const QVariantMap& r : select("SELECT id, stock FROM product_stocks ORDER BY id"))
        rows << QString("product_stocks %1 %2").arg(r["id"].toString()).arg(r["stock"].toDouble());
    return rows;
}

// Reads the stored rows straight from the database, so the comparison does not depend on the pull
// that is being tested.
QStringList serverRows(const TempPostgres& db)
{
    auto conn = db.connect();
    QStringList rows;
    PgResult p = conn->exec("SELECT id, data FROM changes WHERE company_id = $1 AND entity = 'products' ORDER BY id",
                            {company.toStdString()});
    for (int i = 0; i < p.rows(); ++i) {
        const json d = json::parse(p.text(i, 1));
        // A product whose data has no deleted field counts as not deleted, to match the 0 of a
        // local row.
        rows << QString("products %1 %2 %3 %4")
                    .arg(QString::fromStdString(std::string(p.text(i, 0))),
                         QString::fromStdString(d["name"].get<std::string>()))
                    .arg(d["updated_at"].get<long long>())
                    .arg(d.value("deleted", 0));
    }
    PgResult s = conn->exec("SELECT id, data FROM changes WHERE company_id = $1 AND entity = 'product_stocks' "
                            "ORDER BY id",
                            {company.toStdString()});
    for (int i = 0; i < s.rows(); ++i)
        rows << QString("product_stocks %1 %2")
                    .arg(QString::fromStdString(std::string(s.text(i, 0))))
                    .arg(json::parse(s.text(i, 1))["stock"].get<double>());
    return rows;
}

} // namespace

// All tests share one temporary database, while each starts its own server processes on it and
// lets them go when it returns.
class TestServerConcurrency : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPostgres> m_db;

private slots:
    void initTestCase()
    {
        // A database that cannot start is reported as a failed initTestCase, and QtTest then skips
        // the tests that need it.
        try {
            m_db = std::make_unique<TempPostgres>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void pullsNeverMissChangesWhileOthersPush()
    {
        // Two processes serve one database, so a change pushed through one must also reach a
        // follower on the other. Order kept only in one process's memory would not be enough to
        // pass.
        ServerProcess first(*m_db), second(*m_db);
        const std::string key = addKey(*m_db, {"c-busy", "c-other"});
        // That is 12 x 15 x 20 = 3600 changes. Ten of every fifteen pushes go to c-busy, so each
        // follower must end with 12 x 10 x 20 = 2400 ids.
        constexpr int pushers = 12, pushesEach = 15, perPush = 20;

        std::atomic<bool> stop{false};
        std::string failure;
        std::set<std::string> seenA, seenB;
        // The followers start before the pushers so that their pulls overlap with the pushes. They
        // use different servers.
        std::thread followerA([&] { seenA = follow(first, key, "c-busy", stop, &failure); });
        std::thread followerB([&] { seenB = follow(second, key, "c-busy", stop, &failure); });

        std::atomic<int> failedPushes{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < pushers; ++t) {
            // The number t is copied because the loop goes on changing it while the thread runs;
            // the rest is shared by reference and outlives the joins.
            threads.emplace_back([&, t] {
                const ServerProcess& server = t % 2 ? first : second;
                httplib::Client c(server.host(), server.port());
                for (int n = 0; n < pushesEach; ++n) {
                    // Every third push goes to another company, in between.
                    const std::string target = n % 3 == 2 ? "c-other" : "c-busy";
                    json changes = json::array();
                    for (int i = 0; i < perPush; ++i)
                        changes.push_back(product(target, "t" + std::to_string(t) + "-" + std::to_string(n) + "-" +
                                                              std::to_string(i),
                                                  1000 + n));
                    auto r = c.Post("/sync/push?company_id=" + target, httplib::Headers{{"x-api-key", key}},
                                    json{{"company_id", target}, {"changes", changes}}.dump(), "application/json");
                    if (!r || r->status != 200)
                        ++failedPushes;
                }
            });
        }
        // The order matters: the pushers end first, then stop is set, and only then are the
        // followers awaited. Setting stop earlier could end a follower before the last push.
        for (auto& t : threads)
            t.join();
        stop = true;
        followerA.join();
        followerB.join();

        // Checks wait until every thread is joined. A failing QCOMPARE returns from the function,
        // and destroying a thread that is still joinable would end the whole program.
        QCOMPARE(failedPushes.load(), 0);
        QVERIFY2(failure.empty(), failure.c_str());
        // Rebuilds the ids sent to c-busy by the same rule as the pushers, leaving out every third
        // push.
        std::set<std::string> pushed;
        for (int t = 0; t < pushers; ++t)
            for (int n = 0; n < pushesEach; ++n)
                if (n % 3 != 2)
                    for (int i = 0; i < perPush; ++i)
                        pushed.insert("t" + std::to_string(t) + "-" + std::to_string(n) + "-" + std::to_string(i));
        QCOMPARE(seenA.size(), pushed.size());
        // Comparing the sets, not just their sizes, also catches an id of c-other turning up in
        // this company's pulls.
        QVERIFY(seenA == pushed);
        QVERIFY(seenB == pushed);
    }

    // Many pushes of one company at once: half of them name the same
    // product (among many others), half move the same stock row. Whatever
    // order they reach the database in, the newest version of the product is
    // the one stored, and the stock row is its base plus every movement.
    void racingPushesKeepTheNewestRowAndEveryMovement()
    {
        ServerProcess first(*m_db), second(*m_db);
        const std::string key = addKey(*m_db, {"c-race"});
        // Even threads push the product and odd ones push movements, eight of each. This gives 8 x
        // 6 = 48 movement pushes of 150 rows, 7200 movements in all.
        constexpr int pushers = 16, pushesEach = 6, rowsEach = 150;
        constexpr int movementPushes = (pushers / 2) * pushesEach;
        // Versions in no order of time, all different: the newest may come
        // at any moment, and older ones after it.
        const auto versionOf = [](int t, int n) { return 1000LL + (t * 7919 + n * 104729) % 9973; };
        // Only even threads push race-p, so only their versions count. Thread 0 starts with 1000,
        // 5999 and 1025, so its third push is already older than its second and must not replace
        // it.
        long long newest = 0;
        for (int t = 0; t < pushers; t += 2)
            for (int n = 0; n < pushesEach; ++n)
                newest = std::max(newest, versionOf(t, n));
        std::atomic<int> failedPushes{0};
        // A starting line: each thread counts itself in and waits for the other fifteen, so the
        // first pushes arrive together instead of in the order the threads were created.
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < pushers; ++t) {
            threads.emplace_back([&, t] {
                // Taking t % 4 gives each server both kinds of pusher: threads 0 and 1 go to the
                // first, 2 and 3 to the second. With t % 2 each kind would have met only on one
                // server.
                const ServerProcess& server = t % 4 < 2 ? first : second;
                httplib::Client c(server.host(), server.port());
                ++ready;
                while (ready.load() < pushers)
                    std::this_thread::yield();
                for (int n = 0; n < pushesEach; ++n) {
                    const long long version = versionOf(t, n);
                    const std::string tag = std::to_string(t) + "-" + std::to_string(n) + "-";
                    json changes = json::array();
                    if (t % 2 == 0) {
                        json p = product("c-race", "race-p", version);
                        // The name carries the version, so a stored row that mixed the name of one
                        // push with the time of another would be noticed.
                        p["data"]["name"] = "v" + std::to_string(version);
                        changes.push_back(p);
                        for (int m = 0; m < rowsEach; ++m)
                            changes.push_back(product("c-race", "race-other-" + tag + std::to_string(m), version));
                    }
                    for (int m = 0; t % 2 == 1 && m < rowsEach; ++m) {
                        const std::string id = "race-m-" + tag + std::to_string(m);
                        // Every movement takes one unit and claims 99 is left, which implies a
                        // base of 100 whichever comes first. No stock row is pushed; the server
                        // has to produce it from these.
                        changes.push_back(json{{"entity", "inventory_movements"},
                                               {"id", id},
                                               {"data",
                                                {{"id", id},
                                                 {"company_id", "c-race"},
                                                 {"product_id", "race-p"},
                                                 {"branch_id", "b-1"},
                                                 {"type", "venta"},
                                                 {"quantity", -1},
                                                 {"stock_after", 99},
                                                 {"date", version},
                                                 {"updated_at", version}}}});
                    }
                    auto r = c.Post("/sync/push?company_id=c-race", httplib::Headers{{"x-api-key", key}},
                                    json{{"company_id", "c-race"}, {"changes", changes}}.dump(), "application/json");
                    if (!r || r->status != 200)
                        ++failedPushes;
                }
            });
        }
        for (auto& t : threads)
            t.join();
        QCOMPARE(failedPushes.load(), 0);

        auto conn = m_db->connect();
        PgResult stored = conn->exec("SELECT data FROM changes WHERE company_id = 'c-race' AND entity = 'products' "
                                     "AND id = 'race-p'");
        QCOMPARE(stored.rows(), 1);
        const json product = json::parse(stored.text(0, 0));
        QCOMPARE(product["updated_at"].get<long long>(), newest);
        QCOMPARE(product["name"].get<std::string>(), "v" + std::to_string(newest));

        PgResult stock = conn->exec("SELECT data FROM changes WHERE company_id = 'c-race' AND "
                                    "entity = 'product_stocks' AND id = 'race-p:b-1'");
        QCOMPARE(stock.rows(), 1);
        // 100 - 48 x 150 = -7100. Any movement lost to a race would leave the stock higher than
        // that.
        QCOMPARE(json::parse(stock.text(0, 0))["stock"].get<double>(), 100.0 - movementPushes * rowsEach);
        PgResult movements = conn->exec("SELECT count(*) FROM changes WHERE company_id = 'c-race' AND "
                                        "entity = 'inventory_movements'");
        QCOMPARE(movements.integer(0, 0), (long long)(movementPushes * rowsEach));
        // The company's last mark is the highest mark given.
        PgResult marks = conn->exec("SELECT (SELECT last_mark FROM company_marks WHERE company_id = 'c-race') = "
                                    "(SELECT max(mark) FROM changes WHERE company_id = 'c-race')");
        // Postgres writes true as "t". If either side were missing, the comparison would be NULL
        // and not true.
        QCOMPARE(std::string(marks.text(0, 0)), std::string("t"));
    }

    // The test runs once per seed, and the row is named after it. The same seed draws the same
    // schedule, so a failing one can be run again by name.
    void randomSchedulesConverge_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {11u, 2027u, 90210u})
            QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }

    void randomSchedulesConverge()
    {
        QFETCH(quint32, seed);
        ServerProcess server(*m_db);
        const std::string key = addKey(*m_db, {company});
        // Points the sync client at this run's server. It has to come before the first
        // synchronisation, as neither client() nor the service is handed an address.
        SyncServerSettings settings(server.url(), QString::fromStdString(key));
        {
            // The database outlives each seed's run, so rows and stock bases left by the previous
            // seed are removed. The computers need no such step, since their folders are new.
            auto conn = m_db->connect();
            conn->exec("DELETE FROM changes WHERE company_id = $1", {company.toStdString()});
            conn->exec("DELETE FROM stock_bases WHERE company_id = $1", {company.toStdString()});
        }

        // Clocks: one right, one a minute behind, one half a minute ahead.
        std::vector<std::unique_ptr<Computer>> computers;
        for (qint64 skew : {0LL, -60'000LL, 30'000LL})
            computers.push_back(std::make_unique<Computer>(skew));
        const QStringList products{"p-a", "p-b", "p-c", "p-d"};

        // The first computer sets the shop up; the others join.
        computers[0]->use();
        // Setup rows carry times 1 and 10, far below any time in the schedule, so even an edit
        // from the slow clock is newer than they are.
        write("companies", company, "INSERT INTO companies (id, name, updated_at) VALUES (?, 'Tienda', 1)", {company});
        for (const QString& p : products) {
            write("products", p, "INSERT INTO products (id, company_id, name, updated_at) VALUES (?, ?, ?, 10)",
                  {p, company, p});
            write("product_stocks", p + ":b-1",
                  "INSERT INTO product_stocks (id, company_id, product_id, branch_id, stock, updated_at) "
                  "VALUES (?, ?, ?, 'b-1', 50, 10)",
                  {p + ":b-1", company, p});
        }
        // The service works on the shared database, so it acts for whichever computer was last put
        // to use.
        SyncService service{testDatabase()};
        // The first computer must upload the shop before the others synchronise. Without these
        // rows their later UPDATE statements would match nothing.
        runTask(service.synchronizeCompany(company));
        for (size_t c = 1; c < computers.size(); ++c) {
            computers[c]->use();
            runTask(service.synchronizeCompany(company));
        }

        QRandomGenerator random(seed);
        qint64 now = 1'000'000;
        int movement = 0;
        for (int step = 0; step < 45; ++step) {
            // Time moves 1 to 39 ms a step, at most 1755 ms in all, much less than the skews. The
            // slow computer's last edit is therefore stamped earlier than the fast one's first, so
            // real order and stamped order often disagree.
            now += random.bounded(1, 40);
            const Computer& computer = *computers[random.bounded(int(computers.size()))];
            computer.use();
            const qint64 at = now + computer.skew;
            const QString p = products[random.bounded(int(products.size()))];
            // Draws 0 to 4, and 4 falls to the default, a full synchronisation.
            switch (random.bounded(5)) {
            case 0: // rename
                write("products", p, "UPDATE products SET name = ?, updated_at = ?, synced = 0 WHERE id = ?",
                      {QString("N%1").arg(step), at, p});
                break;
            case 1: { // sell: stock row and movement
                const QString stockId = p + ":b-1";
                // The counter is common to all computers, so no two movements get the same id.
                const QString m = QString("m-%1").arg(++movement);
                const double q = random.bounded(1, 4);
                write("product_stocks", stockId,
                      "UPDATE product_stocks SET stock = stock - ?, updated_at = ?, synced = 0 WHERE id = ?",
                      {q, at, stockId});
                // Read back from this computer's own row, which may not yet include sales made
                // elsewhere. The figure is a local view, and the final stock is checked against
                // the quantities instead.
                const double after = scalar("SELECT stock FROM product_stocks WHERE id = ?", {stockId}).toDouble();
                write("inventory_movements", m,
                      "INSERT INTO inventory_movements (id, company_id, product_id, branch_id, type, quantity, "
                      "stock_after, date, updated_at) VALUES (?, ?, ?, 'b-1', 'venta', ?, ?, ?, ?)",
                      {m, company, p, -q, after, at, at});
                break;
            }
            case 2:
                // Pushing and pulling separately gives orders that a full synchronisation may not,
                // such as a pull while local edits still wait in the queue.
                runTask(service._push(client(), company));
                break;
            case 3:
                runTask(service._pull(client(), company));
                break;
            default:
                runTask(service.synchronizeCompany(company));
            }
        }

        // Two full rounds with no new edits.
        for (int round = 0; round < 2; ++round)
            for (const auto& computer : computers) {
                // One round is not enough: the first computer synchronises before the others have
                // sent their last edits, and receives those only in the second round.
                computer->use();
                runTask(service.synchronizeCompany(company));
            }
        const QStringList expected = serverRows(*m_db);
        // Four products and four stock rows make 8. Without this check, empty tables everywhere
        // would also count as agreement.
        QCOMPARE(expected.size(), 2 * products.size());
        for (const auto& computer : computers) {
            computer->use();
            QCOMPARE(localRows(), expected);
            // An empty queue shows that no edit was left behind unsent.
            QCOMPARE(queueCount(company), 0);
        }
        // And the stock is what the movements say on every computer.
        auto conn = m_db->connect();
        for (const QString& p : products) {
            // coalesce covers a product that was never sold, whose sum is NULL and whose stock
            // stays 50. With sales of 3 and 1 the result is 46. The last computer is still in use
            // here, and the loop above has shown all of them equal.
            PgResult sum = conn->exec(
                "SELECT 50 + coalesce(sum(quantity), 0) FROM changes WHERE company_id = $1 AND stock_key = $2",
                {company.toStdString(), (p + ":b-1").toStdString()});
            QCOMPARE(scalar("SELECT stock FROM product_stocks WHERE id = ?", {p + ":b-1"}).toDouble(), sum.real(0, 0));
        }
        // Closes the database before the computers go out of scope and their temporary folders are
        // deleted.
        runTask(testDatabase().close());
    }

    void cleanupTestCase()
    {
        m_db.reset();
    }
};

// Runs without a GUI, so no display is needed. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestServerConcurrency)
#include "test_server_concurrency.moc"
