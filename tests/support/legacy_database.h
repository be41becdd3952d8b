#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class SqlExecutor;

// A database file as an older build of the program left it: the version 1
// schema with a few rows, then the upgrade steps up to the wanted version.
//
// Content (written at version 1, so later steps carry it along):
//   companies   c1 "Bodega Lima" (address "Av. Lima 123", phone "999111222"),
//               c2 "Ferreteria Sur" (deleted, address and phone empty)
//   products    p1 (c1, stock 5), p2 (c1, stock 2.5, deleted), p3 (c2, stock 7)
//   users u1 (c1); categories k1 (c1); customers cu1 (c1)
//   sales       s1 (c1, NV01-1) with item si1, s2 (c2, NV01-7)
//   inventory_movements m1 (c1, p1), m2 (c2, p3)
//   sync_queue  one row (products p1); local_prefs "session_company" = c1
class LegacyDatabase {
public:
    enum Journal { RollbackJournal, Wal };

    // Creates the file (which must not exist) at version 1 to the one before
    // AppDatabase::schemaVersion. The
    // connection stays open until close() or the destructor.
    LegacyDatabase(const QString& path, int version, Journal journal = RollbackJournal);
    ~LegacyDatabase();

    LegacyDatabase(const LegacyDatabase&) = delete;
    LegacyDatabase& operator=(const LegacyDatabase&) = delete;

    // Runs one more statement on the kept connection.
    void exec(const QString& sql, const QVariantList& args = {});
    void close();

    static constexpr int companies = 2;
    static constexpr int products = 3;
    static constexpr int sales = 2;
    static constexpr int movements = 2;

private:
    QString m_connection;
    std::unique_ptr<SqlExecutor> m_executor;
};

// Reading any database file through a read-only connection of its own.
namespace DatabaseFile {

// -1 when it cannot be read.
int userVersion(const QString& path);
// One line per table column (name, type, NOT NULL, default, pk), index
// (name, unique, columns) and foreign key, sorted: two files with the same
// schema give the same list whatever the order of their columns.
QStringList schema(const QString& path);
// Every row of every table, as text lines, sorted.
QStringList content(const QString& path);
// Rows of one query, each as "a|b|c".
QStringList rows(const QString& path, const QString& sql);
// SHA-256 of the file's bytes.
QByteArray hash(const QString& path);
// Overwrites the root page of a table with garbage, as a failing disk would
// (the file must be closed).
void damageTable(const QString& path, const QString& table);
// Octal permission bits of a file or folder ("600", "700").
QString mode(const QString& path);

} // namespace DatabaseFile
