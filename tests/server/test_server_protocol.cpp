// The server's side of the protocol over plain HTTP: keys and isolation, bad
// input, last writer wins across server processes, a push cut off midway.

#include "server_fixture.h"

#include "core/column_rules.h"
#include "server_schema.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QtTest>
#include <cstdint>
#include <limits>
#include <thread>

using nlohmann::json;

namespace {

// Status 0 stands for a request that got no HTTP answer, so it can't be taken for a status the
// server sent.
struct Answer {
    int status = 0;
    std::string body;
    // Parsing with exceptions off gives a discarded value for a body that isn't JSON; callers that
    // can't be sure of the body check is_object first.
    json doc() const { return json::parse(body, nullptr, false); }
};

// Every call opens its own client, so requests share no connection and the function can run in a
// second thread. An empty key sends no key header at all, and a method other than "POST" is sent
// as GET without the body.
Answer send(const ServerProcess& server, const std::string& method, const std::string& path,
            const std::string& key, const std::string& body = {})
{
    httplib::Client client(server.host(), server.port());
    client.set_read_timeout(20, 0);
    httplib::Headers headers;
    if (!key.empty())
        headers.emplace("x-api-key", key);
    httplib::Result r = method == "POST" ? client.Post(path, headers, body, "application/json")
                                         : client.Get(path, headers);
    if (!r)
        return {0, "transport error"};
    return {r->status, r->body};
}

// The company in the address is the body's (c-a for a body without one).
Answer push(const ServerProcess& server, const std::string& key, const std::string& body)
{
    // The tests push broken bodies on purpose, so a parse failure must not throw here. The cut-off
    // text `{"company_id": "c-a", "changes": [` names c-a to a reader, but it doesn't parse and
    // takes the default.
    const json doc = json::parse(body, nullptr, false);
    std::string company = "c-a";
    if (doc.is_object() && doc.contains("company_id") && doc["company_id"].is_string())
        company = doc["company_id"].get<std::string>();
    return send(server, "POST", "/sync/push?company_id=" + company, key, body);
}

// The default since of 0 asks from the start; a server_time from an earlier answer asks for what
// came after it.
Answer pull(const ServerProcess& server, const std::string& key, const std::string& company, long long since = 0)
{
    return send(server, "GET", "/sync/pull?company_id=" + company + "&since=" + std::to_string(since), key);
}

// The id and the company are repeated inside the data, as a row carries them. updatedAt decides
// which version of a row wins, so tests choose it freely, small numbers included.
json product(const std::string& company, const std::string& id, const std::string& name, long long updatedAt)
{
    return json{{"entity", "products"},
                {"id", id},
                {"data", {{"id", id}, {"company_id", company}, {"name", name}, {"updated_at", updatedAt},
                          {"deleted", 0}}}};
}

std::string pushBody(const std::string& company, json changes)
{
    return json{{"company_id", company}, {"changes", std::move(changes)}}.dump();
}

// For queries whose first row starts with an integer. A sum over no rows is NULL in SQL, which is
// why callers wrap it in coalesce.
long long count(PgConnection& conn, const char* sql)
{
    return conn.exec(sql).integer(0, 0);
}

} // namespace

// The tests share one database and one long-lived server, and Qt Test runs the slots in the order
// they are declared. Company c-a gathers rows from several of them, so the first test can count
// its changes exactly, while later ones look rows up by id or use a company of their own.
class TestServerProtocol : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPostgres> m_db;
    std::unique_ptr<ServerProcess> m_server;
    // Key A is issued for c-a alone and key B for c-b alone, which is what lets one be tried on
    // the other's company.
    std::string m_keyA, m_keyB;

private slots:
    void initTestCase()
    {
        try {
            m_db = std::make_unique<TempPostgres>();
            // The body limit of 65536 holds for this server, so a push expected to succeed must
            // stay below it. The largest one here, 151 products, is about 19,000 characters.
            m_server = std::make_unique<ServerProcess>(*m_db, QStringList{"--max-body", "65536"});
            m_keyA = addKey(*m_db, {"c-a"});
            m_keyB = addKey(*m_db, {"c-b"});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void keysAreCheckedAndCompaniesKeptApart()
    {
        QCOMPARE(push(*m_server, m_keyA, pushBody("c-a", json::array({product("c-a", "p-secret", "Secreto", 10)})))
                     .status,
                 200);
        // The count of one depends on this being the first test that writes to c-a.
        QCOMPARE(pull(*m_server, m_keyA, "c-a").doc()["changes"].size(), size_t(1));

        // A's row stays A's: B's key is refused for A with a body that
        // tells nothing, and a push of B's key into A stores nothing.
        const Answer asB = pull(*m_server, m_keyB, "c-a");
        QCOMPARE(asB.status, 403);
        QVERIFY(asB.body.find("p-secret") == std::string::npos);
        // A company that exists and one that doesn't get the same words, so the answer doesn't
        // reveal which companies there are.
        QCOMPARE(pull(*m_server, m_keyB, "c-nobody").body, asB.body);
        QCOMPARE(push(*m_server, m_keyB, pushBody("c-a", json::array({product("c-a", "p-x", "X", 1)}))).status, 403);
        // The refused push must not end up under the key's own company either.
        QCOMPARE(pull(*m_server, m_keyB, "c-b").doc()["changes"].size(), size_t(0));

        // Missing, malformed and unknown keys.
        const std::string unknown(48, 'a');
        // The empty string becomes a request with no key header in send, so it covers the missing
        // key.
        for (const std::string& key : {std::string(), std::string("nope"), std::string(48, 'A'), unknown}) {
            QCOMPARE(pull(*m_server, key, "c-a").status, 401);
            QCOMPARE(push(*m_server, key, pushBody("c-a", json::array())).status, 401);
        }
        // The health address answers without a key, but a key that is sent is still checked.
        QCOMPARE(send(*m_server, "GET", "/health", "").status, 200);
        QCOMPARE(send(*m_server, "GET", "/health", m_keyA).status, 200);
        QCOMPARE(send(*m_server, "GET", "/health", unknown).status, 401);

        // Only hashes are kept, the listing and the log never show a key.
        auto conn = m_db->connect();
        const std::string keyA = m_keyA;
        QCOMPARE(conn->exec("SELECT count(*) FROM api_keys WHERE key_hash = $1 OR label = $1", {keyA}).integer(0, 0), 0LL);
        const QString listing = adminCommand(*m_db, {"key", "list"});
        QVERIFY(listing.contains("c-a"));
        QVERIFY(!listing.contains(QString::fromStdString(m_keyA)));
        QVERIFY(!m_server->log().contains(QString::fromStdString(m_keyA)));

        // A revoked key is refused from the next request on.
        const std::string keyC = addKey(*m_db, {"c-c"});
        QCOMPARE(pull(*m_server, keyC, "c-c").status, 200);
        const QString listed = adminCommand(*m_db, {"key", "list"});
        QString idC;
        // addKey gives back the key and not its id, while revoking needs the id, so it is read
        // from the listing. Fields are separated by tabs and the id is the first; matching the
        // company with its tabs avoids lines where "c-c" is part of something longer.
        for (const QString& line : listed.split('\n'))
            if (line.contains("\tc-c\t"))
                idC = line.section('\t', 0, 0);
        adminCommand(*m_db, {"key", "revoke", idC});
        QCOMPARE(pull(*m_server, keyC, "c-c").status, 401);

        // A revoked key of two companies: refused on push and on pull for
        // each of them, and nothing of the pushes stored.
        const std::string keyD = addKey(*m_db, {"c-d1", "c-d2"});
        for (const char* company : {"c-d1", "c-d2"})
            QCOMPARE(push(*m_server, keyD, pushBody(company, json::array({product(company, "p-d", "Antes", 1)}))).status,
                     200);
        QString idD;
        // The listing may name the two companies in either order, so both are accepted.
        for (const QString& line : adminCommand(*m_db, {"key", "list"}).split('\n'))
            if (line.contains("\tc-d1,c-d2\t") || line.contains("\tc-d2,c-d1\t"))
                idD = line.section('\t', 0, 0);
        // A listing that no longer matches stops the test here, before a revoke with an empty id.
        QVERIFY(!idD.isEmpty());
        adminCommand(*m_db, {"key", "revoke", idD});
        for (const char* company : {"c-d1", "c-d2"}) {
            QCOMPARE(pull(*m_server, keyD, company).status, 401);
            // The refused version has a later time (2 against 1) and its own name. Had it been
            // taken it would have won over "Antes", and the search for "Después" below would find
            // it.
            QCOMPARE(push(*m_server, keyD, pushBody(company, json::array({product(company, "p-d", "Después", 2)}))).status,
                     401);
            QCOMPARE(conn->exec("SELECT count(*) FROM changes WHERE company_id = $1 AND data LIKE '%Después%'",
                                {std::string(company)})
                         .integer(0, 0),
                     0LL);
        }

        // The company named in the address is the one the key is checked
        // against, and the body must name the same one.
        const Answer mixed = send(*m_server, "POST", "/sync/push?company_id=c-a", m_keyA,
                                  pushBody("c-b", json::array({product("c-b", "p-mixed", "Mezcla", 1)})));
        // Key A is good for c-a, so this gets past the key check and fails on the body's c-b: 400.
        // With c-b in the address the next one already fails at the key: 403.
        QCOMPARE(mixed.status, 400);
        QCOMPARE(send(*m_server, "POST", "/sync/push?company_id=c-b", m_keyA, pushBody("c-b", json::array())).status,
                 403);
        QCOMPARE(send(*m_server, "POST", "/sync/push", m_keyA, pushBody("c-a", json::array())).status, 400);
        // Without a valid key nothing tells what the request lacks.
        QCOMPARE(send(*m_server, "POST", "/sync/push", unknown, "{").body,
                 send(*m_server, "GET", "/sync/pull", unknown).body);
        QCOMPARE(send(*m_server, "POST", "/sync/push", unknown, "{").status, 401);
    }

    void badInputIsRefusedAndNothingStored_data()
    {
        QTest::addColumn<QByteArray>("body");
        const json good = product("c-a", "p-good", "Bueno", 5);
        // The bad change comes after a good one, so a server that stored changes as it read them
        // would leave p-good behind. The test looks for that id to show that the push was refused
        // whole.
        auto with = [&](json bad) { return QByteArray::fromStdString(pushBody("c-a", json::array({good, bad}))); };
        QTest::newRow("invalid JSON") << QByteArray("{\"company_id\": \"c-a\", \"changes\": [");
        QTest::newRow("not an object") << QByteArray("[1, 2]");
        QTest::newRow("no changes") << QByteArray("{\"company_id\": \"c-a\"}");
        QTest::newRow("unknown entity")
            << with({{"entity", "passwords"}, {"id", "x"}, {"data", {{"company_id", "c-a"}}}});
        QTest::newRow("id not text") << with({{"entity", "products"}, {"id", 7}, {"data", {{"company_id", "c-a"}}}});
        QTest::newRow("data not an object") << with({{"entity", "products"}, {"id", "p"}, {"data", "x"}});
        QTest::newRow("nested value")
            << with({{"entity", "products"}, {"id", "p"}, {"data", {{"company_id", "c-a"}, {"name", {{"a", 1}}}}}});
        QTest::newRow("row of another company") << with(product("c-b", "p-b", "Ajeno", 5));
        QTest::newRow("another company's record")
            << with({{"entity", "companies"}, {"id", "c-b"}, {"data", {{"id", "c-b"}, {"name", "Otra"}}}});
        json huge = product("c-a", "p-huge", "Grande", 5);
        // The largest unsigned 64-bit number, about twice what a signed 64-bit column can hold.
        huge["data"]["updated_at"] = std::numeric_limits<std::uint64_t>::max();
        QTest::newRow("updated_at above 64 bits") << with(huge);
        json hugeValue = product("c-a", "p-huge", "Grande", 5);
        // The first integer past the signed range. The cast comes before the addition because
        // adding 1 to INT64_MAX itself would overflow.
        hugeValue["data"]["price"] = std::uint64_t(INT64_MAX) + 1;
        QTest::newRow("a number above 64 bits") << with(hugeValue);
        json floatTime = product("c-a", "p-huge", "Grande", 5);
        // This one travels as a floating-point number, so it takes another way through the parser
        // than the two integers above; 1e19 is past the signed limit of about 9.22e18.
        floatTime["data"]["updated_at"] = 1e19;
        QTest::newRow("updated_at far above 64 bits") << with(floatTime);
        QTest::newRow("id over the limit") << with(product("c-a", std::string(513, 'i'), "Largo", 5));
        // Both ids are 300 characters long, shorter than the 513 refused above. The stock row's id
        // joins them with a colon, as in "p:b", which makes 601 characters, so the movement is
        // refused for a row that it would produce.
        QTest::newRow("stock id over the limit")
            << with({{"entity", "inventory_movements"},
                     {"id", "m-long"},
                     {"data", {{"company_id", "c-a"}, {"product_id", std::string(300, 'p')},
                               {"branch_id", std::string(300, 'b')}, {"quantity", 1}}}});
    }

    void badInputIsRefusedAndNothingStored()
    {
        QFETCH(QByteArray, body);
        auto conn = m_db->connect();
        // Rows and marks are counted afresh for each data row, since earlier tests have already
        // stored some. The marks are compared too: a refused push must not use one up.
        const long long rows = count(*conn, "SELECT count(*) FROM changes");
        const long long marks = count(*conn, "SELECT coalesce(sum(last_mark), 0) FROM company_marks");
        const Answer a = push(*m_server, m_keyA, body.toStdString());
        QCOMPARE(a.status, 400);
        // The order matters: asking for "error" by name on something that isn't an object would
        // throw.
        QVERIFY2(a.doc().is_object() && a.doc()["error"].is_string(), a.body.c_str());
        QCOMPARE(count(*conn, "SELECT count(*) FROM changes"), rows);
        QCOMPARE(count(*conn, "SELECT coalesce(sum(last_mark), 0) FROM company_marks"), marks);
        QVERIFY(pull(*m_server, m_keyA, "c-a").body.find("p-good") == std::string::npos);
    }

    void badPullIsRefused()
    {
        // The three are a missing company, a negative since, and digits followed by letters, which
        // a lenient number reader would take as 12.
        for (const char* path : {"/sync/pull?since=0", "/sync/pull?company_id=c-a&since=-1",
                                 "/sync/pull?company_id=c-a&since=12abc"})
            QCOMPARE(send(*m_server, "GET", path, m_keyA).status, 400);
    }

    void columnNamesAndValuesAreData()
    {
        // The column name would close a quoted SQL name, and the value a quoted SQL text, if they
        // were pasted into a statement. The id adds a quote, a backslash, a tab and an apostrophe,
        // so it also has to survive JSON escaping both ways.
        const std::string column = "name\"); DROP TABLE changes; --";
        const std::string value = "x' OR '1'='1";
        const std::string id = "p-sql\"\\\t'";
        json change = product("c-a", id, value, 7);
        // A column name is never more than one of the entity's own.
        json unknown = change;
        unknown["data"][column] = value;
        QCOMPARE(push(*m_server, m_keyA, pushBody("c-a", json::array({unknown}))).status, 400);
        QCOMPARE(push(*m_server, m_keyA, pushBody("c-a", json::array({change}))).status, 200);
        const json answer = pull(*m_server, m_keyA, "c-a").doc();
        // Stays null if the id doesn't come back, and value() below then throws, so a lost row
        // can't pass.
        json stored;
        for (const json& c : answer["changes"])
            if (c["id"] == id)
                stored = c["data"];
        QVERIFY(!stored.contains(column));
        QCOMPARE(stored.value("name", std::string()), value);
    }

    void lastWriterWinsOnEveryServerProcess()
    {
        // A second process on the same database knows nothing of what the first keeps in memory,
        // so the winner has to be settled from what is stored.
        ServerProcess second(*m_db);
        // A newer version through one process, an older one through another.
        QCOMPARE(push(*m_server, m_keyA, pushBody("c-a", json::array({product("c-a", "p-lww", "Nuevo", 2000)}))).status,
                 200);
        // Taken between the two pushes, so that a pull from this mark shows just what the second
        // one caused.
        const long long mark = pull(*m_server, m_keyA, "c-a").doc()["server_time"].get<long long>();
        // Losing is not an error: the older version is answered with 200, and the sender learns of
        // the winner by pulling.
        QCOMPARE(push(second, m_keyA, pushBody("c-a", json::array({product("c-a", "p-lww", "Viejo", 1000)}))).status,
                 200);
        // The stale sender gets the winner on its next pull.
        const json after = pull(second, m_keyA, "c-a", mark).doc();
        // The row must come back although "Nuevo" was already stored before the mark: the losing
        // push has to move the kept row past it, or a computer that had pulled up to there would
        // stay with "Viejo".
        QCOMPARE(after["changes"].size(), size_t(1));
        QCOMPARE(after["changes"][0]["data"]["name"], "Nuevo");

        // Equal times: the same winner whichever process and order.
        for (const auto& [id, first, then] : {std::tuple{"p-tie1", "Alfa", "Beta"}, std::tuple{"p-tie2", "Beta", "Alfa"}}) {
            QCOMPARE(push(*m_server, m_keyA, pushBody("c-a", json::array({product("c-a", id, first, 3000)}))).status, 200);
            QCOMPARE(push(second, m_keyA, pushBody("c-a", json::array({product("c-a", id, then, 3000)}))).status, 200);
        }
        const json all = pull(second, m_keyA, "c-a").doc();
        std::map<std::string, std::string> names;
        for (const json& c : all["changes"])
            names[c["id"].get<std::string>()] = c["data"].value("name", std::string());
        // The greater row text wins: "Beta" over "Alfa", in either order.
        QCOMPARE(names["p-tie1"], std::string("Beta"));
        // Here "Beta" arrived first, so a rule by which the last arrival wins would have left
        // "Alfa".
        QCOMPARE(names["p-tie2"], std::string("Beta"));
        QCOMPARE(names["p-lww"], std::string("Nuevo"));

        // Both processes give the same answers.
        for (long long since : {0LL, mark})
            QCOMPARE(pull(*m_server, m_keyA, "c-a", since).body, pull(second, m_keyA, "c-a", since).body);
    }

    void pushCutOffMidwayStoresNothing()
    {
        // This session keeps a transaction open to hold the row lock, so the counting below needs
        // another connection, conn.
        auto locker = m_db->connect();
        const std::string key = addKey(*m_db, {"c-kill"});
        QCOMPARE(push(*m_server, key, pushBody("c-kill", json::array({product("c-kill", "p-held", "Uno", 1)}))).status,
                 200);
        auto conn = m_db->connect();
        const long long markBefore =
            count(*conn, "SELECT last_mark FROM company_marks WHERE company_id = 'c-kill'");

        // Another session holds one row the push must rewrite: the push
        // writes its other rows, then waits on that one; the server dies there.
        ServerProcess victim(*m_db);
        // A lock taken with FOR UPDATE lasts until the transaction ends. Without BEGIN it would be
        // gone as soon as the SELECT finished, and the push would run straight through.
        locker->exec("BEGIN");
        locker->exec("SELECT * FROM changes WHERE company_id = 'c-kill' AND id = 'p-held' FOR UPDATE");
        json changes = json::array();
        for (int i = 0; i < 150; ++i)
            changes.push_back(product("c-kill", "p-new" + std::to_string(i), "Nuevo", 5));
        // Time 5 beats the stored 1, so the push has to rewrite this row and can't pass it by.
        // With the 150 new rows it makes the 151 counted below.
        changes.push_back(product("c-kill", "p-held", "Dos", 5));
        // The push doesn't return while the row is locked, so it runs in a thread of its own. Its
        // answer is dropped, since the server is killed before it can give one.
        std::thread pusher([&] { push(victim, key, pushBody("c-kill", changes)); });
        // The push has reached the lock when PostgreSQL shows one session waiting on a lock in a
        // statement that begins with "WITH marks AS". The text must match the start of the
        // server's own statement; if that is reworded, this wait runs out after 15 seconds. The
        // counting query doesn't find itself, as it begins with SELECT.
        QTRY_VERIFY_WITH_TIMEOUT(count(*conn, "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                              "AND query LIKE 'WITH marks AS%'") == 1,
                                 15000);
        // The order is fixed: killing the server ends the push, so join can return, and the lock
        // is released only after that, so a live server never gets to finish the request.
        victim.kill();
        pusher.join();
        locker->exec("ROLLBACK");
        // A PostgreSQL session can outlive its client for a while and go on with its statement
        // once the lock is free. Counting before it is done could catch the table in between.
        QTRY_VERIFY_WITH_TIMEOUT(count(*conn, "SELECT count(*) FROM pg_stat_activity WHERE query LIKE "
                                              "'WITH marks AS%' AND state <> 'idle'") == 0,
                                 15000);

        // The request is one transaction: stored whole (its commit may
        // already have reached PostgreSQL) or not at all, with the marks in step.
        const long long stored = count(*conn, "SELECT count(*) FROM changes WHERE company_id = 'c-kill'");
        QVERIFY2(stored == 1 || stored == 151, qPrintable(QString::number(stored)));
        const json left = pull(*m_server, key, "c-kill").doc();
        QCOMPARE(left["changes"].size(), size_t(stored));
        // p-held was the last change of the push, and it is expected last in the pull in both
        // outcomes: "Uno" if the push was lost, "Dos" if it was stored.
        QCOMPARE(left["changes"].back()["data"]["name"], stored == 1 ? "Uno" : "Dos");
        // With nothing stored the company's last mark must not have moved; with everything stored
        // it must equal the highest mark among the rows.
        QCOMPARE(count(*conn, "SELECT last_mark FROM company_marks WHERE company_id = 'c-kill'"),
                 stored == 1 ? markBefore : count(*conn, "SELECT max(mark) FROM changes WHERE company_id = 'c-kill'"));
        // The same push again, through a live process, is stored whole.
        QCOMPARE(push(*m_server, key, pushBody("c-kill", changes)).status, 200);
        // Rows are replaced by id, so the repeat ends at 151 whether the first try was stored or
        // not.
        QCOMPARE(count(*conn, "SELECT count(*) FROM changes WHERE company_id = 'c-kill'"), 151LL);
    }

    // Up to the length every computer's pull takes (the column rules' id).
    void idsUpToTheLimitAreTaken()
    {
        // The two sides of the limit: exactly idChars characters are taken, one more is refused.
        const std::string id(ColumnRules::idChars, 'i');
        QCOMPARE(push(*m_server, m_keyA, pushBody("c-a", json::array({product("c-a", id, "Largo", 5)}))).status, 200);
        QVERIFY(pull(*m_server, m_keyA, "c-a").body.find(id) != std::string::npos);
        const std::string over(ColumnRules::idChars + 1, 'j');
        QCOMPARE(push(*m_server, m_keyA, pushBody("c-a", json::array({product("c-a", over, "Largo", 5)}))).status, 400);
    }

    // A database restored from a backup, or a clock set back: the stored
    // last mark is far above the clock, and the marks of the next push are
    // still above it, so a pull from it gets the push.
    void marksGrowPastAStoredMarkAboveTheClock()
    {
        const std::string key = addKey(*m_db, {"c-mark"});
        QCOMPARE(push(*m_server, key, pushBody("c-mark", json::array({product("c-mark", "p-0", "Cero", 1)}))).status,
                 200);
        auto conn = m_db->connect();
        conn->exec("UPDATE company_marks SET last_mark = last_mark + 10000000000000 WHERE company_id = 'c-mark'");
        // Read after the jump, so it is the raised mark that the next push has to exceed.
        const long long last = count(*conn, "SELECT last_mark FROM company_marks WHERE company_id = 'c-mark'");
        QCOMPARE(push(*m_server, key,
                      pushBody("c-mark", json::array({product("c-mark", "p-1", "Uno", 2), product("c-mark", "p-2", "Dos", 2)})))
                     .status,
                 200);
        // The smallest mark is compared, so both new rows must be above the raised one. p-0 is
        // left out because it keeps its mark from before the jump.
        QVERIFY(count(*conn, "SELECT min(mark) FROM changes WHERE company_id = 'c-mark' AND id <> 'p-0'") > last);
        const json after = pull(*m_server, key, "c-mark", last).doc();
        QCOMPARE(after["changes"].size(), size_t(2));
        // The next pull starts from this time, so it has to be past the raised mark as well, or
        // the same rows would be sent again.
        QVERIFY(after["server_time"].get<long long>() > last);
    }

    // Stock follows the movements that are not deleted, those of the same
    // push and those stored before, and carries its newest movement's time.
    void stockIgnoresDeletedMovementsAndCarriesTheirTime()
    {
        const std::string key = addKey(*m_db, {"c-stock"});
        // The quantity is signed, negative for a sale, and `after` is the stock that the sending
        // computer had once the movement was made.
        auto movement = [](const std::string& id, double quantity, double after, long long at, int deleted) {
            return json{{"entity", "inventory_movements"},
                        {"id", id},
                        {"data", {{"id", id}, {"company_id", "c-stock"}, {"product_id", "p"}, {"branch_id", "b"},
                                  {"quantity", quantity}, {"stock_after", after}, {"updated_at", at},
                                  {"deleted", deleted}}}};
        };
        // No push here contains a product_stocks row: the server works it out from the movements,
        // under the product's and the branch's id joined by a colon. The result is an empty object
        // if the pull has no such row.
        auto stock = [&] {
            json row = json::object();
            const json answer = pull(*m_server, key, "c-stock").doc();
            for (const json& c : answer["changes"])
                if (c["entity"] == "product_stocks" && c["id"] == "p:b")
                    row = c["data"];
            return row;
        };
        auto pushed = [&](json changes) { return push(*m_server, key, pushBody("c-stock", std::move(changes))).status; };

        // Stock 10 before: one sale of 1, and a deleted one of 5 in the same push.
        QCOMPARE(pushed(json::array({movement("m1", -1, 9, 1000, 0), movement("m2", -5, 4, 1100, 1)})), 200);
        // 10 - 1 = 9: the deleted 5 is not taken off, even though its own stock_after says 4. The
        // time is still the deleted movement's, 1100, as it is the newest.
        QCOMPARE(stock()["stock"].get<double>(), 9.0);
        QCOMPARE(stock()["updated_at"].get<long long>(), 1100LL);
        // The deleted one stored before still counts for nothing.
        QCOMPARE(pushed(json::array({movement("m3", -2, 7, 2000, 0)})), 200);
        // 9 - 2 = 7. Counting the stored deleted movement again would give 2.
        QCOMPARE(stock()["stock"].get<double>(), 7.0);
        QCOMPARE(stock()["updated_at"].get<long long>(), 2000LL);
        // A stored movement deleted later is taken out.
        QCOMPARE(pushed(json::array({movement("m1", -1, 9, 3000, 1)})), 200);
        QCOMPARE(stock()["stock"].get<double>(), 8.0);
        QCOMPARE(stock()["updated_at"].get<long long>(), 3000LL);
    }

    // A full last page says nothing of "more"; one change after it does.
    void aFullLastPageDoesNotSayMore()
    {
        // A process of its own with pages of three changes, so the limit doesn't touch the other
        // tests' pulls.
        ServerProcess paged(*m_db, {"--max-changes", "3"});
        const std::string key = addKey(*m_db, {"c-page"});
        json changes = json::array();
        for (int i = 0; i < 3; ++i)
            changes.push_back(product("c-page", "p-" + std::to_string(i), "Uno", 1));
        QCOMPARE(push(paged, key, pushBody("c-page", changes)).status, 200);
        json page = pull(paged, key, "c-page").doc();
        QCOMPARE(page["changes"].size(), size_t(3));
        // Three changes fill the page exactly. Saying "more" just because the page is full would
        // send the computer for an empty one.
        QVERIFY(!page.contains("more"));

        QCOMPARE(push(paged, key, pushBody("c-page", json::array({product("c-page", "p-3", "Uno", 1)}))).status, 200);
        page = pull(paged, key, "c-page").doc();
        QCOMPARE(page["changes"].size(), size_t(3));
        // Four changes are stored now, so the first page leaves one behind and has to say so.
        QCOMPARE(page.value("more", false), true);
        // A page that isn't the last gives as server_time the point it reached, not the newest
        // mark. Pulling from there brings the fourth change alone, neither skipped nor sent along
        // with the first three again.
        page = pull(paged, key, "c-page", page["server_time"].get<long long>()).doc();
        QCOMPARE(page["changes"].size(), size_t(1));
        QVERIFY(!page.contains("more"));
    }

    void schemaIsVersionedAndANewerOneRefused()
    {
        auto conn = m_db->connect();
        QCOMPARE(count(*conn, "SELECT version FROM kalmora_schema"), (long long)ServerSchema::currentVersion);
        // m_server is already running, so the changed version is put to a process that starts
        // afterwards.
        conn->exec("UPDATE kalmora_schema SET version = 99");
        QString failure;
        // Starting the server is expected to throw with the reason in its text. If it starts after
        // all, failure stays empty and the check at the end fails.
        try {
            ServerProcess refused(*m_db);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        // Put back before the check: a failed QVERIFY2 leaves the function at once, and the
        // database would keep version 99.
        conn->exec("UPDATE kalmora_schema SET version = $1", {std::to_string(ServerSchema::currentVersion)});
        QVERIFY2(failure.contains("schema version 99"), qPrintable(failure));
    }

    void cleanupTestCase()
    {
        // The server is stopped first, while the database it uses is still there.
        m_server.reset();
        m_db.reset();
    }
};

QTEST_GUILESS_MAIN(TestServerProtocol)
#include "test_server_protocol.moc"
