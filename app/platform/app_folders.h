#pragma once

#include <QString>

// Where this user's data lives. On the desktop it is the per-user application
// data location; KALMORA_DATA_DIR overrides it (tests, portable installs).
class AppFolders {
public:
    // The data folder, created private (0700) with its parents when missing.
    // A folder that exists (made by an earlier build, or named by
    // KALMORA_DATA_DIR) is made private too.
    static QString dataFolder();
    // The folder of the running executable (kalmora.ini may sit beside it).
    static QString executableFolder();
    static QString tempFolder();
};
