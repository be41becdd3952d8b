/*
 * Runs a quick check of the database file at most once a day when it finds it sound, on the read
 * connection and while the database is idle. The timer calls tick, which starts a coroutine;
 * checkIfDue compares the recorded day and returns the problems, and the coroutine reports them or
 * records today. m_running keeps a second check from starting while one is waiting.
 */
#include "data/integrity_watch.h"

#include "data/app_database.h"
#include "data/read_lane.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>

namespace {

QString today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

// Whether the day's check is still to do; then its problems ({"ok"} for a
// sound file).
QCoro::Task<std::optional<QStringList>> checkIfDue(ReadLane& lane)
{
    auto day = [](SqlExecutor& ex) {
        return ex.scalar(QStringLiteral("SELECT value FROM local_prefs WHERE key = ?"),
                         {AppDatabase::integrityCheckPref()})
            .toString();
    };
    const QString checked = co_await lane.run(std::move(day));
    // A day never recorded reads as empty text, which differs from today, so the check runs.
    if (checked == today())
        co_return std::nullopt;
    auto check = [](SqlExecutor& ex) {
        QStringList problems;
        for (const QVariantMap& row : ex.select(QStringLiteral("PRAGMA quick_check")))
            problems << row.first().toString();
        return problems;
    };
    co_return co_await lane.run(std::move(check));
}

} // namespace

IntegrityWatch::IntegrityWatch(AppDatabase& db, std::chrono::milliseconds interval, std::chrono::milliseconds quiet,
                               QObject* parent)
    : QObject(parent), m_db(db), m_quiet(quiet)
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &IntegrityWatch::tick);
    m_timer.start();
}

void IntegrityWatch::tick()
{
    AppDatabase& db = m_db;
    // A tick that comes at a busy moment is dropped; the next chance is one interval later.
    if (m_running || !db.isOpen() || !db.reads().isOpen() || db.idleFor() < m_quiet.count())
        return;
    m_running = true;
    // Passes self and db as parameters because the coroutine keeps those, whereas captures would
    // die with this temporary lambda. The QPointer turns null if the watch is deleted during the
    // wait; db must outlive it.
    [](QPointer<IntegrityWatch> self, AppDatabase& db) -> QCoro::Task<void> {
        std::optional<QStringList> problems;
        try {
            problems = co_await checkIfDue(db.reads());
        } catch (const std::exception&) {
            // A failure that is damage has been reported by the connection;
            // any other (the database closing) waits for the next tick.
        }
        if (!self)
            co_return;
        // Cleared after a failure too, or no later tick could try again.
        self->m_running = false;
        if (!problems || !db.isOpen())
            co_return;
        // Returns without recording the day, so later ticks check and report again.
        if (*problems != QStringList{QStringLiteral("ok")}) {
            db.reportDamage(QStringLiteral("PRAGMA quick_check: ") + problems->join(QStringLiteral("; ")));
            co_return;
        }
        try {
            const QString key = AppDatabase::integrityCheckPref();
            const QString day = today();
            co_await db.setPref(key, day);
        } catch (const std::exception&) {
            // Checked again at the next tick.
        }
    }(QPointer<IntegrityWatch>(this), db);
}
