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

    static FakeAnswer json(const nlohmann::ordered_json& value, int status = 200);
};

// A local HTTP server on 127.0.0.1 and a random port, on a thread of its
// own, standing in for the invoicing service or the public lookup service.
// It records every request and answers what the test tells it: answers queued
// with queueAnswer() in their order, else the handler, else the default answer.
class FakeInvoicingServer {
public:
    // port 0: any free port.
    explicit FakeInvoicingServer(int port = 0);
    ~FakeInvoicingServer();
    FakeInvoicingServer(const FakeInvoicingServer&) = delete;
    FakeInvoicingServer& operator=(const FakeInvoicingServer&) = delete;

    // "http://127.0.0.1:<port>"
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
