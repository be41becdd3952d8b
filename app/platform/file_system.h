#pragma once

#include <QString>

class FileSystem {
public:
    // Flushes a file's content to the disk; false when it cannot.
    static bool syncFile(const QString& path);
    // Restricts a file to its owner (0600); false when it cannot.
    static bool makePrivate(const QString& path);
};
