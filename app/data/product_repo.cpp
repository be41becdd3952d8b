#include "data/product_repo.h"

#include "core/errors.h"
#include "data/app_database.h"
#include "data/records/row_fields.h"
#include "data/row_writer.h"
#include "data/search_fold.h"
#include "data/clock.h"
#include "data/read_lane.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"

#include "core/errors.h"
#include "core/tax_type.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>

namespace {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The joined product read: every product with this branch's stock.
const QString joinedRead = QStringLiteral(
    "SELECT p.*, COALESCE(ps.stock, 0) AS branch_stock FROM products p "
    "LEFT JOIN product_stocks ps ON ps.product_id = p.id AND ps.branch_id = ? AND ps.deleted = 0 ");

QList<Product> joinedProducts(SqlExecutor& ex, const QString& sql, const QVariantList& args)
{
    QList<Product> products;
    ex.eachRow(sql, args, [&products](const ColumnRow& row) { products << ProductRepo::_fromJoinedRow(row); });
    return products;
}

} // namespace

ProductRepo::ProductRepo(AppDatabase& db, QString companyId, QString branchId)
    : m_db(db), m_companyId(std::move(companyId)), m_branchId(std::move(branchId))
{
    m_db.checkOpen();
}

Product ProductRepo::_fromJoinedRow(const ColumnRow& row)
{
    Product p = Product::fromRow(row);
    p.stock = RowFields::real(row, QStringLiteral("branch_stock"), 0.0);
    return p;
}

QString ProductRepo::stockId(const QString& productId, const QString& branchId)
{
    return productId + QLatin1Char(':') + branchId;
}

namespace {

const QRegularExpression& blanks()
{
    static const QRegularExpression re(QStringLiteral("\\s+"));
    return re;
}

QStringList wordsOf(const QString& query)
{
    return query.trimmed().split(blanks(), Qt::SkipEmptyParts);
}

// The conditions of a catalogue list after the joined read's FROM part:
// the company, not deleted, the words (each in name, barcode or SKU, LIKE's
// rule), the category, active only. Bound values follow in order.
struct ListConditions {
    QString sql;
    QVariantList args;
};

// memberOf: an index query the row must be found by, tested before the
// words (on the row key alone, so a walk along the catalogue's order reads
// only the rows the index found).
ListConditions conditionsOf(const QString& companyId, const ProductFilter& filter, const QString& memberOf = {})
{
    ListConditions c;
    c.sql = QStringLiteral("p.company_id = ? AND p.deleted = 0");
    c.args << companyId;
    if (!memberOf.isEmpty()) {
        c.sql += QStringLiteral(" AND p.rowid IN (SELECT rowid FROM products_fts WHERE products_fts MATCH ?)");
        c.args << memberOf;
    }
    // The name is compared folded (accents and ñ as plain letters).
    static const QString nameFolded = SearchFold::foldedSql(QStringLiteral("p.name"));
    for (const QString& word : wordsOf(filter.query)) {
        c.sql += QStringLiteral(" AND (%1 LIKE ? OR p.barcode LIKE ? OR p.sku LIKE ?)").arg(nameFolded);
        const QString pattern = QLatin1Char('%') + word + QLatin1Char('%');
        c.args << QLatin1Char('%') + SearchFold::folded(word) + QLatin1Char('%') << pattern << pattern;
    }
    if (filter.categoryId) {
        c.sql += QStringLiteral(" AND p.category_id = ?");
        c.args << *filter.categoryId;
    }
    if (filter.activeOnly)
        c.sql += QStringLiteral(" AND p.active = 1");
    return c;
}

// The same conditions on a row's word index entry (f) alone, which keeps
// the texts (the name already folded) and the columns a list filters on:
// the rows the index finds are decided without reading them.
ListConditions entryConditionsOf(const QString& companyId, const ProductFilter& filter)
{
    ListConditions c;
    c.sql = QStringLiteral("f.company_id = ? AND f.deleted = 0");
    c.args << companyId;
    for (const QString& word : wordsOf(filter.query)) {
        c.sql += QStringLiteral(" AND (f.name LIKE ? OR f.barcode LIKE ? OR f.sku LIKE ?)");
        const QString pattern = QLatin1Char('%') + word + QLatin1Char('%');
        c.args << QLatin1Char('%') + SearchFold::folded(word) + QLatin1Char('%') << pattern << pattern;
    }
    if (filter.categoryId) {
        c.sql += QStringLiteral(" AND f.category_id = ?");
        c.args << *filter.categoryId;
    }
    if (filter.activeOnly)
        c.sql += QStringLiteral(" AND f.active = 1");
    return c;
}

const QString stockJoin =
    QStringLiteral("LEFT JOIN product_stocks ps ON ps.product_id = p.id AND ps.branch_id = ? AND ps.deleted = 0 ");
// The catalogue's order: the name in Spanish order, then the row key. The
// walk reads the key from idx_products_company_sort (the same expression);
// rows found through the word index take it from their entry (f.sort_key,
// written from the same expression).
const QString& sortKeyOfRow()
{
    static const QString sql = SearchFold::sortSql(QStringLiteral("p.name"));
    return sql;
}

// How the rows of a list are found. When the word index finds at most
// `limit` rows, their index entries are matched, filtered and sorted by
// their ordering keys, and only the page's products are read (with their
// stock): the
// cost follows the number of rows found, wherever they stand in the
// catalogue's order. With more, the page walks the catalogue's order
// (idx_products_company_sort), keeps the rows the index found and stops
// as soon as it is full: so many matches are never far apart, and only they
// are read. Without a word of three characters it walks and reads every row.
// Either way the LIKE conditions decide, so all give the same rows.
int foundByIndexUpTo(SqlExecutor& ex, const QString& indexQuery, int limit)
{
    if (indexQuery.isEmpty())
        return limit + 1;
    int found = 0;
    ex.eachRow(QStringLiteral("SELECT rowid FROM products_fts WHERE products_fts MATCH ? LIMIT ?"),
               {indexQuery, limit + 1}, [&found](const ColumnRow&) { ++found; });
    return found;
}

// Every product of the filter, from after the cursor, at most limit of them
// (no limit below 0).
ProductPage readPage(SqlExecutor& ex, const QString& companyId, const QString& branchId, const ProductFilter& filter,
                     const std::optional<ProductCursor>& after, int limit)
{
    const QString indexQuery = ProductRepo::_indexQuery(filter.query);
    const bool narrowed =
        foundByIndexUpTo(ex, indexQuery, ProductRepo::narrowPageRows) <= ProductRepo::narrowPageRows;
    // The key the rows are ordered by: the index entry's in the narrowed
    // read, the order index's expression along the walk.
    const QString key = narrowed ? QStringLiteral("f.sort_key") : sortKeyOfRow();
    const QString rowKey = narrowed ? QStringLiteral("f.rowid") : QStringLiteral("p.rowid");
    const ListConditions c = narrowed ? entryConditionsOf(companyId, filter) : conditionsOf(companyId, filter, indexQuery);
    QString conditions = c.sql;
    QVariantList args;
    if (narrowed)
        args << indexQuery;
    else
        args << branchId;
    args << c.args;
    if (after) {
        // The first condition bounds the walk along the index; the second
        // skips the rows of the same key already shown.
        conditions += QStringLiteral(" AND %1 >= ? AND (%1 > ? OR %2 > ?)").arg(key, rowKey);
        args << after->sortKey << after->sortKey << after->rowKey;
    }
    QString limitPart;
    if (limit >= 0) {
        limitPart = QStringLiteral(" LIMIT ?");
        args << limit + 1; // one more tells whether another page follows
    }
    QString sql;
    if (narrowed) {
        sql = QStringLiteral("SELECT p.*, COALESCE(ps.stock, 0) AS branch_stock, p.rowid AS row_key, hits.sort_key "
                             "FROM (SELECT f.rowid AS found, f.sort_key AS sort_key FROM products_fts f "
                             "WHERE f.products_fts MATCH ? AND ") +
              conditions + QStringLiteral(" ORDER BY f.sort_key, f.rowid") + limitPart +
              QStringLiteral(") AS hits CROSS JOIN products p ON p.rowid = hits.found ") + stockJoin +
              QStringLiteral("ORDER BY hits.sort_key, p.rowid");
        args << branchId;
    } else {
        // Named: other indexes (of the dashboard) have more equal columns
        // and would sort the whole catalogue for every page.
        sql = QStringLiteral("SELECT p.*, COALESCE(ps.stock, 0) AS branch_stock, p.rowid AS row_key, %1 AS sort_key "
                             "FROM products p INDEXED BY idx_products_company_sort ")
                  .arg(key) +
              stockJoin + QStringLiteral("WHERE ") + conditions + QStringLiteral(" ORDER BY %1, p.rowid").arg(key) +
              limitPart;
    }
    ProductPage page;
    qint64 lastKey = 0;
    QString lastSortKey;
    bool more = false;
    ex.eachRow(sql, args, [&](const ColumnRow& row) {
        if (limit >= 0 && page.products.size() == limit) {
            more = true;
            return;
        }
        page.products << ProductRepo::_fromJoinedRow(row);
        lastKey = RowFields::whole(row, QStringLiteral("row_key"), 0);
        lastSortKey = RowFields::text(row, QStringLiteral("sort_key"), QString());
    });
    if (more)
        page.next = ProductCursor{lastSortKey, lastKey};
    return page;
}

// The number of products the filter lists; with upTo, counted no further
// than upTo + 1. With a word of three characters a count reads only the
// index entries of the rows the word index finds (in rowid order, so the
// reads go along the index's own copy), otherwise every row of the company.
int countRows(SqlExecutor& ex, const QString& companyId, const ProductFilter& filter,
              std::optional<int> upTo = std::nullopt)
{
    const QString indexQuery = ProductRepo::_indexQuery(filter.query);
    const ListConditions c =
        indexQuery.isEmpty() ? conditionsOf(companyId, filter) : entryConditionsOf(companyId, filter);
    QVariantList args;
    if (!indexQuery.isEmpty())
        args << indexQuery;
    args << c.args;
    const QString from = indexQuery.isEmpty()
        ? QStringLiteral("FROM products p WHERE ")
        : QStringLiteral("FROM products_fts f WHERE f.products_fts MATCH ? AND ");
    if (!upTo)
        return ex.scalar(QStringLiteral("SELECT COUNT(*) ") + from + c.sql, args).toInt();
    args << std::max(*upTo, 0) + 1;
    return ex.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 ") + from + c.sql + QStringLiteral(" LIMIT ?)"), args)
        .toInt();
}

// Numbers the counts asked for on the counts lane: only the latest one is
// wanted.
std::atomic<quint64> countsAsked{0};

} // namespace

QString ProductRepo::_indexQuery(const QString& query)
{
    static const QRegularExpression wildcards(QStringLiteral("[%_]"));
    // The index holds the names folded. Whole characters, so that a letter
    // outside the basic plane counts once, as the index's tokenizer counts it.
    QList<QList<uint>> runs;
    for (const QString& word : wordsOf(SearchFold::folded(query))) {
        for (const QString& run : word.split(wildcards, Qt::SkipEmptyParts)) {
            QList<uint> chars = run.toUcs4();
            if (chars.size() >= 3)
                runs << std::move(chars);
        }
    }
    // The index only narrows (the LIKE conditions decide), and each term
    // costs the index a walk of its list of rows: one run alone gives its
    // first and its last trigram; several runs narrow each other, and give
    // their first trigram each.
    QStringList terms;
    for (const QList<uint>& chars : runs) {
        QList<qsizetype> starts{0};
        if (runs.size() == 1 && chars.size() > 3)
            starts << chars.size() - 3;
        for (const qsizetype i : starts) {
            QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData() + i), 3);
            trigram.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            const QString term = QLatin1Char('"') + trigram + QLatin1Char('"');
            if (!terms.contains(term))
                terms << term;
        }
    }
    return terms.join(QStringLiteral(" AND "));
}

QCoro::Task<QList<Product>> ProductRepo::search(QString query, std::optional<QString> categoryId) const
{
    ProductFilter filter;
    filter.query = query;
    filter.categoryId = categoryId;
    auto work = [filter, companyId = m_companyId, branchId = m_branchId](SqlExecutor& ex) {
        return readPage(ex, companyId, branchId, filter, std::nullopt, -1).products;
    };
    co_return co_await m_db.reads().run(std::move(work));
}

QCoro::Task<ProductPage> ProductRepo::page(ProductFilter filter, std::optional<ProductCursor> after, int limit) const
{
    auto work = [filter, after, limit = std::max(limit, 1), companyId = m_companyId,
                 branchId = m_branchId](SqlExecutor& ex) {
        return readPage(ex, companyId, branchId, filter, after, limit);
    };
    co_return co_await m_db.reads().run(std::move(work));
}

QCoro::Task<int> ProductRepo::count(ProductFilter filter) const
{
    auto work = [filter, companyId = m_companyId](SqlExecutor& ex) { return countRows(ex, companyId, filter); };
    co_return co_await m_db.reads().run(std::move(work));
}

QCoro::Task<int> ProductRepo::countUpTo(ProductFilter filter, int limit) const
{
    auto work = [filter, limit, companyId = m_companyId](SqlExecutor& ex) {
        return countRows(ex, companyId, filter, limit);
    };
    co_return co_await m_db.reads().run(std::move(work));
}

QCoro::Task<std::optional<int>> ProductRepo::latestCount(ProductFilter filter) const
{
    const quint64 mine = ++countsAsked;
    // The count running now, if any, is one nobody waits for any more.
    m_db.counts().interrupt();
    auto work = [filter, mine, companyId = m_companyId](SqlExecutor& ex) -> std::optional<int> {
        for (;;) {
            if (countsAsked.load() != mine)
                return std::nullopt;
            try {
                return countRows(ex, companyId, filter);
            } catch (const SqlError& e) {
                // Stopped for a newer count; were this one still the latest,
                // it starts again.
                if ((e.code() & 0xff) != SQLITE_INTERRUPT)
                    throw;
            }
        }
    };
    co_return co_await m_db.counts().run(std::move(work));
}

const QString& ProductRepo::_barcodeLookupSql()
{
    // The index is named: one with more equal columns (the dashboard's:
    // company, deleted, active) looks like the better choice to SQLite and
    // reads every product of the company.
    static const QString sql = QStringLiteral(
        "SELECT p.*, COALESCE(ps.stock, 0) AS branch_stock FROM products p INDEXED BY idx_products_company_barcode "
        "LEFT JOIN product_stocks ps ON ps.product_id = p.id AND ps.branch_id = ? AND ps.deleted = 0 "
        "WHERE p.company_id = ? AND p.barcode = ? AND p.deleted = 0 AND p.active = 1 LIMIT 1");
    return sql;
}

namespace {

QCoro::Task<std::optional<Product>> noProduct()
{
    co_return std::nullopt;
}

} // namespace

// Not a coroutine itself: the scan path hands back the database call's own
// task, one coroutine frame and one resumption less per scan.
QCoro::Task<std::optional<Product>> ProductRepo::byBarcode(QString code) const
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return noProduct();
    static const QString sql = _barcodeLookupSql();
    QVariantList args{m_branchId, m_companyId, trimmed};
    auto work = [args](SqlExecutor& ex) {
        std::optional<Product> found;
        ex.eachRow(sql, args, [&found](const ColumnRow& row) { found = _fromJoinedRow(row); });
        return found;
    };
    return m_db.run(std::move(work));
}

QCoro::Task<std::optional<Product>> ProductRepo::byScaleCode(QString code) const
{
    QString normal;
    try {
        normal = WriteChecks::scaleCode(code, QStringLiteral("el código de balanza"));
    } catch (const ArgumentError&) {
        co_return std::nullopt;
    }
    if (normal.isEmpty())
        co_return std::nullopt;
    static const QString sql = joinedRead + QStringLiteral("WHERE p.company_id = ? AND p.scale_code = ? AND p.deleted = 0 "
                                                           "AND p.active = 1 LIMIT 1");
    QVariantList args{m_branchId, m_companyId, normal};
    auto work = [args](SqlExecutor& ex) {
        std::optional<Product> found;
        ex.eachRow(sql, args, [&found](const ColumnRow& row) { found = _fromJoinedRow(row); });
        return found;
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<QList<Product>> ProductRepo::lowStock() const
{
    static const QString sql =
        joinedRead + QStringLiteral("WHERE p.company_id = ? AND p.deleted = 0 AND p.active = 1 AND p.stock_control = 1 AND p.min_stock > 0 "
                                    "AND COALESCE(ps.stock, 0) <= p.min_stock ORDER BY branch_stock ASC");
    QVariantList args{m_branchId, m_companyId};
    auto work = [args](SqlExecutor& ex) { return joinedProducts(ex, sql, args); };
    // A scan of the catalogue: on the read lane, away from the scan path.
    co_return co_await m_db.reads().run(std::move(work));
}

void ProductRepo::_insertMovement(SqlExecutor& ex, const QString& companyId, const QString& branchId,
                                  const QString& note, const QString& productId, const QString& type,
                                  double quantity, double stockAfter)
{
    const QString id = newId();
    const qint64 now = _now();
    ex.exec(QStringLiteral("INSERT INTO inventory_movements (id, company_id, product_id, branch_id, type, quantity, "
                           "stock_after, reference, note, date, updated_at, deleted, synced) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, 0, 0)"),
            {id, companyId, productId, branchId, type, quantity, stockAfter, note, now, now});
    AppDatabase::enqueueSync(ex, companyId, QStringLiteral("inventory_movements"), id);
}

double ProductRepo::applyStockDelta(SqlExecutor& ex, const QString& branchId, const QString& companyId,
                                    const QString& productId, double change)
{
    const QString id = stockId(productId, branchId);
    const QVariant current = ex.scalar(QStringLiteral("SELECT stock FROM product_stocks WHERE id = ? LIMIT 1"), {id});
    const double stock = (current.isValid() && !current.isNull() ? current.toDouble() : 0.0) + change;
    ex.exec(QStringLiteral("INSERT OR REPLACE INTO product_stocks (id, company_id, product_id, branch_id, stock, "
                           "updated_at, deleted, synced) VALUES (?, ?, ?, ?, ?, ?, 0, 0)"),
            {id, companyId, productId, branchId, stock, _now()});
    AppDatabase::enqueueSync(ex, companyId, QStringLiteral("product_stocks"), id);
    return stock;
}

QCoro::Task<void> ProductRepo::save(Product product, bool isNew) const
{
    using namespace WriteChecks;
    if (product.companyId.isEmpty())
        product.companyId = m_companyId;
    product.name = text("products", "name", product.name, QStringLiteral("el nombre del producto"));
    product.description = text("products", "description", product.description, QStringLiteral("la descripción"));
    product.barcode = text("products", "barcode", product.barcode, QStringLiteral("el código de barras"));
    product.sku = text("products", "sku", product.sku, QStringLiteral("el SKU"));
    product.scaleCode = scaleCode(product.scaleCode, QStringLiteral("el código de balanza"));
    // Prices are stored as whole cents.
    product.costPrice = amount(product.costPrice, QStringLiteral("el precio de costo")).toDouble();
    product.salePrice = amount(product.salePrice, QStringLiteral("el precio de venta")).toDouble();
    product.wholesalePrice = amount(product.wholesalePrice, QStringLiteral("el precio por mayor")).toDouble();
    value("products", "wholesale_min_qty", product.wholesaleMinQty, QStringLiteral("la cantidad mínima por mayor"));
    value("products", "min_stock", product.minStock, QStringLiteral("el stock mínimo"));
    finiteQuantity(product.stock, QStringLiteral("el stock"));
    if (!TaxTypes::isKnown(product.taxType))
        throw ArgumentError(QStringLiteral("El tipo de IGV del producto no es válido."));
    // A product whose stock is not controlled has no stock figure, nor a
    // minimum to warn about.
    if (!product.stockControl) {
        product.stock = 0;
        product.minStock = 0;
    }
    if (isNew) {
        // The stock a new product starts with is its first movement.
        if (product.stock < 0)
            throw ArgumentError(QStringLiteral("El stock inicial no puede ser menor que cero."));
        value("inventory_movements", "quantity", product.stock, QStringLiteral("el stock inicial"));
    }
    auto work = [product, isNew, companyId = m_companyId, branchId = m_branchId](SqlExecutor& ex) {
        ownedOrNew(ex, QStringLiteral("products"), product.id, product.companyId, companyId,
                   QStringLiteral("el producto"));
        if (product.categoryId && !product.categoryId->isEmpty())
            existsInCompany(ex, QStringLiteral("categories"), *product.categoryId, companyId,
                            QStringLiteral("la categoría"));
        if (product.supplierId && !product.supplierId->isEmpty())
            existsInCompany(ex, QStringLiteral("suppliers"), *product.supplierId, companyId,
                            QStringLiteral("el proveedor"));
        if (isNew && product.stock != 0)
            existsInCompany(ex, QStringLiteral("branches"), branchId, companyId, QStringLiteral("la sucursal"));
        RowWriter::upsert(ex, QStringLiteral("products"), product.toMap());
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("products"), product.id);
        if (isNew && product.stock != 0) {
            const double after = applyStockDelta(ex, branchId, companyId, product.id, product.stock);
            _insertMovement(ex, companyId, branchId, QStringLiteral("Stock inicial"), product.id,
                            QStringLiteral("inicial"), product.stock, after);
        }
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<void> ProductRepo::remove(Product product) const
{
    auto work = [id = product.id, companyId = m_companyId](SqlExecutor& ex) {
        WriteChecks::existsInCompany(ex, QStringLiteral("products"), id, companyId, QStringLiteral("el producto"));
        ex.exec(QStringLiteral("UPDATE products SET deleted = 1, updated_at = ?, synced = 0 WHERE id = ?"), {_now(), id});
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("products"), id);
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<void> ProductRepo::adjustStock(Product product, QString note, double change) const
{
    WriteChecks::value("inventory_movements", "quantity", change, QStringLiteral("el cambio de stock"));
    note = WriteChecks::text("inventory_movements", "note", note, QStringLiteral("la nota"));
    auto work = [id = product.id, note, change, companyId = m_companyId, branchId = m_branchId](SqlExecutor& ex) {
        WriteChecks::existsInCompany(ex, QStringLiteral("products"), id, companyId, QStringLiteral("el producto"));
        WriteChecks::existsInCompany(ex, QStringLiteral("branches"), branchId, companyId, QStringLiteral("la sucursal"));
        if (ex.selectOne(QStringLiteral("SELECT 1 AS free FROM products WHERE id = ? AND stock_control = 0"), {id}))
            throw StateError(QStringLiteral("Este producto no controla stock."));
        const double after = applyStockDelta(ex, branchId, companyId, id, change);
        _insertMovement(ex, companyId, branchId, note, id,
                        change >= 0 ? QStringLiteral("ingreso") : QStringLiteral("ajuste"), change, after);
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<QList<InventoryMovement>> ProductRepo::movementsOf(QString productId) const
{
    auto work = [productId, branchId = m_branchId](SqlExecutor& ex) {
        return ex.records<InventoryMovement>(QStringLiteral("SELECT * FROM inventory_movements WHERE product_id = ? AND branch_id = ? "
                                     "AND deleted = 0 ORDER BY date DESC LIMIT 100"),
                      {productId, branchId});
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<QList<BranchStock>> ProductRepo::stockByBranch(QString productId) const
{
    auto work = [productId, companyId = m_companyId](SqlExecutor& ex) {
        QList<BranchStock> stocks;
        ex.eachRow(
            QStringLiteral("SELECT b.*, COALESCE(ps.stock, 0) AS branch_stock FROM branches b "
                           "LEFT JOIN product_stocks ps ON ps.branch_id = b.id AND ps.product_id = ? AND ps.deleted = 0 "
                           "WHERE b.company_id = ? AND b.deleted = 0 ORDER BY b.is_main DESC, %1, b.name")
                .arg(SearchFold::sortSql(QStringLiteral("b.name"))),
            {productId, companyId}, [&stocks](const ColumnRow& row) {
                stocks << BranchStock{Branch::fromRow(row), RowFields::real(row, QStringLiteral("branch_stock"), 0.0)};
            });
        return stocks;
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<QList<Category>> ProductRepo::categories() const
{
    auto work = [companyId = m_companyId](SqlExecutor& ex) {
        return ex.records<Category>(
            QStringLiteral("SELECT * FROM categories WHERE company_id = ? AND deleted = 0 ORDER BY %1, name")
                .arg(SearchFold::sortSql(QStringLiteral("name"))),
            {companyId});
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<Category> ProductRepo::addCategory(QString name) const
{
    Category category;
    category.id = newId();
    category.companyId = m_companyId;
    category.name = WriteChecks::text("categories", "name", name, QStringLiteral("el nombre de la categoría"));
    auto work = [category](SqlExecutor& ex) {
        RowWriter::insert(ex, QStringLiteral("categories"), category.toMap());
        AppDatabase::enqueueSync(ex, category.companyId, QStringLiteral("categories"), category.id);
    };
    co_await m_db.transaction(std::move(work));
    co_return category;
}

QCoro::Task<void> ProductRepo::renameCategory(Category& category, const QString& newName) const
{
    // Not a coroutine: the caller's object changes before anything is awaited
    // (and a refused name leaves it as it was).
    category.name = WriteChecks::text("categories", "name", newName, QStringLiteral("el nombre de la categoría"));
    return _storeCategoryName(category.id, category.name);
}

QCoro::Task<void> ProductRepo::_storeCategoryName(QString categoryId, QString name) const
{
    auto work = [categoryId, name, companyId = m_companyId](SqlExecutor& ex) {
        WriteChecks::existsInCompany(ex, QStringLiteral("categories"), categoryId, companyId,
                                     QStringLiteral("la categoría"));
        ex.exec(QStringLiteral("UPDATE categories SET name = ?, updated_at = ?, synced = 0 WHERE id = ?"),
                {name, _now(), categoryId});
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("categories"), categoryId);
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<void> ProductRepo::deleteCategory(Category category) const
{
    auto work = [id = category.id, companyId = m_companyId](SqlExecutor& ex) {
        WriteChecks::existsInCompany(ex, QStringLiteral("categories"), id, companyId, QStringLiteral("la categoría"));
        const qint64 now = _now();
        ex.exec(QStringLiteral("UPDATE categories SET deleted = 1, updated_at = ?, synced = 0 WHERE id = ?"), {now, id});
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("categories"), id);
        const QList<QVariantMap> products =
            ex.select(QStringLiteral("SELECT id FROM products WHERE category_id = ? AND deleted = 0"), {id});
        for (const QVariantMap& row : products) {
            const QString productId = row.value(QStringLiteral("id")).toString();
            ex.exec(QStringLiteral("UPDATE products SET category_id = NULL, updated_at = ?, synced = 0 WHERE id = ?"),
                    {now, productId});
            AppDatabase::enqueueSync(ex, companyId, QStringLiteral("products"), productId);
        }
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<int> ProductRepo::categoryProductCount(QString categoryId) const
{
    auto work = [categoryId](SqlExecutor& ex) {
        return ex.scalar(QStringLiteral("SELECT COUNT(*) c FROM products WHERE category_id = ? AND deleted = 0"),
                         {categoryId})
            .toInt();
    };
    co_return co_await m_db.run(std::move(work));
}
