/*
 * Builds SQLite files as an older schema version would hold them, and inspects files from outside
 * the program's own connection. LegacyDatabase creates the version 1 tables and rows, then runs
 * the real Schema steps up to the wanted version, so the rows pass through the same conversions as
 * a user's data. The DatabaseFile functions open the file read-only and return its structure or
 * content as text lines that can be compared before and after a migration. Call close() on the
 * LegacyDatabase before hashing or damaging its file, so that pending commits have reached it.
 */
#include "support/legacy_database.h"

#include "data/app_database.h"
#include "data/schema.h"
#include "data/sql_executor.h"

#include <QCryptographicHash>
#include <QFile>
#include <sys/stat.h>
#include <QSqlError>
#include <QUuid>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// The version 8 tables without what steps 2 to 7 added: no suppliers,
// branches or product_stocks; no products.supplier_id, wholesale_price,
// wholesale_min_qty; no sales.branch_id, branch_name, price_type; no
// inventory_movements.branch_id; no companies.logo or seller permissions; no
// customers.is_wholesale.
const char* const version1Schema = R"(
CREATE TABLE companies (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  legal_name TEXT NOT NULL DEFAULT '',
  ruc TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  currency_symbol TEXT NOT NULL DEFAULT 'S/',
  tax_rate REAL NOT NULL DEFAULT 18.0,
  tax_name TEXT NOT NULL DEFAULT 'IGV',
  prices_include_tax INTEGER NOT NULL DEFAULT 1,
  receipt_series TEXT NOT NULL DEFAULT 'NV01',
  receipt_next_number INTEGER NOT NULL DEFAULT 1,
  receipt_footer TEXT NOT NULL DEFAULT 'Gracias por su compra',
  printer_name TEXT NOT NULL DEFAULT '',
  sync_url TEXT NOT NULL DEFAULT '',
  sync_api_key TEXT NOT NULL DEFAULT '',
  sync_auto INTEGER NOT NULL DEFAULT 0,
  last_pull_at INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  username TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  salt TEXT NOT NULL,
  role TEXT NOT NULL DEFAULT 'vendedor',
  active INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX idx_users_company_username ON users (company_id, username);
CREATE TABLE categories (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE products (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  category_id TEXT,
  barcode TEXT NOT NULL DEFAULT '',
  sku TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  cost_price REAL NOT NULL DEFAULT 0,
  sale_price REAL NOT NULL DEFAULT 0,
  stock REAL NOT NULL DEFAULT 0,
  min_stock REAL NOT NULL DEFAULT 0,
  active INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_products_company_barcode ON products (company_id, barcode);
CREATE INDEX idx_products_company_name ON products (company_id, name);
CREATE TABLE customers (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  doc_type TEXT NOT NULL DEFAULT 'DNI',
  doc_number TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE sales (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  user_id TEXT NOT NULL,
  user_name TEXT NOT NULL DEFAULT '',
  customer_id TEXT,
  customer_name TEXT NOT NULL DEFAULT '',
  customer_doc TEXT NOT NULL DEFAULT '',
  series TEXT NOT NULL,
  number INTEGER NOT NULL,
  date INTEGER NOT NULL,
  subtotal REAL NOT NULL,
  tax REAL NOT NULL,
  discount REAL NOT NULL DEFAULT 0,
  total REAL NOT NULL,
  payment_method TEXT NOT NULL DEFAULT 'Efectivo',
  amount_paid REAL NOT NULL DEFAULT 0,
  change_given REAL NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'emitida',
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_sales_company_date ON sales (company_id, date);
CREATE TABLE sale_items (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  sale_id TEXT NOT NULL REFERENCES sales(id),
  product_id TEXT NOT NULL,
  product_name TEXT NOT NULL,
  barcode TEXT NOT NULL DEFAULT '',
  quantity REAL NOT NULL,
  unit_price REAL NOT NULL,
  total REAL NOT NULL,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_sale_items_sale ON sale_items (sale_id);
CREATE TABLE inventory_movements (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  product_id TEXT NOT NULL,
  type TEXT NOT NULL,
  quantity REAL NOT NULL,
  stock_after REAL NOT NULL,
  reference TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  date INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_movements_product ON inventory_movements (product_id, date);
CREATE TABLE sync_queue (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  company_id TEXT NOT NULL,
  entity TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX idx_sync_entity ON sync_queue (entity, entity_id);
CREATE TABLE local_prefs (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)";

// Small but varied data for the migration steps. Company c2 is marked deleted yet still has a live
// product, sale and movement, and product p2 is deleted with a fractional stock of 2.5. The
// figures agree: sale s1 has 2 x 4.5 = 9.0, which is 7.63 + 1.37, and its movement of -2 leaves
// the 5 that product p1 has in stock. Sale s2 names a user u2 that has no row, which the schema
// allows because user_id is no foreign key. Parents come before the rows that reference them, so
// the script also runs with foreign keys enforced.
const char* const version1Rows = R"(
INSERT INTO companies (id, name, address, phone, updated_at) VALUES ('c1', 'Bodega Lima', 'Av. Lima 123', '999111222', 1000);
INSERT INTO companies (id, name, updated_at, deleted) VALUES ('c2', 'Ferreteria Sur', 1000, 1);
INSERT INTO users (id, company_id, name, username, password_hash, salt, role, updated_at)
  VALUES ('u1', 'c1', 'Ana', 'ana', 'hash', 'salt', 'admin', 1000);
INSERT INTO categories (id, company_id, name, updated_at) VALUES ('k1', 'c1', 'Abarrotes', 1000);
INSERT INTO products (id, company_id, category_id, barcode, name, sale_price, stock, updated_at)
  VALUES ('p1', 'c1', 'k1', '7750001', 'Arroz 1kg', 4.5, 5, 1000);
INSERT INTO products (id, company_id, name, sale_price, stock, updated_at, deleted)
  VALUES ('p2', 'c1', 'Azucar 1kg', 3.8, 2.5, 1000, 1);
INSERT INTO products (id, company_id, name, sale_price, stock, updated_at)
  VALUES ('p3', 'c2', 'Clavos 1kg', 9.0, 7, 1000);
INSERT INTO customers (id, company_id, doc_number, name, updated_at) VALUES ('cu1', 'c1', '12345678', 'Luis', 1000);
INSERT INTO sales (id, company_id, user_id, user_name, series, number, date, subtotal, tax, total, amount_paid, updated_at)
  VALUES ('s1', 'c1', 'u1', 'Ana', 'NV01', 1, 1700000000000, 7.63, 1.37, 9.0, 10.0, 1000);
INSERT INTO sale_items (id, company_id, sale_id, product_id, product_name, quantity, unit_price, total, updated_at)
  VALUES ('si1', 'c1', 's1', 'p1', 'Arroz 1kg', 2, 4.5, 9.0, 1000);
INSERT INTO sales (id, company_id, user_id, series, number, date, subtotal, tax, total, updated_at)
  VALUES ('s2', 'c2', 'u2', 'NV01', 7, 1700000100000, 15.25, 2.75, 18.0, 1000);
INSERT INTO inventory_movements (id, company_id, product_id, type, quantity, stock_after, date, updated_at)
  VALUES ('m1', 'c1', 'p1', 'venta', -2, 5, 1700000000000, 1000);
INSERT INTO inventory_movements (id, company_id, product_id, type, quantity, stock_after, date, updated_at)
  VALUES ('m2', 'c2', 'p3', 'inicial', 7, 7, 1600000000000, 1000);
INSERT INTO sync_queue (company_id, entity, entity_id, created_at) VALUES ('c1', 'products', 'p1', 1000);
INSERT INTO local_prefs (key, value) VALUES ('session_company', 'c1');
)";

// A read-only connection of its own, closed when it goes out of scope.
class ReadOnly {
public:
    explicit ReadOnly(const QString& path)
    {
        // Without the create flag a missing file is an error here, not a new empty database.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr)
            != SQLITE_OK) {
            // SQLite gives back a handle even when opening fails. It must be closed here, because
            // the destructor does not run for an object whose constructor throws, and the message
            // is copied first because it belongs to the handle.
            const std::string message = sqlite3_errmsg(m_db);
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + path.toStdString() + ": " + message);
        }
        sqlite3_busy_timeout(m_db, 5000); // the program may be writing it
    }
    ~ReadOnly() { sqlite3_close(m_db); }

    // Gives the result as text, one list per row. An SQL that does not compile throws; a query
    // without results gives an empty list.
    QList<QStringList> query(const QString& sql) const
    {
        sqlite3_stmt* stmt = nullptr;
        // A failed prepare leaves stmt null, so there is nothing to finalize before the throw.
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("bad query: ") + sqlite3_errmsg(m_db));
        QList<QStringList> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                // SQLite returns a null pointer for an SQL NULL; writing it as "NULL" keeps it
                // apart from an empty string when lines are compared. The text is copied because
                // the pointer is good only until the next step.
                row << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            rows << row;
        }
        // An open statement would keep the connection from closing.
        sqlite3_finalize(stmt);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

// Leaves out SQLite's own tables, such as the sqlite_sequence that the AUTOINCREMENT column of
// sync_queue brings along.
QStringList tables(const ReadOnly& db)
{
    QStringList names;
    for (const QStringList& r : db.query(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name")))
        names << r.first();
    return names;
}

} // namespace

// Qt keeps connections in a global list by name, and adding a name again replaces the earlier one.
// The random part lets several legacy databases be open together.
LegacyDatabase::LegacyDatabase(const QString& path, int version, Journal journal)
    : m_connection(QStringLiteral("legacy-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // The current version is refused as well: a file of that version would leave no step to
    // migrate.
    if (version < 1 || version >= AppDatabase::schemaVersion)
        throw std::invalid_argument("legacy versions are 1 to the one before the current");
    // The scripts create tables from nothing, so they need a new file; this also keeps an existing
    // one from being changed.
    if (QFile::exists(path))
        throw std::invalid_argument("legacy database file exists already");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    m_executor = std::make_unique<SqlExecutor>(db);
    // This comes before the scripts so that their commits go to the log as well. Any other journal
    // value leaves SQLite's default mode.
    if (journal == Wal) {
        // Commits stay in the -wal file until the connection closes.
        m_executor->scalar(QStringLiteral("PRAGMA journal_mode = WAL"));
        // By default SQLite copies the log into the main file once it reaches 1000 pages; 0 turns
        // that off.
        m_executor->exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    }
    // The rows go in before the steps run, so that each step has old data to convert and not just
    // empty tables.
    m_executor->execScript(QString::fromUtf8(version1Schema));
    m_executor->execScript(QString::fromUtf8(version1Rows));
    // Version 1 runs no step; version 4 runs 2, 3 and 4, in that order.
    for (int step = 2; step <= version; ++step)
        Schema::runStep(*m_executor, step);
    m_executor->exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

LegacyDatabase::~LegacyDatabase()
{
    close();
}

void LegacyDatabase::exec(const QString& sql, const QVariantList& args)
{
    // Usable only until close(), which releases the executor.
    m_executor->exec(sql, args);
}

void LegacyDatabase::close()
{
    // Makes a second call harmless, such as the destructor's after a test has closed the database
    // itself.
    if (!m_executor)
        return;
    // The order matters. Closing the last connection moves the log into the main file, and the
    // executor goes before removeDatabase() because Qt warns of a connection still in use while a
    // QSqlDatabase for it remains.
    m_executor->database().close();
    m_executor.reset();
    QSqlDatabase::removeDatabase(m_connection);
}

int DatabaseFile::userVersion(const QString& path)
{
    const auto rows = ReadOnly(path).query(QStringLiteral("PRAGMA user_version"));
    // A file whose version was never set gives 0, which is different from the -1 for no answer at
    // all.
    return rows.isEmpty() ? -1 : rows.first().first().toInt();
}

// Describes each table by its columns, indexes and foreign keys, one line each. Column positions
// are left out and the lines are sorted, so a table that got a column through ALTER TABLE compares
// equal to one created with that column elsewhere.
QStringList DatabaseFile::schema(const QString& path)
{
    ReadOnly db(path);
    QStringList lines;
    for (const QString& table : tables(db)) {
        for (const QStringList& c : db.query(
                 QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('%1')")
                     .arg(table)))
            lines << QStringLiteral("column %1.%2 %3 notnull=%4 default=%5 pk=%6")
                         .arg(table, c[0], c[1], c[2], c[3], c[4]);
        for (const QStringList& i :
             db.query(QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list('%1')").arg(table))) {
            QStringList columns;
            // The order of columns is part of what an index is, so it follows seqno and is not
            // sorted: "index idx_users_company_username on users (company_id,username) unique=1".
            for (const QStringList& k :
                 db.query(QStringLiteral("SELECT name FROM pragma_index_info('%1') ORDER BY seqno").arg(i[0])))
                columns << k[0];
            lines << QStringLiteral("index %1 on %2 (%3) unique=%4").arg(i[0], table, columns.join(','), i[1]);
        }
        // The company of a user, for example, gives "foreign key users.company_id ->
        // companies(id)".
        for (const QStringList& f : db.query(
                 QStringLiteral("SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list('%1')").arg(table)))
            lines << QStringLiteral("foreign key %1.%2 -> %3(%4)").arg(table, f[0], f[1], f[2]);
    }
    lines.sort();
    return lines;
}

// Turns each row of each table into one line, such as "local_prefs:session_company|c1". The
// sorting hides the order of rows, but the values follow the order of the columns, so unlike
// schema() this also differs when two files have the same columns in another order.
QStringList DatabaseFile::content(const QString& path)
{
    ReadOnly db(path);
    QStringList lines;
    for (const QString& table : tables(db)) {
        for (const QStringList& r : db.query(QStringLiteral("SELECT * FROM \"%1\"").arg(table)))
            lines << table + QLatin1Char(':') + r.join(QLatin1Char('|'));
    }
    lines.sort();
    return lines;
}

QStringList DatabaseFile::rows(const QString& path, const QString& sql)
{
    QStringList lines;
    // The lines keep the order that the SQL asks for. query() returns a list of its own, so the
    // loop does not depend on the temporary connection.
    for (const QStringList& r : ReadOnly(path).query(sql))
        lines << r.join(QLatin1Char('|'));
    return lines;
}

// Covers the main file only: commits that are still in a -wal file do not change the result. A
// file that cannot be opened gives an empty array, which no real hash equals.
QByteArray DatabaseFile::hash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash sha(QCryptographicHash::Sha256);
    sha.addData(&file);
    return sha.result().toHex();
}

// Overwrites the root page of one table and leaves the other pages and the file size as they are,
// so the database still opens and lists its tables but fails when this table is read.
void DatabaseFile::damageTable(const QString& path, const QString& table)
{
    int page = 0;
    int pageSize = 0;
    {
        // The block closes the connection before the file is written directly.
        ReadOnly db(path);
        const auto root = db.query(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table));
        if (root.isEmpty())
            throw std::runtime_error("no table " + table.toStdString());
        page = root.first().first().toInt();
        pageSize = db.query(QStringLiteral("PRAGMA page_size")).first().first().toInt();
    }
    QFile file(path);
    // Pages count from 1: page 3 with 4096-byte pages starts at byte 8192. The cast comes before
    // the product so that it cannot overflow an int. ReadWrite is needed because WriteOnly alone
    // would empty the file.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(qint64(page - 1) * pageSize))
        throw std::runtime_error("cannot write " + path.toStdString());
    QByteArray garbage(pageSize, '\0');
    // A fixed pattern damages the page in the same way on each run. It starts with 11, 48, 85, and
    // 11 is not one of the type bytes (2, 5, 10, 13) that a b-tree page can begin with.
    for (int i = 0; i < pageSize; ++i)
        garbage[i] = char((i * 37 + 11) & 0xff);
    file.write(garbage);
}

QString DatabaseFile::mode(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    // The mask drops the file type bits and base 8 gives the usual notation: a regular file with
    // mode 0100600 yields "600".
    return QString::number(info.st_mode & 0777, 8);
}
