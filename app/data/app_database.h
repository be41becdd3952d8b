#pragma once

#include "core/errors.h"
#include "data/database_thread.h"
#include "data/sql_executor.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>

// The database was written by a newer build of the program: it is neither
// upgraded nor written to.
class NewerDatabaseError : public StateError {
public:
    using StateError::StateError;
};

// g++ 12 miscompiles a capturing lambda written directly inside a co_await
// expression (its captures are destroyed twice). Name the lambda first:
//     auto work = [id](SqlExecutor& ex) { ... };
//     co_return co_await db.run(std::move(work));
//
// The single owner of the database file "kalmora.db". The connection lives on
// a database thread of its own; callers on the UI thread post closures with
// run() or transaction() and await their result. No SQL runs on the UI thread.
class AppDatabase {
public:
    static constexpr int schemaVersion = 8;

    static AppDatabase& instance();

    // Opens (creating or upgrading) the database in the data folder. Does
    // nothing when it is already open.
    QCoro::Task<void> init();
    // The same in a given folder (tests, tools).
    QCoro::Task<void> initAt(QString folder);
    // Closes the connection; only tests and tools need this.
    QCoro::Task<void> close();

    bool isOpen() const { return m_open.load(); }
    // Throws "La base de datos no ha sido inicializada." when not open.
    void checkOpen() const;
    QString folder() const { return m_folder; }
    QString filePath() const;

    // Runs work(SqlExecutor&) on the database thread; resumes with its result
    // or its exception on the caller's thread.
    template <typename F>
    auto run(F work) -> QCoro::Task<std::invoke_result_t<F&, SqlExecutor&>>
    {
        using R = std::invoke_result_t<F&, SqlExecutor&>;
        checkOpen();
        auto job = [this, work = std::move(work)]() mutable -> R { return work(executor()); };
        QFuture<R> done = post<R>(std::move(job));
        co_return co_await done;
    }

    // Like run(), inside one transaction rolled back on any exception.
    template <typename F>
    auto transaction(F work) -> QCoro::Task<std::invoke_result_t<F&, SqlExecutor&>>
    {
        using R = std::invoke_result_t<F&, SqlExecutor&>;
        checkOpen();
        auto job = [this, work = std::move(work)]() mutable -> R {
            SqlExecutor& ex = executor();
            return ex.transaction([&]() -> R { return work(ex); });
        };
        QFuture<R> done = post<R>(std::move(job));
        co_return co_await done;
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
    AppDatabase() = default;

    // Runs work() on the database thread and hands its result to a future.
    template <typename R, typename F>
    QFuture<R> post(F work)
    {
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        auto job = std::make_shared<F>(std::move(work));
        m_thread.post([this, promise, job]() {
            try {
                if constexpr (std::is_void_v<R>) {
                    (*job)();
                } else {
                    promise->addResult((*job)());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    static QString notInitialised();
    // The connection, on the database thread; throws when it is closed.
    SqlExecutor& executor();
    void openOnThread(const QString& path);
    void closeOnThread();

    DatabaseThread m_thread;
    std::unique_ptr<SqlExecutor> m_executor; // touched on the database thread only
    std::atomic<bool> m_open{false};
    QString m_folder;
    QString m_connectionName;
};
