/*
 * Runs a cpp-httplib server on a thread of its own and answers GET, POST, PUT, DELETE and PATCH on
 * any path. Each request is copied into a FakeRequest and recorded, answerFor() picks its answer,
 * and the answer then goes out whole, byte by byte or cut short. Test and server threads share the
 * record, the queue, the handler and the default answer under m_mutex. The destructor wakes
 * waiting answers before it joins the thread.
 */
#include "support/fake_invoicing_server.h"

#include <httplib.h>

#include <QHostAddress>
#include <QTcpServer>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace {

std::string lower(std::string text)
{
    // std::tolower is undefined for negative values, so each byte goes in as unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

bool FakeRequest::hasHeader(const std::string& name) const
{
    return headers.count(lower(name)) > 0;
}

std::string FakeRequest::header(const std::string& name) const
{
    // A missing header gives an empty string, as does one sent empty; hasHeader() tells them
    // apart.
    auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

nlohmann::ordered_json FakeRequest::json() const
{
    // The false turns exceptions off: a body that does not parse comes back discarded, and becomes
    // null below.
    auto parsed = nlohmann::ordered_json::parse(body, nullptr, false);
    return parsed.is_discarded() ? nlohmann::ordered_json() : parsed;
}

FakeAnswer FakeAnswer::json(const nlohmann::ordered_json& value, int status)
{
    FakeAnswer a;
    a.status = status;
    a.body = value.dump();
    return a;
}

FakeAnswer FakeAnswer::redirect(const QString& location, int status)
{
    FakeAnswer a;
    a.status = status;
    a.body = "moved";
    a.contentType = "text/plain";
    a.headers.emplace_back("Location", location.toStdString());
    return a;
}

FakeInvoicingServer::FakeInvoicingServer(int port) : FakeInvoicingServer(std::string("127.0.0.1"), port) {}

FakeInvoicingServer::FakeInvoicingServer(std::string host, int port)
    : m_server(std::make_unique<httplib::Server>()), m_host(std::move(host))
{
    // One request per connection: a client never finds a connection that the
    // server has meanwhile closed.
    m_server->set_keep_alive_max_count(1);
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        FakeRequest r;
        r.method = req.method;
        r.path = req.path;
        const auto q = req.target.find('?');
        // The target keeps the query undecoded: "/api?x=a%20b" gives "x=a%20b".
        r.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
        for (const auto& [name, value] : req.headers)
            r.headers.emplace(lower(name), value);
        r.body = req.body;
        // Recorded before any delay, so a test sees the request in requests() while its answer
        // still waits.
        const FakeAnswer a = answerFor(r);
        if (a.delayMs > 0) {
            std::unique_lock lock(m_mutex);
            // The wait releases m_mutex, so other requests and the test's calls go on meanwhile.
            m_stopping.wait_for(lock, std::chrono::milliseconds(a.delayMs), [this] { return m_stopped; });
        }
        res.status = a.status;
        for (const auto& [name, value] : a.headers)
            res.set_header(name, value);
        if (a.dropConnection) {
            // Half of the announced body, then the connection is cut. The
            // length is announced: the client always knows the answer is cut
            // short (an unended chunked answer was at times taken as whole).
            const std::string part = a.body.substr(0, a.body.size() / 2);
            // A body of 10 bytes announces 10 and sends 5; returning false then makes cpp-httplib
            // give up the connection. This wins over trickleMs when both are set.
            res.set_content_provider(a.body.size(), a.contentType, [part](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0)
                    sink.write(part.data(), part.size());
                return false;
            });
        } else if (a.trickleMs > 0) {
            // Copied, because the provider runs after this handler has returned and its locals are
            // gone.
            const std::string body = a.body;
            const int pause = a.trickleMs;
            res.set_chunked_content_provider(a.contentType, [this, body, pause](size_t offset, httplib::DataSink& sink) {
                if (offset >= body.size()) {
                    sink.done();
                    return true;
                }
                {
                    std::unique_lock lock(m_mutex);
                    if (m_stopping.wait_for(lock, std::chrono::milliseconds(pause), [this] { return m_stopped; }))
                        return false;
                }
                // cpp-httplib moves offset on by what was written, so the next call sends the next
                // byte.
                return sink.write(body.data() + offset, 1);
            });
        } else {
            res.set_content(a.body, a.contentType);
        }
    };
    const std::string any = ".*";
    m_server->Get(any, handle);
    m_server->Post(any, handle);
    m_server->Put(any, handle);
    m_server->Delete(any, handle);
    m_server->Patch(any, handle);
    // After a failed bind m_port is -1, which callers can test through port().
    if (port > 0)
        m_port = m_server->bind_to_port(m_host, port) ? port : -1;
    else
        m_port = m_server->bind_to_any_port(m_host);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Returns only once the server runs, so a client can connect at once; a failed bind skips the
    // wait.
    while (m_port > 0 && !m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeInvoicingServer::~FakeInvoicingServer()
{
    {
        // Set under the mutex, so that an answer between testing m_stopped and falling asleep
        // cannot miss the wake-up.
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_stopping.notify_all();
    m_server->stop();
    m_thread.join();
}

QString FakeInvoicingServer::url() const
{
    return QStringLiteral("http://%1:%2").arg(QString::fromStdString(m_host)).arg(m_port);
}

void FakeInvoicingServer::setAnswer(FakeAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_default = std::move(answer);
}

void FakeInvoicingServer::queueAnswer(FakeAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_queued.push_back(std::move(answer));
}

void FakeInvoicingServer::setHandler(std::function<FakeAnswer(const FakeRequest&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<FakeRequest> FakeInvoicingServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t FakeInvoicingServer::count() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

FakeRequest FakeInvoicingServer::last() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.empty() ? FakeRequest() : m_requests.back();
}

FakeAnswer FakeInvoicingServer::answerFor(const FakeRequest& request)
{
    std::function<FakeAnswer(const FakeRequest&)> handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        // A queued answer serves one request and is gone; it is used even when a handler is set.
        if (!m_queued.empty()) {
            FakeAnswer a = m_queued.front();
            m_queued.erase(m_queued.begin());
            return a;
        }
        if (!m_handler)
            return m_default;
        handler = m_handler;
    }
    // Called on a copy and without the lock, so the handler may itself call requests() or
    // setAnswer(), which take the same mutex. Requests served at once can run it at the same time.
    return handler(request);
}

int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}
