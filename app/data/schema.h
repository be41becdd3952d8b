#pragma once

#include <QStringList>

class SqlExecutor;

// The schema of version 8 and the steps that bring an older file up to it.
// Both run inside the caller's transaction.
class Schema {
public:
    static void create(SqlExecutor& ex);
    // Runs every step above the given version, in order.
    static void upgrade(SqlExecutor& ex, int fromVersion);
    // One step (2 to 8) on a file of the version just below it.
    static void runStep(SqlExecutor& ex, int step);
    // The tables every version of the file has had since version 1: a file
    // that lacks one of them was not made by this program.
    static QStringList baseTables();
};
