#include "sync_http_server.h"

#include "change_store.h"
#include "device_routes.h"
#include "device_store.h"
#include "key_store.h"
#include "pg_connection.h"
#include "push_rules.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <zlib.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// One database connection per worker thread, made on first use.
thread_local std::unique_ptr<PgConnection> threadConnection;

// Answers carry this type, which httplib does not compress by itself: its
// brotli runs at the highest quality (seconds for a page of changes). Large
// answers are gzipped here instead, quickly, when the client accepts it.
const char* const jsonType = "application/json; charset=utf-8";

void sendError(httplib::Response& res, int status, const std::string& message)
{
    res.status = status;
    res.set_content(nlohmann::json{{"error", message}}.dump(), jsonType);
}

bool gzip(const std::string& in, std::string* out)
{
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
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

void sendJson(const httplib::Request& req, httplib::Response& res, std::string body)
{
    res.set_header("Content-Type", jsonType);
    std::string packed;
    if (body.size() > 4096 && req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos &&
        gzip(body, &packed)) {
        res.set_header("Content-Encoding", "gzip");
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
    for (int attempt = 0;; ++attempt) {
        try {
            if (!threadConnection)
                threadConnection = std::make_unique<PgConnection>(conninfo);
            return work(*threadConnection);
        } catch (const PgError&) {
            const bool lost = !threadConnection || !threadConnection->healthy();
            if (lost)
                threadConnection.reset();
            if (!lost || attempt > 0)
                throw;
        }
    }
}

void logLine(const httplib::Request& req, const httplib::Response& res)
{
    // The path only: never the query, the headers or the body.
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
    const std::string changes = res.get_header_value("X-Kalmora-Changes");
    std::fprintf(stderr, "%s %s %s %d%s%s\n", when, req.method.c_str(), req.path.c_str(), res.status,
                 changes.empty() ? "" : " changes=", changes.c_str());
}

bool parseMark(const std::string& text, long long* value)
{
    if (text.empty() || text.size() > 19)
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size() && *value >= 0;
}

} // namespace

SyncHttpServer::SyncHttpServer(ServerConfig config) : m_config(std::move(config))
{
    if (!m_config.certFile.empty() && !m_config.keyFile.empty())
        m_server = std::make_unique<httplib::SSLServer>(m_config.certFile.c_str(), m_config.keyFile.c_str());
    else
        m_server = std::make_unique<httplib::Server>();
    const int threads = std::max(1, m_config.threads);
    m_server->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    m_server->set_payload_max_length(m_config.maxBody);
    m_server->set_read_timeout(30, 0);
    m_server->set_write_timeout(30, 0);
    m_server->set_keep_alive_max_count(100);
    m_server->set_tcp_nodelay(true);
    // SO_REUSEADDR only: without httplib's SO_REUSEPORT a second process
    // cannot bind the port a running one listens on, rather than silently
    // sharing its requests.
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    m_server->set_logger(logLine);
    routes();
}

SyncHttpServer::~SyncHttpServer() = default;

bool SyncHttpServer::tls() const
{
    return !m_config.certFile.empty() && !m_config.keyFile.empty();
}

int SyncHttpServer::bind()
{
    if (!m_server->is_valid()) {
        std::fprintf(stderr, "kalmora-sync-server: the certificate or its key cannot be read\n");
        return -1;
    }
    const int port = m_config.port == 0 ? m_server->bind_to_any_port(m_config.host)
                                        : (m_server->bind_to_port(m_config.host, m_config.port) ? m_config.port : -1);
    if (port < 0)
        std::fprintf(stderr, "kalmora-sync-server: cannot listen on %s:%d\n", m_config.host.c_str(), m_config.port);
    return port;
}

void SyncHttpServer::run()
{
    m_server->listen_after_bind();
}

void SyncHttpServer::stop()
{
    m_server->stop();
}

void SyncHttpServer::routes()
{
    const ServerConfig config = m_config;

    // Wraps a handler: database failures become 503 with a plain text,
    // their detail goes to the log.
    auto guarded = [](std::function<void(const httplib::Request&, httplib::Response&)> handler) {
        return [handler](const httplib::Request& req, httplib::Response& res) {
            try {
                handler(req, res);
            } catch (const BadRequest& e) {
                sendError(res, 400, e.what());
            } catch (const PgError& e) {
                std::fprintf(stderr, "database: %s\n", e.what());
                sendError(res, 503, "El servidor no puede usar su base de datos; intente más tarde.");
            } catch (const std::exception& e) {
                std::fprintf(stderr, "error: %s\n", e.what());
                sendError(res, 500, "Error interno del servidor.");
            }
        };
    };

    // 401 for a missing, malformed, unknown or revoked key, 403 for a key
    // not allowed this company; neither tells whether the company exists.
    auto allowed = [config](const httplib::Request& req, httplib::Response& res, const std::string& company) {
        const std::string key = req.get_header_value("x-api-key");
        if (!KeyStore::wellFormed(key)) {
            sendError(res, 401, "Clave de API no válida.");
            return false;
        }
        const KeyStore::Access access =
            withDatabase(config.conninfo, [&](PgConnection& conn) { return KeyStore::check(conn, key, &company); });
        if (access == KeyStore::Access::revoked) {
            res.status = 401;
            res.set_content(nlohmann::json{{"error", "Este equipo fue retirado de la empresa."}, {"reason", "revoked"}}
                                .dump(),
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
    };

    m_server->Get("/health", guarded([config](const httplib::Request& req, httplib::Response& res) {
        // Load balancers ask without a key; a client that sends one learns
        // whether it is good.
        const std::string key = req.get_header_value("x-api-key");
        bool keyGood = true;
        withDatabase(config.conninfo, [&](PgConnection& conn) {
            conn.exec("SELECT 1");
            if (!key.empty())
                keyGood = KeyStore::check(conn, key, nullptr) == KeyStore::Access::allowed;
            return 0;
        });
        if (!keyGood)
            return sendError(res, 401, "Clave de API no válida.");
        res.set_content("{\"status\":\"ok\"}", jsonType);
    }));

    m_server->Post("/sync/push", guarded([config, allowed](const httplib::Request& req, httplib::Response& res) {
        if (!KeyStore::wellFormed(req.get_header_value("x-api-key")))
            return sendError(res, 401, "Clave de API no válida.");
        const nlohmann::json doc = nlohmann::json::parse(req.body, nullptr, false);
        if (doc.is_discarded())
            throw BadRequest("El cuerpo no es JSON válido.");
        const std::string company = PushRequest::companyOf(doc);
        // An empty push stores nothing: only the key is checked. Otherwise
        // the check is made with the company's lock, in the same round trip.
        if (!doc.contains("changes") || !doc["changes"].is_array() || doc["changes"].empty()) {
            if (!allowed(req, res, company))
                return;
        }
        const PushRequest request =
            PushRequest::parse(doc, PushRules::senderVersion(req.get_header_value(PushRules::versionHeader)));
        const std::string keyHash = KeyStore::hash(req.get_header_value("x-api-key"));
        const ChangeStore::PushResult result = withDatabase(
            config.conninfo, [&](PgConnection& conn) { return ChangeStore::push(conn, request, keyHash); });
        if (!result.allowed) {
            allowed(req, res, company);
            if (res.status == 200 || res.status == -1)
                sendError(res, 403, "Esta clave no tiene acceso a esa empresa.");
            return;
        }
        res.set_header("X-Kalmora-Changes", std::to_string(result.received));
        res.set_content(nlohmann::json{{"ok", true}, {"received", result.received}}.dump(), jsonType);
    }));

    m_server->Get("/sync/pull", guarded([config, allowed](const httplib::Request& req, httplib::Response& res) {
        if (!KeyStore::wellFormed(req.get_header_value("x-api-key")))
            return sendError(res, 401, "Clave de API no válida.");
        const std::string company = req.get_param_value("company_id");
        if (company.empty() || company.size() > 512 || company.find('\0') != std::string::npos)
            throw BadRequest("Falta \"company_id\".");
        long long since = 0;
        if (req.has_param("since") && !parseMark(req.get_param_value("since"), &since))
            throw BadRequest("\"since\" debe ser un número entero no negativo.");
        if (!allowed(req, res, company))
            return;
        const int version = PushRules::senderVersion(req.get_header_value(PushRules::versionHeader));
        const std::string keyHash = KeyStore::hash(req.get_header_value("x-api-key"));
        PullAnswer answer = withDatabase(config.conninfo, [&](PgConnection& conn) {
            DeviceStore::touch(conn, keyHash);
            return ChangeStore::pull(conn, company, since, std::max<size_t>(1, config.maxChanges), version);
        });
        res.set_header("X-Kalmora-Changes", std::to_string(answer.changes));
        sendJson(req, res, std::move(answer.body));
    }));

    DeviceRoutes devices;
    devices.guarded = [guarded](DeviceRoutes::Handler handler) { return DeviceRoutes::Handler(guarded(std::move(handler))); };
    devices.withDatabase = [config](const std::function<void(PgConnection&)>& work) {
        withDatabase(config.conninfo, [&](PgConnection& conn) {
            work(conn);
            return 0;
        });
    };
    devices.add(*m_server, config);

    // httplib's own refusals (body too large, unknown path) with a JSON body.
    m_server->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 413)
            sendError(res, 400, "El cuerpo supera el tamaño permitido.");
        else if (res.status == 404)
            sendError(res, 404, "Ruta desconocida.");
        else
            sendError(res, res.status, "Solicitud no válida.");
        return httplib::Server::HandlerResponse::Handled;
    }));
}
