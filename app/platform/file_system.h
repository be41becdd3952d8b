#pragma once

#include <QString>

// File operations that differ per operating system. Where the system has
// Unix modes, private means 0600 for a file and 0700 for a folder; the
// Windows per-user folders are private already.
class FileSystem {
public:
    // Flushes a file's content to the disk; false when it cannot.
    static bool syncFile(const QString& path);
    // Flushes a folder's entries (a rename, a new file) to the disk; true
    // where the system has no such call.
    static bool syncFolder(const QString& path);
    // Restricts a file to its owner (0600); false when it cannot.
    static bool makePrivate(const QString& path);
    // Restricts a folder to its owner (0700); false when it cannot.
    static bool makePrivateFolder(const QString& path);
    // Takes group and other rights off a data folder made by an earlier
    // build: the folder and every folder directly in it become 0700, the
    // files in them 0600 (links are left alone, and so is what is not this
    // user's). Two levels only: what the program keeps there (the
    // database and its companions, the log, the key, the lock, backups/).
    static void tightenFolder(const QString& folder);
    // Creates a folder with its missing parents; the folders it creates are
    // private. False when the folder is not there afterwards.
    static bool createPrivateFolder(const QString& path);
    // Creates an empty file only its owner can read and write. False when it
    // exists already or cannot be created.
    static bool createPrivateFile(const QString& path);
    // Renames from over to in one step: to is either the old file or the new
    // one, never missing, whenever the process is stopped.
    static bool replaceFile(const QString& from, const QString& to);
    // Bytes that this user may still write on the disk holding path; -1 when
    // unknown.
    static qint64 freeBytes(const QString& path);
    // Whether the disk holding path is (nearly) full.
    static bool isDiskFull(const QString& path);
};
