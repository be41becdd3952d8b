#include "data/app_database.h"

#include "data/database_backup.h"
#include "data/schema.h"
#include "platform/app_folders.h"

#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

AppDatabase& AppDatabase::instance()
{
    static AppDatabase database;
    return database;
}

AppDatabase::~AppDatabase()
{
    // The connection is closed on its own thread before that thread ends.
    m_thread.post([this] { closeOnThread(); });
    m_thread.stop();
}

QString AppDatabase::notInitialised()
{
    return QStringLiteral("La base de datos no ha sido inicializada.");
}

SqlExecutor& AppDatabase::executor()
{
    if (!m_executor)
        throw StateError(notInitialised());
    return *m_executor;
}

void AppDatabase::checkOpen() const
{
    if (!m_open.load())
        throw StateError(notInitialised());
}

QString AppDatabase::filePath() const
{
    return m_folder + QStringLiteral("/kalmora.db");
}

QCoro::Task<void> AppDatabase::init()
{
    if (m_open.load())
        co_return;
    co_await initAt(AppFolders::dataFolder());
}

QCoro::Task<void> AppDatabase::initAt(QString folder)
{
    if (m_open.load())
        co_return;
    if (!QDir().mkpath(folder))
        throw StateError(QStringLiteral("No se pudo crear la carpeta de datos: ") + folder);
    m_folder = QDir(folder).absolutePath();
    QFuture<void> opened = post<void>([this] { openOnThread(filePath()); });
    co_await opened;
    m_open = true;
}

QCoro::Task<void> AppDatabase::close()
{
    if (!m_open.load())
        co_return;
    m_open = false;
    QFuture<void> closed = post<void>([this] { closeOnThread(); });
    co_await closed;
}

namespace {
[[noreturn]] void refuseNewer()
{
    throw NewerDatabaseError(QStringLiteral(
        "Esta base de datos fue creada por una version mas nueva de Kalmora. Actualice el programa."));
}
} // namespace

void AppDatabase::openOnThread(const QString& path)
{
    // A file of a newer build is looked at through a read-only connection
    // only: neither backed up, nor opened for writing, nor upgraded.
    if (DatabaseBackup::versionOf(path) > schemaVersion)
        refuseNewer();
    DatabaseBackup::beforeMigrating(path);

    m_connectionName = QStringLiteral("kalmora-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            const QString text = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw StateError(QStringLiteral("No se pudo abrir la base de datos: ") + text);
        }
        auto executor = std::make_unique<SqlExecutor>(db);
        try {
            const int version = executor->scalar(QStringLiteral("PRAGMA user_version")).toInt();
            if (version > schemaVersion)
                refuseNewer();
            executor->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
            executor->exec(QStringLiteral("PRAGMA synchronous = FULL"));
            if (version < schemaVersion) {
                executor->transaction([&] {
                    if (version == 0)
                        Schema::create(*executor);
                    else
                        Schema::upgrade(*executor, version);
                    executor->exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
                });
            } else {
                executor->transaction([&] { Schema::ensureIndexes(*executor); });
            }
            // Switched only once the schema is current, so that a failed
            // upgrade leaves the file exactly as it was.
            executor->scalar(QStringLiteral("PRAGMA journal_mode = WAL"));
        } catch (...) {
            executor.reset();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw;
        }
        m_executor = std::move(executor);
    }
}

void AppDatabase::closeOnThread()
{
    if (!m_executor)
        return;
    m_executor->database().close();
    m_executor.reset();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QCoro::Task<std::optional<QString>> AppDatabase::getPref(QString key)
{
    auto work = [key](SqlExecutor& ex) -> std::optional<QString> {
        const QVariant v = ex.scalar(QStringLiteral("SELECT value FROM local_prefs WHERE key = ?"), {key});
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        return v.toString();
    };
    co_return co_await run(std::move(work));
}

QCoro::Task<void> AppDatabase::setPref(QString key, QString value)
{
    auto work = [key, value](SqlExecutor& ex) {
        ex.exec(QStringLiteral("INSERT OR REPLACE INTO local_prefs (key, value) VALUES (?, ?)"), {key, value});
    };
    co_await run(std::move(work));
}

QCoro::Task<void> AppDatabase::removePref(QString key)
{
    auto work = [key](SqlExecutor& ex) { ex.exec(QStringLiteral("DELETE FROM local_prefs WHERE key = ?"), {key}); };
    co_await run(std::move(work));
}

void AppDatabase::enqueueSync(SqlExecutor& ex, const QString& companyId, const QString& entity,
                              const QString& entityId)
{
    ex.exec(QStringLiteral("INSERT OR REPLACE INTO sync_queue (company_id, entity, entity_id, created_at) "
                           "VALUES (?, ?, ?, ?)"),
            {companyId, entity, entityId, QDateTime::currentMSecsSinceEpoch()});
}
