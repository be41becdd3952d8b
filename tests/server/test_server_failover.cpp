// The server when its database goes away under it: 503 with Retry-After
// while no primary is reachable, 200 again once one is, without restarting;
// "/health" telling a reachable primary apart from a process that is only
// up; a connection string of several hosts finding the one that takes writes.

#include "server_fixture.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QtTest>
#include <csignal>

using nlohmann::json;

namespace {

struct Answer {
    int status = 0;
    std::string body;
    std::string retryAfter;
    json doc() const { return json::parse(body, nullptr, false); }
};

Answer send(const ServerProcess& server, const std::string& method, const std::string& path,
            const std::string& key = {}, const std::string& body = {})
{
    httplib::Client client(server.host(), server.port());
    client.set_read_timeout(30, 0);
    httplib::Headers headers;
    if (!key.empty())
        headers.emplace("x-api-key", key);
    httplib::Result r = method == "POST" ? client.Post(path, headers, body, "application/json")
                                         : client.Get(path, headers);
    if (!r)
        return {0, "transport error", {}};
    return {r->status, r->body, r->get_header_value("Retry-After")};
}

Answer pushProduct(const ServerProcess& server, const std::string& key, const std::string& id, long long updatedAt)
{
    const json change{{"entity", "products"},
                      {"id", id},
                      {"data", {{"id", id}, {"company_id", "c-a"}, {"name", "Producto " + id}, {"updated_at", updatedAt},
                                {"deleted", 0}}}};
    return send(server, "POST", "/sync/push?company_id=c-a", key,
                json{{"company_id", "c-a"}, {"changes", json::array({change})}}.dump());
}

std::set<std::string> pulledIds(const ServerProcess& server, const std::string& key)
{
    std::set<std::string> ids;
    const json doc = send(server, "GET", "/sync/pull?company_id=c-a&since=0", key).doc();
    if (doc.is_object() && doc.contains("changes"))
        for (const json& c : doc["changes"])
            ids.insert(c.value("id", std::string()));
    return ids;
}

bool alive(const ServerProcess& server)
{
    return server.pid() > 0 && ::kill(pid_t(server.pid()), 0) == 0;
}

} // namespace

class TestServerFailover : public QObject {
    Q_OBJECT

private slots:
    void databaseRestartingUnderTheServer()
    {
        std::unique_ptr<TempPostgres> db;
        std::unique_ptr<ServerProcess> server;
        std::string key;
        try {
            db = std::make_unique<TempPostgres>(true);
            // Few workers, so that each of them has used its connection
            // before the database goes: every one must notice the loss.
            server = std::make_unique<ServerProcess>(*db, QStringList{"--threads", "2"});
            key = addKey(*db, {"c-a"});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        for (int i = 0; i < 6; ++i)
            QCOMPARE(pushProduct(*server, key, "p-before-" + std::to_string(i), 10 + i).status, 200);
        const Answer healthy = send(*server, "GET", "/health");
        QCOMPARE(healthy.status, 200);
        QCOMPARE(healthy.doc()["database"], "primary");
        const qint64 pid = server->pid();

        db->stop();
        // No database: the process is up, says so, and asks to come back.
        const Answer health = send(*server, "GET", "/health");
        QCOMPARE(health.status, 503);
        QCOMPARE(health.doc()["status"], "up");
        QCOMPARE(health.doc()["database"], "unreachable");
        QVERIFY(!health.retryAfter.empty());
        QCOMPARE(send(*server, "GET", "/health/live").status, 200);
        for (const char* id : {"p-during-1", "p-during-2", "p-during-3"}) {
            const Answer refused = pushProduct(*server, key, id, 50);
            QCOMPARE(refused.status, 503);
            QVERIFY(!refused.retryAfter.empty());
            QVERIFY(refused.body.find("PostgreSQL") == std::string::npos);
            QCOMPARE(send(*server, "GET", "/sync/pull?company_id=c-a&since=0", key).status, 503);
        }

        db->start();
        // The same process takes requests again on new connections, and
        // the refused push, sent again, is stored.
        QElapsedTimer timer;
        timer.start();
        int status = 0;
        while ((status = pushProduct(*server, key, "p-during-1", 50).status) == 503 && timer.elapsed() < 60000)
            QTest::qWait(100);
        QCOMPARE(status, 200);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(pushProduct(*server, key, "p-after-" + std::to_string(i), 60 + i).status, 200);
        QCOMPARE(send(*server, "GET", "/health").status, 200);
        QCOMPARE(server->pid(), pid);
        QVERIFY(alive(*server));

        const std::set<std::string> ids = pulledIds(*server, key);
        QCOMPARE(ids.size(), size_t(13));
        QVERIFY(ids.count("p-before-0") && ids.count("p-during-1") && ids.count("p-after-5"));
        QVERIFY(!ids.count("p-during-2"));
        auto conn = db->connect();
        QCOMPARE(conn->exec("SELECT count(*) FROM changes WHERE id = 'p-during-1'").integer(0, 0), 1LL);
    }

    void severalHostsFollowThePrimary()
    {
        std::unique_ptr<TempPostgres> primary, standby;
        std::unique_ptr<ServerProcess> readWrite, anyNode;
        std::string key;
        try {
            primary = std::make_unique<TempPostgres>(true);
            key = addKey(*primary, {"c-a"});
            standby = TempPostgres::standbyOf(*primary);
            // The standby is named first: the server must pass it by.
            readWrite = std::make_unique<ServerProcess>(
                *primary, QStringList{"--db", QString::fromStdString(
                                                  TempPostgres::severalHosts({standby.get(), primary.get()}))});
            // Without target_session_attrs the first node that answers is
            // taken, be it a standby.
            anyNode = std::make_unique<ServerProcess>(
                *primary, QStringList{"--threads", "2", "--db",
                                      QString::fromStdString(
                                          TempPostgres::severalHosts({primary.get(), standby.get()}, false))});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        QCOMPARE(pushProduct(*readWrite, key, "p-1", 1).status, 200);
        QCOMPARE(send(*readWrite, "GET", "/health").doc()["database"], "primary");
        QCOMPARE(pushProduct(*anyNode, key, "p-2", 2).status, 200);
        auto onPrimary = primary->connect();
        QCOMPARE(onPrimary->exec("SELECT count(*) FROM changes WHERE id IN ('p-1', 'p-2')").integer(0, 0), 2LL);
        auto onStandby = standby->connect();
        QElapsedTimer timer;
        timer.start();
        while (onStandby->exec("SELECT count(*) FROM changes WHERE id = 'p-2'").integer(0, 0) == 0 &&
               timer.elapsed() < 30000)
            QTest::qWait(50);
        onPrimary.reset();

        // The primary dies. The server that takes any node lands on the
        // standby: up, not ready, and writes are refused to be sent again.
        primary->stop();
        Answer health;
        timer.restart();
        while ((health = send(*anyNode, "GET", "/health")).doc().value("database", "") != "standby" &&
               timer.elapsed() < 30000)
            QTest::qWait(100);
        QCOMPARE(health.status, 503);
        QCOMPARE(health.doc()["database"], "standby");
        QCOMPARE(health.doc()["status"], "up");
        const Answer refused = pushProduct(*anyNode, key, "p-3", 3);
        QCOMPARE(refused.status, 503);
        QVERIFY(!refused.retryAfter.empty());
        const Answer noPrimary = send(*readWrite, "GET", "/health");
        QCOMPARE(noPrimary.status, 503);
        QCOMPARE(noPrimary.doc()["database"], "unreachable");

        // The standby promoted, as a failover does: both processes, never
        // restarted, write there.
        standby->promote();
        for (ServerProcess* server : {anyNode.get(), readWrite.get()}) {
            const qint64 pid = server->pid();
            timer.restart();
            int status = 0;
            while ((status = pushProduct(*server, key, "p-3", 3).status) == 503 && timer.elapsed() < 60000)
                QTest::qWait(100);
            QCOMPARE(status, 200);
            QCOMPARE(send(*server, "GET", "/health").status, 200);
            QCOMPARE(server->pid(), pid);
        }
        QCOMPARE(onStandby->exec("SELECT count(*) FROM changes WHERE id IN ('p-1', 'p-2', 'p-3')").integer(0, 0),
                 3LL);
        QCOMPARE(pulledIds(*readWrite, key), (std::set<std::string>{"p-1", "p-2", "p-3"}));
    }
};

QTEST_GUILESS_MAIN(TestServerFailover)
#include "test_server_failover.moc"
