/*
 * Gives each test its own data folder and lets plain test code run coroutines to their end.
 */
#include "support/test_env.h"

#include "data/app_database.h"

TempDataFolder::TempDataFolder()
{
    m_previous = qgetenv("KALMORA_DATA_DIR");
    qputenv("KALMORA_DATA_DIR", m_dir.path().toUtf8());
    runTask(AppDatabase::instance().close());
}

TempDataFolder::~TempDataFolder()
{
    // Closed while the folder still exists: m_dir is removed after this body.
    runTask(AppDatabase::instance().close());
    qputenv("KALMORA_DATA_DIR", m_previous);
}

OpenDatabase::OpenDatabase()
{
    runTask(AppDatabase::instance().initAt(path()));
}

QCoro::Task<void> detail::awaitVoid(QCoro::Task<void> task, std::exception_ptr* error, bool* done,
                                    QEventLoop* loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

void runTask(QCoro::Task<void>&& task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto waiting = detail::awaitVoid(std::move(task), &error, &done, &loop);
    // A task that finished without suspending has already called quit(), which a loop not yet
    // running ignores; exec() would then never return.
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}
