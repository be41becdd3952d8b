// The catalogue and sales paths on a large shop's database, each beside the
// same SQL through the raw sqlite3 C API on the same file:
//   byBarcode (the scan path, with the hop to the database thread and back),
//   search with one and with two words, createSale with 20 lines, and the
//   sales history of one day and of all dates.
// Ours runs inside one coroutine on the event loop, as a screen awaits it;
// the raw side reuses prepared statements and reads every column of every
// row. The table at the end gives the median of each and the ratio ours/raw.

#include "catalog_seed.h"

#include "data/app_database.h"
#include "data/product_repo.h"
#include "data/records/branch.h"
#include "data/records/user.h"
#include "data/sale_repo.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace CatalogSeed;

const QString company = QString::fromLatin1(CatalogSeed::companyId);
const QString branch = QString::fromLatin1(CatalogSeed::branchId);

// ---- the raw side --------------------------------------------------------

sqlite3* raw = nullptr;

// Owns one prepared statement on the raw connection. The bind methods return the object so that
// calls chain, and bound values survive a reset. run(), rows() and realColumn() reset the
// statement themselves, while step() leaves it on its row until reset() is called. Parameters
// count from 1, result columns from 0.
class Raw {
public:
    explicit Raw(const QString& sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        // The destructor does not run when a constructor throws, but a failed prepare leaves the
        // statement null, so there is nothing to finalize.
        if (sqlite3_prepare_v2(raw, utf8.constData(), -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(raw));
    }
    ~Raw() { sqlite3_finalize(m_stmt); }
    // Two copies would both finalize the same statement.
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    Raw& bind(int i, const QByteArray& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The QString overload depends on
        // it, since its temporary UTF-8 array is gone once that call ends.
        sqlite3_bind_text(m_stmt, i, text.constData(), text.size(), SQLITE_TRANSIENT);
        return *this;
    }
    Raw& bind(int i, const QString& text) { return bind(i, text.toUtf8()); }
    // A plain int would be ambiguous between this overload and the qint64 one, so callers pass 0.0
    // or 500.0 for real columns and a qint64 for whole ones.
    Raw& bind(int i, double v)
    {
        sqlite3_bind_double(m_stmt, i, v);
        return *this;
    }
    Raw& bind(int i, qint64 v)
    {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Raw& null(int i)
    {
        sqlite3_bind_null(m_stmt, i);
        return *this;
    }
    // The position of a result column by name (a hand-written reader knows
    // its columns), -1 when there is none.
    int column(const char* name) const
    {
        for (int c = 0; c < sqlite3_column_count(m_stmt); ++c) {
            if (qstrcmp(sqlite3_column_name(m_stmt, c), name) == 0)
                return c;
        }
        return -1;
    }
    QString text(int c) const
    {
        // For a NULL column SQLite gives a null pointer and length 0, which becomes an empty
        // QString. Columns where NULL has to stay distinct go through optionalText().
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c)),
                                 sqlite3_column_bytes(m_stmt, c));
    }
    std::optional<QString> optionalText(int c) const
    {
        if (sqlite3_column_type(m_stmt, c) == SQLITE_NULL)
            return std::nullopt;
        return text(c);
    }
    double real(int c) const { return sqlite3_column_double(m_stmt, c); }
    qint64 whole(int c) const { return sqlite3_column_int64(m_stmt, c); }
    bool step() { return sqlite3_step(m_stmt) == SQLITE_ROW; }
    void reset() { sqlite3_reset(m_stmt); }

    // Steps through every row and reads every column; returns the rows.
    int rows()
    {
        int n = 0;
        const int columns = sqlite3_column_count(m_stmt);
        while (sqlite3_step(m_stmt) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                // Reads each value by its stored type, so SQLite converts nothing. Handing the
                // result to DoNotOptimize counts as a use and keeps the read in the measured work.
                // NULL and blob values are not fetched.
                switch (sqlite3_column_type(m_stmt, c)) {
                case SQLITE_INTEGER:
                    benchmark::DoNotOptimize(sqlite3_column_int64(m_stmt, c));
                    break;
                case SQLITE_FLOAT:
                    benchmark::DoNotOptimize(sqlite3_column_double(m_stmt, c));
                    break;
                case SQLITE_TEXT:
                    benchmark::DoNotOptimize(sqlite3_column_text(m_stmt, c));
                    benchmark::DoNotOptimize(sqlite3_column_bytes(m_stmt, c));
                    break;
                default:
                    break;
                }
            }
            ++n;
        }
        // Without the reset the next iteration could not bind new values: SQLite refuses to bind
        // while a statement is in the middle of its rows.
        sqlite3_reset(m_stmt);
        return n;
    }
    void run()
    {
        // The result is kept before the reset, which makes the statement reusable even when the
        // call ends in an exception. After a failed step the reset reports the same error again,
        // so sqlite3_errmsg() still describes it.
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(raw));
    }
    double realColumn(int column = 0)
    {
        // Stays 0 when the query gives no row, so in rawCreateSale a product without a stock row
        // counts from 0.
        double v = 0;
        if (sqlite3_step(m_stmt) == SQLITE_ROW)
            v = sqlite3_column_double(m_stmt, column);
        sqlite3_reset(m_stmt);
        return v;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

void rawExec(const char* sql)
{
    if (sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(raw));
}

// The LEFT JOIN keeps products that have no stock row in the branch, and COALESCE turns their
// missing stock into 0. The branch and deleted tests belong in the ON clause: in WHERE they would
// drop those products. The branch is the first placeholder, so each statement built on this binds
// it as parameter 1.
const QString joinedRead = QStringLiteral(
    "SELECT p.*, COALESCE(ps.stock, 0) AS branch_stock FROM products p "
    "LEFT JOIN product_stocks ps ON ps.product_id = p.id AND ps.branch_id = ? AND ps.deleted = 0 ");

QString searchSql(int words)
{
    // Each word adds its own AND group, so a product must match all the words, though each may
    // match in a different column: one in the name, another in the sku. No words at all would list
    // the company's whole catalogue.
    QString sql = joinedRead + QStringLiteral("WHERE p.company_id = ? AND p.deleted = 0");
    for (int i = 0; i < words; ++i)
        sql += QStringLiteral(" AND (p.name LIKE ? OR p.barcode LIKE ? OR p.sku LIKE ?)");
    return sql + QStringLiteral(" ORDER BY p.name COLLATE NOCASE");
}

const QString historySql = QStringLiteral("SELECT * FROM sales WHERE company_id = ? AND deleted = 0");

// The records built by hand from the statement's columns: what the same
// read costs written directly on sqlite3, with the same results.
struct ProductColumns {
    // Positions looked up by name once per prepared statement, so that read() fetches by index and
    // does not compare column names for every row.
    int id, companyId, categoryId, supplierId, barcode, sku, name, description, costPrice, salePrice,
        wholesalePrice, wholesaleMinQty, minStock, active, branchStock;
    explicit ProductColumns(const Raw& q)
        : id(q.column("id")), companyId(q.column("company_id")), categoryId(q.column("category_id")),
          supplierId(q.column("supplier_id")), barcode(q.column("barcode")), sku(q.column("sku")),
          name(q.column("name")), description(q.column("description")), costPrice(q.column("cost_price")),
          salePrice(q.column("sale_price")), wholesalePrice(q.column("wholesale_price")),
          wholesaleMinQty(q.column("wholesale_min_qty")), minStock(q.column("min_stock")),
          active(q.column("active")), branchStock(q.column("branch_stock"))
    {
    }
    Product read(const Raw& q) const
    {
        Product p;
        p.id = q.text(id);
        p.companyId = q.text(companyId);
        p.categoryId = q.optionalText(categoryId);
        p.supplierId = q.optionalText(supplierId);
        p.barcode = q.text(barcode);
        p.sku = q.text(sku);
        p.name = q.text(name);
        p.description = q.text(description);
        p.costPrice = q.real(costPrice);
        p.salePrice = q.real(salePrice);
        p.wholesalePrice = q.real(wholesalePrice);
        p.wholesaleMinQty = q.real(wholesaleMinQty);
        p.minStock = q.real(minStock);
        p.active = q.whole(active) == 1;
        // The stock comes from the branch_stock alias of the join, not from a column of products,
        // so this reader only suits statements that select it.
        p.stock = q.real(branchStock);
        return p;
    }
};

// The same scheme as ProductColumns, for rows of the sales table. Of the text columns only
// customer_id keeps NULL apart from an empty text, and the date is stored as milliseconds since
// the epoch.
struct SaleColumns {
    int id, companyId, userId, userName, customerId, customerName, customerDoc, branchId, branchName, series,
        number, date, subtotal, tax, discount, total, priceType, paymentMethod, amountPaid, changeGiven, status;
    explicit SaleColumns(const Raw& q)
        : id(q.column("id")), companyId(q.column("company_id")), userId(q.column("user_id")),
          userName(q.column("user_name")), customerId(q.column("customer_id")),
          customerName(q.column("customer_name")), customerDoc(q.column("customer_doc")),
          branchId(q.column("branch_id")), branchName(q.column("branch_name")), series(q.column("series")),
          number(q.column("number")), date(q.column("date")), subtotal(q.column("subtotal")), tax(q.column("tax")),
          discount(q.column("discount")), total(q.column("total")), priceType(q.column("price_type")),
          paymentMethod(q.column("payment_method")), amountPaid(q.column("amount_paid")),
          changeGiven(q.column("change_given")), status(q.column("status"))
    {
    }
    Sale read(const Raw& q) const
    {
        Sale s;
        s.id = q.text(id);
        s.companyId = q.text(companyId);
        s.userId = q.text(userId);
        s.userName = q.text(userName);
        s.customerId = q.optionalText(customerId);
        s.customerName = q.text(customerName);
        s.customerDoc = q.text(customerDoc);
        s.branchId = q.text(branchId);
        s.branchName = q.text(branchName);
        s.series = q.text(series);
        s.number = q.whole(number);
        s.date = QDateTime::fromMSecsSinceEpoch(q.whole(date));
        s.subtotal = q.real(subtotal);
        s.tax = q.real(tax);
        s.discount = q.real(discount);
        s.total = q.real(total);
        s.priceType = q.text(priceType);
        s.paymentMethod = q.text(paymentMethod);
        s.amountPaid = q.real(amountPaid);
        s.changeGiven = q.real(changeGiven);
        s.status = q.text(status);
        return s;
    }
};

template <typename Columns, typename Record>
QList<Record> readAll(Raw& q, const Columns& columns)
{
    // The statement must be bound already; it is run to its end and reset, ready for the next
    // iteration. Record appears only in the return type and cannot be deduced, so callers name
    // both template arguments.
    QList<Record> out;
    while (q.step())
        out << columns.read(q);
    q.reset();
    return out;
}

// ---- inputs shared by both sides -----------------------------------------

QStringList scanCodes()
{
    QStringList codes;
    // The factor scatters the scans over the catalogue instead of reading neighbours: i = 0, 1, 2
    // give 11, 9984 and 19957 before the modulo. The loop counts the codes kept, not the tries, so
    // skipped products do not shorten the list.
    for (int i = 0; codes.size() < 1000; ++i) {
        const int n = (i * 9973 + 11) % products;
        if (n % 50 != 0) // every 50th product is inactive
            codes << barcodeOf(n);
    }
    return codes;
}

const QStringList oneWord{QStringLiteral("gloria")};
const QStringList twoWords{QStringLiteral("leche"), QStringLiteral("gloria")};

QDateTime dayStart()
{
    return firstDay().addDays(200);
}

QDateTime dayEnd()
{
    // The last millisecond of the day, because rawHistory compares with "date <= ?": the next
    // midnight would let in a sale of the following day.
    return dayStart().addDays(1).addMSecs(-1);
}

QList<CartLine> twentyLines(int round)
{
    QList<CartLine> lines;
    for (int i = 0; i < 20; ++i) {
        const int n = (round * 20 + i) * 4999 % products;
        CartLine line;
        line.product.id = productIdOf(n);
        line.product.companyId = company;
        line.product.name = nameOf(n);
        line.product.barcode = barcodeOf(n);
        // Quantities cycle through 1, 2, 3 and prices run from 2.5 to 21.5, so each cart adds up
        // to 471.5. That stays under the 500 that rawCreateSale stores as amount_paid, leaving
        // 28.5 in change.
        line.quantity = 1 + i % 3;
        line.unitPrice = 2.5 + i;
        lines << line;
    }
    return lines;
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// ---- byBarcode -----------------------------------------------------------

QCoro::Task<void> oursByBarcode(benchmark::State& state)
{
    const QStringList codes = scanCodes();
    const ProductRepo repo(testDatabase(), company, branch);
    int i = 0;
    for (auto _ : state) {
        const std::optional<Product> p = co_await repo.byBarcode(codes[i++ % codes.size()]);
        // SkipWithError does not leave the loop by itself: the rest of this pass still runs, and
        // the loop ends at its next check.
        if (!p)
            state.SkipWithError("barcode not found");
        benchmark::DoNotOptimize(p);
    }
}

// The benchmark's argument chooses what is measured: 1 builds a Product, as the repository does,
// and 0 only reads the columns. The codes are turned into UTF-8 before the loop, so that this
// conversion is not timed.
void rawByBarcode(benchmark::State& state)
{
    QList<QByteArray> codes;
    for (const QString& c : scanCodes())
        codes << c.toUtf8();
    // The very statement of ProductRepo::byBarcode.
    Raw q(ProductRepo::_barcodeLookupSql());
    const ProductColumns columns(q);
    const bool recordsToo = state.range(0) == 1;
    int i = 0;
    for (auto _ : state) {
        // The order follows the placeholders of the lookup statement: the branch of the join
        // first, then the company and the barcode.
        q.bind(1, branch).bind(2, company).bind(3, codes[i++ % codes.size()]);
        if (recordsToo) {
            std::optional<Product> p;
            if (q.step())
                p = columns.read(q);
            // step() left the statement on its row, and it has to be reset before the next bind.
            // The record holds its own copies of the texts by then.
            q.reset();
            if (!p)
                state.SkipWithError("barcode not found");
            benchmark::DoNotOptimize(p);
        } else if (q.rows() != 1) {
            state.SkipWithError("barcode not found");
        }
    }
}

// ---- search --------------------------------------------------------------

QCoro::Task<void> oursSearch(benchmark::State& state, QStringList words)
{
    // words comes in by value because a coroutine keeps its parameters in its frame: a reference
    // would have to stay valid across each suspension.
    const ProductRepo repo(testDatabase(), company, branch);
    const QString query = words.join(QLatin1Char(' '));
    for (auto _ : state) {
        const QList<Product> found = co_await repo.search(query);
        // The row count is reported beside the time, so a difference in what the two sides find
        // shows up in the output.
        state.counters["rows"] = static_cast<double>(found.size());
    }
}

void rawSearch(benchmark::State& state, const QStringList& words)
{
    // Prepared once, outside the timed loop, so the raw figures leave out the cost of parsing and
    // planning the SQL.
    Raw q(searchSql(static_cast<int>(words.size())));
    const ProductColumns columns(q);
    const bool recordsToo = state.range(0) == 1;
    for (auto _ : state) {
        q.bind(1, branch).bind(2, company);
        int at = 3;
        for (const QString& w : words) {
            // The leading % lets a word match anywhere in the text, which also means that an index
            // cannot narrow these LIKE tests.
            const QByteArray pattern = (QLatin1Char('%') + w + QLatin1Char('%')).toUtf8();
            // One pattern fills the three placeholders of its word, and the position runs on
            // across words: the first takes 3 to 5, the second 6 to 8.
            for (int k = 0; k < 3; ++k)
                q.bind(at++, pattern);
        }
        if (recordsToo)
            state.counters["rows"] = static_cast<double>(readAll<ProductColumns, Product>(q, columns).size());
        else
            state.counters["rows"] = q.rows();
    }
}

// ---- history -------------------------------------------------------------

QCoro::Task<void> oursHistory(benchmark::State& state, bool oneDay)
{
    const SaleRepo repo(testDatabase(), company);
    for (auto _ : state) {
        // g++ 12 mishandles co_await inside a conditional expression.
        QList<Sale> sales;
        if (oneDay)
            sales = co_await repo.history(dayStart(), QString(), dayEnd());
        else
            sales = co_await repo.history();
        state.counters["rows"] = static_cast<double>(sales.size());
    }
}

void rawHistory(benchmark::State& state, bool oneDay)
{
    // The LIMIT applies with and without the date range, so the run over all dates also returns at
    // most the 200 newest sales.
    Raw q(historySql + (oneDay ? QStringLiteral(" AND date >= ? AND date <= ?") : QString()) +
          QStringLiteral(" ORDER BY date DESC LIMIT 200"));
    const SaleColumns columns(q);
    const bool recordsToo = state.range(0) == 1;
    for (auto _ : state) {
        q.bind(1, company);
        // Placeholders 2 and 3 exist only in the one-day statement; on the other one these binds
        // would be out of range.
        if (oneDay)
            q.bind(2, dayStart().toMSecsSinceEpoch()).bind(3, dayEnd().toMSecsSinceEpoch());
        if (recordsToo)
            state.counters["rows"] = static_cast<double>(readAll<SaleColumns, Sale>(q, columns).size());
        else
            state.counters["rows"] = q.rows();
    }
}

// ---- createSale ----------------------------------------------------------

Branch saleBranch()
{
    // The branch here and the user below carry the same ids and names that rawCreateSale binds
    // into its sales row, so both sides work with the same values.
    Branch b;
    b.id = branch;
    b.companyId = company;
    b.name = QStringLiteral("Principal");
    return b;
}

User saleUser()
{
    User u;
    u.id = QString::fromLatin1(userId);
    u.companyId = company;
    u.name = QStringLiteral("Rosa Quispe");
    return u;
}

QCoro::Task<void> oursCreateSale(benchmark::State& state)
{
    const SaleRepo repo(testDatabase(), company);
    int round = 0;
    for (auto _ : state) {
        // The cart is moved into createSale(), so each round needs a new one, and the pause keeps
        // building it out of the measured time.
        state.PauseTiming();
        QList<CartLine> lines = twentyLines(round++);
        state.ResumeTiming();
        const Sale sale = co_await repo.createSale(saleBranch(), std::nullopt, std::move(lines),
                                                   QStringLiteral("Efectivo"), QStringLiteral("publico"), 500, 0,
                                                   18, true, saleUser());
        benchmark::DoNotOptimize(sale.number);
    }
}

// Writes one sale as a single transaction: it takes the receipt number from the company row,
// inserts the sale, then for each line the item, the new stock and the movement. Each of these
// writes is followed by a sync_queue entry, so a cart of 20 lines makes 2 + 3 * 20 = 62 writes and
// as many queue entries. The statements are prepared once and bound anew each round.
void rawCreateSale(benchmark::State& state)
{
    // IMMEDIATE takes the write lock at the start, so no other connection can change the receipt
    // number between reading it and advancing it.
    Raw begin(QStringLiteral("BEGIN IMMEDIATE"));
    Raw commit(QStringLiteral("COMMIT"));
    Raw readCompany(QStringLiteral("SELECT receipt_series, receipt_next_number FROM companies WHERE id = ?"));
    Raw advance(QStringLiteral("UPDATE companies SET receipt_next_number = ?, updated_at = ?, synced = 0 WHERE id = ?"));
    Raw enqueue(QStringLiteral(
        "INSERT OR REPLACE INTO sync_queue (company_id, entity, entity_id, created_at) VALUES (?, ?, ?, ?)"));
    Raw insertSale(QStringLiteral(
        "INSERT INTO sales (id, company_id, user_id, user_name, customer_id, customer_name, customer_doc, branch_id, "
        "branch_name, series, number, date, subtotal, tax, discount, total, price_type, payment_method, amount_paid, "
        "change_given, status, updated_at, deleted, synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, 0, 0)"));
    Raw insertItem(QStringLiteral("INSERT INTO sale_items (id, company_id, sale_id, product_id, product_name, barcode, "
                                  "quantity, unit_price, total, updated_at, deleted, synced) VALUES (?, ?, ?, ?, ?, "
                                  "?, ?, ?, ?, ?, 0, 0)"));
    Raw readStock(QStringLiteral("SELECT stock FROM product_stocks WHERE id = ? LIMIT 1"));
    Raw writeStock(QStringLiteral("INSERT OR REPLACE INTO product_stocks (id, company_id, product_id, branch_id, "
                                  "stock, updated_at, deleted, synced) VALUES (?, ?, ?, ?, ?, ?, 0, 0)"));
    Raw insertMovement(QStringLiteral(
        "INSERT INTO inventory_movements (id, company_id, product_id, branch_id, type, quantity, stock_after, "
        "reference, note, date, updated_at, deleted, synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"));
    const auto queue = [&](const char* entity, const QString& id, qint64 now) {
        // The explicit QByteArray picks the overload, since a bare const char* could convert to
        // QString as well.
        enqueue.bind(1, company).bind(2, QByteArray(entity)).bind(3, id).bind(4, now).run();
    };
    int round = 1000000;
    for (auto _ : state) {
        state.PauseTiming();
        const QList<CartLine> lines = twentyLines(round++);
        state.ResumeTiming();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        begin.run();
        readCompany.bind(1, company);
        // Column 1 is receipt_next_number, as result columns count from 0. Passing through a
        // double loses nothing for whole numbers up to 2^53.
        const qint64 number = static_cast<qint64>(readCompany.realColumn(1));
        advance.bind(1, number + 1).bind(2, now).bind(3, company).run();
        queue("companies", company, now);
        double gross = 0;
        for (const CartLine& l : lines)
            gross += l.quantity * l.unitPrice;
        const QString saleId = newId();
        // Pads the number with zeros to eight digits: 42 gives "NV01-00000042". Each movement of
        // this sale carries the same reference.
        const QString reference = QStringLiteral("NV01-%1").arg(number, 8, 10, QLatin1Char('0'));
        insertSale.bind(1, saleId).bind(2, company).bind(3, QString::fromLatin1(userId)).bind(4, QStringLiteral("Rosa Quispe"));
        insertSale.null(5).bind(6, QStringLiteral("Cliente varios")).bind(7, QByteArray(""));
        insertSale.bind(8, branch).bind(9, QStringLiteral("Principal")).bind(10, QByteArray("NV01"));
        // Prices include the tax, so the subtotal is the gross divided by 1.18. The tax is then
        // what remains after the rounded subtotal, which makes the two add up to the gross: 471.5
        // splits into 399.58 and 71.92.
        insertSale.bind(11, number).bind(12, now).bind(13, SaleRepo::roundToCents(gross / 1.18));
        insertSale.bind(14, SaleRepo::roundToCents(gross - SaleRepo::roundToCents(gross / 1.18))).bind(15, 0.0);
        insertSale.bind(16, gross).bind(17, QByteArray("publico")).bind(18, QByteArray("Efectivo"));
        insertSale.bind(19, 500.0).bind(20, SaleRepo::roundToCents(500 - gross)).bind(21, QByteArray("emitida"));
        insertSale.bind(22, now).run();
        queue("sales", saleId, now);
        for (const CartLine& l : lines) {
            const QString itemId = newId();
            insertItem.bind(1, itemId).bind(2, company).bind(3, saleId).bind(4, l.product.id);
            insertItem.bind(5, l.product.name).bind(6, l.product.barcode).bind(7, l.quantity);
            insertItem.bind(8, l.unitPrice).bind(9, l.quantity * l.unitPrice).bind(10, now).run();
            queue("sale_items", itemId, now);
            // The id is computed from product and branch, so the stock is read and written by id
            // alone, whether or not the row exists yet.
            const QString stockId = ProductRepo::stockId(l.product.id, branch);
            readStock.bind(1, stockId);
            // Computed once and stored both in the stock row and as stock_after in the movement,
            // so the two agree. The movement's own quantity is negative: selling 3 out of 10
            // records -3 and 7.
            const double after = readStock.realColumn() - l.quantity;
            writeStock.bind(1, stockId).bind(2, company).bind(3, l.product.id).bind(4, branch);
            writeStock.bind(5, after).bind(6, now).run();
            queue("product_stocks", stockId, now);
            const QString movementId = newId();
            insertMovement.bind(1, movementId).bind(2, company).bind(3, l.product.id).bind(4, branch);
            insertMovement.bind(5, QByteArray("venta")).bind(6, -l.quantity).bind(7, after).bind(8, reference);
            insertMovement.bind(9, QByteArray("")).bind(10, now).bind(11, now).run();
            queue("inventory_movements", movementId, now);
        }
        // With synchronous set to FULL the commit waits for the disk, and that wait is part of the
        // measured time.
        commit.run();
    }
}

// ---- registration and the ratio table ------------------------------------

struct Pair {
    std::string name;
    // The highest accepted ratio of ours to raw. The 0.0 of byBarcode takes no part in the
    // verdict, because main() judges that pair by its median, but the table still prints it.
    double limit;
};

// Each name must equal the prefix used in registerAll(): main() appends "/ours", "/raw" and "/raw
// columns" to find the medians. A pair whose names do not match is left out of the table without a
// message.
const std::vector<Pair> pairs{{"byBarcode", 0.0},        {"search/1 word", 1.5}, {"search/2 words", 1.5},
                              {"history/one day", 1.5}, {"history/all dates", 1.5}, {"createSale/20 lines", 1.5}};

// Keeps the median of every benchmark while printing as usual.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians;

    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports) {
            // function_name is the name as registered, without the argument that the full name
            // adds as "/1", so main() can look it up directly. The time is in the unit set by
            // add(), microseconds.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(reports);
    }
};

template <typename F>
void add(const std::string& name, F fn, int arg = 0)
{
    // Real time is needed because our side waits for work done on the database thread, which the
    // processor time of the calling thread would miss. The median of nine repetitions is the
    // figure that MedianReporter keeps. The argument matters only to the raw functions that read
    // state.range(0).
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Arg(arg)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
}

// One round trip to the database thread and back with nothing to do there.
QCoro::Task<void> oursRoundTrip(benchmark::State& state)
{
    for (auto _ : state) {
        auto work = [](SqlExecutor&) { return 1; };
        benchmark::DoNotOptimize(co_await testDatabase().run(std::move(work)));
    }
}

// Each raw side twice: building the same records (the baseline of the
// ratio) and only reading the column values (for reference).
void registerAll()
{
    // Has no raw counterpart and so no entry in pairs; main() prints its median on a line of its
    // own below the table.
    add("round trip/ours", [](benchmark::State& s) { runTask(oursRoundTrip(s)); });
    add("byBarcode/ours", [](benchmark::State& s) { runTask(oursByBarcode(s)); });
    add("byBarcode/raw", rawByBarcode, 1);
    add("byBarcode/raw columns", rawByBarcode, 0);
    add("search/1 word/ours", [](benchmark::State& s) { runTask(oursSearch(s, oneWord)); });
    add("search/1 word/raw", [](benchmark::State& s) { rawSearch(s, oneWord); }, 1);
    add("search/1 word/raw columns", [](benchmark::State& s) { rawSearch(s, oneWord); }, 0);
    add("search/2 words/ours", [](benchmark::State& s) { runTask(oursSearch(s, twoWords)); });
    add("search/2 words/raw", [](benchmark::State& s) { rawSearch(s, twoWords); }, 1);
    add("search/2 words/raw columns", [](benchmark::State& s) { rawSearch(s, twoWords); }, 0);
    add("history/one day/ours", [](benchmark::State& s) { runTask(oursHistory(s, true)); });
    add("history/one day/raw", [](benchmark::State& s) { rawHistory(s, true); }, 1);
    add("history/one day/raw columns", [](benchmark::State& s) { rawHistory(s, true); }, 0);
    add("history/all dates/ours", [](benchmark::State& s) { runTask(oursHistory(s, false)); });
    add("history/all dates/raw", [](benchmark::State& s) { rawHistory(s, false); }, 1);
    add("history/all dates/raw columns", [](benchmark::State& s) { rawHistory(s, false); }, 0);
    add("createSale/20 lines/ours", [](benchmark::State& s) { runTask(oursCreateSale(s)); });
    add("createSale/20 lines/raw", rawCreateSale);
}

} // namespace

// Prepares a working copy of the database, opens it through the program and through raw sqlite3,
// runs the benchmarks and compares the medians. The raw statements are prepared inside the
// benchmark functions, so the raw connection must be open before the run starts. The exit code is
// 0 when each pair compared meets its limit, 2 when one misses it, and 1 when the database cannot
// be copied or opened.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Repetitions run in a random interleaved order, so that ours and raw
    // see the same share of the load of a shared machine instead of one
    // stretch of it each; a flag given on the command line comes later and
    // wins.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Position 1 is right after the program name. args stores only a pointer into interleave,
    // which therefore has to outlive its use.
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    // A fresh copy of the seeded file for every run: createSale writes to it.
    const QString seed = seededFolder() + QStringLiteral("/kalmora.db");
    QTemporaryDir work;
    if (!QFile::copy(seed, work.filePath(QStringLiteral("kalmora.db")))) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(seed));
        return 1;
    }
    runTask(testDatabase().initAt(work.path()));
    // The file path comes from testDatabase(), so initAt() must have finished first. Without the
    // CREATE flag a wrong path fails here instead of giving a new, empty database.
    if (sqlite3_open_v2(testDatabase().filePath().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK)
        return 1;
    // The same settings as the program's own connection.
    rawExec("PRAGMA foreign_keys = ON");
    rawExec("PRAGMA synchronous = FULL");
    // Two connections write to the same file. One that finds it locked retries for up to 5 seconds
    // before it fails with SQLITE_BUSY.
    sqlite3_busy_timeout(raw, 5000);

    registerAll();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nmedians in microseconds; ratio = ours / raw building the same records\n");
    std::printf("%-22s %12s %12s %8s %8s %14s %8s\n", "operation", "ours", "raw", "ratio", "limit",
                "raw columns", "ratio");
    bool allMet = true;
    for (const Pair& p : pairs) {
        const auto ours = reporter.medians.find(p.name + "/ours");
        const auto rawRun = reporter.medians.find(p.name + "/raw");
        // A filter on the command line can leave out either side. Such a pair is skipped and does
        // not count as missed.
        if (ours == reporter.medians.end() || rawRun == reporter.medians.end())
            continue;
        const double ratio = ours->second / rawRun->second;
        // The scan path's limits are its median (under 0.2 ms) and its
        // processor time against raw's (bench_screens); with neither thread
        // spinning its wall-clock ratio only describes the two wake-ups.
        const bool met = p.name == "byBarcode" ? ours->second < 200.0 : ratio <= p.limit;
        allMet = allMet && met;
        // createSale has no variant that only reads columns, so its row shows dashes in those two
        // places.
        const auto columnsOnly = reporter.medians.find(p.name + "/raw columns");
        if (columnsOnly != reporter.medians.end()) {
            std::printf("%-22s %12.1f %12.1f %8.2f %8.2f %14.1f %8.2f %s\n", p.name.c_str(), ours->second,
                        rawRun->second, ratio, p.limit, columnsOnly->second, ours->second / columnsOnly->second,
                        met ? "ok" : "MISSED");
        } else {
            std::printf("%-22s %12.1f %12.1f %8.2f %8.2f %14s %8s %s\n", p.name.c_str(), ours->second,
                        rawRun->second, ratio, p.limit, "-", "-", met ? "ok" : "MISSED");
        }
    }
    const auto trip = reporter.medians.find("round trip/ours");
    if (trip != reporter.medians.end())
        std::printf("round trip to the database thread: %.1f us\n", trip->second);
    std::printf("cores: %d\n", QThread::idealThreadCount());

    // Both connections are closed before work goes out of scope and deletes the folder with the
    // copy. sqlite3_close() also needs the statements finalized, which happened as each raw
    // benchmark function returned.
    sqlite3_close(raw);
    runTask(testDatabase().close());
    benchmark::Shutdown();
    return allMet ? 0 : 2;
}
