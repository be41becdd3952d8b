/*
 * Serves a health check, a push and a pull over rows held in memory, on a cpp-httplib server with
 * its own thread. Each route records the request, applies the path's delay and canned answer,
 * checks the key and only then does its normal work, so a canned answer goes out even when the key
 * is wrong. Pushes and putRow() stamp rows from one clock, which pulls compare with "since". Test
 * and server threads share this state under m_mutex, and the destructor wakes delayed answers
 * before joining.
 */
#include "support/fake_sync_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>

FakeSyncServer::FakeSyncServer(std::string apiKey)
    : m_apiKey(std::move(apiKey)), m_server(std::make_unique<httplib::Server>())
{
    // On false the 401 is already filled in, and the route must return without touching the
    // response.
    auto authorised = [this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("x-api-key") == m_apiKey)
            return true;
        res.status = 401;
        res.set_content("{\"error\":\"api key\"}", "application/json");
        return false;
    };
    auto capture = [this](const httplib::Request& req) {
        Request r;
        r.method = req.method;
        r.path = req.path;
        // A parameter sent twice keeps its last value.
        for (const auto& [k, v] : req.params)
            r.query[k] = v;
        r.body = req.body;
        r.apiKey = req.get_header_value("x-api-key");
        r.contentType = req.get_header_value("Content-Type");
        record(std::move(r));
    };
    // Answers with the canned answer when one is set; true when it did.
    auto canned = [this](const std::string& path, httplib::Response& res) {
        // A copy taken before the delay: changing or clearing the canned answer meanwhile does not
        // alter this one.
        const std::optional<Answer> answer = cannedFor(path);
        int delay = 0;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_delays.find(path);
            if (it != m_delays.end())
                delay = it->second;
        }
        // The longer delay counts, not the sum: 50 from setDelay() and 200 in the answer wait 200
        // ms.
        if (answer)
            delay = std::max(delay, answer->delayMs);
        if (delay > 0)
            pause(delay);
        if (!answer || answer->normalAfterDelay)
            return false;
        res.status = answer->status;
        if (!answer->location.empty())
            res.set_header("Location", answer->location);
        res.set_content(answer->body, answer->contentType);
        return true;
    };

    // The helpers are captured by value, since the routes outlive the constructor's locals.
    m_server->Get("/health", [=](const httplib::Request& req, httplib::Response& res) {
        capture(req);
        if (canned("/health", res) || !authorised(req, res))
            return;
        res.set_content("{\"status\":\"ok\"}", "application/json");
    });

    m_server->Post("/sync/push", [=, this](const httplib::Request& req, httplib::Response& res) {
        capture(req);
        if (canned("/sync/push", res) || !authorised(req, res))
            return;
        // A body that is not JSON parses to a discarded value, which is no object and so gets the
        // 400 below.
        const Json body = Json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("company_id") || !body["company_id"].is_string() ||
            !body.contains("changes") || !body["changes"].is_array()) {
            res.status = 400;
            res.set_content("{\"error\":\"bad body\"}", "application/json");
            return;
        }
        const std::string company = body["company_id"].get<std::string>();
        {
            std::lock_guard lock(m_mutex);
            for (const auto& change : body["changes"]) {
                Stored s;
                s.entity = change.value("entity", "");
                s.id = change.value("id", "");
                s.data = change.value("data", Json::object());
                // Each change takes its own stamp, the first one 1000001. A row pushed twice is
                // kept once, with the later data and stamp, so a pull sends it once.
                s.stamp = ++m_clock;
                // std::move is only a cast here: the key is built from s before the assignment
                // empties it.
                m_rows[company][s.entity + "/" + s.id] = std::move(s);
            }
        }
        res.set_content("{\"ok\":true}", "application/json");
    });

    m_server->Get("/sync/pull", [=, this](const httplib::Request& req, httplib::Response& res) {
        capture(req);
        if (canned("/sync/pull", res) || !authorised(req, res))
            return;
        const std::string company = req.get_param_value("company_id");
        // Without "since" the pull starts from 0 and brings all the company's rows.
        const long long since = std::stoll(req.has_param("since") ? req.get_param_value("since") : "0");
        Json answer = Json::object();
        Json changes = Json::array();
        {
            std::lock_guard lock(m_mutex);
            // Pointers into m_rows, valid because the lock is held until the changes are copied
            // out.
            std::vector<const Stored*> rows;
            // Strictly later: a client that sends back the last server_time does not get that row
            // again. A company not seen before gets an empty list.
            for (const auto& [key, s] : m_rows[company])
                if (s.stamp > since)
                    rows.push_back(&s);
            const auto earlier = [](const Stored* a, const Stored* b) { return a->stamp < b->stamp; };
            // In pages when told so: the stamp of a page's last row, and
            // "more" while rows follow. Only the page's rows are sorted (a
            // catalogue of a million rows is not sorted again for each page).
            const bool paged = m_pullPage > 0 && rows.size() > m_pullPage;
            // With pages of 2 and rows stamped 11, 12 and 13, the first pull gives 11 and 12,
            // server_time 12 and "more"; the pull since 12 gives 13 without "more".
            if (paged) {
                // Puts the m_pullPage lowest stamps in front, in no order, so the resize drops
                // only later rows.
                std::nth_element(rows.begin(), rows.begin() + std::ptrdiff_t(m_pullPage), rows.end(), earlier);
                rows.resize(m_pullPage);
            }
            std::sort(rows.begin(), rows.end(), earlier);
            for (const Stored* s : rows)
                changes.push_back(Json{{"entity", s->entity}, {"id", s->id}, {"data", s->data}});
            // A cut page must report its own last stamp, or the client would skip the rows left
            // out. A whole answer reports the clock, which may be ahead of the company's last row,
            // as all companies share it.
            answer["server_time"] = paged ? rows.back()->stamp : m_clock;
            if (paged)
                answer["more"] = true;
        }
        answer["changes"] = std::move(changes);
        // Paged answers go as a type cpp-httplib does not compress: its
        // brotli costs far more than the real server's quick gzip.
        bool paged = false;
        {
            std::lock_guard lock(m_mutex);
            // True whenever a page size is set, so the last page, or one that holds everything,
            // goes out with this type too.
            paged = m_pullPage > 0;
        }
        res.set_content(answer.dump(), paged ? "application/octet-stream" : "application/json");
    });

    // One request per connection: a stopping server then waits for no idle
    // keep-alive connection of the client.
    m_server->set_keep_alive_max_count(1);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this]() { m_server->listen_after_bind(); });
    // Waits until the server runs, so that clients can connect and a stop() soon after has a
    // running server to end.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeSyncServer::~FakeSyncServer()
{
    {
        // Changed under the mutex, so that pause() cannot miss the wake-up between its test and
        // its sleep.
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_stopping.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString FakeSyncServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FakeSyncServer::setAnswer(const std::string& path, Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_canned[path] = std::move(answer);
}

void FakeSyncServer::clearAnswer(const std::string& path)
{
    // A delay given with setDelay() stays in force.
    std::lock_guard lock(m_mutex);
    m_canned.erase(path);
}

void FakeSyncServer::setDelay(const std::string& path, int delayMs)
{
    std::lock_guard lock(m_mutex);
    // Lasts until set again; 0 takes the delay away.
    m_delays[path] = delayMs;
}

void FakeSyncServer::putRow(const std::string& companyId, const std::string& entity, const std::string& id,
                            Json data)
{
    std::lock_guard lock(m_mutex);
    // Writing over a row gives it a new stamp, so clients that already had it pull it again.
    Stored s{entity, id, std::move(data), ++m_clock};
    m_rows[companyId][entity + "/" + id] = std::move(s);
}

std::optional<FakeSyncServer::Json> FakeSyncServer::row(const std::string& companyId, const std::string& entity,
                                                        const std::string& id) const
{
    std::lock_guard lock(m_mutex);
    auto company = m_rows.find(companyId);
    if (company == m_rows.end())
        return std::nullopt;
    auto it = company->second.find(entity + "/" + id);
    if (it == company->second.end())
        return std::nullopt;
    return it->second.data;
}

long long FakeSyncServer::clock() const
{
    std::lock_guard lock(m_mutex);
    return m_clock;
}

std::vector<FakeSyncServer::Request> FakeSyncServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<FakeSyncServer::Request> FakeSyncServer::requests(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Request> out;
    for (const auto& r : m_requests)
        if (r.path == path)
            out.push_back(r);
    return out;
}

void FakeSyncServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    // Forgets only the record: rows, clock, canned answers and delays stay.
    m_requests.clear();
}

bool FakeSyncServer::received(const std::string& path) const
{
    // Takes no lock here, because requests() locks the mutex itself and it cannot be locked twice
    // by one thread.
    return !requests(path).empty();
}

void FakeSyncServer::record(Request request)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
}

std::optional<FakeSyncServer::Answer> FakeSyncServer::cannedFor(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_canned.find(path);
    if (it == m_canned.end())
        return std::nullopt;
    return it->second;
}

void FakeSyncServer::pause(int ms)
{
    std::unique_lock lock(m_mutex);
    // Releases m_mutex while waiting, so a delayed path does not hold up the others; once the
    // server is stopping it returns at once.
    m_stopping.wait_for(lock, std::chrono::milliseconds(ms), [this]() { return m_stopped; });
}
