/*
 * Keeps a second, read-only SQLite connection on a worker thread of its own. Opening and closing
 * are posted to that thread and awaited, so the connection, its name and its executor are made and
 * torn down there. The raw handle is the one part shared with callers of interrupt, under a mutex.
 */
#include "data/read_lane.h"

#include "data/app_database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>
#include <sqlite3.h>

ReadLane::~ReadLane()
{
    shutdown();
}

// Holds the mutex during the SQLite call, so closeOnThread cannot close the connection while its
// handle is in use. Without a connection it does nothing.
void ReadLane::interrupt()
{
    const std::lock_guard lock(m_handleMutex);
    if (m_handle)
        sqlite3_interrupt(m_handle);
}

void ReadLane::shutdown()
{
    m_open = false;
    if (m_thread) {
        // Qt allows a connection to be used only on the thread that created it, hence the posted
        // close.
        m_thread->post([this] { closeOnThread(); });
        m_thread->stop();
        m_thread.reset();
    }
}

DatabaseThread& ReadLane::thread()
{
    if (!m_thread)
        m_thread = std::make_unique<DatabaseThread>();
    return *m_thread;
}

void ReadLane::noteFailure(const SqlError& e)
{
    if (AppDatabase::isDamage(e.code()))
        m_owner.reportDamage(e.detail());
}

SqlExecutor& ReadLane::executor()
{
    if (!m_executor)
        throw StateError(QStringLiteral("La base de datos no ha sido inicializada."));
    return *m_executor;
}

QCoro::Task<void> ReadLane::open(QString path)
{
    if (m_open.load())
        co_return;
    auto opening = [this, path] { openOnThread(path); };
    co_await DatabaseCall<void>(thread(), std::move(opening));
    m_open = true;
}

QCoro::Task<void> ReadLane::close()
{
    if (!m_open.load())
        co_return;
    // Cleared before the wait, so a second close meanwhile returns at once.
    m_open = false;
    auto closing = [this] { closeOnThread(); };
    co_await DatabaseCall<void>(thread(), std::move(closing));
}

void ReadLane::openOnThread(const QString& path)
{
    // Replaces a connection left by an earlier open; without one this does nothing.
    closeOnThread();
    m_connectionName = QStringLiteral("kalmora-read-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        const QString text = db.lastError().text();
        // Qt wants no QSqlDatabase copy left when a connection is removed by name.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw StateError(QStringLiteral("No se pudo abrir la base de datos: ") + text);
    }
    auto executor = std::make_unique<SqlExecutor>(db);
    try {
        executor->exec(QStringLiteral("PRAGMA query_only = ON"));
        // A search reads a few thousand rows at random places of the
        // products table: with SQLite's default 2 MiB of pages most of them
        // come from the file again each time. 16 MiB hold the table's part
        // a shop reads, and are only taken as pages are read.
        executor->exec(QStringLiteral("PRAGMA cache_size = -16384"));
    } catch (...) {
        executor.reset();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
    {
        const std::lock_guard lock(m_handleMutex);
        m_handle = executor->handle();
    }
    m_executor = std::move(executor);
}

void ReadLane::closeOnThread()
{
    if (!m_executor)
        return;
    {
        const std::lock_guard lock(m_handleMutex);
        m_handle = nullptr;
    }
    m_executor->database().close();
    m_executor.reset();
    QSqlDatabase::removeDatabase(m_connectionName);
}
