/*
 * Runs LowDelayHttp against real local HTTP servers to check connection reuse, answer reading and
 * its error texts. EchoServer listens on its own thread and records client ports, while the test
 * thread posts through one client and waits for each answer with runTask. The number of distinct
 * ports tells whether a request reused the open connection or made a new one. Failures arrive as
 * TransportError.
 */
#include "core/errors.h"
#include "services/sync/low_delay_http.h"
#include "support/test_env.h"

#include <QtTest>
#include <atomic>
#include <httplib.h>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A keep-alive server on 127.0.0.1 that echoes the body, answers in chunks
// on /chunked and with an oversized length on /huge, and remembers the
// client ports it saw (one per connection).
class EchoServer {
public:
    EchoServer()
    {
        // Idle connections are dropped after one second, which keeps the wait in the reconnection
        // test short.
        m_server.set_keep_alive_timeout(1);
        m_server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            remember(req);
            res.set_content(req.body, "application/json");
        });
        m_server.Post("/chunked", [this](const httplib::Request& req, httplib::Response& res) {
            remember(req);
            res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
                // The JSON arrives in two pieces of 6 and 5 bytes, so the client has to join them
                // before the body is complete.
                sink.write("{\"ok\":", 6);
                sink.write("true}", 5);
                sink.done();
                return true;
            });
        });
        m_server.Post("/huge", [](const httplib::Request&, httplib::Response& res) {
            res.status = 200;
            // Declares one byte more than the limit but hands over just 16, so a refusal cannot
            // come from the amount received.
            res.set_header("Content-Length", std::to_string(LowDelayHttp::maxAnswerBytes + 1));
            res.set_content(std::string(16, 'x'), "text/plain");
        });
        // Binding comes before the thread starts, so the port is already known when url() is
        // called.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits until the server accepts requests; otherwise a first post, or an early stop(),
        // could come too soon.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~EchoServer()
    {
        m_server.stop();
        // stop() makes the listening call return, so it must come before join(). Destroying a
        // thread that is still joinable would end the program.
        m_thread.join();
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)); }
    size_t connections() const
    {
        std::lock_guard lock(m_mutex);
        return m_ports.size();
    }

private:
    void remember(const httplib::Request& req)
    {
        // Handlers run on the server's threads while connections() is called from the test's, so
        // both take the lock. The set keeps one entry per port, however many requests used it.
        std::lock_guard lock(m_mutex);
        m_ports.insert(req.remote_port);
    }
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::set<int> m_ports;
};

LowDelayHttp::Answer post(LowDelayHttp& http, const QUrl& url, const QByteArray& body)
{
    return runTask(http.post(url, {{"Content-Type", "application/json"}}, body, std::chrono::milliseconds(5000),
                             QStringLiteral("sin respuesta"), QStringLiteral("demasiado grande")));
}

} // namespace

class TestLowDelayHttp : public QObject {
    Q_OBJECT
private slots:
    // Requests share the kept connection; one the server closed for being
    // idle is replaced without the caller seeing it.
    void keepsTheConnectionAndReplacesAClosedOne()
    {
        EchoServer server;
        LowDelayHttp http;
        const QByteArray big(200 * 1024, 'a');
        QCOMPARE(post(http, server.url("/echo"), "{\"n\":1}").body, QByteArray("{\"n\":1}"));
        // The second body, 204800 bytes, must come back whole over the connection opened by the
        // small first request.
        const LowDelayHttp::Answer second = post(http, server.url("/echo"), big);
        QCOMPARE(second.status, 200);
        QCOMPARE(second.body, big);
        QCOMPARE(server.connections(), size_t(1));
        QTest::qWait(1600); // past the server's keep-alive time
        QCOMPARE(post(http, server.url("/echo"), "{\"n\":3}").body, QByteArray("{\"n\":3}"));
        QCOMPARE(server.connections(), size_t(2));
    }

    void readsChunkedAnswersAndRefusesOversizedOnes()
    {
        EchoServer server;
        LowDelayHttp http;
        QCOMPARE(post(http, server.url("/chunked"), "{}").body, QByteArray("{\"ok\":true}"));
        try {
            post(http, server.url("/huge"), "{}");
            QFAIL("an oversized answer was read");
        } catch (const TransportError& e) {
            QCOMPARE(e.text(), QStringLiteral("demasiado grande"));
        }
        // The same client must still work after the refusal: nothing left from the oversized
        // answer may be taken for this reply.
        QCOMPARE(post(http, server.url("/echo"), "{}").body, QByteArray("{}"));
    }

    void failsWithTheGivenTextOrTheSocketsOwn()
    {
        LowDelayHttp http;
        // Nothing listens on this port: the socket's own error.
        QVERIFY_THROWS_EXCEPTION(TransportError, post(http, QUrl("http://127.0.0.1:1/echo"), "{}"));
        // A server that never answers: the deadline's text.
        httplib::Server silent;
        silent.Post("/echo", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content("late", "text/plain");
        });
        const int port = silent.bind_to_any_port("127.0.0.1");
        std::thread t([&] { silent.listen_after_bind(); });
        while (!silent.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        try {
            // The handler sleeps 1500 ms against a deadline of 300 ms, so the deadline passes
            // first and its text is the one reported.
            runTask(http.post(QUrl(QStringLiteral("http://127.0.0.1:%1/echo").arg(port)), {}, "{}",
                              std::chrono::milliseconds(300), QStringLiteral("sin respuesta"), QString()));
            QFAIL("expected a time-out");
        } catch (const TransportError& e) {
            QCOMPARE(e.text(), QStringLiteral("sin respuesta"));
        }
        silent.stop();
        t.join();
    }
};

QTEST_GUILESS_MAIN(TestLowDelayHttp)
#include "test_low_delay_http.moc"
