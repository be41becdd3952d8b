/*
 * Opens, guards and closes the shop's SQLite file. init() takes the instance lock and makes a
 * missing file; like initAt(), it then goes through open(), which runs openOnThread() on the
 * database thread and opens two read lanes before it sets m_open. Damage found later sets
 * m_damaged, and executor() then refuses to hand out the connection. A start-up check may be left
 * for after the opening, with writes waiting on a gate until it ends. Closing lets those writes
 * go, closes the lanes, then the main connection, and releases the lock last.
 */
#include "data/app_database.h"

#include "data/database_backup.h"
#include "data/integrity_watch.h"
#include "data/read_lane.h"
#include "data/schema.h"
#include "data/startup_check.h"
#include "platform/app_folders.h"
#include "platform/file_system.h"
#include "platform/instance_lock.h"
#include "platform/technical_log.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>
#include <mutex>
#include <set>
#include <sqlite3.h>

namespace {
// The databases alive in the process, for the shutdown at the application's end.
std::mutex liveMutex;
// Guarded by liveMutex. The pointers are not owned: the constructor enters each one and the
// destructor takes it out.
std::set<AppDatabase*> live;
} // namespace

AppDatabase::AppDatabase()
    : m_reads(std::make_unique<ReadLane>(*this)), m_counts(std::make_unique<ReadLane>(*this))
{
    const std::lock_guard lock(liveMutex);
    live.insert(this);
}

// Leaves the set before shutting down, so that shutdownAll() cannot pick up an object that is
// being destroyed. If shutdownAll() is already running, the destructor waits for it on the mutex.
// The inner block lets the mutex go before shutdown() starts.
AppDatabase::~AppDatabase()
{
    {
        const std::lock_guard lock(liveMutex);
        live.erase(this);
    }
    shutdown();
}

QString AppDatabase::notInitialised()
{
    return QStringLiteral("La base de datos no ha sido inicializada.");
}

namespace {
std::chrono::milliseconds watchInterval = std::chrono::minutes(10);
std::chrono::milliseconds watchQuiet = std::chrono::minutes(2);

QString stoppedForDamage()
{
    return QStringLiteral("La base de datos está dañada: Kalmora ya no escribe en ella.");
}
} // namespace

// Belongs on the database thread, where openOnThread() sets m_executor and closeOnThread() resets
// it. The damage test is needed besides the null test because the connection still exists after
// damage is found.
SqlExecutor& AppDatabase::executor()
{
    // Jobs posted before the damage was found do not run either.
    if (m_damaged.load())
        throw StateError(stoppedForDamage());
    if (!m_executor)
        throw StateError(notInitialised());
    return *m_executor;
}

// Made at first use. close() keeps the thread for the next opening, while shutdown() ends it.
DatabaseThread& AppDatabase::thread()
{
    if (!m_thread)
        m_thread = std::make_unique<DatabaseThread>();
    return *m_thread;
}

// Looks at the two flags alone and never at m_executor, which belongs to the database thread.
void AppDatabase::checkOpen() const
{
    if (m_damaged.load())
        throw StateError(stoppedForDamage());
    if (!m_open.load())
        throw StateError(notInitialised());
}

// Sets values shared by all databases of the process; open() passes them to the IntegrityWatch it
// builds, so set them before opening.
void AppDatabase::setIntegrityTiming(std::chrono::milliseconds interval, std::chrono::milliseconds quiet)
{
    watchInterval = interval;
    watchQuiet = quiet;
}

void AppDatabase::noteActivity()
{
    m_lastActivity = QDateTime::currentMSecsSinceEpoch();
}

// Wall-clock milliseconds since the last noteActivity(). open() calls that once, so the count
// starts at the opening.
qint64 AppDatabase::idleFor() const
{
    return QDateTime::currentMSecsSinceEpoch() - m_lastActivity.load();
}

// The low byte of an extended SQLite code is its primary code: SQLITE_CORRUPT_INDEX is 779 = 11 +
// 3 x 256, and the mask gives back 11, SQLITE_CORRUPT.
bool AppDatabase::isDamage(int code)
{
    return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

// Just the codes that mean damage stop the database; other SQL errors leave its state as it is.
void AppDatabase::noteFailure(const SqlError& e)
{
    if (isDamage(e.code()))
        reportDamage(e.detail());
}

// The handler is called from the application's event loop, by reportDamage() or runStartupCheck(),
// and only while m_damaged is still set.
void AppDatabase::onDamage(std::function<void(const DatabaseOpenError&)> handler)
{
    m_damageHandler = std::move(handler);
}

// open() fills in m_folder, so this is meaningful only from then on; init() builds the path itself
// because it needs it earlier.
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

QString logLine(const QString& folder)
{
    return QStringLiteral("\n\nEl detalle técnico está en %1.").arg(shown(TechnicalLog::filePath(folder)));
}

// Like the builders below, pairs a Spanish text that tells the user what to do with a technical
// detail; logFailure() writes both.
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

// Looks at the backups on disk when the error is built. With none, the damaged file may be all
// that is left, so the advice is to keep it and ask for help.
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
    // Path and advice go in through one two-argument arg() call, which replaces both in a single
    // pass, so a "%2" inside a path is not expanded.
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

// Damage found while the program runs: nothing more is written.
DatabaseOpenError damagedInUse(const QString& path, const QString& detail)
{
    // Has the same cause as damaged(), but that text says the file was neither opened nor written
    // to, which no longer holds once the program is working with it.
    return DatabaseOpenError(
        DatabaseOpenError::Cause::Damaged,
        QStringLiteral("La base de datos %1 está dañada.\n\n"
                       "Kalmora lo ha notado mientras trabajaba y ha dejado de escribir en ella, para no empeorar "
                       "el daño. Lo que no llegó a guardarse no está en ella. %2")
                .arg(shown(path), restoreAdvice(path))
            + logLine(QFileInfo(path).absolutePath()),
        detail);
}

// A 0-byte kalmora.db with something beside it that still holds the shop's
// data: a backup, or a -wal with the last commits (SQLite would discard a
// -wal beside an empty file).
DatabaseOpenError emptied(const QString& path, const QString& backup, bool walHoldsData)
{
    // A missing file gets here only because of a -wal: refuseEmptyWithData() looks for a backup
    // just when the 0-byte file exists.
    const bool missing = !QFileInfo::exists(path);
    const QString wal = path + QStringLiteral("-wal");
    QString found;
    if (!backup.isEmpty())
        found += QStringLiteral("\n- la copia de seguridad %1").arg(shown(backup));
    if (walHoldsData)
        found += QStringLiteral("\n- el archivo %1, que guarda lo último que se registró").arg(shown(wal));
    QString todo;
    // The -wal comes before a backup, as it may hold records made after that backup. It must also
    // stay together with its database file, so the user is told to copy both.
    if (walHoldsData)
        todo = QStringLiteral("No borre %1: cierre Kalmora, copie %2 a otra carpeta y pida ayuda a su soporte "
                              "técnico para recuperar lo que guarda.")
                   .arg(shown(wal), missing ? QFileInfo(wal).fileName()
                                            : QStringLiteral("%1 y %2 juntos").arg(QFileInfo(path).fileName(),
                                                                                  QFileInfo(wal).fileName()));
    else
        todo = QStringLiteral("Para seguir con la copia de seguridad: cierre Kalmora, guarde %1 en otra carpeta y "
                              "ponga en su lugar, con el nombre %1, la copia %2. Lo registrado después de esa copia "
                              "no estará en ella.")
                   .arg(QFileInfo(path).fileName(), shown(backup));
    // To start from zero the user moves away just what blocks it: the -wal alone when the database
    // is missing, both files when the -wal holds data, otherwise the empty file.
    return DatabaseOpenError(
        DatabaseOpenError::Cause::Emptied,
        (missing ? QStringLiteral("No se encuentra la base de datos %1, pero junto a ella hay datos de Kalmora:%2")
                 : QStringLiteral("La base de datos %1 está vacía (0 bytes), pero junto a ella hay datos de "
                                  "Kalmora:%2"))
                .arg(shown(path), found)
            + QStringLiteral("\n\nKalmora no ha creado una base de datos nueva ni ha tocado esos archivos. %1\n\n"
                             "Si quiere empezar de cero con una base de datos vacía, mueva a otra carpeta %2 y "
                             "vuelva a abrir Kalmora.")
                  .arg(todo, missing ? QFileInfo(wal).fileName()
                             : walHoldsData ? QStringLiteral("%1 y %2").arg(QFileInfo(path).fileName(),
                                                                           QFileInfo(wal).fileName())
                                            : QFileInfo(path).fileName())
            + logLine(QFileInfo(path).absolutePath()),
        QStringLiteral("0-byte %1; backup %2; -wal holds data: %3")
            .arg(path, backup.isEmpty() ? QStringLiteral("none") : backup,
                 walHoldsData ? QStringLiteral("yes") : QStringLiteral("no")));
}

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
    // Codes that settle the cause by themselves come first, so that a damaged file on a full disk
    // is still reported as damaged.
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
    // Read after the disk check, so that a failed open on a full disk asks for space and not for
    // permissions.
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
    // The text names the copy by the version the file had: version 3 gives kalmora_v3.db in the
    // backup folder.
    const QString backup = DatabaseBackup::folderFor(path) + QStringLiteral("/kalmora_v%1.db").arg(version);
    // At version 0 there was nothing to copy, so that text speaks of creating the database and
    // mentions no backup.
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

// Compares the first 16 bytes with SQLite's signature: 15 characters and a closing zero byte. A
// shorter file yields fewer bytes and does not match.
bool hasSqliteHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // let SQLite say why it cannot be read
    return file.read(16) == QByteArray("SQLite format 3", 16);
}

// Version 0 is a new, empty file; every other version has the base tables.
// No Kalmora build writes a negative version.
bool isKalmoraFile(int version, const QStringList& tables)
{
    if (version < 0)
        return false;
    // user_version is 0 in any SQLite file whose program never set it, so tables at version 0 mean
    // that the file is somebody else's.
    if (version == 0)
        return tables.isEmpty();
    // Additional tables do no harm; what counts is that no base table is absent.
    for (const QString& table : Schema::baseTables())
        if (!tables.contains(table))
            return false;
    return true;
}

const QStringList companions = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

// The new file of a first start that failed, with what SQLite began beside
// it; a -wal that holds data is never removed.
void removeDatabaseFiles(const QString& path)
{
    QFile::remove(path);
    for (const QString& suffix : companions) {
        if (suffix == QStringLiteral("-wal") && QFileInfo(path + suffix).size() > 0)
            continue;
        QFile::remove(path + suffix);
    }
}

// SQLite gives the -wal, -shm and -journal it creates the database file's
// mode, and an earlier look may have left them read-only: the file and its
// companions are made 0600 before any connection opens them.
void makeWritable(const QString& path)
{
    if (QFileInfo::exists(path))
        FileSystem::makePrivate(path);
    for (const QString& suffix : companions)
        if (QFileInfo::exists(path + suffix))
            FileSystem::makePrivate(path + suffix);
}

// A missing or 0-byte file becomes a new database, unless something beside
// it still holds the shop's data.
void refuseEmptyWithData(const QString& path)
{
    const QFileInfo info(path);
    // A file with content passes at once; openOnThread() judges what is in it.
    if (info.exists() && info.size() > 0)
        return;
    // QFileInfo gives size 0 for a file that does not exist, so one test covers an absent and an
    // empty -wal.
    const bool walHoldsData = QFileInfo(path + QStringLiteral("-wal")).size() > 0;
    // With no database file at all, a backup alone does not stop the creation: moving the empty
    // file away is how the user starts from zero, as emptied() explains.
    const QString backup = info.exists() ? DatabaseBackup::newest(path) : QString();
    if (walHoldsData || !backup.isEmpty())
        throw emptied(path, backup, walHoldsData);
}

void createDatabaseFile(const QString& path)
{
    if (FileSystem::createPrivateFile(path))
        return;
    const QString detail = QStringLiteral("cannot create %1").arg(path);
    if (FileSystem::isDiskFull(QFileInfo(path).absolutePath()))
        throw diskFull(path, detail);
    throw noPermission(QFileInfo(path).absolutePath(), detail);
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
void logFailure(const QString& folder, const DatabaseOpenError& error)
{
    // simplified() turns the line breaks of the user's text into single blanks, so that it does
    // not split the log entry.
    TechnicalLog::write(folder, error.text().simplified() + QStringLiteral(" | ") + error.detail());
}
} // namespace

void AppDatabase::shutdownAll()
{
    // Held for the whole loop, so that no database can enter or leave the set meanwhile.
    // shutdown() must therefore never take this mutex.
    const std::lock_guard lock(liveMutex);
    for (AppDatabase* database : live)
        database->shutdown();
}

void AppDatabase::closeAtExit()
{
    // Qt calls a post routine once for each time it was added, so later openings must not add it
    // again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // Called from the application's destructor, before QtSql's globals go.
    qAddPostRoutine(&AppDatabase::shutdownAll);
}

// Opens the database in the application's data folder, or returns at once when it is open. The
// folder comes first because the lock file lives in it, and the lock is taken before the database
// file is touched. A failure inside the try block releases the lock, so that a later attempt can
// take it again.
QCoro::Task<void> AppDatabase::init()
{
    if (m_open.load())
        co_return;
    const QString folder = AppFolders::dataFolder();
    if (!FileSystem::createPrivateFolder(folder)) {
        const DatabaseOpenError error = FileSystem::isDiskFull(folder)
            ? diskFull(folder, QStringLiteral("cannot create %1").arg(folder))
            : noPermission(folder, QStringLiteral("cannot create %1").arg(folder));
        // Logged without a folder, since the data folder itself could not be made.
        logFailure(QString(), error);
        throw error;
    }
    // The lock object of an earlier opening is used again unless the data folder has changed
    // since.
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
    // Files of an earlier build may be readable by others.
    FileSystem::tightenFolder(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("kalmora.db"));
    // Set only when this call makes the file: then the empty file may be removed after a failure,
    // and openOnThread() skips its own test for emptied databases.
    bool createdHere = false;
    try {
        // The lock on the file itself, so that a kalmora.db reached through
        // a link from another data folder is not opened twice: the file is
        // made first when it is missing.
        refuseEmptyWithData(path);
        if (!QFileInfo::exists(path)) {
            createDatabaseFile(path);
            createdHere = true;
        }
        if (m_lock->holdFile(path) == InstanceLock::Result::HeldElsewhere) {
            DatabaseOpenError error = alreadyOpen(folder);
            throw DatabaseOpenError(error.cause(), error.text(),
                                    QStringLiteral("%1 is held by another process").arg(path));
        }
        // TookOver is no failure: it is passed on as a sign that the earlier run did not end
        // cleanly, which makes openOnThread() ask for a check of the file.
        co_await open(folder, locked == InstanceLock::Result::TookOver, createdHere);
    } catch (const DatabaseOpenError& e) {
        // Covers failures that come before openOnThread() has its own clean-up in place. The size
        // is also 0 when that clean-up has already removed the file.
        if (createdHere && QFileInfo(path).size() == 0)
            removeDatabaseFiles(path);
        logFailure(folder, e);
        releaseLock();
        throw;
    } catch (...) {
        releaseLock();
        throw;
    }
}

// Opens the database in a given folder without taking the instance lock. With createdHere false,
// openOnThread() tests for an emptied database and makes a missing file itself.
QCoro::Task<void> AppDatabase::initAt(QString folder)
{
    if (m_open.load())
        co_return;
    if (!FileSystem::createPrivateFolder(folder))
        throw noPermission(folder, QStringLiteral("cannot create %1").arg(folder));
    try {
        co_await open(folder, false, false);
    } catch (const DatabaseOpenError& e) {
        logFailure(QDir(folder).absolutePath(), e);
        throw;
    }
}

QCoro::Task<void> AppDatabase::open(QString folder, bool uncleanStop, bool createdHere)
{
    m_folder = QDir(folder).absolutePath();
    // A mark left by an earlier opening would make executor() refuse the new one.
    m_damaged = false;
    const QString path = filePath();
    auto opening = [this, path, uncleanStop, createdHere] { openOnThread(path, uncleanStop, createdHere); };
    co_await DatabaseCall<void>(thread(), std::move(opening));
    // openOnThread() has decided by now whether the check is put off. The gate is a promise on
    // whose future writes wait until releaseWrites() finishes it.
    if (m_checkDue.load()) {
        m_writesGate = std::make_shared<QPromise<void>>();
        m_writesGate->start();
        // Raised after the gate exists, so that a write that sees the flag finds something to wait
        // on.
        m_writesHeld = true;
    }
    // The second, read-only connection for long reads, once the schema is
    // current and the file is in WAL mode.
    co_await m_reads->open(path);
    co_await m_counts->open(path);
    noteActivity();
    // Set after both lanes are open, so that checkOpen() refuses work until everything it may need
    // is there.
    m_open = true;
    m_watch = std::make_unique<IntegrityWatch>(*this, watchInterval, watchQuiet);
    closeAtExit();
}

void AppDatabase::reportDamage(const QString& detail)
{
    // exchange() lets just the first report through: several jobs failing on the same damage give
    // one log entry and one message.
    if (m_damaged.exchange(true))
        return;
    const DatabaseOpenError error = damagedInUse(filePath(), detail);
    logFailure(m_folder, error);
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is no event loop to deliver the message, but the damage is
    // already marked and logged.
    if (!app)
        return;
    // On the interface thread, from the event loop: the handler may take
    // down the screens whose job found the damage.
    // The database may be gone by then, and the handler may end it.
    std::weak_ptr<int> alive = m_alive;
    QMetaObject::invokeMethod(
        app,
        [this, alive, error] {
            // m_damaged is looked at again because close() and a new opening clear it; a message
            // that arrives after that is dropped.
            if (alive.expired() || !m_damageHandler || !m_damaged.load())
                return;
            // Called through a copy, so that the function object outlives the call even if the
            // handler ends this database or sets another handler.
            const auto handler = m_damageHandler;
            handler(error);
        },
        Qt::QueuedConnection);
}

// Waits until the start-up check is over, or returns at once without a gate. Returning does not
// mean that the file is sound: after a failed check the write goes on and is refused by
// executor().
QCoro::Task<void> AppDatabase::heldWrites()
{
    if (!m_writesGate)
        co_return;
    QFuture<void> open = m_writesGate->future();
    co_await open;
}

void AppDatabase::releaseWrites()
{
    // Lowered before the gate opens, so that new writes made by the code it resumes go straight
    // through.
    m_writesHeld = false;
    // The member is emptied before finish() runs, so a second call, such as the one in close()
    // after a finished check, finds no gate and does nothing.
    if (const std::shared_ptr<QPromise<void>> gate = std::exchange(m_writesGate, nullptr))
        gate->finish();
}

// Runs the check that openOnThread() put off. Returns true when none is due or the file is sound,
// and false when it is damaged or was closed while the check ran. Writes stay held until this ends
// or the database is closed.
QCoro::Task<bool> AppDatabase::runStartupCheck(std::function<void(int percent)> progress)
{
    if (!m_checkDue.load() || !m_open.load())
        co_return true;
    const QString path = filePath();
    // Copied before the wait, to notice afterwards that the database was opened in another folder
    // meanwhile.
    const QString folder = m_folder;
    const QStringList problems = co_await StartupCheck::run(path, std::move(progress));
    // close() clears m_checkDue, so a check that outlasts its opening finds false here and leaves
    // the present state alone.
    if (!m_checkDue.exchange(false) || !m_open.load() || folder != m_folder)
        co_return false; // closed meanwhile
    if (problems == QStringList{QStringLiteral("ok")}) {
        // Has to come before setPref(), which would otherwise wait for a gate that this very
        // coroutine is to open.
        releaseWrites();
        co_await setPref(integrityCheckPref(), today());
        co_return true;
    }
    // As the opening refuses a damaged file: nothing was written to it.
    const DatabaseOpenError error =
        damaged(path, QStringLiteral("PRAGMA quick_check: ") + problems.join(QStringLiteral("; ")));
    logFailure(m_folder, error);
    // Marked before the gate opens, or the held writes would get through to the damaged file.
    const bool first = !m_damaged.exchange(true);
    releaseWrites(); // the held writes fail: the file is damaged
    if (first && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, error] {
                if (m_damageHandler && m_damaged.load())
                    m_damageHandler(error);
            },
            Qt::QueuedConnection);
    co_return false;
}

// Ends this opening but leaves the object and its thread ready for another init(). Code that
// cannot wait on a coroutine uses shutdown().
QCoro::Task<void> AppDatabase::close()
{
    m_watch.reset();
    // Cleared before any wait, so that a start-up check still running sees that it has been
    // overtaken.
    m_checkDue = false;
    releaseWrites();
    // Kept for the lock, which is released last, and cleared for the next opening.
    const bool damaged = m_damaged.exchange(false);
    if (m_open.load()) {
        // Lowered before the first wait, so that checkOpen() turns away work that arrives while
        // the lanes are closing.
        m_open = false;
        // The read lane first: it reads the file this connection keeps.
        co_await m_counts->close();
        co_await m_reads->close();
        auto closing = [this] { closeOnThread(); };
        co_await DatabaseCall<void>(thread(), std::move(closing));
    }
    releaseLock(damaged);
}

// The counterpart of close() for the destructor and the application's end, without a coroutine. It
// also ends the thread, and it leaves m_damaged as it is. A second call finds no thread and posts
// nothing.
void AppDatabase::shutdown()
{
    m_open = false;
    m_watch.reset();
    m_checkDue = false;
    releaseWrites();
    m_counts->shutdown();
    m_reads->shutdown();
    if (m_thread) {
        // Closing goes through a job because a QtSql connection may be used only from the thread
        // that made it.
        m_thread->post([this] { closeOnThread(); });
        m_thread->stop();
        m_thread.reset();
    }
    releaseLock(m_damaged.load());
}

void AppDatabase::releaseLock(bool leaveMark)
{
    // There is no lock when the database was opened through initAt() alone.
    if (m_lock)
        m_lock->release(leaveMark);
}

// Opens the file on the database thread, judging it before changing its data: header, read-only
// look, read-write connection, check, backup, schema, and WAL mode after that. m_executor is set
// at the very end, so a failure on the way leaves no connection behind.
void AppDatabase::openOnThread(const QString& path, bool uncleanStop, bool createdHere)
{
    // On a file that init() has just made this test would misfire: a new 0-byte file beside an old
    // backup looks like an emptied database.
    if (!createdHere)
        refuseEmptyWithData(path);
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // A new file, or an empty one, becomes a new database; if that fails,
    // no file is left behind.
    const bool fresh = !info.exists() || info.size() == 0;
    // A fresh file has no header yet, so just one with content is tested.
    if (!fresh && !hasSqliteHeader(path))
        throw notKalmora(path, QStringLiteral("%1 has no SQLite header").arg(path));
    // A stopped run may leave its journal or -wal behind.
    uncleanStop = uncleanStop || QFileInfo(path + QStringLiteral("-journal")).size() > 0
        || QFileInfo(path + QStringLiteral("-wal")).size() > 0;

    makeWritable(path);

    // A first look through a read-only connection that creates nothing
    // beside the file: what the file is comes first (another program's
    // file may have any user_version), then its version, so that a file of
    // a newer build is refused before anything else reads it. Over a hot
    // journal this look cannot read; the read-write connection below rolls
    // the journal back and looks again.
    if (!fresh) {
        const DatabaseBackup::Look look = DatabaseBackup::look(path);
        if (look.readable && !isKalmoraFile(look.version, look.tables))
            throw notKalmora(path, QStringLiteral("tables %1, user_version %2")
                                       .arg(look.tables.join(QLatin1Char(',')))
                                       .arg(look.version));
        if (look.readable && look.version > schemaVersion)
            throw newer(path, look.version);
    }
    DatabaseBackup::removeLeftovers(path);

    // Reached without a file by way of initAt(); init() has made it beforehand.
    if (!info.exists())
        createDatabaseFile(path);

    // QtSql keeps connections in a registry for the whole process, so each opening gets a name of
    // its own.
    m_connectionName = QStringLiteral("kalmora-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    std::unique_ptr<SqlExecutor> executor;
    // Undoes a failed opening. QtSql wants every copy of the connection gone before
    // removeDatabase(), so the executor, which holds one, goes first and db is then overwritten
    // with an empty object. A file that had content before is kept.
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
        // SQLite waits up to 5 seconds for another connection's lock before it reports the file as
        // busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            const QSqlError error = db.lastError();
            // The native code is SQLite's number as text. Anything that is not a number becomes 0,
            // which classify() answers with a full disk or the general text.
            throw classify(error.nativeErrorCode().toInt(), path, QStringLiteral("open: ") + error.text());
        }
        executor = std::make_unique<SqlExecutor>(db);
        sqlite3* handle = executor->handle();
        // Everything up to the checks below only reads (rolling back a hot
        // journal restores the file's last commit).
        auto read = [&](const QString& sql) {
            try {
                return executor->scalar(sql);
            } catch (const SqlError& e) {
                throw classify(sqlite3_extended_errcode(handle), path, sqlDetail(e));
            }
        };
        const int version = read(QStringLiteral("PRAGMA user_version")).toInt();
        QStringList tables;
        try {
            // Names that start with sqlite_ are reserved for SQLite's own tables, such as
            // sqlite_sequence, and say nothing about whose file it is.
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
        if (version > schemaVersion)
            throw newer(path, version);
        // SQLite falls back to a read-only connection when it may not write to the file, so a
        // successful open() does not prove write access.
        if (sqlite3_db_readonly(handle, "main") == 1)
            throw classify(SQLITE_READONLY, path, QStringLiteral("%1 opens read-only").arg(path));

        // PRAGMA quick_check after a run that did not end cleanly, before an
        // upgrade, and at least once a day: a damaged file is refused before
        // anything is written to it. Beside the window (setStartupCheckBeside)
        // it runs after the opening with writes held, but before an upgrade.
        bool check = version > 0 && (uncleanStop || version < schemaVersion);
        if (version > 0 && !check) {
            // Here the version is the current one, since an older one has already asked for the
            // check and a newer one was refused, so local_prefs can be read as this schema has it.
            const QVariant day =
                read(QStringLiteral("SELECT value FROM local_prefs WHERE key = '%1'").arg(integrityCheckPref()));
            check = day.toString() != today();
        }
        // Tells open() to hold writes and leaves the work to runStartupCheck(). The local flag is
        // then cleared, or today's date would be stored below for a check that has not been made.
        m_checkDue = check && m_checkBeside.load() && version == schemaVersion;
        if (m_checkDue)
            check = false;
        if (check) {
            QStringList problems;
            try {
                // A sound file answers with the single row "ok", a damaged one with a row for each
                // problem, hence the comparison with a one-item list.
                for (const QVariantMap& row : executor->select(QStringLiteral("PRAGMA quick_check")))
                    problems << row.first().toString();
            } catch (const SqlError& e) {
                throw classify(sqlite3_extended_errcode(handle), path, sqlDetail(e));
            }
            if (problems != QStringList{QStringLiteral("ok")})
                throw damaged(path, QStringLiteral("PRAGMA quick_check: ") + problems.join(QStringLiteral("; ")));
        }

        // A setting of the connection and not of the file, so each opening repeats it. SQLite
        // ignores it inside a transaction, so it comes before those below.
        executor->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        // With FULL, SQLite syncs the -wal at each commit, so a committed transaction is not lost
        // in a power cut.
        executor->exec(QStringLiteral("PRAGMA synchronous = FULL"));
        if (version > 0 && version < schemaVersion) {
            // No upgrade without a good copy of the file as it was.
            try {
                DatabaseBackup::beforeMigrating(handle, path, version);
            } catch (const BackupError& e) {
                // A copy that failed for lack of space gets the disk text, which tells the user
                // something more useful than the backup one.
                if ((e.code() & 0xff) == SQLITE_FULL || FileSystem::isDiskFull(folder))
                    throw diskFull(path, e.text());
                throw backupFailed(path, e.text());
            }
        }
        try {
            if (version < schemaVersion) {
                // user_version is rolled back with the rest, so tables and number change together:
                // a failed upgrade cannot leave the new number on the old tables.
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
            // A new database counts as checked today; without this row the next start would run
            // the check again.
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
        discard();
        throw;
    }
    m_executor = std::move(executor);
}

void AppDatabase::closeOnThread()
{
    // Every connection this object owns is closed here, on this thread.
    if (!m_executor)
        return;
    // The connection is closed and the executor's copy of it dropped before removeDatabase(),
    // which would otherwise warn that it is still in use.
    m_executor->database().close();
    m_executor.reset();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// A key without a row and a stored NULL both give nullopt. Reading does not wait for the start-up
// check; just writes are held.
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

// Key and value are taken by value because the coroutine may be suspended on the gate before it
// uses them, when references to the caller's texts could already be dangling.
QCoro::Task<void> AppDatabase::setPref(QString key, QString value)
{
    if (m_writesHeld.load())
        co_await heldWrites();
    auto work = [key, value](SqlExecutor& ex) {
        ex.exec(QStringLiteral("INSERT OR REPLACE INTO local_prefs (key, value) VALUES (?, ?)"), {key, value});
    };
    co_await run(std::move(work));
}

QCoro::Task<void> AppDatabase::removePref(QString key)
{
    if (m_writesHeld.load())
        co_await heldWrites();
    auto work = [key](SqlExecutor& ex) { ex.exec(QStringLiteral("DELETE FROM local_prefs WHERE key = ?"), {key}); };
    co_await run(std::move(work));
}

// Writes through the caller's executor, so that inside a transaction the queue entry is committed
// or rolled back together with the change it announces.
void AppDatabase::enqueueSync(SqlExecutor& ex, const QString& companyId, const QString& entity,
                              const QString& entityId)
{
    ex.exec(QStringLiteral("INSERT OR REPLACE INTO sync_queue (company_id, entity, entity_id, created_at) "
                           "VALUES (?, ?, ?, ?)"),
            {companyId, entity, entityId, QDateTime::currentMSecsSinceEpoch()});
}
