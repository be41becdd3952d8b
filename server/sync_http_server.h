#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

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
    std::unique_ptr<httplib::Server> m_server;
};
