/*
 * Gives a test real processes to talk to: a throwaway PostgreSQL cluster driven by its own
 * command-line tools, and the sync server started as a child process against it. A cluster is
 * built in a fixed order: folders, then initdb or pg_basebackup, start and the watcher, with
 * createdb last for a fresh one. The connection string made from the socket folder ties the server
 * and the admin commands to that cluster. A ServerProcess can be used once its constructor
 * returns, because it waits for the line that tells the port. Destroy the servers before their
 * database.
 */
#include "server_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool runningAsRoot()
{
    // PostgreSQL refuses to run as root, so its commands are then handed to the postgres user.
    return geteuid() == 0;
}

// Runs a command line (as postgres when root); throws with its output on failure.
void run(const std::string& command, const std::string& logFile)
{
    // The line goes through a shell unquoted, so paths must hold no spaces. Output is appended, so
    // a failure's message also shows what earlier steps printed.
    const std::string line = (runningAsRoot() ? "runuser -u postgres -- " : "") + command + " >>" + logFile + " 2>&1";
    if (std::system(line.c_str()) != 0) {
        QFile log(QString::fromStdString(logFile));
        log.open(QIODevice::ReadOnly);
        throw std::runtime_error("PostgreSQL could not be started (" + command + "): " + log.readAll().toStdString());
    }
}

std::string postgresBin()
{
    const QDir base(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, since as text "9" would come after "16". Names that are not numbers
    // count as 0 and are tried last, because the loop below starts from the end.
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString bin = base.filePath(*it + QStringLiteral("/bin"));
        // A version's folder can exist without the server programs; the search then goes on to the
        // next older one.
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin.toStdString();
    }
    throw std::runtime_error("PostgreSQL is not installed (initdb not found under /usr/lib/postgresql; run scripts/setup)");
}

} // namespace

// The part that fresh clusters and standbys share: it leaves an empty data folder and nothing
// running.
TempPostgres::TempPostgres(Empty, bool durable) : m_durable(durable)
{
    m_bin = postgresBin();
    makeFolders();
}

void TempPostgres::makeFolders()
{
    // mkdtemp overwrites the X's in place, so this must be a writable array. The short path
    // matters too: a Unix socket's path is limited to about a hundred bytes.
    char pattern[] = "/tmp/kalmora-pg-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("no temporary folder for PostgreSQL");
    m_root = pattern;
    m_data = m_root + "/data";
    m_socket = m_root + "/s";
    ::mkdir(m_data.c_str(), 0700);
    ::mkdir(m_socket.c_str(), 0700);
    // mkdtemp leaves the folder open to root alone; 0711 lets postgres pass through to the two
    // subfolders, which it must own, without listing their parent.
    if (runningAsRoot()) {
        ::chmod(m_root.c_str(), 0711);
        if (std::system(("chown postgres: " + m_data + " " + m_socket).c_str()) != 0)
            throw std::runtime_error("cannot give the PostgreSQL folder to the postgres user");
    }
    m_log = m_root + "/setup.log";
    if (runningAsRoot())
        std::system(("touch " + m_log + " && chmod 666 " + m_log).c_str());
}

void TempPostgres::watch()
{
    // Should this process die without its destructors (a crash, a time-out),
    // a watcher stops PostgreSQL and removes the folder once it has gone.
    const std::string stop = (runningAsRoot() ? "runuser -u postgres -- " : "") + m_bin + "/pg_ctl -D " + m_data +
                             " -m immediate -w stop";
    // kill -0 sends no signal, it only asks whether the process exists. setsid gives the watcher
    // its own session, so a signal to the test's process group misses it. The semicolon before rm
    // removes the folder even when the stop fails, as it does after a normal end.
    const std::string watcher = "setsid -f sh -c 'while kill -0 " + std::to_string(getpid()) +
                                " 2>/dev/null; do sleep 1; done; " + stop + "; rm -rf " + m_root +
                                "' >/dev/null 2>&1";
    std::system(watcher.c_str());
}

// Because this constructor delegates, the object counts as built once the first one returns: if a
// later step throws, the destructor still runs and removes the folder.
TempPostgres::TempPostgres(bool durable) : TempPostgres(Empty{}, durable)
{
    run(m_bin + "/initdb -D " + m_data + " -U kalmora --auth=trust -E UTF8 --locale=C -N", m_log);
    start();
    watch();
    // A folder given to -h makes the client tools use the Unix socket in it.
    run(m_bin + "/createdb -h " + m_socket + " -U kalmora kalmora_sync", m_log);
}

std::unique_ptr<TempPostgres> TempPostgres::standbyOf(const TempPostgres& primary)
{
    // make_unique cannot reach the private constructor, hence the plain new.
    std::unique_ptr<TempPostgres> standby(new TempPostgres(Empty{}, primary.m_durable));
    // The copy brings the database along, so neither initdb nor createdb is run. The primary must
    // be running: -X stream fetches the WAL written during the copy, and -R writes the settings
    // that make the copy follow the primary.
    run(standby->m_bin + "/pg_basebackup -h " + primary.m_socket + " -U kalmora -D " + standby->m_data +
            " -X stream -R -c fast",
        standby->m_log);
    standby->start();
    standby->watch();
    return standby;
}

void TempPostgres::promote()
{
    run(m_bin + "/pg_ctl -D " + m_data + " -w promote", m_log);
}

std::string TempPostgres::severalHosts(const std::vector<const TempPostgres*>& nodes, bool readWrite)
{
    // Sockets /a/s and /b/s give "host=/a/s,/b/s". libpq tries them in order, and read-write makes
    // it pass over a standby, so the same string still works after a failover.
    std::string hosts;
    for (const TempPostgres* node : nodes)
        hosts += (hosts.empty() ? "" : ",") + node->m_socket;
    return "host=" + hosts + " user=kalmora dbname=kalmora_sync" +
           (readWrite ? " target_session_attrs=read-write" : "");
}

void TempPostgres::start()
{
    // The settings travel on the command line, so a restart applies them again. With no TCP
    // address, clusters cannot clash over a port. fsync=off holds in both modes: what was written
    // survives the end of the processes, though not of the machine.
    run(m_bin + "/pg_ctl -D " + m_data + " -l " + m_data + "/postgres.log -w -o \"-c listen_addresses='' " +
            "-c unix_socket_directories='" + m_socket + "' -c fsync=off -c synchronous_commit=" +
            (m_durable ? "on" : "off") + " " +
            "-c full_page_writes=off -c max_connections=200\" start",
        m_log);
    m_started = true;
}

void TempPostgres::stop()
{
    // Immediate mode skips the closing checkpoint, so the next start recovers from the WAL.
    run(m_bin + "/pg_ctl -D " + m_data + " -m immediate -w stop", m_log);
    m_started = false;
}

TempPostgres::~TempPostgres()
{
    if (m_started) {
        const std::string stop = (runningAsRoot() ? "runuser -u postgres -- " : "") + m_bin + "/pg_ctl -D " + m_data +
                                 " -m immediate -w stop >/dev/null 2>&1";
        // Not through run(), which throws on failure; a destructor must not.
        std::system(stop.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

std::string TempPostgres::conninfo() const
{
    return "host=" + m_socket + " user=kalmora dbname=kalmora_sync";
}

ServerProcess::ServerProcess(const TempPostgres& db, QStringList extraArgs)
{
    // The process id and this counter keep the logs apart, both between test programs running
    // together and between servers of one test.
    static int serial = 0;
    m_logFile = QDir::temp().filePath(QStringLiteral("kalmora-sync-server-%1-%2.log")
                                          .arg(QCoreApplication::applicationPid())
                                          .arg(++serial));
    QFile::remove(m_logFile);
    m_process.setStandardErrorFile(m_logFile);
    // Port 0 lets the system choose a free one; the real number is read from the server's output
    // below.
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--threads"), QStringLiteral("24"),
                     QStringLiteral("--db"), QString::fromStdString(db.conninfo())};
    args += extraArgs;
    // The server ends with this process, however that ends.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start(QStringLiteral(KALMORA_SYNC_SERVER_PATH), args);
    if (!m_process.waitForStarted(10000))
        throw std::runtime_error("kalmora-sync-server did not start");
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    const QRegularExpression address(QStringLiteral("listening on (https?://127\\.0\\.0\\.1:(\\d+))"));
    while (timer.elapsed() < 15000) {
        m_process.waitForReadyRead(200);
        // The output can come in pieces, so it is gathered and searched as a whole.
        out += m_process.readAllStandardOutput();
        const auto match = address.match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            m_url = match.captured(1);
            m_port = match.captured(2).toInt();
            return;
        }
        // A server that has ended will print nothing more, so the wait stops before the 15 seconds
        // are up.
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    throw std::runtime_error("kalmora-sync-server did not listen: " + log().toStdString());
}

ServerProcess::~ServerProcess()
{
    // The server keeps nothing in memory: ending it at once loses nothing,
    // and spares the wait for the clients' idle keep-alive connections.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QFile::remove(m_logFile);
}

QString ServerProcess::log() const
{
    QFile f(m_logFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Matches the text after a space, wherever it stands in the line. A shorter request finds more:
// without the status, "POST /sync/push" finds that request's lines whatever the answer was.
QStringList ServerProcess::logLines(const QString& request) const
{
    QStringList found;
    for (const QString& line : log().split(QLatin1Char('\n')))
        if (line.contains(QLatin1Char(' ') + request))
            found << line;
    return found;
}

void ServerProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString adminCommand(const TempPostgres& db, const QStringList& args, int* exitCode)
{
    QProcess p;
    p.start(QStringLiteral(KALMORA_SYNC_SERVER_PATH),
            args + QStringList{QStringLiteral("--db"), QString::fromStdString(db.conninfo())});
    p.waitForFinished(20000);
    // With exitCode the caller judges the result and a failed command does not throw; without it,
    // failure throws with the command's error output.
    if (exitCode)
        *exitCode = p.exitCode();
    else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("admin command failed: " + p.readAllStandardError().toStdString());
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::string addKey(const TempPostgres& db, const QStringList& companies)
{
    // Each company gets its own option: a and b give "key add --company a --company b", and one
    // key for both.
    QStringList args{QStringLiteral("key"), QStringLiteral("add")};
    for (const QString& c : companies)
        args << QStringLiteral("--company") << c;
    const QString out = adminCommand(db, args);
    const auto match = QRegularExpression(QStringLiteral("key \\d+: ([0-9a-f]{48})")).match(out);
    if (!match.hasMatch())
        throw std::runtime_error("no key in: " + out.toStdString());
    return match.captured(1).toStdString();
}
