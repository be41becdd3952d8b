// The computers of a company on the server: enrolment with the deployment's
// secret, one-time join codes, a key per computer, the list, revocation,
// receipt series, and one server per port.

#include "server_fixture.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>
#include <QtTest>

using nlohmann::json;

namespace {

// Written to the server's secret file in initTestCase and sent by enrol(), so both sides use the
// same value.
const std::string secret = "enrol-secret-for-tests-0123456789";

// Status 0 stands for no HTTP answer at all. The document may be something other than an object,
// and reason() then gives an empty string instead of throwing.
struct Answer {
    int status = 0;
    json doc;
    std::string reason() const { return doc.is_object() ? doc.value("reason", std::string()) : std::string(); }
};

// Every request of these tests goes through here. Any method other than POST is sent as a GET, and
// the body is then ignored.
Answer send(const ServerProcess& server, const std::string& method, const std::string& path,
            httplib::Headers headers, const json& body = nullptr)
{
    httplib::Client client(server.host(), server.port());
    client.set_read_timeout(20, 0);
    httplib::Result r = method == "POST" ? client.Post(path, headers, body.dump(), "application/json")
                                         : client.Get(path, headers);
    // A lost connection becomes status 0, so the caller's status check fails with a plain message
    // instead of reading a missing response.
    if (!r)
        return {0, nullptr};
    // Parsing without exceptions turns a body that is not JSON into a discarded value, and the
    // status can still be checked.
    return {r->status, json::parse(r->body, nullptr, false)};
}

httplib::Headers keyed(const std::string& key)
{
    return {{"x-api-key", key}};
}

// The token stands for the computer that enrols: repeating a request with the same token is
// treated differently from a second computer with another one. The last argument lets a test send
// a wrong secret.
Answer enrol(const ServerProcess& server, const std::string& company, const std::string& token = "token-1",
             const std::string& withSecret = secret)
{
    return send(server, "POST", "/enrol", {{"x-enrol-secret", withSecret}},
                json{{"company_id", company}, {"device_name", "Caja 1"}, {"enrol_token", token}});
}

// Asking for a code takes a key of that company; spending it in join() does not.
Answer joinCode(const ServerProcess& server, const std::string& key, const std::string& company)
{
    return send(server, "POST", "/devices/join-code", keyed(key), json{{"company_id", company}});
}

// Sends no key or secret, since a computer that is joining has none yet. The code alone decides
// which company it enters.
Answer join(const ServerProcess& server, const std::string& code, const std::string& name = "Caja 2")
{
    return send(server, "POST", "/devices/join", {}, json{{"code", code}, {"device_name", name}});
}

// Pulls from the very beginning. A successful pull also has an effect on the server: it sets the
// computer's last sync and ends the chance to repeat an enrolment.
Answer pull(const ServerProcess& server, const std::string& key, const std::string& company)
{
    return send(server, "GET", "/sync/pull?company_id=" + company + "&since=0", keyed(key));
}

Answer pushProduct(const ServerProcess& server, const std::string& key, const std::string& company,
                   const std::string& id)
{
    // The same id is given in the entry and in its data. Below, the inner braces around change
    // make a JSON array with one element.
    const json change{{"entity", "products"},
                      {"id", id},
                      {"data", {{"id", id}, {"company_id", company}, {"name", "P"}, {"updated_at", 1}, {"deleted", 0}}}};
    return send(server, "POST", "/sync/push?company_id=" + company, keyed(key), json{{"company_id", company}, {"changes", {change}}});
}

Answer devices(const ServerProcess& server, const std::string& key, const std::string& company)
{
    return send(server, "GET", "/devices?company_id=" + company, keyed(key));
}

// The query must return a single whole number, as only the first column of the first row is read.
long long count(PgConnection& conn, const std::string& sql)
{
    return conn.exec(sql.c_str()).integer(0, 0);
}

} // namespace

// All tests share one database and one server, and rows stay from test to test. Each test
// therefore uses its own company ids, so that its series start at NV01, and compares table totals
// only before and after.
class TestServerDevices : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPostgres> m_db;
    // Declared after the database, so it is also destroyed before it.
    std::unique_ptr<ServerProcess> m_server;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        try {
            m_db = std::make_unique<TempPostgres>();
            const QString secretFile = m_dir.filePath(QStringLiteral("secret"));
            QFile f(secretFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file ends with a newline while requests send the secret without one, so the
            // server has to leave it out when comparing.
            f.write(QByteArray::fromStdString(secret + "\n"));
            // Closing writes the buffered bytes out, which must happen before the server starts
            // and reads the file.
            f.close();
            m_server = std::make_unique<ServerProcess>(*m_db, QStringList{"--enrol-secret-file", secretFile});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void enrolledComputerSyncsItsCompanyAndLetsAnotherJoin()
    {
        const Answer first = enrol(*m_server, "c-shop");
        QCOMPARE(first.status, 200);
        QCOMPARE(first.doc["receipt_series"], "NV01");
        QCOMPARE(first.doc["company_id"], "c-shop");
        const std::string key1 = first.doc["device_key"];
        // Two products go in before the second computer joins, so its join answer and its first
        // pull have a known total of 2.
        QCOMPARE(pushProduct(*m_server, key1, "c-shop", "p1").status, 200);
        QCOMPARE(pushProduct(*m_server, key1, "c-shop", "p2").status, 200);

        const Answer code = joinCode(*m_server, key1, "c-shop");
        QCOMPARE(code.status, 200);
        const std::string text = code.doc["code"];
        QCOMPARE(text.size(), size_t(8));
        for (char c : text)
            QVERIFY2(std::string("01OIL").find(c) == std::string::npos, text.c_str());
        const long long expires = code.doc["expires_at"];
        const long long now = QDateTime::currentMSecsSinceEpoch();
        // A code lives 15 minutes. The lower bound allows a minute for slow answers, and the upper
        // one five seconds for the time between the two readings.
        QVERIFY(expires > now + 14 * 60 * 1000 && expires <= now + 15 * 60 * 1000 + 5000);

        // Typed in lower case with a dash, as a person might.
        std::string typed = text.substr(0, 4) + "-" + text.substr(4);
        // A code such as ABCDEFGH is sent as abcd-efgh, so the server must restore the plain form
        // before it looks the code up.
        std::transform(typed.begin(), typed.end(), typed.begin(), ::tolower);
        const Answer second = join(*m_server, typed);
        QCOMPARE(second.status, 200);
        QCOMPARE(second.doc["company_id"], "c-shop");
        QCOMPARE(second.doc["receipt_series"], "NV02");
        QCOMPARE(second.doc["total_changes"], 2);
        const std::string key2 = second.doc["device_key"];
        QVERIFY(key2 != key1);
        // This pull is also what gives the second computer the last sync checked further down.
        const Answer pulled = pull(*m_server, key2, "c-shop");
        QCOMPARE(pulled.status, 200);
        QCOMPARE(pulled.doc["changes"].size(), size_t(2));

        // The keys are kept only as hashes.
        auto conn = m_db->connect();
        // Looks for the keys and the code in their readable form in the hash columns. Finding none
        // shows they were not stored as they were handed out.
        QCOMPARE(count(*conn, "SELECT count(*) FROM api_keys WHERE key_hash IN ('" + key1 + "', '" + key2 + "')"), 0LL);
        QCOMPARE(count(*conn, "SELECT count(*) FROM join_codes WHERE code_hash = '" + text + "'"), 0LL);

        // The list: both, with the one asking marked, and its last sync.
        const Answer list = devices(*m_server, key2, "c-shop");
        QCOMPARE(list.status, 200);
        QCOMPARE(list.doc["devices"].size(), size_t(2));
        QCOMPARE(list.doc["devices"][0]["name"], "Caja 1");
        QCOMPARE(list.doc["devices"][0]["current"], false);
        QCOMPARE(list.doc["devices"][1]["name"], "Caja 2");
        QCOMPARE(list.doc["devices"][1]["current"], true);
        QVERIFY(list.doc["devices"][1]["last_sync"].is_number());
        // The first computer has pushed but never pulled, so its last sync is still empty: a push
        // alone does not count.
        QVERIFY(list.doc["devices"][0]["last_sync"].is_null());
    }

    void refusedCodesLeaveNothing()
    {
        const Answer owner = enrol(*m_server, "c-codes");
        const std::string key = owner.doc["device_key"];
        auto conn = m_db->connect();
        // Each call runs the query again, so the same helper gives the totals before and after.
        const auto devicesNow = [&] { return count(*conn, "SELECT count(*) FROM devices"); };
        const auto keysNow = [&] { return count(*conn, "SELECT count(*) FROM api_keys"); };

        const std::string used = joinCode(*m_server, key, "c-codes").doc["code"];
        // This join succeeds and adds a device and a key, so it has to come before the totals are
        // taken.
        QCOMPARE(join(*m_server, used).status, 200);
        const std::string expired = joinCode(*m_server, key, "c-codes").doc["code"];
        // Only unused codes are aged. The used one keeps its date, so it is refused for being used
        // and not for being late.
        conn->exec("UPDATE join_codes SET expires_at = now() - interval '1 second' WHERE used_at IS NULL");
        const long long devicesBefore = devicesNow(), keysBefore = keysNow();

        struct Case {
            // One code of each kind. An unknown code, a malformed one and an empty one all get the
            // same reason, "wrong".
            std::string code, reason;
        } cases[] = {{used, "used"}, {expired, "expired"}, {"ABCDEFGH", "wrong"}, {"A0", "wrong"}, {"", "wrong"}};
        for (const Case& c : cases) {
            const Answer a = join(*m_server, c.code);
            QCOMPARE(a.status, 403);
            QCOMPARE(a.reason(), c.reason);
            // A refusal must not carry a key, whatever its status says.
            QVERIFY(!a.doc.contains("device_key"));
        }
        // Five refused attempts have added neither a computer nor a key.
        QCOMPARE(devicesNow(), devicesBefore);
        QCOMPARE(keysNow(), keysBefore);
        // A code that was refused for having expired stays refused.
        QCOMPARE(join(*m_server, expired).reason(), "expired");
    }

    void enrolmentSecretOnlyCreatesCompanies()
    {
        // A company the server already holds (rows pushed with an operator's key).
        const std::string operatorKey = addKey(*m_db, {"c-old"});
        // The push makes the company known to the server without adding any computer to it, so the
        // refusal below does not depend on a device row.
        QCOMPARE(pushProduct(*m_server, operatorKey, "c-old", "p1").status, 200);
        auto conn = m_db->connect();
        const long long devicesBefore = count(*conn, "SELECT count(*) FROM devices");

        QCOMPARE(enrol(*m_server, "c-old").status, 409);
        // Asked a second time to read the reason; a refused enrolment changes nothing, so the
        // answer is the same.
        QCOMPARE(enrol(*m_server, "c-old").reason(), "company_exists");
        // The company is free here, so the wrong secret is the only cause for refusal.
        QCOMPARE(enrol(*m_server, "c-new", "t", "wrong-secret-0123456789").status, 401);
        QCOMPARE(count(*conn, "SELECT count(*) FROM devices"), devicesBefore);

        // The secret is no key: it reads and writes nothing.
        for (const httplib::Headers& h : {httplib::Headers{{"x-api-key", secret}},
                                          httplib::Headers{{"x-enrol-secret", secret}}}) {
            QCOMPARE(send(*m_server, "GET", "/sync/pull?company_id=c-old&since=0", h).status, 401);
            // Even a push with no changes is turned away, so the key is checked whether or not
            // there is anything to store.
            QCOMPARE(send(*m_server, "POST", "/sync/push?company_id=c-old", h,
                          json{{"company_id", "c-old"}, {"changes", json::array()}}).status, 401);
            QCOMPARE(send(*m_server, "GET", "/devices?company_id=c-old", h).status, 401);
            QCOMPARE(send(*m_server, "POST", "/devices/join-code", h, json{{"company_id", "c-old"}}).status, 401);
        }
        // Enrolled once, a company cannot be enrolled again by another
        // computer; the same computer repeating (its answer lost) gets a
        // fresh key for the same row and the first key stops working.
        const Answer first = enrol(*m_server, "c-twice", "token-a");
        QCOMPARE(first.status, 200);
        // The same company with another token is another computer, which has to join with a code
        // instead.
        QCOMPARE(enrol(*m_server, "c-twice", "token-b").status, 409);
        const Answer again = enrol(*m_server, "c-twice", "token-a");
        QCOMPARE(again.status, 200);
        // The repeat reuses the first row: same device id and still NV01, so a lost answer does
        // not use up a series.
        QCOMPARE(again.doc["device_id"], first.doc["device_id"]);
        QCOMPARE(again.doc["receipt_series"], "NV01");
        QCOMPARE(pull(*m_server, first.doc["device_key"], "c-twice").status, 401);
        // Besides proving the new key, this pull counts as the first synchronisation. It must come
        // before the last check, which expects enrolment to be closed by then.
        QCOMPARE(pull(*m_server, again.doc["device_key"], "c-twice").status, 200);
        // Once it has synchronised, not even its own token enrols it again.
        QCOMPARE(enrol(*m_server, "c-twice", "token-a").status, 409);
    }

    void aKeyReadsOnlyItsOwnCompany()
    {
        const std::string keyA = enrol(*m_server, "c-a").doc["device_key"];
        const Answer b = enrol(*m_server, "c-b");
        const std::string keyB = b.doc["device_key"];
        QCOMPARE(pushProduct(*m_server, keyB, "c-b", "secret-product").status, 200);

        // The key is valid but belongs to another company, so the answer is 403. An unknown or
        // revoked key gets 401.
        QCOMPARE(pull(*m_server, keyA, "c-b").status, 403);
        QCOMPARE(pushProduct(*m_server, keyA, "c-b", "p9").status, 403);
        QCOMPARE(devices(*m_server, keyA, "c-b").status, 403);
        QCOMPARE(joinCode(*m_server, keyA, "c-b").status, 403);
        QCOMPARE(send(*m_server, "POST", "/devices/revoke", keyed(keyA),
                      json{{"company_id", "c-b"}, {"device_id", b.doc["device_id"]}}).status, 403);
        // Its own company id with another company's computer: no such device.
        QCOMPARE(send(*m_server, "POST", "/devices/revoke", keyed(keyA),
                      json{{"company_id", "c-a"}, {"device_id", b.doc["device_id"]}}).status, 404);
        // The owner's key still works, so neither attempt above to revoke its computer had any
        // effect.
        QCOMPARE(pull(*m_server, keyB, "c-b").status, 200);
    }

    void revokedComputerGets401Everywhere()
    {
        const std::string owner = enrol(*m_server, "c-rev").doc["device_key"];
        const Answer till = join(*m_server, joinCode(*m_server, owner, "c-rev").doc["code"]);
        const std::string key = till.doc["device_key"];
        // Shows that the key worked before, so the 401 answers below come from the revocation.
        QCOMPARE(pull(*m_server, key, "c-rev").status, 200);

        QCOMPARE(send(*m_server, "POST", "/devices/revoke", keyed(owner),
                      json{{"company_id", "c-rev"}, {"device_id", till.doc["device_id"]}}).status, 200);
        // The requests run in the order written, and each one needs a key. All are sent first and
        // checked together afterwards.
        const Answer answers[] = {
            pull(*m_server, key, "c-rev"),
            pushProduct(*m_server, key, "c-rev", "p1"),
            devices(*m_server, key, "c-rev"),
            joinCode(*m_server, key, "c-rev"),
            send(*m_server, "POST", "/devices/series", keyed(key), json{{"company_id", "c-rev"}, {"receipt_series", "NV09"}}),
        };
        for (const Answer& a : answers) {
            QCOMPARE(a.status, 401);
            QCOMPARE(a.reason(), "revoked");
        }
        // The health check takes requests without a key, as the last test does, but one that
        // carries a revoked key is still refused.
        QCOMPARE(send(*m_server, "GET", "/health", keyed(key)).status, 401);
        const Answer list = devices(*m_server, owner, "c-rev");
        // A revoked computer stays in the list with a flag. It is second because the owner came
        // first.
        QCOMPARE(list.doc["devices"][1]["revoked"], true);
        // Its series stays its own: the next computer gets another.
        const Answer next = join(*m_server, joinCode(*m_server, owner, "c-rev").doc["code"]);
        // The owner holds NV01 and the revoked computer NV02, so the next one gets NV03.
        QCOMPARE(next.doc["receipt_series"], "NV03");
    }

    void seriesAreNeverShared()
    {
        const std::string key1 = enrol(*m_server, "c-ser").doc["device_key"];
        const Answer second = join(*m_server, joinCode(*m_server, key1, "c-ser").doc["code"]);
        const std::string key2 = second.doc["device_key"];
        auto series = [&](const std::string& key, const std::string& s) {
            return send(*m_server, "POST", "/devices/series", keyed(key),
                        json{{"company_id", "c-ser"}, {"receipt_series", s}});
        };
        QCOMPARE(series(key2, "NV01").status, 409);
        QCOMPARE(series(key2, "NV01").reason(), "series_taken");
        // A space inside the series is refused as malformed, and so are the twelve characters of
        // the next one.
        QCOMPARE(series(key2, "nv 7").status, 400);
        QCOMPARE(series(key2, "NV0000000001").status, 400);
        // Spaces at the ends and lower case are forgiven: the answer holds the series as NV05.
        const Answer moved = series(key2, " nv05 ");
        QCOMPARE(moved.status, 200);
        QCOMPARE(moved.doc["receipt_series"], "NV05");
        // NV02, once given, is never given again, not even by a change.
        QCOMPARE(series(key1, "NV02").status, 409);
        // NV01 is held, and NV02 stays reserved for the computer that moved to NV05, so the new
        // one gets NV03.
        QCOMPARE(join(*m_server, joinCode(*m_server, key1, "c-ser").doc["code"]).doc["receipt_series"], "NV03");
        // Back to its own former series is fine.
        QCOMPARE(series(key2, "NV02").status, 200);
        // An operator's key is no computer: it has no series to change.
        const std::string operatorKey = addKey(*m_db, {"c-ser"});
        QCOMPARE(series(operatorKey, "NV08").reason(), "not_a_device");
    }

    void secondServerOnTheSamePortRefusesToStart()
    {
        QString failure;
        try {
            // The constructor throws when the process does not come up. If it did start, failure
            // would stay empty and the check below would fail.
            ServerProcess second(*m_db, {"--port", QString::number(m_server->port())});
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        QVERIFY2(failure.contains(QStringLiteral("cannot listen")), qPrintable(failure));
        // The first server still answers, so the failed start did not disturb it.
        QCOMPARE(send(*m_server, "GET", "/health", {}).status, 200);
    }

    void cleanupTestCase()
    {
        // The server goes first because it works on the database that is removed next.
        m_server.reset();
        m_db.reset();
    }
};

QTEST_GUILESS_MAIN(TestServerDevices)
#include "test_server_devices.moc"
