#pragma once

#include "core/errors.h"
#include "data/database_call.h"
#include "data/database_thread.h"
#include "data/sql_executor.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class InstanceLock;
class IntegrityWatch;
class ReadLane;

// Why the database could not be opened. text() is the Spanish message for
// the person at the computer: what happened, the file's path and what to do.
// detail() is the technical side (SQLite's own text), which goes to the
// technical log and never onto the page.
class DatabaseOpenError : public StateError {
public:
    enum class Cause {
        AlreadyOpen,  // another copy of the program holds the data folder
        NotKalmora,   // a file of another program, or no SQLite file at all
        Damaged,      // PRAGMA quick_check or SQLite found the file corrupt
        NoPermission, // the folder or the file cannot be written
        DiskFull,
        Newer,        // made by a newer build
        BackupFailed, // the copy before an upgrade could not be made
        Emptied,      // a 0-byte file beside a backup or a -wal that holds data
        Other,
    };

    DatabaseOpenError(Cause cause, const QString& text, const QString& detail = {})
        : StateError(text), m_cause(cause), m_detail(detail)
    {
    }
    Cause cause() const { return m_cause; }
    QString detail() const { return m_detail; }

private:
    Cause m_cause;
    QString m_detail;
};

// The database was written by a newer build of the program: it is neither
// upgraded nor written to.
class NewerDatabaseError : public DatabaseOpenError {
public:
    explicit NewerDatabaseError(const QString& text, const QString& detail = {})
        : DatabaseOpenError(Cause::Newer, text, detail)
    {
    }
};

// g++ 12 miscompiles a capturing lambda written directly inside a co_await
// expression (its captures are destroyed twice). Name the lambda first:
//     auto work = [id](SqlExecutor& ex) { ... };
//     co_return co_await db.run(std::move(work));
//
// The owner of one database file "kalmora.db" and of its read lanes. The
// connection lives on a database thread of its own; callers on the UI thread
// post closures with run() or transaction() and await their result. No SQL
// runs on the UI thread. The program's root owns the one database of a run
// and hands it to the repositories and services it makes; tests make their
// own (two of them play two computers in one process).
class AppDatabase {
public:
    static constexpr int schemaVersion = 22;

    AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    // Takes the data folder's instance lock, then opens (creating or
    // upgrading) the database in it. Does nothing when it is already open.
    // Fails with a DatabaseOpenError (logged to the technical log first).
    QCoro::Task<void> init();
    // The same in a given folder (tests, tools), without the instance lock:
    // for processes that share a folder on purpose.
    QCoro::Task<void> initAt(QString folder);
    // Closes every connection this object owns and releases the lock; the
    // database can be opened again afterwards.
    QCoro::Task<void> close();
    // The same without an event loop, for the end of the program (the
    // application's aboutToQuit, and its destruction as a fallback): every
    // connection is closed and the database thread joined before QtSql and
    // the application object go away. Jobs already posted run first.
    void shutdown();
    // Registers with the running application a shutdown() of every database
    // still alive when it ends. Idempotent.
    static void closeAtExit();
    // shutdown() of every database alive in the process.
    static void shutdownAll();

    // The pref that records the day of the last PRAGMA quick_check.
    static QString integrityCheckPref() { return QStringLiteral("integrity_checked_on"); }

    // With on, the start-up's PRAGMA quick_check after a run that did not end
    // cleanly or on the first start of the day is not run by the opening:
    // the database opens with writes held (transaction(), setPref(),
    // removePref() wait) and the program runs runStartupCheck() while its
    // window shows. The check before an upgrade still runs first. Off by
    // default (the opening refuses a damaged file itself).
    void setStartupCheckBeside(bool on) { m_checkBeside = on; }
    // True from an opening that left the check to runStartupCheck() until
    // that check has ended.
    bool startupCheckDue() const { return m_checkDue.load(); }
    // Runs the check left by the opening on a connection and thread of its
    // own (StartupCheck), with its progress. A sound file gets the day
    // recorded and the held writes go on; a damaged one is reported as the
    // opening would (nothing was written; the damage handler gets the
    // page, the held writes fail). True when nothing was due or the file is
    // sound.
    QCoro::Task<bool> runStartupCheck(std::function<void(int percent)> progress = {});

    bool isOpen() const { return m_open.load(); }
    // Throws "La base de datos no ha sido inicializada." when not open, and
    // the damaged file's text once damage was found.
    void checkOpen() const;

    // Damage found while the program runs (SQLite's SQLITE_CORRUPT or
    // SQLITE_NOTADB on either connection, or the day's PRAGMA quick_check):
    // from then on no job runs on the file, and the handler is called once,
    // on the interface thread, with the damaged file's page text. Cleared
    // by close().
    bool damageFound() const { return m_damaged.load(); }
    void onDamage(std::function<void(const DatabaseOpenError&)> handler);
    // Records damage reported by SQLite; callable from any thread.
    void reportDamage(const QString& detail);
    // Whether a SQLite result code says the file is damaged.
    static bool isDamage(int code);

    // The day's PRAGMA quick_check while the program stays open: every
    // interval it looks whether today's check is still to do and whether
    // the database has had no job for quiet; then it runs on the read
    // connection. Takes effect at the next open.
    static void setIntegrityTiming(std::chrono::milliseconds interval, std::chrono::milliseconds quiet);
    // Milliseconds since the last job posted to the database thread.
    qint64 idleFor() const;
    QString folder() const { return m_folder; }
    QString filePath() const;

    // The read-only lane for long reads, and the one for counts (ReadLane),
    // opened and closed with the database.
    ReadLane& reads() const { return *m_reads; }
    ReadLane& counts() const { return *m_counts; }

    // Runs work(SqlExecutor&) on the database thread; resumes with its result
    // or its exception on the caller's thread.
    template <typename F>
    auto run(F work) -> QCoro::Task<std::invoke_result_t<F&, SqlExecutor&>>
    {
        using R = std::invoke_result_t<F&, SqlExecutor&>;
        checkOpen();
        noteActivity();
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

    // Like run(), inside one transaction rolled back on any exception.
    template <typename F>
    auto transaction(F work) -> QCoro::Task<std::invoke_result_t<F&, SqlExecutor&>>
    {
        using R = std::invoke_result_t<F&, SqlExecutor&>;
        if (m_writesHeld.load())
            co_await heldWrites();
        checkOpen();
        noteActivity();
        auto job = [this, work = std::move(work)]() mutable -> R {
            SqlExecutor& ex = executor();
            try {
                return ex.transaction([&]() -> R { return work(ex); });
            } catch (const SqlError& e) {
                noteFailure(e);
                throw;
            }
        };
        co_return co_await DatabaseCall<R>(thread(), std::move(job));
    }

    QCoro::Task<std::optional<QString>> getPref(QString key);
    QCoro::Task<void> setPref(QString key, QString value);
    QCoro::Task<void> removePref(QString key);

    // Records a changed row in the sync queue. Called inside the transaction
    // of the write it records.
    static void enqueueSync(SqlExecutor& ex, const QString& companyId, const QString& entity,
                            const QString& entityId);

    ~AppDatabase();

private:
    static QString notInitialised();
    // Resumes once the start-up check has ended (at once when none runs).
    QCoro::Task<void> heldWrites();
    // Ends the hold of writes.
    void releaseWrites();
    void noteActivity();
    // Reports the failure as damage when its code says so.
    void noteFailure(const SqlError& e);
    // The connection, on the database thread; throws when it is closed.
    SqlExecutor& executor();
    DatabaseThread& thread();
    QCoro::Task<void> open(QString folder, bool uncleanStop, bool createdHere);
    // uncleanStop: the last run did not end by closing the database;
    // createdHere: init() has just made the empty file.
    void openOnThread(const QString& path, bool uncleanStop, bool createdHere);
    // Closes every connection, on the database thread.
    void closeOnThread();
    // leaveMark: damage was found, and the next start must check the file.
    void releaseLock(bool leaveMark = false);

    std::unique_ptr<ReadLane> m_reads;
    std::unique_ptr<ReadLane> m_counts;
    std::unique_ptr<DatabaseThread> m_thread; // made again after shutdown()
    std::unique_ptr<InstanceLock> m_lock;
    std::unique_ptr<IntegrityWatch> m_watch; // on the interface thread, while open
    std::unique_ptr<SqlExecutor> m_executor; // touched on the database thread only
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_damaged{false};
    std::atomic<qint64> m_lastActivity{0};
    std::atomic<bool> m_checkBeside{false};
    std::atomic<bool> m_checkDue{false};
    std::atomic<bool> m_writesHeld{false};
    std::shared_ptr<QPromise<void>> m_writesGate; // on the interface thread
    std::function<void(const DatabaseOpenError&)> m_damageHandler;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // for calls queued to the event loop
    QString m_folder;
    QString m_connectionName;
};
