// How many shops one sync server setup carries. Drives the real server on a
// PostgreSQL of its own with the shape of real shops: many companies, each
// pushing a sale of 5 lines every few seconds and pulling every few minutes,
// while a few new computers catch up a large company from the start. Runs the
// same load on one server process and on two or three behind haproxy, and
// prints, per setup: the pushes per second sustained, the answer times
// (median, 99th percentile, worst) of pushes and pulls, the refused or failed
// requests, how long the catch-ups took, and PostgreSQL's share of the CPU
// time the setup used (server processes, haproxy and PostgreSQL).
//
//   bench_server_capacity [--companies N] [--seconds S] [--push-every-ms M]
//                         [--pull-every-s P] [--catch-up K] [--catch-up-rows R]
//                         [--clients T] [--processes 1,2,3]
//
// Not a timed test: the figures depend on the machine (and on what else runs
// on it); docs/sync-server.md keeps the ones measured.

#include "server_fixture.h"

#include "data/app_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// With the defaults the shops offer 2000 * 1000 / 3000, about 667 pushes per second, and 2000 /
// 300, about 7 pulls per second. seconds is the length of the paced part of one setup; the
// flat-out part that follows takes its length from it.
struct Options {
    int companies = 2000;
    int seconds = 60;
    int pushEveryMs = 3000;
    int pullEverySeconds = 300;
    int catchUp = 3;
    int catchUpRows = 200000;
    int clients = 64;
    // One run of runSetup per entry, in this order, all on the same database. An entry of 1 is
    // driven directly, a higher one through haproxy.
    std::vector<int> processes{1, 2, 3};
};

// Each option takes its value as the next argument. A number below an option's minimum is raised
// to it, while an unknown name, a missing value or text that is no number gives false, upon which
// main prints the usage. By then *o may already hold some of the new values.
bool parse(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // scripts/bench hands Google Benchmark's flags to every benchmark.
        if (arg.rfind("--benchmark_", 0) == 0)
            continue;
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        // std::stoi throws on text without a leading number and on one too large for an int. Both
        // end in the catch below as a wrong command line.
        try {
            if (arg == "--companies")
                o->companies = std::max(1, std::stoi(value));
            else if (arg == "--seconds")
                o->seconds = std::max(1, std::stoi(value));
            else if (arg == "--push-every-ms")
                o->pushEveryMs = std::max(1, std::stoi(value));
            else if (arg == "--pull-every-s")
                o->pullEverySeconds = std::max(1, std::stoi(value));
            else if (arg == "--catch-up")
                o->catchUp = std::max(0, std::stoi(value));
            else if (arg == "--catch-up-rows")
                o->catchUpRows = std::max(1, std::stoi(value));
            else if (arg == "--clients")
                o->clients = std::max(1, std::stoi(value));
            else if (arg == "--processes") {
                // The default list goes first, so "--processes 2" runs that one setup and not
                // four.
                o->processes.clear();
                // "1,2,12" gives 1, 2 and 8 after the clamp. An empty piece, as in "1,,2", makes
                // std::stoi throw; an empty value gives no piece at all, which the return below
                // turns into false.
                std::stringstream list(value);
                for (std::string n; std::getline(list, n, ',');)
                    o->processes.push_back(std::clamp(std::stoi(n), 1, 8));
            } else
                return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    return !o->processes.empty();
}

// ---- CPU time of processes, from /proc ----------------------------------

double cpuSeconds(long pid)
{
    // A process that has ended since its pid was listed has no stat file and counts as 0, so the
    // walk over /proc in postgresCpuSeconds goes on.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    // The command name may hold spaces: the fields start after its ")".
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skipping ") " lands on the third field of the line, the state, which is why the count starts
    // at 3. In "42 (a b) S 1 ..." the rest begins at "S"; user time is then field 14 and system
    // time field 15.
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    // The kernel counts in clock ticks: at 100 ticks per second, 250 of user and 50 of system time
    // make 3.0 s.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Returns -1 for a process that has gone in the meantime.
long parentOf(long pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("PPid:", 0) == 0)
            return std::stol(line.substr(5));
    }
    return -1;
}

// The postmaster and every process it started (backends, WAL writer, ...).
double postgresCpuSeconds(long postmaster)
{
    // One level of children is enough, because PostgreSQL forks its backends and background
    // processes from the postmaster itself.
    double total = cpuSeconds(postmaster);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // /proc also has entries such as "self" and "meminfo"; without this test std::stol would
        // throw on them.
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        if (parentOf(std::stol(name)) == postmaster)
            total += cpuSeconds(std::stol(name));
    }
    return total;
}

// Asks the running server for its data directory and reads the pid from the first line of
// postmaster.pid there. This needs the database on this machine, as does the reading of /proc.
long postmasterOf(const TempPostgres& db)
{
    auto conn = db.connect();
    const std::string dataDir(conn->exec("SHOW data_directory").text(0, 0));
    std::ifstream pidFile(dataDir + "/postmaster.pid");
    long pid = -1;
    pidFile >> pid;
    return pid;
}

// ---- the shops --------------------------------------------------------------

struct Shop {
    std::string company;
    // The device key that /enrol answered with; it goes out as x-api-key with every push and pull
    // of this shop.
    std::string key;
    // Pushes answered with 200 so far, and so also the n of the next sale. It carries on from one
    // setup to the next, which keeps sale ids from repeating in the shared database.
    long long sales = 0;
    // The highest server_time a pull has returned, sent as "since" with the next one.
    long long mark = 0;
};

// The desktop program of this build names its schema version: the server
// takes the columns of that version.
std::string schemaHeader()
{
    return std::to_string(AppDatabase::schemaVersion);
}

// main writes this into the file the server processes are given and enrol sends it as a header;
// taking it from one place keeps the two equal.
std::string enrolSecret()
{
    return "capacity-bench-enrolment-secret-0123456789";
}

// n becomes part of the company id, so it has to differ for each call of a run. main gives the
// small shops 0 to companies - 1 and the large ones the numbers after that: with 2000 companies,
// the first large one is cap-2000. A failure throws and ends the benchmark.
Shop enrol(httplib::Client& client, int n)
{
    Shop shop;
    shop.company = "cap-" + std::to_string(n);
    const json body{{"company_id", shop.company}, {"device_name", "Caja 1"}, {"enrol_token", "t-" + shop.company}};
    auto r = client.Post("/enrol", httplib::Headers{{"x-enrol-secret", enrolSecret()}}, body.dump(), "application/json");
    // Without an answer the result holds no response, so its status may be read only after the
    // test of r.
    if (!r || r->status != 200)
        throw std::runtime_error("enrolment of " + shop.company + " failed: " + (r ? std::to_string(r->status) : "no answer"));
    shop.key = json::parse(r->body).at("device_key").get<std::string>();
    return shop;
}

// One sale of 5 lines with its 5 stock movements: 11 changes.
std::string saleBody(const Shop& shop, long long n, long long now)
{
    // Every id follows from the company, n and the line number: for cap-7 and n = 3 the sale is
    // cap-7-s3, its first item cap-7-s3-0 and that item's movement cap-7-s3-0-m. Building the body
    // again with the same n therefore names the same rows.
    const std::string sale = shop.company + "-s" + std::to_string(n);
    json changes = json::array();
    // The amounts agree with each other: 5 lines of 4.5 make 22.5, which is 19.07 plus 3.43 of
    // tax, and 30 paid leaves 7.5 of change. Keep them so when changing the lines.
    changes.push_back({{"entity", "sales"},
                       {"id", sale},
                       {"data",
                        {{"id", sale}, {"company_id", shop.company}, {"user_id", shop.company + "-u"},
                         {"user_name", "Cajero"}, {"customer_id", nullptr}, {"customer_name", "Cliente varios"},
                         {"customer_doc", ""}, {"branch_id", shop.company + "-b"}, {"branch_name", "Principal"},
                         {"series", "NV01"}, {"number", n + 1}, {"date", now}, {"subtotal", 19.07}, {"tax", 3.43},
                         {"discount", 0}, {"total", 22.5}, {"price_type", "publico"}, {"payment_method", "Efectivo"},
                         {"amount_paid", 30}, {"change_given", 7.5}, {"status", "emitida"}, {"tax_rate", 18},
                         {"prices_include_tax", 1}, {"updated_at", now}, {"deleted", 0}}}});
    for (int line = 0; line < 5; ++line) {
        // Every sale of a shop names the same five products, p0 to p4.
        const std::string product = shop.company + "-p" + std::to_string(line);
        const std::string item = sale + "-" + std::to_string(line);
        changes.push_back({{"entity", "sale_items"},
                           {"id", item},
                           {"data",
                            {{"id", item}, {"company_id", shop.company}, {"sale_id", sale}, {"product_id", product},
                             {"product_name", "Producto " + std::to_string(line)}, {"barcode", "77500010000" + std::to_string(line)},
                             {"quantity", 1}, {"unit_price", 4.5}, {"total", 4.5}, {"updated_at", now}, {"deleted", 0}}}});
        const std::string movement = item + "-m";
        // stock_after is a made-up figure that stays between 100 and 1: n = 250 gives 50.
        changes.push_back({{"entity", "inventory_movements"},
                           {"id", movement},
                           {"data",
                            {{"id", movement}, {"company_id", shop.company}, {"product_id", product},
                             {"branch_id", shop.company + "-b"}, {"type", "venta"}, {"quantity", -1},
                             {"stock_after", 100 - n % 100}, {"reference", sale}, {"note", ""}, {"date", now},
                             {"updated_at", now}, {"deleted", 0}}}});
    }
    return json{{"company_id", shop.company}, {"changes", changes}}.dump();
}

// Products first to first + count - 1 of one company, so calls with adjoining ranges make a
// catalogue without gaps or repeated ids. updated_at rises by one per product, and the barcode has
// 13 digits for numbers below 9,000,000,000.
std::string productsBody(const std::string& company, long long first, int count)
{
    json changes = json::array();
    for (int i = 0; i < count; ++i) {
        const std::string id = company + "-cat" + std::to_string(first + i);
        changes.push_back({{"entity", "products"},
                           {"id", id},
                           {"data",
                            {{"id", id}, {"company_id", company}, {"name", "Producto " + std::to_string(first + i)},
                             {"barcode", "775" + std::to_string(1000000000 + first + i)}, {"sale_price", 4.5},
                             {"stock", 10}, {"updated_at", 1000 + first + i}, {"deleted", 0}}}});
    }
    return json{{"company_id", company}, {"changes", changes}}.dump();
}

// Wall clock time, since it goes into the rows as their date. Durations in this program are taken
// with the steady Clock instead, which a change of the system time does not move.
long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---- figures ------------------------------------------------------------------

struct Times {
    // One entry per request answered with 200. Refused and unanswered requests are only counted,
    // so they do not enter the median or the percentiles.
    std::vector<double> ms;
    long long refused = 0; // answered, not 200 (503 included)
    long long failed = 0;  // no answer

    // Each client thread fills a Times of its own without a lock; they are put together here once
    // the threads have been joined.
    void merge(const Times& o)
    {
        ms.insert(ms.end(), o.ms.begin(), o.ms.end());
        refused += o.refused;
        failed += o.failed;
    }
    // The value at the nearest rank, for q from 0 to 1, or 0 when nothing was recorded. With 5
    // times, q = 0.5 gives size_t(0.5 * 4 + 0.5) = 2, the middle one; with 201 times, q = 0.99
    // gives index 198. It sorts ms in place, which loses the order the requests were made in.
    double at(double q)
    {
        if (ms.empty())
            return 0;
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))];
    }
};

// One planned request; shop is an index into the list of the client thread that owns the queue,
// not into all shops.
struct Event {
    Clock::time_point due;
    size_t shop;
    bool pull;
    // std::priority_queue puts the greatest element on top; with std::greater and this operator
    // that becomes the earliest due time.
    bool operator>(const Event& o) const { return due > o.due; }
};

// One client thread: its share of the shops, each pushing and pulling on its
// own schedule, through one kept-alive connection.
void runClient(const std::string& host, int port, std::vector<Shop*> shops, const Options& o, Clock::time_point end,
               unsigned seed, Times* pushes, Times* pulls)
{
    // The thread sends one request at a time, so a slow answer holds up the other shops of the
    // same thread. Raising --clients gives each thread fewer shops.
    httplib::Client client(host, port);
    client.set_keep_alive(true);
    // Sends small requests at once; Nagle's algorithm could hold them back and add to the measured
    // times.
    client.set_tcp_nodelay(true);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(60, 0);
    // runSetup seeds with the thread's number, so the same options on the same standard library
    // give the same schedule in every setup.
    std::mt19937 random(seed);
    // First requests are spread evenly over one whole interval, 0 to 2999 ms for pushes by
    // default. Starting all shops together would send them in bursts, once per interval.
    std::uniform_int_distribution<int> pushPhase(0, o.pushEveryMs - 1);
    std::uniform_int_distribution<int> pullPhase(0, o.pullEverySeconds * 1000 - 1);
    std::priority_queue<Event, std::vector<Event>, std::greater<>> due;
    const auto start = Clock::now();
    for (size_t i = 0; i < shops.size(); ++i) {
        due.push({start + std::chrono::milliseconds(pushPhase(random)), i, false});
        due.push({start + std::chrono::milliseconds(pullPhase(random)), i, true});
    }
    while (!due.empty()) {
        Event e = due.top();
        // The top is the earliest event: if it is due at the end or later, so are all the others.
        if (e.due >= end)
            break;
        due.pop();
        // Returns at once when the due time has passed, so a thread that has fallen behind sends
        // its overdue requests back to back.
        std::this_thread::sleep_until(e.due);
        Shop& shop = *shops[e.shop];
        const httplib::Headers headers{{"x-api-key", shop.key}, {"x-kalmora-schema", schemaHeader()}};
        // Taken after the wait: lateness against the schedule is not part of the answer time. It
        // shows in the pushes per second, which then stay below the rate offered.
        const auto sent = Clock::now();
        httplib::Result r = e.pull
                                ? client.Get("/sync/pull?company_id=" + shop.company + "&since=" + std::to_string(shop.mark),
                                             headers)
                                : client.Post("/sync/push?company_id=" + shop.company, headers,
                                              saleBody(shop, shop.sales, nowMs()), "application/json");
        if (r && r->status == 200) {
            if (!e.pull) {
                // Counted up only on a 200. After a refusal or no answer the next push carries the
                // same sale again, with the same ids and number.
                ++shop.sales;
            } else {
                // The false makes a body that is no JSON come back as a discarded value, not as an
                // exception, which would end the whole program if it left this thread. The mark
                // then stays as it was.
                const json doc = json::parse(r->body, nullptr, false);
                if (doc.is_object() && doc.contains("server_time") && doc["server_time"].is_number_integer())
                    shop.mark = std::max(shop.mark, doc["server_time"].get<long long>());
            }
        }
        Times& into = e.pull ? *pulls : *pushes;
        // The first refusal and the first request left unanswered say why.
        static std::atomic<bool> refusalShown{false}, failureShown{false};
        // exchange returns the old value, so just one thread prints even when several are refused
        // at once. The flags are static: they hold for all threads and all setups of the run.
        if (r && r->status != 200 && !refusalShown.exchange(true))
            std::fprintf(stderr, "  first refusal of a %s: %d %s\n", e.pull ? "pull" : "push", r->status,
                         r->body.substr(0, 200).c_str());
        if (!r && !failureShown.exchange(true))
            std::fprintf(stderr, "  first unanswered %s: %s\n", e.pull ? "pull" : "push",
                         httplib::to_string(r.error()).c_str());
        if (!r)
            ++into.failed;
        else if (r->status != 200)
            ++into.refused;
        else
            into.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        // The next due time counts from the planned one, not from now, so delays do not stretch
        // the schedule. A push due at 1.2 s and answered at 5 s is followed by one due at 4.2 s,
        // which goes out as soon as the thread reaches it.
        e.due += e.pull ? std::chrono::milliseconds(o.pullEverySeconds * 1000) : std::chrono::milliseconds(o.pushEveryMs);
        due.push(e);
    }
}

// The same pushes with no pause between them, to find where the setup
// stops keeping up.
void flatOut(const std::string& host, int port, std::vector<Shop*> shops, Clock::time_point end, Times* pushes)
{
    httplib::Client client(host, port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(60, 0);
    // Takes the shops in turn, each continuing its own sale numbers. The list must not be empty
    // because of the remainder; runSetup sees to that by starting no more clients than there are
    // shops. The end is looked at between requests only, so the last one may finish after it.
    for (size_t i = 0; Clock::now() < end; i = (i + 1) % shops.size()) {
        Shop& shop = *shops[i];
        const auto sent = Clock::now();
        auto r = client.Post("/sync/push?company_id=" + shop.company,
                             httplib::Headers{{"x-api-key", shop.key}, {"x-kalmora-schema", schemaHeader()}},
                             saleBody(shop, shop.sales, nowMs()), "application/json");
        if (!r) {
            ++pushes->failed;
        } else if (r->status != 200) {
            ++pushes->refused;
        } else {
            ++shop.sales;
            pushes->ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
    }
}

// A new computer of a large company: pulls every page from the start.
struct CatchUp {
    // Changes received, summed over all pages.
    long long rows = 0;
    double seconds = 0;
    // True only once the server has answered that there is no more; running out of time or a body
    // that is no JSON object leaves it false.
    bool complete = false;
};

// Starts from a mark of its own at 0 and leaves the shop unchanged, so every setup pulls the same
// catalogue from the beginning again.
CatchUp catchUp(const std::string& host, int port, const Shop& shop, Clock::time_point end)
{
    httplib::Client client(host, port);
    client.set_keep_alive(true);
    client.set_read_timeout(120, 0);
    CatchUp result;
    long long mark = 0;
    const auto start = Clock::now();
    while (Clock::now() < end) {
        auto r = client.Get("/sync/pull?company_id=" + shop.company + "&since=" + std::to_string(mark),
                            httplib::Headers{{"x-api-key", shop.key}, {"x-kalmora-schema", schemaHeader()}});
        if (!r || r->status != 200) {
            // The mark has not moved, so the same page is asked for again after the pause and no
            // row is missed or counted twice. The pauses are part of the seconds reported.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        const json doc = json::parse(r->body, nullptr, false);
        if (!doc.is_object())
            break;
        result.rows += static_cast<long long>(doc.value("changes", json::array()).size());
        // server_time is where the next page starts. An answer without it keeps the mark, and the
        // maximum keeps it from going back.
        mark = std::max(mark, doc.value("server_time", mark));
        // An answer without "more" counts as the last page.
        if (!doc.value("more", false)) {
            result.complete = true;
            break;
        }
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

// haproxy in front of the server processes, as scripts/sync-server-ha sets
// it up.
class Balancer {
public:
    // The servers must already be up, as their ports are written into the configuration. Returns
    // once haproxy answers, and throws if it cannot be started or stays silent.
    Balancer(const std::vector<std::unique_ptr<ServerProcess>>& servers, int port)
    {
        std::ofstream cfg(m_dir.filePath(QStringLiteral("haproxy.cfg")).toStdString());
        cfg << "global\n    maxconn 4096\ndefaults\n    mode http\n    timeout http-request 10s\n"
               "    timeout client 60s\n    timeout server 60s\n    timeout connect 2s\n    timeout queue 30s\n"
               "    timeout http-keep-alive 15s\n    option http-buffer-request\n"
               "frontend kalmora_sync\n    bind 127.0.0.1:" << port << "\n    default_backend servers\n"
               "backend servers\n    balance leastconn\n    option redispatch\n    retries 3\n"
               "    retry-on conn-failure empty-response\n";
        // The maxconn of 16 matches the --threads 16 that runSetup gives each server: requests
        // beyond that wait in haproxy's queue, for at most the 30 s of "timeout queue". Change the
        // two together.
        int n = 0;
        for (const auto& s : servers)
            cfg << "    server s" << ++n << " 127.0.0.1:" << s->port() << " maxconn 16\n";
        // Writes out what is still buffered; haproxy reads the file as soon as it starts.
        cfg.close();
        // Into a file: a pipe nobody reads would stop haproxy once full.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("haproxy.log")));
        // -db keeps haproxy in the foreground. If it went to the background, processId would name
        // a process that has ended, and neither the CPU figures nor the destructor would reach the
        // real one.
        m_process.start(QStringLiteral("haproxy"), {QStringLiteral("-f"), m_dir.filePath(QStringLiteral("haproxy.cfg")),
                                                    QStringLiteral("-db")});
        if (!m_process.waitForStarted(5000))
            throw std::runtime_error("haproxy did not start");
        // Up to 100 tries with 50 ms between them, so 5 s or somewhat more. Any answer will do, an
        // error status included: it shows that haproxy is listening.
        for (int i = 0; i < 100; ++i) {
            httplib::Client probe("127.0.0.1", port);
            if (auto r = probe.Get("/health/live"))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A constructor that throws does not run ~Balancer; the destructor of the QProcess member
        // is what ends haproxy then.
        throw std::runtime_error("haproxy does not answer");
    }
    ~Balancer()
    {
        // Asks haproxy to stop, and kills it if it is still there after 5 s. The last wait
        // collects the killed process.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    long pid() const { return long(m_process.processId()); }

private:
    // Declared before the process so that it is destroyed after it: the directory with the
    // configuration and the log goes away only when haproxy has ended.
    QTemporaryDir m_dir;
    QProcess m_process;
};

// A port nobody listens on. The socket asked for it is closed again: one left
// listening would take half of the balancer's connections, since haproxy
// shares its port (SO_REUSEPORT).
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0, which asks the kernel to choose a free port; getsockname then
    // tells which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    int port = 0;
    // The first step that fails skips the rest and leaves port at 0, which becomes the exception
    // below, after the socket has been closed.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    if (port == 0)
        throw std::runtime_error("no free port for haproxy");
    return port;
}

// Measures one setup in two parts on the same servers: first the paced load together with the
// catch-ups, then the flat-out pushes. shops is changable because sales and marks move on and are
// kept for the next setup; the large companies are only read.
void runSetup(const TempPostgres& db, long postmaster, const QString& secretFile, std::vector<Shop>& shops,
              const std::vector<Shop>& large, int processes, const Options& o)
{
    std::vector<std::unique_ptr<ServerProcess>> servers;
    for (int i = 0; i < processes; ++i)
        servers.push_back(std::make_unique<ServerProcess>(
            db, QStringList{QStringLiteral("--enrol-secret-file"), secretFile, QStringLiteral("--threads"),
                            QStringLiteral("16"), QStringLiteral("--max-connections-per-address"),
                            QStringLiteral("1024")}));
    // Declared after the servers, so haproxy is stopped before the servers behind it.
    std::unique_ptr<Balancer> balancer;
    int port = servers.front()->port();
    if (processes > 1) {
        port = freePort();
        balancer = std::make_unique<Balancer>(servers, port);
    }

    std::vector<long> serverPids;
    for (const auto& s : servers)
        serverPids.push_back(long(s->pid()));
    // CPU seconds since each process started, in the order PostgreSQL, servers, haproxy. Only the
    // difference of two calls says something about a part of the run; the indexes 0, 1 and 2 below
    // rely on this order.
    auto setupCpu = [&] {
        double server = 0;
        for (long pid : serverPids)
            server += cpuSeconds(pid);
        const double haproxy = balancer ? cpuSeconds(balancer->pid()) : 0;
        return std::array<double, 3>{postgresCpuSeconds(postmaster), server, haproxy};
    };

    const auto cpuBefore = setupCpu();
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(o.seconds);
    // No more threads than shops, so each thread has at least one: 10 companies with 64 clients
    // make 10 threads.
    const int clients = std::min<int>(o.clients, int(shops.size()));
    // Sized before the threads start and not changed after, because each thread holds a pointer to
    // its element.
    std::vector<Times> pushes(clients), pulls(clients);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        std::vector<Shop*> mine;
        // Shop i goes to thread i % clients: with 2000 shops and 64 clients each thread gets 31 or
        // 32. No shop is in two lists, which is why sales and mark need no lock.
        for (size_t i = c; i < shops.size(); i += clients)
            mine.push_back(&shops[i]);
        threads.emplace_back(runClient, "127.0.0.1", port, mine, std::cref(o), end, unsigned(c + 1), &pushes[c], &pulls[c]);
    }
    std::vector<CatchUp> caught(large.size());
    std::vector<std::thread> catching;
    // i is captured by value, as it changes while the threads run; each thread writes only its own
    // element of caught.
    for (size_t i = 0; i < large.size(); ++i)
        catching.emplace_back([&, i] { caught[i] = catchUp("127.0.0.1", port, large[i], end); });
    for (auto& t : threads)
        t.join();
    for (auto& t : catching)
        t.join();
    // Measured, not taken from the options: requests under way at the end are still waited for,
    // and the rates are divided by the real time.
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const auto cpuAfter = setupCpu();

    Times push, pull;
    for (int c = 0; c < clients; ++c) {
        push.merge(pushes[c]);
        pull.merge(pulls[c]);
    }
    const double pgCpu = cpuAfter[0] - cpuBefore[0];
    const double serverCpu = cpuAfter[1] - cpuBefore[1];
    const double haproxyCpu = cpuAfter[2] - cpuBefore[2];
    const double setupTotal = pgCpu + serverCpu + haproxyCpu;
    std::printf("\n%d server process%s%s, %zu shops (one sale of 5 lines every %d ms, a pull every %d s), %d s:\n",
                processes, processes == 1 ? "" : "es", processes > 1 ? " behind haproxy" : ", direct", shops.size(),
                o.pushEveryMs, o.pullEverySeconds, o.seconds);
    // What the schedule asks for: each shop makes one push per interval, whatever the server
    // answers.
    const double offered = double(shops.size()) * 1000.0 / o.pushEveryMs;
    std::printf("  pushes: %.0f/s sustained of %.0f/s offered; median %.1f ms, p99 %.1f ms, worst %.1f ms; "
                "refused %lld, no answer %lld\n",
                double(push.ms.size()) / wall, offered, push.at(0.5), push.at(0.99), push.at(1.0), push.refused,
                push.failed);
    std::printf("  pulls:  %.1f/s; median %.1f ms, p99 %.1f ms; refused %lld, no answer %lld\n",
                double(pull.ms.size()) / wall, pull.at(0.5), pull.at(0.99), pull.refused, pull.failed);
    for (size_t i = 0; i < caught.size(); ++i)
        std::printf("  catch-up %zu: %lld rows in %.1f s%s\n", i + 1, caught[i].rows, caught[i].seconds,
                    caught[i].complete ? "" : " (not finished within the run)");
    // The clients' own CPU time is not in these figures, though they run on the same machine. For
    // example 90 s of PostgreSQL, 25 s of servers and 5 s of haproxy in 60 s make 75% and 2.0
    // cores.
    std::printf("  CPU: PostgreSQL %.1f s, server processes %.1f s, haproxy %.1f s: PostgreSQL %.0f%% of the setup's "
                "CPU time; the setup used %.1f of %u cores\n",
                pgCpu, serverCpu, haproxyCpu, setupTotal > 0 ? 100.0 * pgCpu / setupTotal : 0.0, setupTotal / wall,
                std::thread::hardware_concurrency());

    // Flat out: every client pushes without pause.
    const int flatSeconds = std::max(5, o.seconds / 3);
    // The flat-out part lasts a third of the paced one but at least 5 s: 60 s give 20 s, 9 s give
    // 5 s.
    const auto flatStart = Clock::now();
    const auto flatEnd = flatStart + std::chrono::seconds(flatSeconds);
    // A new reading, so that the paced part and the catch-ups stay out of the flat-out figures.
    const auto flatCpuBefore = setupCpu();
    std::vector<Times> flat(clients);
    std::vector<std::thread> flatThreads;
    for (int c = 0; c < clients; ++c) {
        // The same split as before. The paced threads have been joined, so again just one thread
        // uses each shop.
        std::vector<Shop*> mine;
        for (size_t i = c; i < shops.size(); i += clients)
            mine.push_back(&shops[i]);
        flatThreads.emplace_back(flatOut, "127.0.0.1", port, mine, flatEnd, &flat[c]);
    }
    for (auto& t : flatThreads)
        t.join();
    const double flatWall = std::chrono::duration<double>(Clock::now() - flatStart).count();
    const auto flatCpuAfter = setupCpu();
    Times all;
    for (const Times& t : flat)
        all.merge(t);
    const double rate = double(all.ms.size()) / flatWall;
    const double flatPg = flatCpuAfter[0] - flatCpuBefore[0];
    const double flatTotal = flatPg + (flatCpuAfter[1] - flatCpuBefore[1]) + (flatCpuAfter[2] - flatCpuBefore[2]);
    // The number of shops is the rate times the interval: 1000 pushes per second at one sale every
    // 3000 ms carry about 3000 shops. Pulls are not part of that estimate.
    std::printf("  flat out (%d clients, no pause, %d s): %.0f pushes/s; median %.1f ms, p99 %.1f ms; refused %lld, "
                "no answer %lld; PostgreSQL %.0f%% of %.1f cores used: about %.0f shops at one sale every %d ms\n",
                clients, flatSeconds, rate, all.at(0.5), all.at(0.99), all.refused, all.failed,
                flatTotal > 0 ? 100.0 * flatPg / flatTotal : 0.0, flatTotal / flatWall, rate * o.pushEveryMs / 1000.0,
                o.pushEveryMs);
    // Shows the figures of this setup while the next one runs, also when the output goes to a file
    // or a pipe.
    std::fflush(stdout);
}

} // namespace

// Enrols the shops and fills the large companies once, then runs every setup on that same
// database, so later setups find the sales of the earlier ones in it. Returns 2 for a wrong
// command line and 1 when something throws.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    if (!parse(argc, argv, &o)) {
        std::fprintf(stderr, "usage: bench_server_capacity [--companies N] [--seconds S] [--push-every-ms M] "
                             "[--pull-every-s P] [--catch-up K] [--catch-up-rows R] [--clients T] [--processes 1,2,3]\n");
        return 2;
    }
    try {
        TempPostgres db(true);
        const long postmaster = postmasterOf(db);
        QTemporaryDir dir;
        const QString secretFile = dir.filePath(QStringLiteral("enrol-secret"));
        {
            // The inner block closes the file, and so writes it out, before the first server
            // process is told to read it.
            std::ofstream secret(secretFile.toStdString());
            secret << enrolSecret() << "\n";
        }
        std::vector<Shop> shops;
        std::vector<Shop> large;
        {
            // Lives only in this block: the seeding server is gone before the first setup is
            // measured.
            ServerProcess seeder(db, {QStringLiteral("--enrol-secret-file"), secretFile});
            httplib::Client client(seeder.host(), seeder.port());
            client.set_keep_alive(true);
            client.set_read_timeout(120, 0);
            const auto t0 = Clock::now();
            for (int n = 0; n < o.companies; ++n)
                shops.push_back(enrol(client, n));
            for (int n = 0; n < o.catchUp; ++n)
                large.push_back(enrol(client, o.companies + n));
            const double enrolled = std::chrono::duration<double>(Clock::now() - t0).count();
            // The large companies' catalogues, pushed in the largest batches a
            // push takes.
            const auto t1 = Clock::now();
            std::vector<std::thread> seeding;
            // The threads report a failure through this flag, since an exception leaving a
            // std::thread would end the program.
            std::atomic<bool> seedFailed{false};
            for (const Shop& shop : large) {
                seeding.emplace_back([&, shop] {
                    httplib::Client c(seeder.host(), seeder.port());
                    c.set_keep_alive(true);
                    c.set_read_timeout(120, 0);
                    // 5000 rows go out as 2000, 2000 and 1000.
                    for (long long first = 0; first < o.catchUpRows; first += 2000) {
                        const int count = int(std::min<long long>(2000, o.catchUpRows - first));
                        auto r = c.Post("/sync/push?company_id=" + shop.company, httplib::Headers{{"x-api-key", shop.key}, {"x-kalmora-schema", schemaHeader()}},
                                        productsBody(shop.company, first, count), "application/json");
                        if (!r || r->status != 200) {
                            seedFailed = true;
                            return;
                        }
                    }
                });
            }
            // All threads are joined before the flag is looked at: throwing with one still
            // joinable would call std::terminate.
            for (auto& t : seeding)
                t.join();
            if (seedFailed)
                throw std::runtime_error("pushing the large companies' catalogues failed");
            std::printf("setup: %d companies enrolled in %.1f s; %d large companies of %d rows pushed in %.1f s\n",
                        o.companies + o.catchUp, enrolled, o.catchUp, o.catchUpRows,
                        std::chrono::duration<double>(Clock::now() - t1).count());
        }
        for (int processes : o.processes)
            runSetup(db, postmaster, secretFile, shops, large, processes, o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_server_capacity: %s\n", e.what());
        return 1;
    }
    return 0;
}
