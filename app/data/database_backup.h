#pragma once

#include "core/errors.h"

#include <QString>
#include <QStringList>

struct sqlite3;

// The pre-upgrade backup failed; text() is the technical reason, code() the
// SQLite result code (0 when the failure was not SQLite's).
class BackupError : public AppError {
public:
    BackupError(const QString& detail, int code) : AppError(detail), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// Copies an old database aside before its schema is upgraded, and looks at
// a file without changing it.
class DatabaseBackup {
public:
    // What a read-only connection sees of a file; it creates no -wal or
    // -shm beside it. Over a hot journal (a writer stopped mid-write) it
    // cannot read: only a read-write connection can roll the journal back.
    struct Look {
        bool readable = false;
        int version = 0;
        QStringList tables;
        QString error;
    };
    static Look look(const QString& path);

    // Writes backups/kalmora_v<version>.db from the connection db has open on
    // path (so a hot journal has been rolled back and commits still in the
    // -wal file are included): VACUUM INTO a new private temporary file,
    // PRAGMA quick_check on the copy, fsync, and a rename over the old
    // backup of that version, which stays until the rename replaces it.
    // Throws BackupError when any step fails; the temporary is removed.
    static void beforeMigrating(sqlite3* db, const QString& path, int version);
    // Removes the temporaries of backups that were stopped half-way.
    static void removeLeftovers(const QString& path);
    // The newest backups/kalmora_v*.db beside path, or an empty text.
    static QString newest(const QString& path);
    static QString folderFor(const QString& path);
};
