#pragma once

#include <QString>
#include <QStringList>

class SqlExecutor;

// The schema of the current version (AppDatabase::schemaVersion) and the
// steps that bring an older file up to it.
// Both run inside the caller's transaction.
class Schema {
public:
    static void create(SqlExecutor& ex);
    // Runs every step above the given version, in order.
    static void upgrade(SqlExecutor& ex, int fromVersion);
    // The indexes that only speed up reads (created when missing, on every
    // opening): they leave the version as it is, and an older program
    // reads the file as before.
    static void ensureIndexes(SqlExecutor& ex);
    // One step (2 to the current version) on a file of the version just
    // below it.
    static void runStep(SqlExecutor& ex, int step);
    // The tables every version of the file has had since version 1: a file
    // that lacks one of them was not made by this program.
    static QStringList baseTables();
    // The statement that puts the word index's entries of the products read
    // from `from` (a table, or the start of a query of the products table:
    // a fixed text of ours, never outside input), as its triggers write them.
    static QString searchEntriesOf(const QString& from);
};
