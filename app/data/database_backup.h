#pragma once

#include <QString>

// Copies an old database aside before its schema is upgraded.
class DatabaseBackup {
public:
    // Writes backups/kalmora_vN.db next to the file when the file exists and
    // its version N is below 8. Failures are ignored: the upgrade goes on.
    static void beforeMigrating(const QString& path);
    // The user_version of a file read through a read-only connection; 0 when
    // absent or unreadable.
    static int versionOf(const QString& path);
};
