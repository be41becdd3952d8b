#pragma once

#include "pg_connection.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

// A PostgreSQL of its own for one test: initdb in a temporary folder, a
// socket in that folder (no TCP port), stopped and removed at the end. As
// root it runs as the "postgres" system user. Throws std::runtime_error,
// with the reason, when it cannot be started.
class TempPostgres {
public:
    // durable: commits wait for their WAL to be written (synchronous_commit
    // on), so that a stop with "immediate" loses no acknowledged commit;
    // otherwise commits are quicker and the last ones may be lost.
    explicit TempPostgres(bool durable = false);
    ~TempPostgres();
    TempPostgres(const TempPostgres&) = delete;
    TempPostgres& operator=(const TempPostgres&) = delete;

    // libpq connection string of the test database.
    std::string conninfo() const;
    std::unique_ptr<PgConnection> connect() const { return std::make_unique<PgConnection>(conninfo()); }
    // Stops PostgreSQL at once (as a crash would: "immediate"), and starts
    // it again on the same files and socket.
    void stop();
    void start();
    // A streaming standby of the primary (pg_basebackup), in a folder and
    // socket of its own; promote() makes it a primary, as a failover would.
    static std::unique_ptr<TempPostgres> standbyOf(const TempPostgres& primary);
    void promote();
    // One connection string naming the nodes in that order.
    static std::string severalHosts(const std::vector<const TempPostgres*>& nodes, bool readWrite = true);

private:
    struct Empty {};
    TempPostgres(Empty, bool durable);
    void makeFolders();
    void watch();

    std::string m_root, m_bin, m_data, m_socket, m_log;
    bool m_started = false;
    bool m_durable = false;
};

// The real kalmora-sync-server on 127.0.0.1 and a free port, its log in a
// file. Throws std::runtime_error when it does not start. The server is
// killed when the thread that made the object ends (so that a test killed
// midway leaves none behind): make it on the test's own thread.
class ServerProcess {
public:
    ServerProcess(const TempPostgres& db, QStringList extraArgs = {});
    ~ServerProcess();

    QString url() const { return m_url; }
    std::string host() const { return "127.0.0.1"; }
    int port() const { return m_port; }
    // Everything the server logged so far.
    QString log() const;
    // Log lines of that request, for example "POST /sync/push 200".
    QStringList logLines(const QString& request) const;
    // SIGKILL, as a crash would.
    void kill();
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_url, m_logFile;
    int m_port = 0;
};

// The admin command against the test database: `key add --company ...`;
// returns the key.
std::string addKey(const TempPostgres& db, const QStringList& companies);
// Runs the admin command with the arguments; its standard output. Throws on
// a non-zero exit.
QString adminCommand(const TempPostgres& db, const QStringList& args, int* exitCode = nullptr);
