#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QTemporaryDir>
#include <QEventLoop>
#include <exception>
#include <memory>
#include <optional>

class AppDatabase;

// A temporary data folder for one test, with a database of its own (not yet
// opened): KALMORA_DATA_DIR points at it while the object lives, and the
// database is closed when it goes away (the object stays, closed, for the
// rest of the process).
class TempDataFolder {
public:
    TempDataFolder();
    ~TempDataFolder();
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    AppDatabase& db() const { return *m_db; }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    std::unique_ptr<AppDatabase> m_db;
    TempDataFolder* m_outer;
};

// The database of the innermost data folder alive, for fixtures and tests
// that act on "the" database of the test; a test with two databases names
// each by its folder. Without a folder, one database of the process that a
// test opens in folders of its own (one computer after the other).
AppDatabase& testDatabase();
bool hasTestDatabase();

// A fresh data folder with the database opened in it.
class OpenDatabase : public TempDataFolder {
public:
    OpenDatabase();
};

namespace detail {
template <typename T>
QCoro::Task<void> awaitInto(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error, bool* done,
                            QEventLoop* loop)
{
    try {
        *result = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

QCoro::Task<void> awaitVoid(QCoro::Task<void> task, std::exception_ptr* error, bool* done, QEventLoop* loop);
} // namespace detail

// Runs a task to completion, turning a local event loop meanwhile, and
// rethrows its exception. Only for tests and benchmarks (QCoro::waitFor
// would hang on an exception).
template <typename T>
T runTask(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto waiting = detail::awaitInto<T>(std::move(task), &result, &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

void runTask(QCoro::Task<void>&& task);
