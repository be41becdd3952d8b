#include "sync_http_server.h"

#include "change_store.h"
#include "device_routes.h"
#include "device_store.h"
#include "http_front.h"
#include "key_store.h"
#include "pg_connection.h"
#include "push_rules.h"

#include <nlohmann/json.hpp>

#include <zlib.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// One database connection per worker thread, made on first use.
thread_local std::unique_ptr<PgConnection> threadConnection;

// Large answers are gzipped, quickly (level 1), when the client accepts it.
const char* const jsonType = "application/json; charset=utf-8";

void sendError(HttpResponse& res, int status, const std::string& message)
{
    res.status = status;
    res.setContent(nlohmann::json{{"error", message}}.dump(), jsonType);
}

// Packs the whole input in one call and returns false if zlib does not finish, in which case the
// content of out is of no use. Level 1 favours speed over size.
bool gzip(const std::string& in, std::string* out)
{
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead
    // of its own.
    if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound() gives the worst-case size, so a single deflate() with Z_FINISH has room to
    // end; the buffer is cut to the bytes really written afterwards.
    out->resize(deflateBound(&z, uLong(in.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out->data());
    z.avail_out = uInt(out->size());
    const int done = deflate(&z, Z_FINISH);
    out->resize(z.total_out);
    deflateEnd(&z);
    return done == Z_STREAM_END;
}

void sendJson(const HttpRequest& req, HttpResponse& res, std::string body)
{
    res.setHeader("Content-Type", jsonType);
    std::string packed;
    if (body.size() > 4096 && req.header("Accept-Encoding").find("gzip") != std::string::npos &&
        gzip(body, &packed)) {
        res.setHeader("Content-Encoding", "gzip");
        res.body = std::move(packed);
    } else {
        res.body = std::move(body);
    }
}

// Runs the work on this thread's connection; a connection lost on the way
// is made again and the work run once more (a push is one transaction, so a
// second run stores it once).
template <typename Work>
auto withDatabase(const std::string& conninfo, Work work)
{
    // Two attempts at most. If the server dropped an idle connection, attempt 0 throws, healthy()
    // is false, the connection is discarded and attempt 1 opens another. An SQL error on a live
    // connection is rethrown at once, since repeating it would not help. As work may run twice, it
    // must not depend on what a failed first run left in its captures.
    for (int attempt = 0;; ++attempt) {
        try {
            if (!threadConnection)
                threadConnection = std::make_unique<PgConnection>(conninfo);
            return work(*threadConnection);
        } catch (const PgError&) {
            // A null pointer here means that the connection could not even be made, which counts
            // as lost and is tried once more.
            const bool lost = !threadConnection || !threadConnection->healthy();
            if (lost)
                threadConnection.reset();
            if (!lost || attempt > 0)
                throw;
        }
    }
}

void logLine(const HttpRequest& req, const HttpResponse& res)
{
    // The path only: never the query, the headers or the body.
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
    const std::string changes = res.header("X-Kalmora-Changes");
    std::fprintf(stderr, "%s %s %s %d%s%s\n", when, req.method.c_str(), req.path.c_str(), res.status,
                 changes.empty() ? "" : " changes=", changes.c_str());
}

bool parseMark(const std::string& text, long long* value)
{
    // The largest long long has 19 digits. A 19-digit text can still exceed it, and from_chars
    // then reports an error.
    if (text.empty() || text.size() > 19)
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    // The end must be reached too, otherwise "12a" would pass as 12.
    return ec == std::errc() && end == text.data() + text.size() && *value >= 0;
}

bool goodCompany(const std::string& company)
{
    return !company.empty() && company.size() <= 512 && company.find('\0') == std::string::npos;
}

// The key of the request, before anything else of it is looked at: 401 for
// a missing, malformed, unknown or revoked key, 403 for a key not allowed
// the company (when one is given); neither tells whether the company exists.
bool allowed(const ServerConfig& config, const HttpRequest& req, HttpResponse& res, const std::string* company)
{
    const std::string key = req.header("x-api-key");
    if (!KeyStore::wellFormed(key)) {
        sendError(res, 401, "Clave de API no válida.");
        return false;
    }
    const KeyStore::Access access =
        withDatabase(config.conninfo, [&](PgConnection& conn) { return KeyStore::check(conn, key, company); });
    if (access == KeyStore::Access::revoked) {
        res.status = 401;
        res.setContent(nlohmann::json{{"error", "Este equipo fue retirado de la empresa."}, {"reason", "revoked"}}.dump(),
                       jsonType);
        return false;
    }
    if (access == KeyStore::Access::unknownKey) {
        sendError(res, 401, "Clave de API no válida.");
        return false;
    }
    if (access == KeyStore::Access::otherCompany) {
        sendError(res, 403, "Esta clave no tiene acceso a esa empresa.");
        return false;
    }
    return true;
}

void health(const ServerConfig& config, HttpRequest& req, HttpResponse& res)
{
    // Load balancers ask without a key; a client that sends one learns
    // whether it is good.
    const std::string key = req.header("x-api-key");
    bool keyGood = true;
    withDatabase(config.conninfo, [&](PgConnection& conn) {
        conn.exec("SELECT 1");
        if (!key.empty())
            keyGood = KeyStore::check(conn, key, nullptr) == KeyStore::Access::allowed;
        return 0;
    });
    if (!keyGood)
        return sendError(res, 401, "Clave de API no válida.");
    res.setContent("{\"status\":\"ok\"}", jsonType);
}

void push(const ServerConfig& config, HttpRequest& req, HttpResponse& res)
{
    // The company is named in the address, so that the key and its right
    // to that company are checked before one byte of the body is read.
    const std::string company = req.param("company_id");
    const bool named = goodCompany(company);
    if (!allowed(config, req, res, named ? &company : nullptr))
        return;
    if (!named)
        throw BadRequest("Falta \"company_id\" en la dirección.");
    const nlohmann::json doc = nlohmann::json::parse(req.body(), nullptr, false);
    if (doc.is_discarded())
        throw BadRequest("El cuerpo no es JSON válido.");
    if (PushRequest::companyOf(doc) != company)
        throw BadRequest("El \"company_id\" del cuerpo no es el de la dirección.");
    const PushRequest request = PushRequest::parse(doc, PushRules::senderVersion(req.header(PushRules::versionHeader)));
    // The key is checked again with the company's lock, in the same round
    // trip: a key revoked meanwhile stores nothing.
    const std::string keyHash = KeyStore::hash(req.header("x-api-key"));
    const ChangeStore::PushResult result = withDatabase(
        config.conninfo, [&](PgConnection& conn) { return ChangeStore::push(conn, request, keyHash); });
    if (!result.allowed) {
        if (allowed(config, req, res, &company))
            sendError(res, 403, "Esta clave no tiene acceso a esa empresa.");
        return;
    }
    res.setHeader("X-Kalmora-Changes", std::to_string(result.received));
    res.setContent(nlohmann::json{{"ok", true}, {"received", result.received}}.dump(), jsonType);
}

void pull(const ServerConfig& config, HttpRequest& req, HttpResponse& res)
{
    const std::string company = req.param("company_id");
    const bool named = goodCompany(company);
    if (!allowed(config, req, res, named ? &company : nullptr))
        return;
    if (!named)
        throw BadRequest("Falta \"company_id\".");
    long long since = 0;
    if (req.hasParam("since") && !parseMark(req.param("since"), &since))
        throw BadRequest("\"since\" debe ser un número entero no negativo.");
    const int version = PushRules::senderVersion(req.header(PushRules::versionHeader));
    const std::string keyHash = KeyStore::hash(req.header("x-api-key"));
    PullAnswer answer = withDatabase(config.conninfo, [&](PgConnection& conn) {
        DeviceStore::touch(conn, keyHash);
        return ChangeStore::pull(conn, company, since, std::max<size_t>(1, config.maxChanges), version);
    });
    res.setHeader("X-Kalmora-Changes", std::to_string(answer.changes));
    sendJson(req, res, std::move(answer.body));
}

using Route = void (*)(const ServerConfig&, HttpRequest&, HttpResponse&);

// Every route of the server. A handler checks the key first and reads the
// body (req.body()) only once the caller may send it.
const struct {
    const char* method;
    const char* path;
    Route handler;
} routeTable[] = {
    {"GET", "/health", health},
    {"POST", "/sync/push", push},
    {"GET", "/sync/pull", pull},
};

} // namespace

SyncHttpServer::SyncHttpServer(ServerConfig config) : m_config(std::move(config))
{
    HttpLimits limits;
    limits.threads = std::max(1, m_config.threads);
    limits.maxBody = m_config.maxBody;
    limits.maxHeldBytes = m_config.maxHeldBytes;
    limits.headerTimeout = m_config.headerTimeout;
    limits.bodyTimeout = m_config.bodyTimeout;
    limits.maxConnectionsPerAddress = m_config.maxConnectionsPerAddress;
    limits.maxConnections = m_config.maxConnections;
    m_front = std::make_unique<HttpFront>(limits, m_config.certFile, m_config.keyFile);
    m_front->setLogger(logLine);
    routes();
}

// Defined here because the header only declares httplib::Server, and unique_ptr needs the complete
// type to delete it.
SyncHttpServer::~SyncHttpServer() = default;

bool SyncHttpServer::tls() const
{
    return m_front->tls();
}

int SyncHttpServer::bind()
{
    if (!m_front->valid()) {
        std::fprintf(stderr, "kalmora-sync-server: the certificate or its key cannot be read\n");
        return -1;
    }
    const int port = m_front->bind(m_config.host, m_config.port);
    if (port < 0)
        std::fprintf(stderr, "kalmora-sync-server: cannot listen on %s:%d\n", m_config.host.c_str(), m_config.port);
    return port;
}

void SyncHttpServer::run()
{
    m_front->run();
}

void SyncHttpServer::stop()
{
    m_front->stop();
}

void SyncHttpServer::routes()
{
    // Database failures become 503 with a plain text, their detail goes to
    // the log; refusals of the front (body too large, too slow) pass.
    auto guarded = [](DeviceRoutes::Handler handler) {
        return DeviceRoutes::Handler([handler](HttpRequest& req, HttpResponse& res) {
            try {
                handler(req, res);
            } catch (const HttpError&) {
                throw;
            } catch (const BadRequest& e) {
                sendError(res, 400, e.what());
            } catch (const PgError& e) {
                std::fprintf(stderr, "database: %s\n", e.what());
                sendError(res, 503, "El servidor no puede usar su base de datos; intente más tarde.");
            } catch (const std::exception& e) {
                std::fprintf(stderr, "error: %s\n", e.what());
                sendError(res, 500, "Error interno del servidor.");
            }
        });
    };
    const ServerConfig config = m_config;
    for (const auto& r : routeTable) {
        const Route handler = r.handler;
        m_front->route(r.method, r.path,
                       guarded([config, handler](HttpRequest& req, HttpResponse& res) { handler(config, req, res); }));
    }

    DeviceRoutes devices;
    devices.guarded = guarded;
    devices.withDatabase = [config](const std::function<void(PgConnection&)>& work) {
        withDatabase(config.conninfo, [&](PgConnection& conn) {
            work(conn);
            return 0;
        });
    };
    devices.add(*m_front, config);
}
