#pragma once

#include "pg_connection.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

// A PostgreSQL of its own for one test: initdb in a temporary folder, a
// socket in that folder (no TCP port), stopped and removed at the end. As
// root it runs as the "postgres" system user. Throws std::runtime_error,
// with the reason, when it cannot be started.
class TempPostgres {
public:
    TempPostgres();
    ~TempPostgres();
    TempPostgres(const TempPostgres&) = delete;
    TempPostgres& operator=(const TempPostgres&) = delete;

    // libpq connection string of the test database.
    std::string conninfo() const;
    std::unique_ptr<PgConnection> connect() const { return std::make_unique<PgConnection>(conninfo()); }

private:
    std::string m_root, m_bin, m_data, m_socket;
    bool m_started = false;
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
