#pragma once

#include "core/errors.h"
#include "data/database_call.h"
#include "data/database_thread.h"
#include "data/sql_executor.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>

class AppDatabase;

// A second, read-only connection to "kalmora.db" on a thread of its own, for
// the reads that take long (catalogue pages, searches, counts). The file is in
// WAL mode, so this connection reads the last committed state while the main
// connection writes, and a long read here never delays a job of the database
// thread (a barcode lookup, a sale). Opened by AppDatabase once the schema is
// current and closed by AppDatabase::close before the main connection; each
// AppDatabase owns its lanes (AppDatabase::reads() and counts()).
//
// Only reads: the connection is opened read-only and with query_only set.
//
// Counts of long lists have a lane of their own (AppDatabase::counts()),
// opened and closed with this one: a count never waits in front of a list's page, and a count
// that is no longer wanted can be stopped (interrupt()) without touching a
// page being read.
class ReadLane {
public:
    // Damage that SQLite reports on the lane is reported to its database.
    explicit ReadLane(AppDatabase& owner) : m_owner(owner) {}
    ReadLane(const ReadLane&) = delete;
    ReadLane& operator=(const ReadLane&) = delete;

    // Opens the connection to the given file; does nothing when it is open.
    QCoro::Task<void> open(QString path);
    // Closes the connection on its thread; does nothing when it is closed.
    QCoro::Task<void> close();
    // The same without an event loop, for the end of the program: the
    // connection is closed and the thread joined (open() starts a new one).
    void shutdown();
    bool isOpen() const { return m_open.load(); }
    // Stops the statement the lane is running now, if any (sqlite3_interrupt:
    // it fails with SQLITE_INTERRUPT); statements started afterwards run.
    void interrupt();

    // Runs work(SqlExecutor&) on the lane's thread; resumes with its result or
    // its exception on the caller's thread. Throws "La base de datos no ha
    // sido inicializada." when the lane is closed.
    template <typename F>
    auto run(F work) -> QCoro::Task<std::invoke_result_t<F&, SqlExecutor&>>
    {
        using R = std::invoke_result_t<F&, SqlExecutor&>;
        if (!m_open.load())
            throw StateError(QStringLiteral("La base de datos no ha sido inicializada."));
        auto job = [this, work = std::move(work)]() mutable -> R {
            try {
                return work(executor());
            } catch (const SqlError& e) {
                noteFailure(e);
                throw;
            }
        };
        co_return co_await DatabaseCall<R>(thread(), std::move(job));
    }

    ~ReadLane();

private:
    SqlExecutor& executor();
    // Damage that SQLite reports here is the database's (AppDatabase).
    void noteFailure(const SqlError& e);
    DatabaseThread& thread();
    void openOnThread(const QString& path);
    void closeOnThread();

    std::unique_ptr<DatabaseThread> m_thread;
    std::unique_ptr<SqlExecutor> m_executor; // touched on the lane's thread only
    std::atomic<bool> m_open{false};
    QString m_connectionName;
    AppDatabase& m_owner;
    std::mutex m_handleMutex;
    sqlite3* m_handle = nullptr; // under m_handleMutex, for interrupt()
};
