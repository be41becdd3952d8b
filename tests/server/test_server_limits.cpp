// The server as anyone on the internet meets it: bodies bounded as they
// arrive and never read for a caller without a valid key, the memory held in
// bounds, and slow clients that hold up nobody else.

#include "server_fixture.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using nlohmann::json;

namespace {

// A field of /proc/PID/status in KiB: "VmHWM" (the resident peak so far) or "VmRSS".
long long memoryKiB(qint64 pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1));
    return -1;
}

// One plain TCP connection, to say exactly what a client sends and when.
class RawClient {
public:
    explicit RawClient(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("cannot connect");
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // False once the server has closed.
    bool send(std::string_view data)
    {
        while (!data.empty()) {
            const ssize_t r = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (r <= 0)
                return false;
            data.remove_prefix(size_t(r));
        }
        return true;
    }

    // Sends pieces as fast as the server takes them, up to total bytes, and
    // stops as soon as the server answers or closes. The bytes sent.
    size_t sendUntilAnswered(const std::function<std::string()>& piece, size_t total)
    {
        size_t sent = 0;
        std::string pending;
        while (sent < total) {
            pollfd p{m_fd, short(POLLIN | POLLOUT), 0};
            if (::poll(&p, 1, 20000) <= 0 || (p.revents & (POLLIN | POLLERR | POLLHUP)))
                break;
            if (pending.empty())
                pending = piece();
            const ssize_t r = ::send(m_fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (r < 0 && errno == EAGAIN)
                continue;
            if (r <= 0)
                break;
            pending.erase(0, size_t(r));
            sent += size_t(r);
        }
        return sent;
    }

    // Waits (at most ms) for the server to close; what it sent is kept.
    bool closed(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const long long left = ms - timer.elapsed();
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(std::max<long long>(0, left))) <= 0)
                return false;
            char buffer[16384];
            const ssize_t r = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (r <= 0)
                return true;
            m_text.append(buffer, size_t(r));
        }
    }

    // The status of the server's answer once its head is in (0 when it
    // closed without one or did not answer in time).
    int status(int ms = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_text.find("\r\n\r\n") == std::string::npos && timer.elapsed() < ms) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(std::max<long long>(1, ms - timer.elapsed()))) <= 0)
                break;
            char buffer[16384];
            const ssize_t r = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (r <= 0)
                break;
            m_text.append(buffer, size_t(r));
        }
        if (m_text.rfind("HTTP/1.1 ", 0) != 0 || m_text.size() < 12)
            return 0;
        return std::stoi(m_text.substr(9, 3));
    }

    // Drops what was received (an interim answer).
    void forget() { m_text.clear(); }

    // The answer's head and body, once its body is in (by its length).
    const std::string& text(int ms = 20000)
    {
        status(ms);
        const size_t head = m_text.find("\r\n\r\n");
        const size_t field = m_text.find("Content-Length: ");
        if (head == std::string::npos || field == std::string::npos || field > head)
            return m_text;
        const size_t length = std::stoul(m_text.substr(field + 16));
        QElapsedTimer timer;
        timer.start();
        while (m_text.size() < head + 4 + length && timer.elapsed() < ms) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(std::max<long long>(1, ms - timer.elapsed()))) <= 0)
                break;
            char buffer[16384];
            const ssize_t r = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (r <= 0)
                break;
            m_text.append(buffer, size_t(r));
        }
        return m_text;
    }

private:
    int m_fd = -1;
    std::string m_text;
};

std::string pushHead(const std::string& key, const std::string& framing, const std::string& extra = {})
{
    std::string head = "POST /sync/push?company_id=c-a HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    if (!key.empty())
        head += "x-api-key: " + key + "\r\n";
    return head + framing + extra + "\r\n";
}

// A valid push of no changes, padded with spaces to the size given.
std::string emptyPush(size_t size)
{
    std::string body = R"({"company_id":"c-a","changes":[]})";
    body.resize(std::max(size, body.size()), ' ');
    return body;
}

int health(const ServerProcess& server, int timeoutSeconds = 10)
{
    httplib::Client client(server.host(), server.port());
    client.set_read_timeout(timeoutSeconds, 0);
    client.set_connection_timeout(timeoutSeconds, 0);
    auto r = client.Get("/health");
    return r ? r->status : 0;
}

} // namespace

class TestServerLimits : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPostgres> m_db;
    std::unique_ptr<ServerProcess> m_plain;
    std::string m_key;

private slots:
    void initTestCase()
    {
        try {
            m_db = std::make_unique<TempPostgres>();
            m_key = addKey(*m_db, {"c-a"});
            m_plain = std::make_unique<ServerProcess>(*m_db);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void bodiesAreBoundedBeforeAndAsTheyArrive_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<int>("status");
        QTest::newRow("chunked, no key") << "" << true << "" << 401;
        QTest::newRow("chunked, random key") << "random" << true << "" << 401;
        QTest::newRow("chunked, valid key") << "valid" << true << "" << 413;
        QTest::newRow("length, no key") << "" << false << "" << 401;
        QTest::newRow("length, random key") << "random" << false << "" << 401;
        QTest::newRow("length, valid key") << "valid" << false << "" << 413;
        QTest::newRow("compressed, valid key") << "valid" << true << "Content-Encoding: gzip\r\n" << 415;
    }

    // 32 MiB offered against a limit of 1 MiB: refused while the client is
    // still sending, and the server's resident peak hardly moves.
    void bodiesAreBoundedBeforeAndAsTheyArrive()
    {
        QFETCH(QString, key);
        QFETCH(bool, chunked);
        QFETCH(QString, extra);
        QFETCH(int, status);
        ServerProcess server(*m_db, {"--max-body", "1048576"});
        const std::string apiKey = key == "valid" ? m_key : key == "random" ? std::string(48, 'b') : std::string();
        constexpr size_t total = 32 * 1024 * 1024;
        const long long peakBefore = memoryKiB(server.pid(), "VmHWM");

        RawClient client(server.port());
        const std::string framing =
            chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(total) + "\r\n";
        QVERIFY(client.send(pushHead(apiKey, framing, extra.toStdString())));
        const std::string data(64 * 1024, ' ');
        const std::string chunk = "10000\r\n" + data + "\r\n";
        const size_t sent = client.sendUntilAnswered([&] { return chunked ? chunk : data; }, total);
        QCOMPARE(client.status(), status);
        QVERIFY2(sent < total / 2, qPrintable(QString::number(sent)));
        QVERIFY(client.text().find("\"error\"") != std::string::npos);
        const long long grown = memoryKiB(server.pid(), "VmHWM") - peakBefore;
        QVERIFY2(grown < 16 * 1024, qPrintable(QString::number(grown)));
        // Nothing of it stored, and the server goes on.
        QCOMPARE(m_db->connect()->exec("SELECT count(*) FROM changes").integer(0, 0), 0LL);
        QCOMPARE(health(server), 200);
    }

    // Sixteen pushes of 16 MiB at once with random keys: each refused before
    // its body is read, the resident memory far below what the bodies are.
    void parallelPushesWithRandomKeysAreRefusedUnread()
    {
        ServerProcess server(*m_db);
        const long long peakBefore = memoryKiB(server.pid(), "VmHWM");
        constexpr size_t size = 16 * 1024 * 1024;
        std::atomic<int> refused{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 16; ++t) {
            threads.emplace_back([&, t] {
                RawClient client(server.port());
                std::string key(48, '0');
                key.replace(0, 2, QByteArray::number(t + 16, 16).toStdString());
                client.send(pushHead(key, "Content-Length: " + std::to_string(size) + "\r\n"));
                client.sendUntilAnswered([] { return std::string(256 * 1024, '['); }, size);
                if (client.status() == 401)
                    ++refused;
            });
        }
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(refused.load(), 16);
        const long long grown = memoryKiB(server.pid(), "VmHWM") - peakBefore;
        QVERIFY2(grown < 32 * 1024, qPrintable(QString::number(grown)));
        QTRY_COMPARE(server.logLines("POST /sync/push 401").size(), 16);
    }

    // While the bodies held reach the limit, a new body is refused with 503
    // and Retry-After; once they are gone, it is taken. A body announced
    // with "Expect: 100-continue" is asked for only after the key check.
    void bodiesHeldInAllAreBounded()
    {
        ServerProcess server(*m_db, {"--max-body", "1048576", "--max-held-bytes", "1048576"});
        // The interim answer comes once the server has taken the body's
        // share (after the key check).
        RawClient holder(server.port());
        const std::string held = emptyPush(1000000);
        QVERIFY(holder.send(
            pushHead(m_key, "Content-Length: " + std::to_string(held.size()) + "\r\n", "Expect: 100-continue\r\n")));
        QCOMPARE(holder.status(), 100);
        holder.forget();
        RawClient stranger(server.port());
        QVERIFY(stranger.send(pushHead(std::string(48, 'c'), "Content-Length: 1000\r\n", "Expect: 100-continue\r\n")));
        QCOMPARE(stranger.status(), 401);
        QVERIFY(holder.send(held.substr(0, 1000)));

        const std::string small = emptyPush(100000);
        auto another = [&] {
            RawClient client(server.port());
            client.send(pushHead(m_key, "Content-Length: " + std::to_string(small.size()) + "\r\n") + small);
            const int status = client.status();
            if (status == 503)
                return client.text().find("Retry-After: ") != std::string::npos ? 503 : -1;
            return status;
        };
        QCOMPARE(another(), 503);
        QVERIFY(holder.send(held.substr(1000)));
        QCOMPARE(holder.status(), 200);
        QTRY_COMPARE_WITH_TIMEOUT(another(), 200, 15000);
    }

    // Sixteen connections that send a header line now and then hold no
    // worker (four here): another client pushes, pulls and asks /health
    // meanwhile, and the slow ones are still pending after it.
    void slowClientsHoldUpNobody()
    {
        ServerProcess server(*m_db, {"--threads", "4", "--header-timeout", "120"});
        std::atomic<bool> stop{false};
        std::vector<std::unique_ptr<RawClient>> slow;
        for (int i = 0; i < 16; ++i) {
            slow.push_back(std::make_unique<RawClient>(server.port()));
            QVERIFY(slow.back()->send("GET /health HTTP/1.1\r\nHost: x\r\n"));
        }
        std::thread trickle([&] {
            while (!stop) {
                for (auto& c : slow)
                    c->send("X-Slow: 1\r\n");
                for (int i = 0; i < 5 && !stop; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        struct Joined {
            std::atomic<bool>& stop;
            std::thread& thread;
            ~Joined()
            {
                stop = true;
                thread.join();
            }
        } joined{stop, trickle};

        httplib::Client client(server.host(), server.port());
        client.set_read_timeout(10, 0);
        const httplib::Headers headers{{"x-api-key", addKey(*m_db, {"c-slow"})}};
        for (int n = 0; n < 10; ++n) {
            const std::string id = "p-slow-" + std::to_string(n);
            const json change{{"entity", "products"},
                              {"id", id},
                              {"data", {{"id", id}, {"company_id", "c-slow"}, {"updated_at", 5}}}};
            const json body{{"company_id", "c-slow"}, {"changes", json::array({change})}};
            auto pushed = client.Post("/sync/push?company_id=c-slow", headers, body.dump(), "application/json");
            QVERIFY(pushed);
            QCOMPARE(pushed->status, 200);
            auto pulled = client.Get("/sync/pull?company_id=c-slow&since=0", headers);
            QVERIFY(pulled && pulled->status == 200);
            QVERIFY(pulled->body.find(id) != std::string::npos);
            QCOMPARE(health(server), 200);
        }
        for (auto& c : slow)
            QVERIFY(!c->closed(0));
    }

    // The headers and the body each have a time as a whole: a client that
    // sends a little at a time, each piece well within any per-read time,
    // is answered 408 and closed when its time is up.
    void slowHeadersAndBodiesAreCutOffAsAWhole()
    {
        ServerProcess server(*m_db, {"--header-timeout", "2", "--body-timeout", "2"});
        {
            RawClient client(server.port());
            QVERIFY(client.send("GET /health HTTP/1.1\r\n"));
            int lines = 0;
            while (lines < 60 && client.send("X-Slow: 1\r\n") && !client.closed(250))
                ++lines;
            QVERIFY2(lines < 60, "the headers were never cut off");
            QVERIFY2(client.text().rfind("HTTP/1.1 408", 0) == 0, client.text().c_str());
        }
        {
            RawClient client(server.port());
            const std::string body = emptyPush(2000);
            QVERIFY(client.send(pushHead(m_key, "Content-Length: 2000\r\n")));
            size_t sent = 0;
            while (sent < body.size() && client.send(body.substr(sent, 10)) && !client.closed(250))
                sent += 10;
            QVERIFY2(sent < body.size(), "the body was never cut off");
            QVERIFY2(client.text().rfind("HTTP/1.1 408", 0) == 0, client.text().c_str());
        }
        QCOMPARE(health(server), 200);
    }

    void connectionsPerAddressAreBounded()
    {
        ServerProcess server(*m_db, {"--max-connections-per-address", "4"});
        std::vector<std::unique_ptr<RawClient>> held;
        for (int i = 0; i < 4; ++i)
            held.push_back(std::make_unique<RawClient>(server.port()));
        RawClient fifth(server.port());
        QCOMPARE(fifth.status(), 503);
        QVERIFY(fifth.closed(10000));
        held.pop_back();
        QElapsedTimer timer;
        timer.start();
        QStringList seen;
        int last = 0;
        while ((last = health(server)) != 200 && timer.elapsed() < 15000) {
            seen << QString::number(last) + "@" + QString::number(timer.elapsed());
            QTest::qWait(50);
        }
        QVERIFY2(last == 200, qPrintable(seen.join(' ') + "\n" + server.log().right(3000)));
    }

    // Requests that follow one another on a kept-alive connection, sent in
    // one piece, a push with its body among them: answered in order.
    void keptAliveRequestsAreAnsweredInOrder()
    {
        const std::string push = emptyPush(40);
        RawClient client(m_plain->port());
        QVERIFY(client.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n" +
                            pushHead(m_key, "Content-Length: " + std::to_string(push.size()) + "\r\n") + push +
                            "GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        QVERIFY(client.closed(20000));
        std::vector<int> statuses;
        for (size_t at = client.text(0).find("HTTP/1.1 "); at != std::string::npos;
             at = client.text(0).find("HTTP/1.1 ", at + 1))
            statuses.push_back(std::stoi(client.text(0).substr(at + 9, 3)));
        QCOMPARE(statuses, (std::vector<int>{200, 200, 404}));
    }

    // Framings on which a proxy in front and this server could disagree
    // about where a request ends, and headers without bound.
    void malformedRequestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("length and chunked")
            << QByteArray("POST /sync/push HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n") << 400;
        QTest::newRow("two lengths")
            << QByteArray("POST /sync/push HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n") << 400;
        QTest::newRow("other transfer coding")
            << QByteArray("POST /sync/push HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n") << 501;
        QTest::newRow("folded header") << QByteArray("GET /health HTTP/1.1\r\nX-A: 1\r\n  2\r\n\r\n") << 400;
        QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << 400;
        QTest::newRow("headers too large")
            << QByteArray("GET /health HTTP/1.1\r\nX-Big: " + QByteArray(20000, 'x') + "\r\n\r\n") << 431;
        QTest::newRow("unknown path") << QByteArray("GET /etc/passwd HTTP/1.1\r\n\r\n") << 404;
        QTest::newRow("bad chunk size")
            << QByteArray("POST /sync/push?company_id=c-a HTTP/1.1\r\nx-api-key: KEY\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "zz\r\n")
            << 400;
    }

    void malformedRequestsAreRefused()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        RawClient client(m_plain->port());
        QVERIFY(client.send(request.replace("KEY", QByteArray::fromStdString(m_key)).toStdString()));
        QCOMPARE(client.status(), status);
        QVERIFY(client.text().find("\"error\"") != std::string::npos);
    }

    // HTTPS through the same front: the routes answer, and connections that
    // never finish their handshake hold no worker (two here).
    void httpsServesTheRoutesAndSlowHandshakesWait()
    {
        QTemporaryDir dir;
        const QString cert = dir.filePath("cert.pem");
        const QString key = dir.filePath("key.pem");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                  "-days", "1", "-subj", "/CN=127.0.0.1"});
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);
        ServerProcess server(*m_db, {"--cert", cert, "--key", key, "--threads", "2"});
        QVERIFY(server.url().startsWith("https://"));
        std::vector<std::unique_ptr<RawClient>> silent;
        for (int i = 0; i < 8; ++i)
            silent.push_back(std::make_unique<RawClient>(server.port()));

        httplib::SSLClient client(server.host(), server.port());
        client.enable_server_certificate_verification(false);
        client.set_read_timeout(10, 0);
        const httplib::Headers headers{{"x-api-key", m_key}};
        auto healthy = client.Get("/health");
        QVERIFY(healthy);
        QCOMPARE(healthy->status, 200);
        const json change{{"entity", "products"},
                          {"id", "p-tls"},
                          {"data", {{"id", "p-tls"}, {"company_id", "c-a"}, {"updated_at", 5}}}};
        const json body{{"company_id", "c-a"}, {"changes", json::array({change})}};
        auto pushed = client.Post("/sync/push?company_id=c-a", headers, body.dump(), "application/json");
        QVERIFY(pushed);
        QCOMPARE(pushed->status, 200);
        auto pulled = client.Get("/sync/pull?company_id=c-a&since=0", headers);
        QVERIFY(pulled && pulled->status == 200);
        QVERIFY(pulled->body.find("p-tls") != std::string::npos);
        m_db->connect()->exec("DELETE FROM changes WHERE company_id = 'c-a'");
    }

    void cleanupTestCase()
    {
        m_plain.reset();
        m_db.reset();
    }
};

QTEST_GUILESS_MAIN(TestServerLimits)
#include "test_server_limits.moc"
