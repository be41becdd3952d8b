#pragma once

#include <QString>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// A sync server for tests on 127.0.0.1 (random port, own thread). It keeps
// the rows pushed per company, stamped with a server clock that advances by
// one per stored row, and answers:
//   GET /health -> 200
//   POST /sync/push {"company_id", "changes"} -> 200 {"ok": true}
//   GET /sync/pull?company_id&since -> {"server_time", "changes"} with every
//     row of the company stamped after since, in stamp order.
// A request without the expected "x-api-key" gets 401. It records every
// request and can be told to fail, delay or answer garbage per path.
class FakeSyncServer {
public:
    using Json = nlohmann::ordered_json;

    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> query;
        std::string body;
        std::string apiKey;
        std::string contentType;
        Json json() const { return Json::parse(body, nullptr, false); }
    };

    // A canned answer for a path instead of the normal one.
    struct Answer {
        int status = 200;
        std::string body;
        int delayMs = 0;
        // Fall through to the normal answer after the delay (status ignored).
        bool normalAfterDelay = false;
        std::string contentType = "application/json";
        // A "Location" header (for a redirect status).
        std::string location = std::string();
    };

    explicit FakeSyncServer(std::string apiKey = "0123456789abcdef0123456789abcdef0123456789abcdef");
    ~FakeSyncServer();

    QString baseUrl() const;
    const std::string& apiKey() const { return m_apiKey; }

    // Every answer to this path becomes the canned one until cleared.
    void setAnswer(const std::string& path, Answer answer);
    void clearAnswer(const std::string& path);
    // Only delays the normal answer of the path.
    void setDelay(const std::string& path, int delayMs);

    // Pull answers of at most rows changes (0: all of them at once), sent
    // uncompressed.
    void setPullPage(size_t rows)
    {
        std::lock_guard lock(m_mutex);
        m_pullPage = rows;
    }

    // Rows of a company as the server holds them, stamped now.
    void putRow(const std::string& companyId, const std::string& entity, const std::string& id, Json data);
    std::optional<Json> row(const std::string& companyId, const std::string& entity, const std::string& id) const;
    // The clock: the next stamp is clock() + 1.
    long long clock() const;

    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& path) const;
    void clearRequests();
    // True once a request for the path has arrived (answered or not).
    bool received(const std::string& path) const;

private:
    struct Stored {
        std::string entity;
        std::string id;
        Json data;
        long long stamp = 0;
    };

    void record(Request request);
    std::optional<Answer> cannedFor(const std::string& path) const;
    // Waits up to ms, ending early when the server stops.
    void pause(int ms);

    std::string m_apiKey;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stopped = false;
    std::map<std::string, Answer> m_canned;
    std::map<std::string, int> m_delays;
    std::vector<Request> m_requests;
    // company -> (entity + "/" + id) -> row
    std::map<std::string, std::map<std::string, Stored>> m_rows;
    long long m_clock = 1'000'000;
    size_t m_pullPage = 0;
};
