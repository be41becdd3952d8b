/*
 * Builds a SQLite catalogue once and hands out the folder that holds it. seededFolder returns a
 * finished folder if there is one; otherwise it has the program create an empty database in a side
 * folder, closes it, lets detail::fill write the rows, and renames the folder into place as the
 * last step, so the final name appears only after filling has succeeded. All values are computed
 * from a row's index, with no random numbers. A benchmark can therefore work out the id, barcode
 * or name of product i through the same functions that fill uses, without reading the database.
 */
#pragma once

// A catalogue the size of a large shop for the catalogue benchmarks: one
// company with its main branch, 100,000 products (each with a stock row in
// the branch, names, barcodes and SKUs; every 50th inactive), 1,000
// customers and 200,000 sales of one item each spread over 400 days. Written
// with the raw sqlite3 API in one transaction and kept in the temporary
// folder, keyed by a version and the number of products, so a second run
// starts at once. Smaller catalogues (the screens benchmark's sizes) have
// two sales per product.

#include "data/app_database.h"
#include "support/test_env.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace CatalogSeed {

// Part of the folder name. Raise it whenever the schema or the generated rows change, or
// seededFolder goes on returning the file built before the change.
constexpr int version = 3; // 3: the word index and the order index
constexpr int products = 100000;
constexpr int customers = 1000;
constexpr int sales = 200000;
constexpr int days = 400;

inline const char* companyId = "bench-company";
inline const char* branchId = "bench-branch";
inline const char* userId = "bench-user";

// The first day of sales (local midnight).
inline QDateTime firstDay()
{
    // Local time, so the stamp depends on the machine's time zone at the moment the file is built.
    return QDateTime(QDate(2024, 1, 1), QTime(0, 0));
}

// 7919 shares no factor with 10000000000, so different indexes below that modulus give different
// barcodes. Index 0 gives 7750001000003 and index 1 gives 7750001007922. The product is taken in
// 64 bits because an int would overflow from an index of about 271,000.
inline QString barcodeOf(int i)
{
    // 13 digits, unique, spread over the range like real EAN codes.
    return QStringLiteral("775%1").arg((static_cast<qint64>(i) * 7919 + 1000003) % 10000000000LL, 10, 10,
                                       QLatin1Char('0'));
}

// Padded to six digits, so text order equals index order up to 999999.
inline QString productIdOf(int i)
{
    return QStringLiteral("prod-%1").arg(i, 6, 10, QLatin1Char('0'));
}

// The parts allow at most 20 * 20 * 13 * 10 = 52,000 different names, so names repeat in the full
// catalogue and cannot identify a product; the id and barcode can.
inline QString nameOf(int i)
{
    static const QStringList kinds{"Leche evaporada", "Gaseosa", "Agua mineral", "Galletas", "Fideos",
                                   "Aceite vegetal", "Arroz extra", "Azucar rubia", "Detergente", "Jabon",
                                   "Yogurt bebible", "Cerveza", "Chocolate", "Atun en trozos", "Mantequilla",
                                   "Queso fresco", "Pan de molde", "Cafe instantaneo", "Te filtrante",
                                   "Harina preparada"};
    static const QStringList brands{"Gloria", "Coca Cola", "Inca Kola", "Alicorp", "Donofrio", "Laive",
                                    "Pilsen", "Cusquena", "San Luis", "Field", "Costa", "Nestle", "Bimbo",
                                    "Molitalia", "Primor", "Ariel", "Bolivar", "Sapolio", "Pepsi", "Guarana"};
    static const QStringList sizes{"250 ml", "500 ml", "1 L", "1.5 L", "2 L", "3 L", "100 g",
                                   "250 g", "500 g", "1 kg", "5 kg", "pack x6", "caja x12"};
    static const QStringList variants{"", " clasico", " light", " sin azucar", " vainilla", " fresa",
                                      " chocolate", " familiar", " economico", " premium"};
    // Mixed so that neighbours differ in every part.
    const int k = i % kinds.size();
    // Adding i / 20 shifts the pairing of kind and brand after each round of kinds. Index 25 takes
    // kind 5, brand (1 + 25) % 20 = 6, size 3 and variant 8.
    const int b = (i / kinds.size() + i) % brands.size();
    const int s = (i / 7) % sizes.size();
    const int v = (i / 3) % variants.size();
    // A variant brings its own leading space, so the empty one leaves no blank at the end.
    return kinds[k] + QLatin1Char(' ') + brands[b] + QLatin1Char(' ') + sizes[s] + variants[v];
}

namespace detail {

// Accepts DONE and ROW besides OK because run() passes it the result of sqlite3_step. The message
// comes from the connection, so it has to be called before another call on db replaces it.
inline void check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

// Owns one prepared statement that is bound and run again for each row. Parameters count from 1,
// and the binders return the object so calls can be chained. Objects must be gone before
// sqlite3_close, which refuses to close a connection with open statements; the blocks in fill see
// to that.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db) { check(db, sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr)); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement& text(int i, const QString& v)
    {
        const QByteArray utf8 = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone when
        // this method returns. An empty string is stored as empty text; NULL takes a call of
        // null().
        check(m_db, sqlite3_bind_text(m_stmt, i, utf8.constData(), utf8.size(), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& real(int i, double v)
    {
        check(m_db, sqlite3_bind_double(m_stmt, i, v));
        return *this;
    }
    Statement& null(int i)
    {
        check(m_db, sqlite3_bind_null(m_stmt, i));
        return *this;
    }
    Statement& whole(int i, qint64 v)
    {
        check(m_db, sqlite3_bind_int64(m_stmt, i, v));
        return *this;
    }
    void run()
    {
        check(m_db, sqlite3_step(m_stmt));
        // Reset makes the statement ready for the next row but keeps its bindings, so a parameter
        // not bound again silently repeats the previous row's value.
        sqlite3_reset(m_stmt);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

inline void exec(sqlite3* db, const char* sql)
{
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

// The parameters products and sales hide the constants of the same names, so the loops below
// follow the requested size, while customers and days stay fixed. The file must already have the
// schema.
inline void fill(const QString& file, int products, int sales)
{
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error here, not a new database with no
    // tables.
    check(db, sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr));
    // One transaction for all rows; otherwise SQLite would commit every insert by itself, which is
    // far slower.
    exec(db, "BEGIN");
    const qint64 stamp = firstDay().toMSecsSinceEpoch();
    {
        Statement company(db, "INSERT INTO companies (id, name, receipt_series, receipt_next_number, updated_at) "
                              "VALUES (?, 'Minimarket La Esquina', 'NV01', ?, ?)");
        // Sales are numbered from 1 to sales, so the next receipt is sales + 1.
        company.text(1, companyId).whole(2, sales + 1).whole(3, stamp).run();
        Statement branch(db, "INSERT INTO branches (id, company_id, name, is_main, updated_at) VALUES (?, ?, "
                             "'Principal', 1, ?)");
        branch.text(1, branchId).text(2, companyId).whole(3, stamp).run();
        Statement user(db, "INSERT INTO users (id, company_id, name, username, password_hash, salt, role, "
                           "updated_at) VALUES (?, ?, 'Rosa Quispe', 'rosa', 'x', 'x', 'vendedor', ?)");
        user.text(1, userId).text(2, companyId).whole(3, stamp).run();
    }
    {
        Statement product(db, "INSERT INTO products (id, company_id, barcode, sku, name, cost_price, sale_price, "
                              "wholesale_price, wholesale_min_qty, stock, min_stock, active, updated_at, synced) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)");
        Statement stock(db, "INSERT INTO product_stocks (id, company_id, product_id, branch_id, stock, updated_at, "
                            "synced) VALUES (?, ?, ?, ?, ?, ?, 1)");
        for (int i = 0; i < products; ++i) {
            const QString id = productIdOf(i);
            // Runs from 1.50 to 101.25 and repeats every 400 products. The sales loop uses the
            // same formula, and the two have to stay equal for sale prices to match the catalogue.
            const double price = 1.5 + (i % 400) * 0.25;
            const double onHand = (i * 37) % 120;
            // Every third product has a wholesale price 10% lower from 6 units on, and every tenth
            // a minimum stock of 5. Product 30 costs 6.30, sells at 9.00 or 8.10 wholesale, and
            // has 1110 % 120 = 30 in stock.
            product.text(1, id)
                .text(2, companyId)
                .text(3, barcodeOf(i))
                .text(4, QStringLiteral("SKU-%1").arg(i, 6, 10, QLatin1Char('0')))
                .text(5, nameOf(i))
                .real(6, price * 0.7)
                .real(7, price)
                .real(8, i % 3 == 0 ? price * 0.9 : 0.0)
                .real(9, i % 3 == 0 ? 6.0 : 0.0)
                .real(10, onHand)
                .real(11, i % 10 == 0 ? 5.0 : 0.0)
                .whole(12, i % 50 == 0 ? 0 : 1)
                .whole(13, stamp)
                .run();
            // The id joins product and branch, as in prod-000030:bench-branch, and the quantity
            // repeats the one in the product row.
            stock.text(1, id + QLatin1Char(':') + QString::fromLatin1(branchId))
                .text(2, companyId)
                .text(3, id)
                .text(4, branchId)
                .real(5, onHand)
                .whole(6, stamp)
                .run();
        }
    }
    static const QStringList first{"Ana", "Luis", "Rosa", "Carlos", "Maria", "Jorge", "Lucia", "Pedro",
                                   "Carmen", "Miguel", "Julia", "Jose", "Elena", "Victor", "Sofia", "Raul"};
    static const QStringList last{"Quispe", "Flores", "Sanchez", "Rojas", "Torres", "Diaz", "Huaman",
                                  "Mamani", "Vargas", "Castillo", "Ramos", "Chavez", "Mendoza", "Cruz"};
    // Kept so that the sales can copy the name; position c belongs to cust-c.
    QStringList customerNames;
    {
        Statement customer(db, "INSERT INTO customers (id, company_id, doc_type, doc_number, is_wholesale, name, "
                               "phone, updated_at, synced) VALUES (?, ?, 'DNI', ?, ?, ?, ?, ?, 1)");
        for (int i = 0; i < customers; ++i) {
            const QString name = first[i % first.size()] + QLatin1Char(' ') + last[(i / 3) % last.size()] +
                                 QLatin1Char(' ') + last[(i / 7) % last.size()];
            customerNames << name;
            customer.text(1, QStringLiteral("cust-%1").arg(i))
                .text(2, companyId)
                .text(3, QStringLiteral("%1").arg(40000000 + i * 17))
                .whole(4, i % 20 == 0 ? 1 : 0)
                .text(5, name)
                .text(6, QStringLiteral("9%1").arg(10000000 + i * 31))
                .whole(7, stamp)
                .run();
        }
    }
    {
        Statement sale(db, "INSERT INTO sales (id, company_id, user_id, user_name, customer_id, customer_name, "
                           "customer_doc, branch_id, branch_name, series, number, date, subtotal, tax, discount, "
                           "total, price_type, payment_method, amount_paid, change_given, status, updated_at, synced) "
                           "VALUES (?, ?, ?, 'Rosa Quispe', ?, ?, ?, ?, 'Principal', 'NV01', ?, ?, ?, ?, 0, ?, "
                           "'publico', ?, ?, ?, ?, ?, 1)");
        Statement item(db, "INSERT INTO sale_items (id, company_id, sale_id, product_id, product_name, barcode, "
                           "quantity, unit_price, total, updated_at, synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)");
        static const QStringList methods{"Efectivo", "Yape", "Plin", "Tarjeta", "Transferencia"};
        // 400 days are 34,560,000,000 ms, more than an int holds.
        const qint64 span = static_cast<qint64>(days) * 86400000LL;
        for (int i = 0; i < sales; ++i) {
            const QString id = QStringLiteral("sale-%1").arg(i, 6, 10, QLatin1Char('0'));
            // Multiplying before dividing keeps the spacing even: with 200,000 sales one falls
            // every 172,800 ms. Fewer sales still cover the whole span.
            const qint64 date = stamp + span * i / sales;
            // 7717 shares no factor with 100,000, so the full catalogue's 200,000 sales reach each
            // product exactly twice. The int product holds up to about 278,000 sales; more would
            // need 64 bits.
            const int p = (i * 7717) % products;
            const double quantity = 1 + i % 4;
            const double price = 1.5 + (p % 400) * 0.25;
            const double total = quantity * price;
            // Only every fifth sale names a customer, and since 1000 is a multiple of 5, c is then
            // one too: just 200 customers, cust-0, cust-5 and so on, have sales. The payment
            // method also turns over every 5, so named sales all take the first one.
            const bool named = i % 5 == 0;
            const int c = i % customers;
            sale.text(1, id).text(2, companyId).text(3, userId);
            // NULL has to be bound explicitly, or the customer of an earlier sale would stay in
            // the statement.
            if (named)
                sale.text(4, QStringLiteral("cust-%1").arg(c));
            else
                sale.null(4);
            // The total includes the tax: subtotal is total / 1.18 and tax is the rest, so the two
            // add up to it. Two units at 81.75 make 163.50, split into about 138.56 and 24.94. The
            // document number repeats the formula of the customers loop.
            sale.text(5, named ? customerNames[c] : QStringLiteral("Cliente varios"))
                .text(6, named ? QStringLiteral("DNI %1").arg(40000000 + c * 17) : QString(""))
                .text(7, branchId)
                .whole(8, i + 1)
                .whole(9, date)
                .real(10, total / 1.18)
                .real(11, total - total / 1.18)
                .real(12, total)
                .text(13, methods[i % methods.size()])
                .real(14, total)
                .real(15, 0)
                .text(16, i % 97 == 0 ? QStringLiteral("anulada") : QStringLiteral("emitida"))
                .whole(17, date)
                .run();
            // Name, barcode and price are derived again from p, so they agree with the product
            // row. With one item per sale, its total is the sale's.
            item.text(1, QStringLiteral("item-%1").arg(i, 6, 10, QLatin1Char('0')))
                .text(2, companyId)
                .text(3, id)
                .text(4, productIdOf(p))
                .text(5, nameOf(p))
                .text(6, barcodeOf(p))
                .real(7, quantity)
                .real(8, price)
                .real(9, total)
                .whole(10, date)
                .run();
        }
    }
    exec(db, "COMMIT");
    // Moves what is in the write-ahead log into the main file and empties the log. It has to
    // follow COMMIT, as a checkpoint cannot run inside the writing transaction.
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
}

} // namespace detail

// The folder of the seeded database file, made on first use.
inline QString seededFolder(int productCount = products)
{
    // Two sales per product, at most the large catalogue's 200,000.
    const int saleCount = productCount >= products ? sales : productCount * 2;
    // Only the full size goes without a suffix; 5000 products end in _v3_5000, so sizes do not
    // share a file.
    const QString folder = QDir::tempPath() + QStringLiteral("/kalmora_bench_catalog_v%1").arg(version) +
                           (productCount == products ? QString() : QStringLiteral("_%1").arg(productCount));
    if (QFile::exists(folder + QStringLiteral("/kalmora.db")))
        return folder;
    const QString building = folder + QStringLiteral(".building");
    // Clears what an interrupted build may have left.
    QDir(building).removeRecursively();
    // The schema comes from the program itself.
    runTask(testDatabase().initAt(building));
    // Closed before fill opens the file through a connection of its own. After a build
    // testDatabase() is left closed, and the caller has to open it on the returned folder.
    runTask(testDatabase().close());
    detail::fill(building + QStringLiteral("/kalmora.db"), productCount, saleCount);
    // A folder without the database file may still be there, and the rename needs the name to be
    // free.
    QDir(folder).removeRecursively();
    if (!QDir().rename(building, folder))
        throw std::runtime_error("cannot move the seeded database into place");
    return folder;
}

} // namespace CatalogSeed
