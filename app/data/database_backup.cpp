#include "data/database_backup.h"

#include "data/app_database.h"

#include "platform/file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <sqlite3.h>

namespace {
// A read-only connection of its own, closed when it goes out of scope.
class ReadOnlyConnection {
public:
    explicit ReadOnlyConnection(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr)
            != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~ReadOnlyConnection() { sqlite3_close(m_db); }
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

int userVersion(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
}

// VACUUM INTO a file that must not exist yet: a complete, consistent copy
// that includes what still sits in the -wal file.
bool vacuumInto(sqlite3* db, const QString& target)
{
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &stmt, nullptr) == SQLITE_OK;
    const QByteArray name = target.toUtf8();
    ok = ok && sqlite3_bind_text(stmt, 1, name.constData(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
    ok = ok && sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return ok;
}

bool quickCheck(const QString& path)
{
    ReadOnlyConnection copy(path);
    if (!copy.get())
        return false;
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(copy.get(), "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW
        && qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") == 0;
    sqlite3_finalize(stmt);
    return ok;
}
}

int DatabaseBackup::versionOf(const QString& path)
{
    if (!QFileInfo::exists(path))
        return 0;
    ReadOnlyConnection db(path);
    return db.get() ? userVersion(db.get()) : 0;
}

void DatabaseBackup::beforeMigrating(const QString& path)
{
    if (!QFileInfo::exists(path))
        return;
    QString temp;
    int version = 0;
    {
        ReadOnlyConnection db(path);
        if (!db.get())
            return;
        version = userVersion(db.get());
        if (version >= AppDatabase::schemaVersion)
            return;
        const QString folder = QFileInfo(path).absolutePath() + QStringLiteral("/backups");
        if (!QDir().mkpath(folder))
            return;
        temp = folder + QStringLiteral("/.kalmora_v%1-%2.tmp")
                            .arg(version)
                            .arg(QUuid::createUuid().toString(QUuid::Id128));
        if (!vacuumInto(db.get(), temp)) {
            QFile::remove(temp);
            return;
        }
    }
    const QString target = QFileInfo(temp).absolutePath() + QStringLiteral("/kalmora_v%1.db").arg(version);
    if (!quickCheck(temp) || !FileSystem::syncFile(temp)) {
        QFile::remove(temp);
        return;
    }
    QFile::remove(target);
    if (!QFile::rename(temp, target))
        QFile::remove(temp);
}
