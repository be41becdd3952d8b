#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct ssl_ctx_st;

// Bounds of what one client may make the server hold, and for how long.
struct HttpLimits {
    // Worker threads that run the handlers.
    int threads = 16;
    // Request line and headers together.
    size_t maxHeaderBytes = 16 * 1024;
    // One request body, as it arrives (after chunked framing is removed).
    size_t maxBody = 16 * 1024 * 1024;
    // Request bodies held at once by all requests; a body that would pass it
    // is refused with 503 and Retry-After.
    size_t maxHeldBytes = 64 * 1024 * 1024;
    // The whole of the headers (and a TLS handshake) from the first byte,
    // and the whole of a body from its first read: not per read.
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds bodyTimeout{60000};
    std::chrono::milliseconds writeTimeout{30000};
    std::chrono::milliseconds keepAlive{5000};
    int maxRequestsPerConnection = 100;
    int maxConnections = 1024;
    int maxConnectionsPerAddress = 64;
};

// A refusal with its status and Spanish text, answered as {"error": text}.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, const std::string& message) : std::runtime_error(message), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

class HttpConnection;
class BodyBudget;

// One request whose headers are complete. The body stays on the connection
// until the handler asks for it with body(), so that a handler can refuse
// the request (a missing key) without reading or holding any of it.
class HttpRequest {
public:
    ~HttpRequest();

    std::string method;
    std::string path;
    std::string peer;
    bool http10 = false;

    // Header names are compared in lower case.
    std::string header(std::string_view name) const;
    bool hasParam(std::string_view name) const;
    std::string param(std::string_view name) const;

    // Reads the whole body once, bounded as it arrives. Throws HttpError:
    // 413 past the limit (at once, before the rest is read), 408 when it does
    // not arrive within the body time, 503 while the server holds too much,
    // 415 for a compressed body, 400 for a broken chunked framing.
    const std::string& body();
    // The same with a smaller limit, for routes whose bodies are short.
    const std::string& body(size_t limit);
    bool bodyRead() const { return m_bodyDone; }
    size_t bodyBytes() const { return m_body.size(); }

private:
    friend class HttpFront;
    // The request line and headers (without the blank line); null with the
    // status and text of the refusal when they are not a request.
    static std::unique_ptr<HttpRequest> parse(std::string_view head, int* status, std::string* error);
    void readChunked(std::chrono::steady_clock::time_point deadline, size_t limit);
    std::string readLine(std::chrono::steady_clock::time_point deadline, size_t limit);
    void reserve(size_t bytes);

    std::vector<std::pair<std::string, std::string>> m_headers;
    std::vector<std::pair<std::string, std::string>> m_params;
    bool m_chunked = false;
    long long m_length = 0;
    bool m_bodyDone = false;
    std::string m_body;
    size_t m_reserved = 0;
    HttpConnection* m_conn = nullptr;
    BodyBudget* m_budget = nullptr;
    const HttpLimits* m_limits = nullptr;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    void setHeader(std::string name, std::string value);
    std::string header(std::string_view name) const;
    void setContent(std::string content, std::string type);
};

// A small HTTP/1.1 server that holds no worker for a client that is slow to
// send: one thread accepts and reads every connection's headers without
// blocking (each within headerTimeout as a whole, a bounded number of
// connections per address), and hands only complete headers to the
// workers. A worker runs the handler, which reads the body if it wants it,
// writes the answer, and gives a kept-alive connection back to the reader.
class HttpFront {
public:
    using Handler = std::function<void(HttpRequest&, HttpResponse&)>;
    using Logger = std::function<void(const HttpRequest&, const HttpResponse&)>;

    // TLS when both files are given.
    HttpFront(HttpLimits limits, const std::string& certFile, const std::string& keyFile);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // False when a certificate or key was given and cannot be used.
    bool valid() const;
    bool tls() const { return m_tls != nullptr; }

    // Routes are exact paths; an unknown one is answered 404.
    void route(std::string method, std::string path, Handler handler);
    void setLogger(Logger logger) { m_logger = std::move(logger); }

    // Binds and listens; the port (a free one for 0), or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(), from any thread or a signal waiter.
    void run();
    void stop();

private:
    struct Pending;
    void reactor();
    void worker();
    void serve(std::unique_ptr<HttpConnection> conn, std::unique_ptr<HttpRequest> request);
    void dispatch(HttpRequest& request, HttpResponse& response);
    void giveBack(std::unique_ptr<HttpConnection> conn, std::chrono::milliseconds wait);

    HttpLimits m_limits;
    ssl_ctx_st* m_tls = nullptr;
    bool m_tlsBroken = false;
    int m_listener = -1;
    int m_wake = -1;
    std::atomic<bool> m_stopping{false};
    std::map<std::pair<std::string, std::string>, Handler> m_routes;
    Logger m_logger;
    std::unique_ptr<BodyBudget> m_budget;

    std::mutex m_mutex;
    std::condition_variable m_jobsReady;
    std::deque<std::pair<std::unique_ptr<HttpConnection>, std::unique_ptr<HttpRequest>>> m_jobs;
    std::vector<std::unique_ptr<HttpConnection>> m_returned;
    std::vector<std::thread> m_workers;
    std::shared_ptr<struct AddressCounts> m_counts;
};
