#include "data/database_backup.h"

#include "platform/file_system.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>
#include <sqlite3.h>

namespace {

// The leading dot and the .tmp ending keep unfinished copies out of the pattern newest() searches
// for.
const QString tempPrefix = QStringLiteral(".kalmora_v");
const QString tempSuffix = QStringLiteral(".tmp");

// A read-only connection of its own, closed when it goes out of scope.
class ReadOnlyConnection {
public:
    // untouched: the file is read as it is on the disk, without -shm or
    // -wal (SQLite's immutable mode); only right when no -wal or journal
    // holds a part of it.
    explicit ReadOnlyConnection(const QString& path, bool untouched = false)
    {
        const QByteArray name = untouched
            ? QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1"
            : QFile::encodeName(path);
        const int flags = SQLITE_OPEN_READONLY | (untouched ? SQLITE_OPEN_URI : 0);
        if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~ReadOnlyConnection() { sqlite3_close(m_db); }
    sqlite3* get() const { return m_db; }
    QString error() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : m_error; }

private:
    sqlite3* m_db = nullptr;
    QString m_error;
};

// The first column of every row; false when the statement fails.
bool column(sqlite3* db, const char* sql, QStringList* out)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    int rc;
    // The loop ends on completion or on an error, and only the final code tells them apart. Rows
    // read before an error remain in out, so look() clears its table list on failure.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        *out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

QString sqliteText(sqlite3* db, const QString& what)
{
    return QStringLiteral("%1: %2 (%3)")
        .arg(what, QString::fromUtf8(sqlite3_errmsg(db)))
        .arg(sqlite3_extended_errcode(db));
}

// VACUUM INTO an empty file: a complete, consistent copy that includes
// what still sits in the -wal file.
void vacuumInto(sqlite3* db, const QString& target)
{
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &stmt, nullptr) == SQLITE_OK;
    const QByteArray name = target.toUtf8();
    // The chain stops at the first failing call, so the error thrown below describes that call.
    ok = ok && sqlite3_bind_text(stmt, 1, name.constData(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
    ok = ok && sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    if (!ok)
        throw BackupError(sqliteText(db, QStringLiteral("VACUUM INTO %1").arg(target)), sqlite3_errcode(db));
}

void quickCheck(const QString& path)
{
    ReadOnlyConnection copy(path);
    if (!copy.get())
        throw BackupError(QStringLiteral("open %1: %2").arg(path, copy.error()), SQLITE_CANTOPEN);
    QStringList result;
    if (!column(copy.get(), "PRAGMA quick_check", &result))
        throw BackupError(sqliteText(copy.get(), QStringLiteral("PRAGMA quick_check on %1").arg(path)),
                          sqlite3_errcode(copy.get()));
    // An intact database gives exactly one row, "ok"; otherwise the rows describe the problems and
    // are joined into the message.
    if (result != QStringList{QStringLiteral("ok")})
        throw BackupError(QStringLiteral("PRAGMA quick_check on %1: %2").arg(path, result.join(QLatin1Char(' '))),
                          SQLITE_CORRUPT);
}

} // namespace

DatabaseBackup::Look DatabaseBackup::look(const QString& path)
{
    Look look;
    if (!QFileInfo::exists(path))
        return look;
    // Nothing may be created beside a file that is then refused (a newer
    // build's, another program's): without a -wal or journal holding a part
    // of it, the file alone is read.
    const bool whole = QFileInfo(path + QStringLiteral("-wal")).size() == 0
        && QFileInfo(path + QStringLiteral("-journal")).size() == 0;
    ReadOnlyConnection db(path, whole);
    if (!db.get()) {
        look.error = db.error();
        return look;
    }
    QStringList version;
    if (!column(db.get(), "PRAGMA user_version", &version)
        || !column(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
                   &look.tables)) {
        look.error = sqliteText(db.get(), QStringLiteral("read-only look"));
        look.tables.clear();
        return look;
    }
    look.readable = true;
    look.version = version.value(0).toInt();
    return look;
}

QString DatabaseBackup::folderFor(const QString& path)
{
    return QFileInfo(path).absolutePath() + QStringLiteral("/backups");
}

void DatabaseBackup::removeLeftovers(const QString& path)
{
    // Hidden files are listed explicitly below because the temporaries start with a dot.
    QDir folder(folderFor(path));
    if (!folder.exists())
        return;
    // With the journal SQLite may have begun beside the copy.
    const QStringList names = folder.entryList({tempPrefix + QStringLiteral("*") + tempSuffix + QStringLiteral("*")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        folder.remove(name);
}

QString DatabaseBackup::newest(const QString& path)
{
    QDir folder(folderFor(path));
    // QDir::Time sorts by modification time, latest first, so the result depends on when a backup
    // was written and not on its version number.
    const QFileInfoList backups =
        folder.entryInfoList({QStringLiteral("kalmora_v*.db")}, QDir::Files, QDir::Time);
    return backups.isEmpty() ? QString() : backups.first().absoluteFilePath();
}

void DatabaseBackup::beforeMigrating(sqlite3* db, const QString& path, int version)
{
    const QString folder = folderFor(path);
    if (!FileSystem::createPrivateFolder(folder))
        throw BackupError(QStringLiteral("cannot create %1").arg(folder), SQLITE_CANTOPEN);
    // Must come before the new temporary is created, since its name matches the same pattern and
    // it would be removed too.
    removeLeftovers(path);
    // Version 7 gives ".kalmora_v7-" plus 32 hexadecimal digits and ".tmp". It lies in the
    // target's folder, so the final rename need not cross file systems.
    const QString temp = folder + QLatin1Char('/') + tempPrefix
        + QStringLiteral("%1-%2").arg(version).arg(QUuid::createUuid().toString(QUuid::Id128)) + tempSuffix;
    const QString target = folder + QStringLiteral("/kalmora_v%1.db").arg(version);
    // An empty private file: VACUUM INTO fills it and keeps its mode.
    if (!FileSystem::createPrivateFile(temp))
        throw BackupError(QStringLiteral("cannot create %1").arg(temp), SQLITE_CANTOPEN);
    // The order matters: the content is checked and flushed before the rename, so a damaged or
    // partly written copy does not replace a good backup.
    try {
        vacuumInto(db, temp);
        quickCheck(temp);
        if (!FileSystem::syncFile(temp))
            throw BackupError(QStringLiteral("fsync %1 failed").arg(temp), SQLITE_IOERR);
        if (!FileSystem::replaceFile(temp, target))
            throw BackupError(QStringLiteral("rename %1 to %2 failed").arg(temp, target), SQLITE_IOERR);
    } catch (...) {
        // Covers every exception from the steps above and passes the original one on to the
        // caller.
        QFile::remove(temp);
        throw;
    }
    // The rename changed the folder's entry, so the folder is synced too, after the file itself.
    // The result is not checked: the backup is already in place.
    FileSystem::syncFolder(folder);
}
