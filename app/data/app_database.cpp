/*
 * Opens and closes the application's SQLite file, with the connection made, set up and closed in
 * work sent to one database thread. init() takes the instance lock, then open() has openOnThread()
 * examine the file by reading, back it up if it is old, bring the schema up to date and switch to
 * WAL. The read lane opens after that, and m_open turns true last. Start-up failures become
 * DatabaseOpenError values that pair a text for the user with a detail for the log. close() and
 * shutdown() go the other way: read lane, connection, lock.
 */
#include "data/app_database.h"

#include "data/database_backup.h"
#include "data/read_lane.h"
#include "data/schema.h"
#include "platform/app_folders.h"
#include "platform/file_system.h"
#include "platform/instance_lock.h"
#include "platform/technical_log.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>
#include <sqlite3.h>

AppDatabase& AppDatabase::instance()
{
    static AppDatabase database;
    return database;
}

AppDatabase::~AppDatabase()
{
    shutdown();
}

QString AppDatabase::notInitialised()
{
    return QStringLiteral("La base de datos no ha sido inicializada.");
}

// m_executor is set at the very end of openOnThread() and cleared by closeOnThread(), so outside
// that span the caller gets a StateError instead of a null reference.
SqlExecutor& AppDatabase::executor()
{
    if (!m_executor)
        throw StateError(notInitialised());
    return *m_executor;
}

// Made on first use, which also lets the database be opened again after shutdown() has destroyed
// the earlier thread.
DatabaseThread& AppDatabase::thread()
{
    if (!m_thread)
        m_thread = std::make_unique<DatabaseThread>();
    return *m_thread;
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

// The texts of the start-up failures, one per cause.
namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Starts with a blank line because it is appended to a finished message.
QString logLine(const QString& folder)
{
    return QStringLiteral("\n\nEl detalle técnico está en %1.").arg(shown(TechnicalLog::filePath(folder)));
}

DatabaseOpenError alreadyOpen(const QString& folder)
{
    return DatabaseOpenError(
        DatabaseOpenError::Cause::AlreadyOpen,
        QStringLiteral("Kalmora ya está abierto en este equipo.\n\n"
                       "Use la ventana de Kalmora que ya está abierta y cierre esta. Dos copias del programa "
                       "no pueden trabajar a la vez con los mismos datos (%1).")
            .arg(shown(folder)),
        QStringLiteral("instance lock %1 is held by another process")
            .arg(shown(QDir(folder).filePath(InstanceLock::fileName()))));
}

// Gives the closing advice for notKalmora() and damaged(). With no backup to offer, it tells the
// user to keep the file; otherwise it names the newest copy and warns that later records are not
// in it.
QString restoreAdvice(const QString& path)
{
    const QString backup = DatabaseBackup::newest(path);
    if (backup.isEmpty())
        return QStringLiteral("No hay copias de seguridad en %1: no borre el archivo y pida ayuda a su soporte "
                              "técnico.")
            .arg(shown(DatabaseBackup::folderFor(path)));
    return QStringLiteral("Cierre Kalmora, guarde ese archivo en otra carpeta y ponga en su lugar, con el nombre "
                          "%1, la copia de seguridad más reciente:\n%2\nLo registrado después de esa copia no "
                          "estará en ella.")
        .arg(QFileInfo(path).fileName(), shown(backup));
}

DatabaseOpenError notKalmora(const QString& path, const QString& detail)
{
    // Path and advice go in through one arg() call. With chained calls, a "%2" inside the path
    // would be taken for the next placeholder.
    return DatabaseOpenError(
        DatabaseOpenError::Cause::NotKalmora,
        QStringLiteral("El archivo %1 no es una base de datos de Kalmora.\n\n"
                       "Kalmora no lo ha abierto ni modificado. Si es un archivo de otro programa, muévalo a "
                       "otra carpeta y vuelva a abrir Kalmora, que creará una base de datos nueva. Si era la "
                       "base de datos de Kalmora: %2")
                .arg(shown(path), restoreAdvice(path))
            + logLine(QFileInfo(path).absolutePath()),
        detail);
}

DatabaseOpenError damaged(const QString& path, const QString& detail)
{
    return DatabaseOpenError(
        DatabaseOpenError::Cause::Damaged,
        QStringLiteral("La base de datos %1 está dañada.\n\n"
                       "Kalmora no la ha abierto ni ha escrito en ella, para no empeorar el daño. %2")
                .arg(shown(path), restoreAdvice(path))
            + logLine(QFileInfo(path).absolutePath()),
        detail);
}

// Speaks of the folder and not just the file, because SQLite also creates its journal files beside
// the database.
DatabaseOpenError noPermission(const QString& folder, const QString& detail)
{
    return DatabaseOpenError(
        DatabaseOpenError::Cause::NoPermission,
        QStringLiteral("Kalmora no tiene permiso para escribir en la carpeta %1.\n\n"
                       "Pida a quien administra este equipo que le dé permiso de escritura en esa carpeta y en "
                       "sus archivos (o que la saque de un disco de solo lectura), y vuelva a abrir Kalmora.")
            .arg(shown(folder)),
        detail);
}

DatabaseOpenError diskFull(const QString& path, const QString& detail)
{
    return DatabaseOpenError(
        DatabaseOpenError::Cause::DiskFull,
        QStringLiteral("No queda espacio libre en el disco donde está %1.\n\n"
                       "Libere espacio en ese disco (borre o mueva archivos que ya no necesite y vacíe la "
                       "papelera) y vuelva a abrir Kalmora. Sus datos no se han modificado.")
            .arg(shown(path)),
        detail);
}

NewerDatabaseError newer(const QString& path, int version)
{
    return NewerDatabaseError(
        QStringLiteral("La base de datos %1 fue creada por una versión más nueva de Kalmora.\n\n"
                       "Instale la versión más reciente de Kalmora para abrirla. Esta versión no la modifica.")
            .arg(shown(path)),
        QStringLiteral("user_version %1 above %2").arg(version).arg(AppDatabase::schemaVersion));
}

DatabaseOpenError backupFailed(const QString& path, const QString& detail)
{
    return DatabaseOpenError(
        DatabaseOpenError::Cause::BackupFailed,
        QStringLiteral("No se pudo hacer la copia de seguridad de %1 antes de actualizarla.\n\n"
                       "Kalmora no actualiza la base de datos sin una copia buena, y no la ha modificado. "
                       "Compruebe que se puede escribir en la carpeta %2 y que el disco está en buen estado, y "
                       "vuelva a abrir Kalmora.")
                .arg(shown(path), shown(DatabaseBackup::folderFor(path)))
            + logLine(QFileInfo(path).absolutePath()),
        detail);
}

DatabaseOpenError other(const QString& path, const QString& detail)
{
    return DatabaseOpenError(
        DatabaseOpenError::Cause::Other,
        QStringLiteral("No se pudo abrir la base de datos %1.\n\n"
                       "Cierre Kalmora y vuelva a abrirlo. Si vuelve a pasar, pida ayuda a su soporte técnico.")
                .arg(shown(path))
            + logLine(QFileInfo(path).absolutePath()),
        detail);
}

// The failure a SQLite result code stands for.
DatabaseOpenError classify(int code, const QString& path, const QString& detail)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The low byte of an extended result code is its primary code: SQLITE_IOERR_WRITE is 778, and
    // 778 & 0xff is 10, SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return diskFull(path, detail);
    case SQLITE_CORRUPT:
        return damaged(path, detail);
    case SQLITE_NOTADB:
        return notKalmora(path, detail);
    default:
        break;
    }
    // A full disk shows as an I/O error of whatever SQLite was doing.
    if (FileSystem::isDiskFull(folder))
        return diskFull(path, detail);
    switch (code & 0xff) {
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return noPermission(folder, detail);
    default:
        return other(path, detail);
    }
}

// A file made by SQLite starts with this header.
DatabaseOpenError upgradeFailed(const QString& path, int version, const QString& detail)
{
    if (version >= AppDatabase::schemaVersion)
        return other(path, detail); // a current file: no upgrade, no backup
    // The user is sent to this file, so the name has to agree with the one
    // DatabaseBackup::beforeMigrating() writes.
    const QString backup = DatabaseBackup::folderFor(path) + QStringLiteral("/kalmora_v%1.db").arg(version);
    // Version 0 had no earlier data and got no backup, so its text speaks of creating the database
    // and promises no copy.
    QString text = version == 0
        ? QStringLiteral("No se pudo crear la base de datos %1.\n\n"
                         "Cierre Kalmora y vuelva a abrirlo. Si vuelve a pasar, pida ayuda a su soporte técnico.")
              .arg(shown(path))
        : QStringLiteral("No se pudo actualizar la base de datos %1.\n\n"
                         "Kalmora la ha dejado como estaba y tiene una copia de seguridad en %2. Pida ayuda a su "
                         "soporte técnico antes de volver a intentarlo.")
              .arg(shown(path), shown(backup));
    return DatabaseOpenError(DatabaseOpenError::Cause::Other, text + logLine(QFileInfo(path).absolutePath()),
                             detail);
}

bool hasSqliteHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // let SQLite say why it cannot be read
    // The 15 characters and the zero after them make 16 bytes; the explicit length keeps that zero
    // in the comparison. A shorter file yields fewer bytes and does not match.
    return file.read(16) == QByteArray("SQLite format 3", 16);
}

// Version 0 is a new, empty file; every other version has the base tables.
bool isKalmoraFile(int version, const QStringList& tables)
{
    // Tables and version number are committed together in openOnThread(), so tables under version
    // 0 mean that the file came from elsewhere.
    if (version == 0)
        return tables.isEmpty();
    // Extra tables do not matter; one missing base table is enough to refuse the file.
    for (const QString& table : Schema::baseTables())
        if (!tables.contains(table))
            return false;
    return true;
}

// Removing a file that does not exist merely returns false, so it does not matter which of the
// four are there.
void removeDatabaseFiles(const QString& path)
{
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                  QStringLiteral("-journal")})
        QFile::remove(path + suffix);
}

// SQLite's own text and the statement, for the technical log.
QString sqlDetail(const SqlError& e)
{
    return e.detail().isEmpty() ? e.text() : e.detail();
}

QString today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

} // namespace

namespace {
// simplified() folds the paragraphs of the user's text into a single line, with the technical
// detail after the bar.
void logFailure(const QString& folder, const DatabaseOpenError& error)
{
    TechnicalLog::write(folder, error.text().simplified() + QStringLiteral(" | ") + error.detail());
}
} // namespace

void AppDatabase::closeAtExit()
{
    // open() can run several times in one process, and qAddPostRoutine() would add the routine
    // again each time.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // Called from the application's destructor, before QtSql's globals go.
    qAddPostRoutine([] { AppDatabase::instance().shutdown(); });
}

// Opens the database in the application's data folder under the instance lock. A call while it is
// already open returns at once.
QCoro::Task<void> AppDatabase::init()
{
    if (m_open.load())
        co_return;
    const QString folder = AppFolders::dataFolder();
    if (!FileSystem::createPrivateFolder(folder)) {
        // A full disk also makes the creation fail, and the user needs different advice for it, so
        // it is tested before permissions are blamed.
        const DatabaseOpenError error = FileSystem::isDiskFull(folder)
            ? diskFull(folder, QStringLiteral("cannot create %1").arg(folder))
            : noPermission(folder, QStringLiteral("cannot create %1").arg(folder));
        logFailure(QString(), error);
        throw error;
    }
    // A lock object belongs to one folder. A new attempt on the same folder reuses it; another
    // folder needs a new one.
    if (!m_lock || m_lock->filePath() != QDir(folder).filePath(InstanceLock::fileName()))
        m_lock = std::make_unique<InstanceLock>(folder);
    const InstanceLock::Result locked = m_lock->acquire();
    if (locked == InstanceLock::Result::HeldElsewhere || locked == InstanceLock::Result::Failed) {
        const DatabaseOpenError error = locked == InstanceLock::Result::HeldElsewhere
            ? alreadyOpen(folder)
            : FileSystem::isDiskFull(folder)
            ? diskFull(folder, QStringLiteral("cannot write the lock file in %1").arg(folder))
            : noPermission(folder, QStringLiteral("cannot write the lock file in %1").arg(folder));
        logFailure(folder, error);
        throw error;
    }
    try {
        // A lock taken over from an earlier run counts as an unclean stop, which makes
        // openOnThread() run quick_check on an existing database.
        co_await open(folder, locked == InstanceLock::Result::TookOver);
    } catch (...) {
        // Without this, a failed start would go on holding the lock with no database open, and a
        // second copy of the program would be turned away.
        releaseLock();
        throw;
    }
}

// Opens a folder of the caller's choice without taking the instance lock. It reports no unclean
// stop, but openOnThread() can still infer one from a leftover journal or -wal file.
QCoro::Task<void> AppDatabase::initAt(QString folder)
{
    if (m_open.load())
        co_return;
    if (!FileSystem::createPrivateFolder(folder))
        throw noPermission(folder, QStringLiteral("cannot create %1").arg(folder));
    co_await open(folder, false);
}

QCoro::Task<void> AppDatabase::open(QString folder, bool uncleanStop)
{
    // Made absolute so that a later change of the working directory does not alter what filePath()
    // returns.
    m_folder = QDir(folder).absolutePath();
    const QString path = filePath();
    try {
        auto opening = [this, path, uncleanStop] { openOnThread(path, uncleanStop); };
        co_await DatabaseCall<void>(thread(), std::move(opening));
    } catch (const DatabaseOpenError& e) {
        // Failures of openOnThread() are logged here for init() and initAt() alike, so init() just
        // releases the lock and passes them on.
        logFailure(m_folder, e);
        throw;
    }
    // The second, read-only connection for long reads, once the schema is
    // current and the file is in WAL mode.
    co_await ReadLane::instance().open(path);
    // Set after both connections are ready; until then checkOpen() refuses.
    m_open = true;
    closeAtExit();
}

QCoro::Task<void> AppDatabase::close()
{
    if (m_open.load()) {
        // Cleared before the first co_await, so checkOpen() already refuses while the closing is
        // still under way.
        m_open = false;
        // The read lane first: it reads the file this connection keeps.
        co_await ReadLane::instance().close();
        auto closing = [this] { closeOnThread(); };
        co_await DatabaseCall<void>(thread(), std::move(closing));
    }
    // The lock goes last, so that no other process is let in while this one still has the file
    // open. It is released even if the database was not open.
    releaseLock();
}

// The counterpart of close() for the end of the process: it awaits nothing, so it needs no running
// event loop. A repeated call finds m_thread empty and skips that part.
void AppDatabase::shutdown()
{
    m_open = false;
    ReadLane::shutdownIfAlive();
    if (m_thread) {
        // Posted to the thread instead of called here, because a QtSql connection may be used only
        // from the thread that created it.
        m_thread->post([this] { closeOnThread(); });
        m_thread->stop();
        m_thread.reset();
    }
    releaseLock();
}

void AppDatabase::releaseLock()
{
    // The lock object itself stays, so a later init() on the same folder can acquire it again.
    if (m_lock)
        m_lock->release();
}

// Runs on the database thread and either leaves a ready connection in m_executor or throws. The
// order matters: refusals come first, then the integrity check, the backup, the schema change and
// WAL, so that a file is altered only after it has passed the earlier steps.
void AppDatabase::openOnThread(const QString& path, bool uncleanStop)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // A new file, or an empty one, becomes a new database; if that fails,
    // no file is left behind.
    const bool fresh = !info.exists() || info.size() == 0;
    // SQLite takes an empty file for a new database, so the header is asked only of a file with
    // content.
    if (!fresh && !hasSqliteHeader(path))
        throw notKalmora(path, QStringLiteral("%1 has no SQLite header").arg(path));
    // A stopped run may leave its journal or -wal behind.
    uncleanStop = uncleanStop || QFileInfo(path + QStringLiteral("-journal")).size() > 0
        || QFileInfo(path + QStringLiteral("-wal")).size() > 0;

    // A first look through a read-only connection: a file of a newer build
    // or of another program is refused without ever being opened for
    // writing. Over a hot journal this look cannot read; the read-write
    // connection below rolls the journal back and looks again.
    if (!fresh) {
        // A look that cannot read is no failure here: the version and the tables are tested again
        // below through the read-write connection.
        const DatabaseBackup::Look look = DatabaseBackup::look(path);
        if (look.readable && look.version > schemaVersion)
            throw newer(path, look.version);
        if (look.readable && !isKalmoraFile(look.version, look.tables))
            throw notKalmora(path, QStringLiteral("tables %1, user_version %2")
                                       .arg(look.tables.join(QLatin1Char(',')))
                                       .arg(look.version));
    }
    // Done after the refusals above, so nothing is removed beside a file that the first look
    // turned away.
    DatabaseBackup::removeLeftovers(path);

    // An empty file that already exists skips this step and gets its permissions from
    // makePrivate() below.
    if (!info.exists() && !FileSystem::createPrivateFile(path)) {
        const QString detail = QStringLiteral("cannot create %1").arg(path);
        if (FileSystem::isDiskFull(folder))
            throw diskFull(path, detail);
        throw noPermission(folder, detail);
    }
    // SQLite gives its -wal, -shm and -journal files the mode of the
    // database file.
    FileSystem::makePrivate(path);

    // QtSql keeps connections in one list by name, and adding a name twice replaces the first. A
    // fresh UUID avoids such a clash.
    m_connectionName = QStringLiteral("kalmora-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    std::unique_ptr<SqlExecutor> executor;
    // QSqlDatabase::removeDatabase() expects that no object still uses the connection, so the
    // executor and the local db let go of it first. The files are deleted only if this call
    // started from a missing or empty one.
    auto discard = [&] {
        executor.reset();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        if (fresh)
            removeDatabaseFiles(path);
    };
    try {
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            const QSqlError error = db.lastError();
            throw classify(error.nativeErrorCode().toInt(), path, QStringLiteral("open: ") + error.text());
        }
        executor = std::make_unique<SqlExecutor>(db);
        // The raw handle belongs to the connection in db and is valid only while that stays open.
        sqlite3* handle = executor->handle();
        // Everything up to the checks below only reads (rolling back a hot
        // journal restores the file's last commit).
        auto read = [&](const QString& sql) {
            try {
                return executor->scalar(sql);
            } catch (const SqlError& e) {
                // The code has to be fetched at once, since the next SQLite call on this handle
                // may replace it.
                throw classify(sqlite3_extended_errcode(handle), path, sqlDetail(e));
            }
        };
        const int version = read(QStringLiteral("PRAGMA user_version")).toInt();
        if (version > schemaVersion)
            throw newer(path, version);
        QStringList tables;
        try {
            for (const QVariantMap& row : executor->select(QStringLiteral(
                     "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")))
                tables << row.value(QStringLiteral("name")).toString();
        } catch (const SqlError& e) {
            throw classify(sqlite3_extended_errcode(handle), path, sqlDetail(e));
        }
        if (!isKalmoraFile(version, tables))
            throw notKalmora(path, QStringLiteral("tables %1, user_version %2")
                                       .arg(tables.join(QLatin1Char(',')))
                                       .arg(version));
        // SQLite falls back to a read-only connection when it may not write to the file, so a
        // successful open() does not prove that writing will work.
        if (sqlite3_db_readonly(handle, "main") == 1)
            throw classify(SQLITE_READONLY, path, QStringLiteral("%1 opens read-only").arg(path));

        // PRAGMA quick_check after a run that did not end cleanly, before an
        // upgrade, and at least once a day: a damaged file is refused before
        // anything is written to it.
        bool check = version > 0 && (uncleanStop || version < schemaVersion);
        // Only a file at the current version reaches this query, as an older one has check set
        // already. If no date is stored, the text differs from today's and the check runs.
        if (version > 0 && !check) {
            const QVariant day =
                read(QStringLiteral("SELECT value FROM local_prefs WHERE key = '%1'").arg(integrityCheckPref()));
            check = day.toString() != today();
        }
        if (check) {
            QStringList problems;
            try {
                for (const QVariantMap& row : executor->select(QStringLiteral("PRAGMA quick_check")))
                    problems << row.first().toString();
            } catch (const SqlError& e) {
                throw classify(sqlite3_extended_errcode(handle), path, sqlDetail(e));
            }
            // A sound file gives exactly one row, "ok"; otherwise the rows describe the problems.
            // An empty result is treated as damage too.
            if (problems != QStringList{QStringLiteral("ok")})
                throw damaged(path, QStringLiteral("PRAGMA quick_check: ") + problems.join(QStringLiteral("; ")));
        }

        // SQLite keeps this setting per connection and ignores a change to it inside a
        // transaction, so it is set at each opening and before the transactions below.
        executor->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        executor->exec(QStringLiteral("PRAGMA synchronous = FULL"));
        if (version > 0 && version < schemaVersion) {
            // No upgrade without a good copy of the file as it was.
            try {
                // An older version always sets check, so the file has passed quick_check by now
                // and damage found there is not copied into the backup.
                DatabaseBackup::beforeMigrating(handle, path, version);
            } catch (const BackupError& e) {
                if ((e.code() & 0xff) == SQLITE_FULL || FileSystem::isDiskFull(folder))
                    throw diskFull(path, e.text());
                throw backupFailed(path, e.text());
            }
        }
        try {
            if (version < schemaVersion) {
                // The tables and user_version change in one transaction. If the upgrade stops
                // halfway, the file keeps its old number with its old tables, and the next start
                // tries again from there.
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
            const QString mode = executor->scalar(QStringLiteral("PRAGMA journal_mode = WAL")).toString();
            if (mode.compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
                throw classify(sqlite3_extended_errcode(handle), path,
                               QStringLiteral("PRAGMA journal_mode = WAL gave %1").arg(mode));
            // The day is recorded only for a file that has just passed the check or was just
            // created. Later starts on the same day then skip quick_check unless the last run
            // ended badly.
            if (check || version == 0)
                executor->exec(QStringLiteral("INSERT OR REPLACE INTO local_prefs (key, value) VALUES (?, ?)"),
                               {integrityCheckPref(), today()});
        } catch (const SqlError& e) {
            // The transaction was rolled back: the file is as it was.
            if (FileSystem::isDiskFull(folder))
                throw diskFull(path, sqlDetail(e));
            throw upgradeFailed(path, version, sqlDetail(e));
        }
    } catch (...) {
        // Each failure after addDatabase() ends up here, so the connection name is not left
        // registered.
        discard();
        throw;
    }
    // Handed over as the last step: a failed opening does not leave a half-prepared connection for
    // executor() to return.
    m_executor = std::move(executor);
}

void AppDatabase::closeOnThread()
{
    // Every connection this object owns is closed here, on this thread.
    if (!m_executor)
        return;
    // The same order as in discard: close, drop the executor that holds the connection, then
    // remove the name.
    m_executor->database().close();
    m_executor.reset();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QCoro::Task<std::optional<QString>> AppDatabase::getPref(QString key)
{
    auto work = [key](SqlExecutor& ex) -> std::optional<QString> {
        const QVariant v = ex.scalar(QStringLiteral("SELECT value FROM local_prefs WHERE key = ?"), {key});
        // A missing row and a stored NULL both come back as none, so callers cannot tell them
        // apart.
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        return v.toString();
    };
    co_return co_await run(std::move(work));
}

QCoro::Task<void> AppDatabase::setPref(QString key, QString value)
{
    // The work carries its own copies of both texts and holds no reference into this coroutine.
    auto work = [key, value](SqlExecutor& ex) {
        ex.exec(QStringLiteral("INSERT OR REPLACE INTO local_prefs (key, value) VALUES (?, ?)"), {key, value});
    };
    co_await run(std::move(work));
}

QCoro::Task<void> AppDatabase::removePref(QString key)
{
    // A key that is not stored deletes no row and is not an error.
    auto work = [key](SqlExecutor& ex) { ex.exec(QStringLiteral("DELETE FROM local_prefs WHERE key = ?"), {key}); };
    co_await run(std::move(work));
}

// Uses the caller's executor instead of going through run(), so the entry can join the transaction
// that changes the entity and be committed or rolled back with it.
void AppDatabase::enqueueSync(SqlExecutor& ex, const QString& companyId, const QString& entity,
                              const QString& entityId)
{
    // If the new row collides with a queued one on a unique key, it takes that row's place with a
    // new created_at, in milliseconds since 1970 UTC.
    ex.exec(QStringLiteral("INSERT OR REPLACE INTO sync_queue (company_id, entity, entity_id, created_at) "
                           "VALUES (?, ?, ?, ?)"),
            {companyId, entity, entityId, QDateTime::currentMSecsSinceEpoch()});
}
