#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

class HttpFront;
class HttpRequest;
struct HttpResponse;

struct ServerConfig {
    std::string host = "127.0.0.1";
    // 0: any free port (printed at start).
    int port = 8080;
    // libpq connection string; empty: the PG* environment variables.
    std::string conninfo;
    // Worker threads, each with its own database connection.
    int threads = 16;
    // HTTPS when both are given.
    std::string certFile;
    std::string keyFile;
    // Changes per pull answer; the rest is announced with "more": true.
    size_t maxChanges = 5000;
    // Largest request body in bytes.
    size_t maxBody = 16 * 1024 * 1024;
    // Request bodies held at once by all requests (at least maxBody).
    size_t maxHeldBytes = 64 * 1024 * 1024;
    // Time for the whole headers, and for the whole body.
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds bodyTimeout{60000};
    int maxConnectionsPerAddress = 64;
    int maxConnections = 1024;
    // The deployment's enrolment secret: creates a company and its first
    // computer, reads nothing. Empty: no enrolment. Never logged.
    std::string enrolSecret;
    // How long a join code lets a new computer in.
    long long joinCodeSeconds = 15 * 60;
};

// The HTTP side: "/health", "/sync/push", "/sync/pull" and the computers'
// routes (DeviceRoutes). The process keeps
// nothing between requests but its database connections, so several
// processes may serve one database.
class SyncHttpServer {
public:
    explicit SyncHttpServer(ServerConfig config);
    ~SyncHttpServer();

    // Binds; returns the port, or -1 (the reason on stderr).
    int bind();
    // Serves until stop().
    void run();
    void stop();
    bool tls() const;

private:
    void routes();

    ServerConfig m_config;
    std::unique_ptr<HttpFront> m_front;
};
