#pragma once

#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

// One request as the fake server received it.
struct FakeRequest {
    std::string method;
    std::string path;  // without the query
    std::string query; // the raw query string, as sent
    std::multimap<std::string, std::string> headers; // names in lower case
    std::string body;  // raw bytes

    bool hasHeader(const std::string& name) const;
    std::string header(const std::string& name) const;
    // The body parsed as JSON keeping member order; null when it is not JSON.
    nlohmann::ordered_json json() const;
};

// What the fake server answers.
struct FakeAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // Waits this long before answering.
    int delayMs = 0;
    // Sends the body one byte at a time, this many milliseconds apart.
    int trickleMs = 0;
    // Sends the status line and headers, then closes the connection.
    bool dropConnection = false;
    // Further headers of the answer ("Location" for a redirect).
    std::vector<std::pair<std::string, std::string>> headers = {};

    static FakeAnswer json(const nlohmann::ordered_json& value, int status = 200);
    // A redirect (301, 302, 303, 307, 308) to the given address.
    static FakeAnswer redirect(const QString& location, int status = 307);
};

// A local HTTP server on a loopback address (127.0.0.1 unless told) and a
// random port, on a thread of its own, standing in for the invoicing service
// or the public lookup service, or for a second origin that a redirect
// points at. It records every request and answers what the test tells it:
// answers queued with queueAnswer() in their order, else the handler, else
// the default answer.
class FakeInvoicingServer {
public:
    // On 127.0.0.1; port 0: any free port.
    explicit FakeInvoicingServer(int port = 0);
    // On another loopback address (a second origin), any free port unless given.
    explicit FakeInvoicingServer(std::string host, int port = 0);
    ~FakeInvoicingServer();
    FakeInvoicingServer(const FakeInvoicingServer&) = delete;
    FakeInvoicingServer& operator=(const FakeInvoicingServer&) = delete;

    // "http://<host>:<port>"
    QString url() const;
    int port() const { return m_port; }

    void setAnswer(FakeAnswer answer);
    void queueAnswer(FakeAnswer answer);
    void setHandler(std::function<FakeAnswer(const FakeRequest&)> handler);

    std::vector<FakeRequest> requests() const;
    size_t count() const;
    FakeRequest last() const;

private:
    FakeAnswer answerFor(const FakeRequest& request);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::string m_host;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stopped = false;
    std::vector<FakeRequest> m_requests;
    std::vector<FakeAnswer> m_queued;
    std::function<FakeAnswer(const FakeRequest&)> m_handler;
    FakeAnswer m_default;
};

// A port on 127.0.0.1 where nothing listens (connection refused).
int closedPort();

// A loopback address other than 127.0.0.1: a second origin for redirects,
// apart from the first by its host and not only by its port.
inline constexpr const char* otherLoopbackHost = "127.0.0.2";
