#include "support/test_env.h"

#include "data/app_database.h"

#include <vector>

namespace {
TempDataFolder* innermost = nullptr;

// The databases of folders that are gone: closed and kept, where the leak
// check sees them kept on purpose.
std::vector<AppDatabase*>& closedDatabases()
{
    static auto* const kept = new std::vector<AppDatabase*>;
    return *kept;
}
} // namespace

TempDataFolder::TempDataFolder() : m_db(std::make_unique<AppDatabase>()), m_outer(innermost)
{
    m_previous = qgetenv("KALMORA_DATA_DIR");
    qputenv("KALMORA_DATA_DIR", m_dir.path().toUtf8());
    innermost = this;
}

TempDataFolder::~TempDataFolder()
{
    runTask(m_db->close());
    // Closed, not destroyed: work a test left running in the background may
    // still reach the database, and then finds it closed, as it would in
    // the program.
    closedDatabases().push_back(m_db.release());
    if (innermost == this)
        innermost = m_outer;
    qputenv("KALMORA_DATA_DIR", m_previous);
}

AppDatabase& testDatabase()
{
    if (innermost)
        return innermost->db();
    // Tests that play several computers one after the other, in folders of
    // their own, open and close this one.
    static AppDatabase* const computers = new AppDatabase;
    return *computers;
}

bool hasTestDatabase()
{
    return innermost != nullptr;
}

OpenDatabase::OpenDatabase()
{
    runTask(db().initAt(path()));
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
