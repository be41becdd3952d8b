// The setup of scripts/sync-server --ha under faults: clients of several
// companies push and pull without pause while the primary database's
// machine is lost (its processes killed -9), then a server process, then the
// new primary stops for a few seconds. No push answered 200 may be lost or
// doubled, no pull may skip a change or go back, and every refused push
// succeeds when sent again.

#include "server_fixture.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using nlohmann::json;

namespace {

// The script runs as a child process, and the test reaches what it starts through ports counted
// from a base, pid files under its folder, HTTP, SQL and signals. Six till threads push and pull
// through the proxy while the main thread causes three faults in turn, asking Setup which node is
// primary to choose its target. The threads share only the stop flag; each till keeps its own ids
// and counters, which are read once its thread is joined. The acknowledged ids are then compared
// with the rows on the final primary and with what each till pulled.
struct Setup {
    int proxyPort = 0, pgPort = 0, serverPort = 0;
    QString dir;
    std::string conninfo() const
    {
        // Hosts and ports pair up by position. With read-write asked for, libpq passes over a node
        // that takes no writes, so the same string serves before and after the failover.
        return "host=127.0.0.1,127.0.0.1 port=" + std::to_string(pgPort + 1) + "," + std::to_string(pgPort + 2) +
               " user=kalmora dbname=kalmora_sync target_session_attrs=read-write connect_timeout=3";
    }
    long long readPid(const QString& file) const
    {
        QFile f(dir + QLatin1Char('/') + file);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }
    // The node (1 or 2) that takes writes now, 0 for none.
    int primary() const
    {
        // Each node is asked by itself, since the string with both hosts would not tell which one
        // answered. A dead node throws and is passed over like a standby, so with node 1 lost the
        // loop still reaches node 2.
        for (int n = 1; n <= 2; ++n) {
            try {
                PgConnection c("host=127.0.0.1 port=" + std::to_string(pgPort + n) +
                               " user=kalmora dbname=kalmora_sync connect_timeout=2");
                if (c.exec("SELECT pg_is_in_recovery()").text(0, 0) == "f")
                    return n;
            } catch (const PgError&) {
            }
        }
        return 0;
    }
};

// Status 0 means that no HTTP answer came; the tills treat it like any other refusal.
struct Answer {
    int status = 0;
    std::string body;
};

Answer call(int port, const std::string& method, const std::string& path, const std::string& key,
            const std::string& body = {})
{
    // A new client for each call, so no connection from before a fault is used after it. The read
    // timeout bounds how long a till waits on a stopped database.
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(40, 0);
    httplib::Headers headers{{"x-api-key", key}};
    httplib::Result r = method == "POST" ? client.Post(path, headers, body, "application/json")
                                         : client.Get(path, headers);
    return r ? Answer{r->status, r->body} : Answer{0, {}};
}

// The same arguments give the same body, so a push sent again is the same change and not a new
// one.
std::string pushBody(const std::string& company, const std::string& id, long long n)
{
    const json change{{"entity", "products"},
                      {"id", id},
                      {"data", {{"id", id}, {"company_id", company}, {"name", "Producto " + std::to_string(n)},
                                {"updated_at", 1000 + n}, {"deleted", 0}}}};
    return json{{"company_id", company}, {"changes", json::array({change})}}.dump();
}

// One till: pushes new products one by one, sending a refused push again
// until it is answered 200, and pulls what changed since its last mark.
struct Till {
    Till(std::string c, std::string k, std::string n) : company(std::move(c)), key(std::move(k)), name(std::move(n)) {}
    std::string company, key, name;
    // Ids answered 200, which are the ones the setup must not lose.
    std::vector<std::string> acknowledged;
    std::set<std::string> seen;
    long long mark = 0;
    // refused counts attempts and retriedToSuccess counts products: three refusals and then a 200
    // add 3 and 1. badPull counts only answers of 200 whose content is not usable.
    int refused = 0, retriedToSuccess = 0, markWentBack = 0, badPull = 0;

    // Reads page after page until "more" is false or absent. On a failure the mark stays at the
    // last good page, so the next pull goes on from there.
    bool pull(int port)
    {
        for (;;) {
            const Answer a = call(port, "GET", "/sync/pull?company_id=" + company + "&since=" + std::to_string(mark), key);
            if (a.status != 200)
                return false;
            const json doc = json::parse(a.body, nullptr, false);
            if (!doc.is_object() || !doc.contains("changes") || !doc.contains("server_time")) {
                ++badPull;
                return false;
            }
            const long long next = doc["server_time"].get<long long>();
            // With the mark at 120, an answer of 115 is counted as going back and the mark stays
            // at 120, so one bad answer does not hide the next.
            if (next < mark)
                ++markWentBack;
            mark = std::max(mark, next);
            for (const json& c : doc["changes"])
                seen.insert(c.value("id", std::string()));
            if (!doc.value("more", false))
                return true;
        }
    }

    void run(int port, const std::atomic<bool>& stop)
    {
        // The flag is read only between products. A push under way is repeated until it is
        // accepted, so no product is left undecided when the thread ends.
        for (long long n = 0; !stop; ++n) {
            const std::string id = name + "-" + std::to_string(n);
            bool wasRefused = false;
            for (;;) {
                // If the push was stored but its answer was lost, this sends the same id again;
                // the count at the end shows whether that doubled it.
                const Answer a = call(port, "POST", "/sync/push?company_id=" + company, key, pushBody(company, id, n));
                if (a.status == 200)
                    break;
                wasRefused = true;
                ++refused;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            acknowledged.push_back(id);
            if (wasRefused)
                ++retriedToSuccess;
            // The result may be ignored, because a later pull resumes from the mark.
            if (n % 3 == 0)
                pull(port);
        }
    }
};

} // namespace

class TestServerHaFaults : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/kalmora-ha-XXXXXX")};
    // Declared after the folder, so it is destroyed before the folder is removed.
    QProcess m_setup;
    Setup m_s;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ::chmod(m_dir.path().toLocal8Bit().constData(), 0711);
        // Ports of this run: apart from other runs on the machine.
        const int base = 21000 + int(getpid() % 400) * 10;
        // Ten ports for each run: pid 1234 gives base 21340, nodes on 21341 and 21342, servers on
        // 21344 and 21345, and the proxy on 21348.
        m_s.pgPort = base;
        m_s.serverPort = base + 4;
        m_s.proxyPort = base + 8;
        m_s.dir = m_dir.path() + QStringLiteral("/ha");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KALMORA_SYNC_SERVER_BIN"), QStringLiteral(KALMORA_SYNC_SERVER_PATH));
        m_setup.setProcessEnvironment(env);
        // One stream, so that the failure message below also shows what the script wrote as
        // errors.
        m_setup.setProcessChannelMode(QProcess::MergedChannels);
        m_setup.start(QStringLiteral("bash"),
                      {QStringLiteral(KALMORA_HA_SCRIPT), QStringLiteral("--data"), m_s.dir, QStringLiteral("--port"),
                       QString::number(m_s.proxyPort), QStringLiteral("--pg-port"), QString::number(m_s.pgPort),
                       QStringLiteral("--server-port"), QString::number(m_s.serverPort), QStringLiteral("--servers"),
                       QStringLiteral("2")});
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        // Ends when the script announces its address, when it exits, or after four minutes; the
        // check that follows tells the first case from the others.
        while (!out.contains("behind http://") && m_setup.state() != QProcess::NotRunning && timer.elapsed() < 240000) {
            m_setup.waitForReadyRead(500);
            out += m_setup.readAll();
        }
        if (!out.contains("behind http://"))
            QFAIL(("the setup did not start: " + out).constData());
    }

    void cleanupTestCase()
    {
        // A test that failed between SIGSTOP and SIGCONT leaves a group stopped, and a stopped
        // process does not act on SIGTERM until it is continued.
        for (const char* node : {"pg/node1.pgid", "pg/node2.pgid"})
            if (const long long g = m_s.readPid(QString::fromLatin1(node)); g > 0)
                ::kill(pid_t(-g), SIGCONT);
        if (m_setup.state() != QProcess::NotRunning) {
            m_setup.terminate();
            m_setup.waitForFinished(60000);
        }
    }

    void nothingAcknowledgedIsLost()
    {
        // Keys for three companies, made through the admin command.
        std::vector<std::string> companies{"c-0", "c-1", "c-2"};
        std::map<std::string, std::string> keys;
        for (const std::string& c : companies) {
            QProcess admin;
            admin.start(QStringLiteral(KALMORA_SYNC_SERVER_PATH),
                        {QStringLiteral("key"), QStringLiteral("add"), QStringLiteral("--company"),
                         QString::fromStdString(c), QStringLiteral("--db"), QString::fromStdString(m_s.conninfo())});
            QVERIFY(admin.waitForFinished(30000));
            // The key is taken from what the command prints, and a run that printed none fails
            // here.
            const auto m = QRegularExpression(QStringLiteral("key \\d+: ([0-9a-f]{48})"))
                               .match(QString::fromUtf8(admin.readAllStandardOutput()));
            QVERIFY(m.hasMatch());
            keys[c] = m.captured(1).toStdString();
        }

        // Two server processes behind the proxy: what is pushed through
        // one and through the other comes together.
        const std::string& k0 = keys["c-0"];
        // Straight to each server's own port, so both are certain to have taken a push; the proxy
        // could send the two to one process.
        QCOMPARE(call(m_s.serverPort, "POST", "/sync/push?company_id=c-0", k0, pushBody("c-0", "via-1", 1)).status, 200);
        QCOMPARE(call(m_s.serverPort + 1, "POST", "/sync/push?company_id=c-0", k0, pushBody("c-0", "via-2", 2)).status,
                 200);
        // Used only to pull from mark 0; it pushes nothing.
        Till both("c-0", k0, "check");
        QVERIFY(both.pull(m_s.proxyPort));
        QVERIFY(both.seen.count("via-1") && both.seen.count("via-2"));

        std::vector<std::unique_ptr<Till>> tills;
        // Two tills for each company, so each must also receive what the other one pushed.
        for (const std::string& c : companies)
            for (int t = 0; t < 2; ++t)
                tills.push_back(std::make_unique<Till>(c, keys[c], c + "-t" + std::to_string(t)));
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        // The pointer is copied into the lambda because the loop variable changes with each round.
        for (auto& till : tills)
            threads.emplace_back([&, t = till.get()] { t->run(m_s.proxyPort, stop); });
        // After the joins the tills' counters can be read without a lock.
        auto stopAll = [&] {
            stop = true;
            for (std::thread& t : threads)
                if (t.joinable())
                    t.join();
        };
        auto settle = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        auto proxyHealthy = [&] {
            httplib::Client c("127.0.0.1", m_s.proxyPort);
            c.set_read_timeout(5, 0);
            auto r = c.Get("/health");
            return r && r->status == 200;
        };

        settle(3000);
        // The primary's machine is lost: its keeper and PostgreSQL at once.
        const int first = m_s.primary();
        QVERIFY(first != 0);
        const long long group = m_s.readPid(QStringLiteral("pg/node%1.pgid").arg(first));
        // kill() takes 0 as the caller's own process group, so an unread pid file must stop the
        // test here.
        QVERIFY(group > 0);
        QElapsedTimer failover;
        failover.start();
        // A negative pid signals the whole group, and SIGKILL leaves its processes no chance to
        // shut down in order.
        QCOMPARE(::kill(pid_t(-group), SIGKILL), 0);
        // Keeps an answer from the first moments of the loss from passing for the recovery. The
        // measured time includes this second.
        settle(1000);
        while (!proxyHealthy() && failover.elapsed() < 150000)
            settle(200);
        const qint64 failoverMs = failover.elapsed();
        const int second = m_s.primary();
        // A healthy proxy is not enough: the writes must have moved to the other node.
        if (second == 0 || second == first) {
            stopAll();
            QFAIL("no failover to the other node");
        }
        settle(2000);

        // One server process dies.
        const long long server1 = m_s.readPid(QStringLiteral("server1.pid"));
        QVERIFY(server1 > 0);
        QCOMPARE(::kill(pid_t(server1), SIGKILL), 0);
        settle(3000);

        // The new primary stops for a few seconds.
        const long long group2 = m_s.readPid(QStringLiteral("pg/node%1.pgid").arg(second));
        // Unlike a killed process, a stopped one keeps its connections open, so requests wait
        // instead of being cut off.
        QCOMPARE(::kill(pid_t(-group2), SIGSTOP), 0);
        settle(4000);
        QCOMPARE(::kill(pid_t(-group2), SIGCONT), 0);
        settle(4000);
        stopAll();

        // Everything acknowledged is on the final primary, once; each till,
        // pulling on from its mark, has seen every change of its company.
        PgConnection conn(m_s.conninfo());
        // Grouped by company, because a till must have seen the ids of both tills there.
        std::map<std::string, std::set<std::string>> acknowledgedBy;
        long long acknowledged = 0, present = 0, refused = 0, retried = 0;
        for (auto& till : tills) {
            for (const std::string& id : till->acknowledged) {
                acknowledgedBy[till->company].insert(id);
                ++acknowledged;
                const long long n =
                    conn.exec("SELECT count(*) FROM changes WHERE company_id = $1 AND entity = 'products' AND id = $2",
                              {till->company, id})
                        .integer(0, 0);
                // Two rows would be a doubled push and fail at once. A missing one only lowers the
                // sum, so that the printed figures can show how many were lost.
                QVERIFY2(n <= 1, id.c_str());
                present += n;
            }
            refused += till->refused;
            retried += till->retriedToSuccess;
        }
        for (auto& till : tills) {
            // With all pushing over, this last pull has to bring whatever the till had not yet
            // seen.
            QVERIFY(till->pull(m_s.proxyPort));
            QCOMPARE(till->markWentBack, 0);
            QCOMPARE(till->badPull, 0);
            for (const std::string& id : acknowledgedBy[till->company])
                QVERIFY2(till->seen.count(id), (till->name + " never pulled " + id).c_str());
        }
        std::printf("ha faults: pushes acknowledged %lld, present %lld, lost %lld; refused (503 or cut off) %lld, "
                    "pushes that succeeded on retry %lld; failover %.1f s\n",
                    acknowledged, present, acknowledged - present, refused, retried, double(failoverMs) / 1000.0);
        // Keeps a run that hardly pushed anything from passing.
        QVERIFY(acknowledged > 50);
        QCOMPARE(present, acknowledged);
    }
};

QTEST_GUILESS_MAIN(TestServerHaFaults)
#include "test_server_ha_faults.moc"
