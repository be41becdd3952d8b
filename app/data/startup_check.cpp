/*
 * Checks a database file with SQLite's quick_check on a pool thread while percentages travel back
 * to the calling thread. run() shares a Progress with the job; check() opens its own connection,
 * sets the expected number of handler calls from the page count and lets onStep count them. The
 * calling thread needs a running event loop, since the percentages arrive as queued calls.
 */
#include "data/startup_check.h"

#include <QCoro/QCoroFuture>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr int stepsPerCall = 1000;

// Posts each new percentage to a relay on the caller's thread.
struct Progress {
    QObject* relay = nullptr;
    std::function<void(int)> report;
    qint64 expectedCalls = 1;
    qint64 calls = 0;
    // Below any real percentage, so that 0 is reported too.
    int shown = -1;

    void step()
    {
        ++calls;
        // With 10,000 pages, 500 steps each and 1,000 steps per call, 5,000 calls are expected,
        // and call 2,500 gives 50. The cap at 99 covers a low estimate; run() reports 100.
        const int percent = int(std::min<qint64>(99, calls * 100 / expectedCalls));
        if (percent == shown)
            return;
        shown = percent;
        QMetaObject::invokeMethod(relay, [report = report, percent] { report(percent); }, Qt::QueuedConnection);
    }
};

// Returning anything but 0 would make SQLite interrupt the check.
int onStep(void* context)
{
    static_cast<Progress*>(context)->step();
    return 0;
}

QString sqliteText(sqlite3* db, int rc)
{
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

QStringList check(const QString& path, Progress& progress)
{
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // A failed open usually still yields a handle, which must be closed as well; the error text is
    // built before this closes it.
    const auto closing = std::unique_ptr<sqlite3, int (*)(sqlite3*)>(db, sqlite3_close);
    if (rc != SQLITE_OK)
        return {sqliteText(db, rc)};
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    // One page gives 500 / 1000 = 0, raised to 1 because step() divides by it.
    if (sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        progress.expectedCalls =
            std::max<qint64>(1, sqlite3_column_int64(statement, 0) * StartupCheck::stepsPerPage / stepsPerCall);
    sqlite3_finalize(statement);

    sqlite3_progress_handler(db, stepsPerCall, &onStep, &progress);
    QStringList found;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return {sqliteText(db, rc)};
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    if (rc != SQLITE_DONE)
        return found << sqliteText(db, rc);
    // An answer without rows must not pass for a sound file.
    return found.isEmpty() ? QStringList{QStringLiteral("quick_check gave no answer")} : found;
}

} // namespace

QCoro::Task<QStringList> StartupCheck::run(QString path, std::function<void(int percent)> progress)
{
    // Lives until the check has ended: percentages still queued for it
    // when it goes are dropped with it.
    auto relay = std::make_unique<QObject>();
    auto state = std::make_shared<Progress>();
    state->relay = relay.get();
    // Calling an empty std::function throws, so a missing callback becomes one that does nothing.
    state->report = progress ? std::move(progress) : std::function<void(int)>([](int) {});
    auto promise = std::make_shared<QPromise<QStringList>>();
    QFuture<QStringList> done = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, state, path]() {
        QStringList found;
        try {
            found = check(path, *state);
        } catch (const std::exception& e) {
            found = {QString::fromUtf8(e.what())};
        }
        promise->addResult(found);
        promise->finish();
    });
    const QStringList found = co_await done;
    state->report(100);
    co_return found;
}
