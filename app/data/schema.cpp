#include "data/schema.h"

#include "data/app_database.h"
#include "data/device_settings.h"
#include "data/records/branch.h"
#include "data/search_fold.h"
#include "data/sql_executor.h"

#include <QDateTime>
#include <QStringList>

namespace {

const char* const companiesTable = R"(CREATE TABLE companies (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  legal_name TEXT NOT NULL DEFAULT '',
  ruc TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  logo TEXT NOT NULL DEFAULT '',
  perm_seller_adjust_stock INTEGER NOT NULL DEFAULT 0,
  perm_seller_view_cost INTEGER NOT NULL DEFAULT 0,
  perm_seller_view_wholesale INTEGER NOT NULL DEFAULT 1,
  perm_seller_wholesale_sales INTEGER NOT NULL DEFAULT 1,
  perm_seller_manage_products INTEGER NOT NULL DEFAULT 0,
  perm_seller_create_products INTEGER NOT NULL DEFAULT 0,
  perm_seller_create_categories INTEGER NOT NULL DEFAULT 0,
  perm_seller_max_discount REAL NOT NULL DEFAULT 100,
  perm_seller_void_sales INTEGER NOT NULL DEFAULT 1,
  perm_seller_view_others_sales INTEGER NOT NULL DEFAULT 1,
  perm_seller_open_drawer INTEGER NOT NULL DEFAULT 0,
  scale_prefixes TEXT NOT NULL DEFAULT '',
  scale_code_digits INTEGER NOT NULL DEFAULT 5,
  scale_carries TEXT NOT NULL DEFAULT 'peso',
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
))";

// The defaults for role and active match those of the User struct.
const char* const usersTable = R"(CREATE TABLE users (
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
))";

// Unique within a company, so two companies may each have a user of the same name. The index has
// no condition on deleted, so a user marked deleted still holds the name.
const char* const usersIndex =
    "CREATE UNIQUE INDEX idx_users_company_username ON users (company_id, username)";

// updated_at, deleted and synced close each table that is synchronised; RowWriter::stamped fills
// these three, so a table written through it must have them.
const char* const categoriesTable = R"(CREATE TABLE categories (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

// Step 2 creates the table from this same text. If a later step adds a column to it, a database
// coming from version 1 would already have that column and the ALTER TABLE would fail, so such a
// step must allow for it.
const char* const suppliersTable = R"(CREATE TABLE suppliers (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  ruc TEXT NOT NULL DEFAULT '',
  contact_name TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

// Also created by step 3, which then gives each company one branch with is_main set to 1. The
// caution about reused table texts applies here as well.
const char* const branchesTable = R"(CREATE TABLE branches (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  code TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  is_main INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

// Holds the stock of a product in one branch. Nothing but id is unique, so one row per product and
// branch depends on how ids are formed: createMainBranches joins the product id and the branch id
// with a colon.
const char* const productStocksTable = R"(CREATE TABLE product_stocks (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  product_id TEXT NOT NULL,
  branch_id TEXT NOT NULL,
  stock REAL NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

// Finds a branch's stock by product; it does not enforce uniqueness.
const char* const productStocksIndex =
    "CREATE INDEX idx_pstocks_branch ON product_stocks (branch_id, product_id)";

const char* const productsTable = R"(CREATE TABLE products (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  category_id TEXT,
  supplier_id TEXT,
  barcode TEXT NOT NULL DEFAULT '',
  sku TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  cost_price REAL NOT NULL DEFAULT 0,
  sale_price REAL NOT NULL DEFAULT 0,
  wholesale_price REAL NOT NULL DEFAULT 0,
  wholesale_min_qty REAL NOT NULL DEFAULT 0,
  stock REAL NOT NULL DEFAULT 0,
  min_stock REAL NOT NULL DEFAULT 0,
  active INTEGER NOT NULL DEFAULT 1,
  tax_type TEXT NOT NULL DEFAULT '',
  stock_control INTEGER NOT NULL DEFAULT 1,
  scale_code TEXT NOT NULL DEFAULT '',
  sold_by_weight INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

// Two statements in one text, parted by their own semicolon; the last has none because script adds
// it. The barcode index is not unique, so many products can share the default barcode.
const char* const productsIndexes =
    "CREATE INDEX idx_products_company_barcode ON products (company_id, barcode);\n"
    "CREATE INDEX idx_products_company_name ON products (company_id, name)";

// The word search index: every product's name, barcode and SKU cut into
// trigrams (three characters, case folded), so that a word of three or more
// characters finds the rows that may contain it without reading every row.
// The index keeps its own copy of the three texts (so a row can be taken out
// by its rowid alone) and no positions (detail none): it only narrows, and
// the search still applies its LIKE conditions to the rows it found.
const char* const productsSearchTable =
    "CREATE VIRTUAL TABLE products_fts USING fts5(name, barcode, sku, tokenize = 'trigram', detail = 'none', "
    "columnsize = 0)";

// Kept up to date inside the statement that changes the product. An insert
// that replaces a row with the same id removes that row's entry first, since
// a replacement deletes the old row without running delete triggers; an
// upsert that updates the row puts the entry back through the update trigger.
const char* const productsSearchTriggers = R"(CREATE TRIGGER products_fts_before_insert BEFORE INSERT ON products BEGIN
  DELETE FROM products_fts WHERE rowid IN (SELECT rowid FROM products WHERE id = new.id);
END;
CREATE TRIGGER products_fts_after_insert AFTER INSERT ON products BEGIN
  INSERT INTO products_fts (rowid, name, barcode, sku) VALUES (new.rowid, new.name, new.barcode, new.sku);
END;
CREATE TRIGGER products_fts_after_update AFTER UPDATE ON products BEGIN
  DELETE FROM products_fts WHERE rowid = old.rowid;
  INSERT INTO products_fts (rowid, name, barcode, sku) VALUES (new.rowid, new.name, new.barcode, new.sku);
END;
CREATE TRIGGER products_fts_after_delete AFTER DELETE ON products BEGIN
  DELETE FROM products_fts WHERE rowid = old.rowid;
END)";

// The catalogue's order (name ignoring case, then rowid): pages are read
// along it, and products that are not deleted counted from it alone. The
// deleted flag comes after the name, so that it never looks like a better
// index than (company_id, barcode) for a barcode lookup.
const char* const productsOrderIndex =
    "CREATE INDEX idx_products_company_name_live ON products (company_id, name COLLATE NOCASE, deleted)";

// Indexes the products that existed before the triggers did. A new database does not need it, as
// its products table starts out empty.
const char* const productsSearchFill =
    "INSERT INTO products_fts (rowid, name, barcode, sku) SELECT rowid, name, barcode, sku FROM products";

// The same triggers and filling with the name folded (accents and ñ as
// plain letters), so that "azucar" finds "Azúcar".
QString foldedSearchTriggers()
{
    const QString oldName = QString::fromUtf8(productsSearchTriggers);
    QString sql = oldName;
    sql.replace(QStringLiteral("VALUES (new.rowid, new.name, new.barcode, new.sku)"),
                QStringLiteral("VALUES (new.rowid, %1, new.barcode, new.sku)").arg(SearchFold::foldedSql(QStringLiteral("new.name"))));
    return sql;
}

QString foldedSearchFill()
{
    return QStringLiteral("INSERT INTO products_fts (rowid, name, barcode, sku) SELECT rowid, %1, barcode, sku FROM "
                          "products")
        .arg(SearchFold::foldedSql(QStringLiteral("name")));
}

// The update trigger runs only when an indexed column is written: updates
// of other columns (the synced mark after a push, stock, prices) leave the
// index alone. An upsert of a product therefore always sets name, barcode
// and sku (the whole record), since its insert trigger took the entry out.
// The entries stay as they are.
void narrowSearchUpdateTrigger(SqlExecutor& ex)
{
    QString triggers = foldedSearchTriggers();
    triggers.replace(QStringLiteral("AFTER UPDATE ON products"),
                     QStringLiteral("AFTER UPDATE OF name, barcode, sku ON products"));
    const qsizetype from = triggers.indexOf(QStringLiteral("CREATE TRIGGER products_fts_after_update"));
    const qsizetype to = triggers.indexOf(QStringLiteral("END;"), from) + 4;
    ex.execScript(QStringLiteral("DROP TRIGGER IF EXISTS products_fts_after_update;"));
    ex.execScript(triggers.mid(from, to - from));
}

void refoldSearch(SqlExecutor& ex)
{
    ex.execScript(QStringLiteral("DROP TRIGGER IF EXISTS products_fts_before_insert;\n"
                                 "DROP TRIGGER IF EXISTS products_fts_after_insert;\n"
                                 "DROP TRIGGER IF EXISTS products_fts_after_update;\n"
                                 "DROP TRIGGER IF EXISTS products_fts_after_delete;\n"
                                 "DELETE FROM products_fts;"));
    ex.execScript(foldedSearchTriggers() + QStringLiteral(";"));
    ex.execScript(foldedSearchFill() + QStringLiteral(";"));
}

// The catalogue in Spanish order: the word index keeps each product's
// ordering key (SearchFold::sortSql of its name) beside its texts, so that
// the rows a search finds sort without folding their names again, and an
// index on the same expression serves the walk along the catalogue's order.
// Both come from the one expression, so they always agree. The entry also
// keeps what a list filters on (company, category, active, deleted), so the
// rows a search finds are matched, filtered and sorted on their entries
// alone, and only the page's products are read.
const char* const searchEntryColumns = "name, barcode, sku, sort_key, company_id, category_id, active, deleted";

QString searchEntryValues(const QString& row)
{
    return QStringLiteral("%1, %2barcode, %2sku, %3, %2company_id, %2category_id, %2active, %2deleted")
        .arg(SearchFold::foldedSql(row + QStringLiteral("name")), row,
             SearchFold::sortSql(row + QStringLiteral("name")));
}

QString sortedSearchTriggers()
{
    const QString entry = QStringLiteral("INSERT INTO products_fts (rowid, %1) VALUES (new.rowid, %2);")
                              .arg(QString::fromLatin1(searchEntryColumns), searchEntryValues(QStringLiteral("new.")));
    return QStringLiteral("CREATE TRIGGER products_fts_before_insert BEFORE INSERT ON products BEGIN\n"
                          "  DELETE FROM products_fts WHERE rowid IN (SELECT rowid FROM products WHERE id = new.id);\n"
                          "END;\n"
                          "CREATE TRIGGER products_fts_after_insert AFTER INSERT ON products BEGIN\n  %1\nEND;\n"
                          "CREATE TRIGGER products_fts_after_update AFTER UPDATE OF name, barcode, sku, company_id, "
                          "category_id, active, deleted ON products BEGIN\n"
                          "  DELETE FROM products_fts WHERE rowid = old.rowid;\n  %1\nEND;\n"
                          "CREATE TRIGGER products_fts_after_delete AFTER DELETE ON products BEGIN\n"
                          "  DELETE FROM products_fts WHERE rowid = old.rowid;\nEND;\n")
        .arg(entry);
}

void sortSearch(SqlExecutor& ex)
{
    // The name index (company, name) served no list once the order became
    // Spanish: one index less to keep up on every product written.
    ex.execScript(QStringLiteral("DROP TRIGGER IF EXISTS products_fts_before_insert;\n"
                                 "DROP TRIGGER IF EXISTS products_fts_after_insert;\n"
                                 "DROP TRIGGER IF EXISTS products_fts_after_update;\n"
                                 "DROP TRIGGER IF EXISTS products_fts_after_delete;\n"
                                 "DROP TABLE IF EXISTS products_fts;\n"
                                 "DROP INDEX IF EXISTS idx_products_company_name_live;\n"
                                 "DROP INDEX IF EXISTS idx_products_company_name;\n"
                                 "CREATE VIRTUAL TABLE products_fts USING fts5(name, barcode, sku, sort_key UNINDEXED, "
                                 "company_id UNINDEXED, category_id UNINDEXED, active UNINDEXED, deleted UNINDEXED, "
                                 "tokenize = 'trigram', detail = 'none', columnsize = 0);\n"));
    ex.execScript(sortedSearchTriggers());
    ex.execScript(Schema::searchEntriesOf(QStringLiteral("products")) + QStringLiteral(";\n") +
                  QStringLiteral("CREATE INDEX idx_products_company_sort ON products (company_id, %1, deleted);")
                      .arg(SearchFold::sortSql(QStringLiteral("name"))));
}

} // namespace

QString Schema::searchEntriesOf(const QString& from)
{
    return QStringLiteral("INSERT INTO products_fts (rowid, %1) SELECT rowid, %2 FROM %3")
        .arg(QString::fromLatin1(searchEntryColumns), searchEntryValues(QString()), from);
}

namespace {

const char* const customersTable = R"(CREATE TABLE customers (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  doc_type TEXT NOT NULL DEFAULT 'DNI',
  doc_number TEXT NOT NULL DEFAULT '',
  is_wholesale INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  credit_limit REAL,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

const char* const salesTable = R"(CREATE TABLE sales (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  user_id TEXT NOT NULL,
  user_name TEXT NOT NULL DEFAULT '',
  customer_id TEXT,
  customer_name TEXT NOT NULL DEFAULT '',
  customer_doc TEXT NOT NULL DEFAULT '',
  branch_id TEXT NOT NULL DEFAULT '',
  branch_name TEXT NOT NULL DEFAULT '',
  series TEXT NOT NULL,
  number INTEGER NOT NULL,
  date INTEGER NOT NULL,
  subtotal REAL NOT NULL,
  tax REAL NOT NULL,
  discount REAL NOT NULL DEFAULT 0,
  total REAL NOT NULL,
  price_type TEXT NOT NULL DEFAULT 'publico',
  payment_method TEXT NOT NULL DEFAULT 'Efectivo',
  amount_paid REAL NOT NULL DEFAULT 0,
  change_given REAL NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'emitida',
  tax_rate REAL NOT NULL DEFAULT 18.0,
  prices_include_tax INTEGER NOT NULL DEFAULT 1,
  returned_total REAL NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

// Serves the history list, which filters by company and reads the newest dates first.
const char* const salesIndex = "CREATE INDEX idx_sales_company_date ON sales (company_id, date)";

const char* const saleItemsTable = R"(CREATE TABLE sale_items (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  sale_id TEXT NOT NULL REFERENCES sales(id),
  product_id TEXT NOT NULL,
  product_name TEXT NOT NULL,
  barcode TEXT NOT NULL DEFAULT '',
  quantity REAL NOT NULL,
  unit_price REAL NOT NULL,
  total REAL NOT NULL,
  tax_type TEXT NOT NULL DEFAULT '',
  discount REAL NOT NULL DEFAULT 0,
  unit_cost REAL,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

const char* const saleItemsIndex = "CREATE INDEX idx_sale_items_sale ON sale_items (sale_id)";

// A log of stock changes. quantity is signed, negative for units going out, and stock_after is the
// resulting stock: a sale of 2 from 10 is stored as -2 and 8.
const char* const movementsTable = R"(CREATE TABLE inventory_movements (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  product_id TEXT NOT NULL,
  branch_id TEXT NOT NULL DEFAULT '',
  type TEXT NOT NULL,
  quantity REAL NOT NULL,
  stock_after REAL NOT NULL,
  reference TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  date INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

// Gives the movements of one product in date order.
const char* const movementsIndex =
    "CREATE INDEX idx_movements_product ON inventory_movements (product_id, date)";

// Returns of part of a sale, the payments of each sale (one per method) and
// the payments customers make on what they bought on credit.
const char* const saleReturnsTable = R"(CREATE TABLE sale_returns (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  sale_id TEXT NOT NULL,
  branch_id TEXT NOT NULL DEFAULT '',
  user_id TEXT NOT NULL,
  user_name TEXT NOT NULL DEFAULT '',
  date INTEGER NOT NULL,
  total REAL NOT NULL,
  refund_method TEXT NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

const char* const saleReturnsIndex = "CREATE INDEX idx_sale_returns_sale ON sale_returns (sale_id)";

const char* const saleReturnItemsTable = R"(CREATE TABLE sale_return_items (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  return_id TEXT NOT NULL,
  sale_id TEXT NOT NULL,
  sale_item_id TEXT NOT NULL,
  product_id TEXT NOT NULL,
  product_name TEXT NOT NULL,
  quantity REAL NOT NULL,
  unit_price REAL NOT NULL,
  total REAL NOT NULL,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

const char* const saleReturnItemsIndex =
    "CREATE INDEX idx_sale_return_items_sale ON sale_return_items (sale_id)";

const char* const salePaymentsTable = R"(CREATE TABLE sale_payments (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  sale_id TEXT NOT NULL,
  customer_id TEXT,
  method TEXT NOT NULL,
  amount REAL NOT NULL,
  tendered REAL NOT NULL DEFAULT 0,
  date INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

const char* const salePaymentsIndexes =
    "CREATE INDEX idx_sale_payments_sale ON sale_payments (sale_id);\n"
    "CREATE INDEX idx_sale_payments_customer ON sale_payments (customer_id)";

const char* const customerPaymentsTable = R"(CREATE TABLE customer_payments (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  customer_id TEXT NOT NULL,
  branch_id TEXT NOT NULL DEFAULT '',
  user_id TEXT NOT NULL,
  user_name TEXT NOT NULL DEFAULT '',
  date INTEGER NOT NULL,
  amount REAL NOT NULL,
  method TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

const char* const customerPaymentsIndex =
    "CREATE INDEX idx_customer_payments_customer ON customer_payments (customer_id)";

const char* const goodsReceiptsTable = R"(CREATE TABLE goods_receipts (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  branch_id TEXT NOT NULL DEFAULT '',
  supplier_id TEXT NOT NULL,
  supplier_name TEXT NOT NULL DEFAULT '',
  doc_type TEXT NOT NULL DEFAULT 'factura',
  doc_number TEXT NOT NULL,
  doc_date INTEGER NOT NULL,
  user_id TEXT NOT NULL DEFAULT '',
  user_name TEXT NOT NULL DEFAULT '',
  total REAL NOT NULL DEFAULT 0,
  date INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

const char* const goodsReceiptsIndex =
    "CREATE INDEX idx_goods_receipts_supplier ON goods_receipts (company_id, supplier_id, date)";

const char* const goodsReceiptItemsTable = R"(CREATE TABLE goods_receipt_items (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  receipt_id TEXT NOT NULL,
  product_id TEXT NOT NULL,
  product_name TEXT NOT NULL DEFAULT '',
  quantity REAL NOT NULL,
  unit_cost REAL NOT NULL DEFAULT 0,
  total REAL NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

const char* const goodsReceiptItemsIndex =
    "CREATE INDEX idx_goods_receipt_items_receipt ON goods_receipt_items (receipt_id)";

// Names the changed row by table and id and holds none of its data. seq grows with each insert,
// and AUTOINCREMENT keeps a number from being used again after its row is removed.
const char* const syncQueueTable = R"(CREATE TABLE sync_queue (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  company_id TEXT NOT NULL,
  entity TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  created_at INTEGER NOT NULL
))";

// A row can be in the queue once at most: a sale changed twice before it is sent has one entry,
// and a second plain insert for it would fail.
const char* const syncQueueIndex =
    "CREATE UNIQUE INDEX idx_sync_entity ON sync_queue (entity, entity_id)";

// Plain key and value pairs with no company and no sync columns, unlike the tables above.
const char* const localPrefsTable = R"(CREATE TABLE local_prefs (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
))";

// The openings of the cash drawer without a sale (synchronised from step 19
// on: syncDrawerOpenings).
const char* const drawerOpeningsTable = R"(CREATE TABLE drawer_openings (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  branch_id TEXT NOT NULL DEFAULT '',
  user_id TEXT NOT NULL,
  user_name TEXT NOT NULL DEFAULT '',
  opened_at INTEGER NOT NULL
))";
const char* const drawerOpeningsIndex =
    "CREATE INDEX idx_drawer_openings_company ON drawer_openings (company_id, opened_at)";

const char* const cashSessionsTable = R"(CREATE TABLE cash_sessions (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  branch_id TEXT NOT NULL,
  branch_name TEXT NOT NULL DEFAULT '',
  computer_id TEXT NOT NULL,
  computer_name TEXT NOT NULL DEFAULT '',
  user_id TEXT NOT NULL,
  user_name TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'abierta',
  opened_at INTEGER NOT NULL,
  opening_float REAL NOT NULL DEFAULT 0,
  opening_counts TEXT NOT NULL DEFAULT '',
  closed_at INTEGER NOT NULL DEFAULT 0,
  closed_by_id TEXT NOT NULL DEFAULT '',
  closed_by_name TEXT NOT NULL DEFAULT '',
  counted_cash REAL NOT NULL DEFAULT 0,
  counted_counts TEXT NOT NULL DEFAULT '',
  expected_cash REAL NOT NULL DEFAULT 0,
  summary TEXT NOT NULL DEFAULT '',
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

const char* const cashMovementsTable = R"(CREATE TABLE cash_movements (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  session_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  amount REAL NOT NULL DEFAULT 0,
  reason TEXT NOT NULL DEFAULT '',
  sale_id TEXT NOT NULL DEFAULT '',
  user_id TEXT NOT NULL,
  user_name TEXT NOT NULL DEFAULT '',
  date INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  synced INTEGER NOT NULL DEFAULT 0
))";

const char* const cashIndexes =
    "CREATE INDEX idx_cash_sessions_computer ON cash_sessions (computer_id, status);\n"
    "CREATE INDEX idx_cash_sessions_branch ON cash_sessions (company_id, branch_id, opened_at);\n"
    "CREATE INDEX idx_cash_movements_session ON cash_movements (session_id, date);\n"
    "CREATE INDEX idx_sales_cash_session ON sales (cash_session_id)";

// Joins the statements with semicolons and adds the last one, which is why the texts above end
// without one. Order matters: a table must come before its indexes and triggers.
void script(SqlExecutor& ex, std::initializer_list<const char*> statements)
{
    QStringList parts;
    for (const char* s : statements)
        parts << QString::fromUtf8(s);
    ex.execScript(parts.join(QStringLiteral(";\n")) + QStringLiteral(";"));
}

// Runs one statement per column, since SQLite's ADD COLUMN takes a single column. A NOT NULL
// column needs a default that is not null, because existing rows receive it. For companies and
// logo this gives ALTER TABLE companies ADD COLUMN logo TEXT NOT NULL DEFAULT ''.
void addColumns(SqlExecutor& ex, const char* table, std::initializer_list<const char*> columns)
{
    for (const char* column : columns)
        ex.execScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                          .arg(QString::fromUtf8(table), QString::fromUtf8(column)));
}

// Every company gets a main branch holding the stock its products had, and
// its sales and movements are assigned to it. The branch's id comes from the
// company's, so that every upgraded computer of the company makes the same
// one, and it is queued for upload.
void createMainBranches(SqlExecutor& ex)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto companies = ex.select(QStringLiteral(
        "SELECT id, COALESCE(address, '') AS address, COALESCE(phone, '') AS phone FROM companies"));
    for (const QVariantMap& company : companies) {
        const QString companyId = company.value(QStringLiteral("id")).toString();
        const QString branchId = Branch::mainBranchIdOf(companyId);
        ex.exec(QStringLiteral("INSERT INTO branches (id, company_id, name, code, address, phone, is_main, "
                               "updated_at, deleted, synced) VALUES (?, ?, ?, ?, ?, ?, 1, ?, 0, 0)"),
                {branchId, companyId, QStringLiteral("Sucursal Principal"), QStringLiteral("S01"),
                 company.value(QStringLiteral("address")).toString(),
                 company.value(QStringLiteral("phone")).toString(), now});
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("branches"), branchId);
        ex.exec(QStringLiteral("INSERT INTO product_stocks (id, company_id, product_id, branch_id, stock, "
                               "updated_at, deleted, synced) SELECT id || ':' || ?, company_id, id, ?, stock, "
                               "?, 0, 0 FROM products WHERE company_id = ?"),
                {branchId, branchId, now, companyId});
        ex.exec(QStringLiteral("UPDATE sales SET branch_id = ? WHERE company_id = ?"), {branchId, companyId});
        ex.exec(QStringLiteral("UPDATE inventory_movements SET branch_id = ? WHERE company_id = ?"),
                {branchId, companyId});
    }
}

// Cash sessions: the tills' shifts and what went in and out of each drawer,
// the sessions' link from the sales, the seller's right to move cash and
// the company's choice to sell only with an open till. An upgraded file
// keeps selling as before (0); a new company asks for an open till
// (AuthRepo::registerCompany).
void addCashSessions(SqlExecutor& ex)
{
    addColumns(ex, "companies",
               {"perm_seller_cash_movements INTEGER NOT NULL DEFAULT 0",
                "cash_session_required INTEGER NOT NULL DEFAULT 0"});
    addColumns(ex, "sales", {"cash_session_id TEXT NOT NULL DEFAULT ''"});
    script(ex, {cashSessionsTable, cashMovementsTable, cashIndexes});
}

// The openings of the drawer without a sale reach the owner on every
// computer: they synchronise like the other rows. Those recorded before go
// up too.
void syncDrawerOpenings(SqlExecutor& ex)
{
    addColumns(ex, "drawer_openings",
               {"updated_at INTEGER NOT NULL DEFAULT 0", "deleted INTEGER NOT NULL DEFAULT 0",
                "synced INTEGER NOT NULL DEFAULT 0"});
    ex.execScript(QStringLiteral(
        "UPDATE drawer_openings SET updated_at = opened_at;\n"
        "INSERT OR REPLACE INTO sync_queue (company_id, entity, entity_id, created_at) "
        "SELECT company_id, 'drawer_openings', id, opened_at FROM drawer_openings;"));
}

} // namespace

void Schema::ensureIndexes(SqlExecutor& ex)
{
    // The dashboard's figures: a branch's sales of a period read from the
    // index alone; the products counted by activity and minimum stock, with
    // their branch stock read from the index; the pending changes of a
    // company.
    ex.execScript(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_sales_dashboard ON sales "
        "(company_id, branch_id, date, status, deleted, user_id, total);\n"
        "CREATE INDEX IF NOT EXISTS idx_products_dashboard ON products "
        "(company_id, deleted, active, min_stock, id);\n"
        "CREATE INDEX IF NOT EXISTS idx_pstocks_dashboard ON product_stocks (branch_id, product_id, deleted, stock);\n"
        "CREATE INDEX IF NOT EXISTS idx_sync_company ON sync_queue (company_id);\n"
        "CREATE INDEX IF NOT EXISTS idx_products_company_scale ON products (company_id, scale_code);\n"
        // An imported list finds its products by SKU as well as by barcode.
        "CREATE INDEX IF NOT EXISTS idx_products_company_sku ON products (company_id, sku);"));
}

void Schema::create(SqlExecutor& ex)
{
    script(ex, {companiesTable, usersTable, usersIndex, categoriesTable, suppliersTable, branchesTable,
                productStocksTable, productStocksIndex, productsTable, productsIndexes, customersTable,
                salesTable, salesIndex, saleItemsTable, saleItemsIndex, movementsTable, movementsIndex,
                syncQueueTable, syncQueueIndex, localPrefsTable, saleReturnsTable, saleReturnsIndex, saleReturnItemsTable, saleReturnItemsIndex,
                salePaymentsTable, salePaymentsIndexes, customerPaymentsTable, customerPaymentsIndex,
                drawerOpeningsTable, drawerOpeningsIndex, goodsReceiptsTable, goodsReceiptsIndex,
                goodsReceiptItemsTable, goodsReceiptItemsIndex});
    sortSearch(ex);
    addCashSessions(ex);
    syncDrawerOpenings(ex);
    ensureIndexes(ex);
}

void Schema::runStep(SqlExecutor& ex, int step)
{
    switch (step) {
    case 2:
        script(ex, {suppliersTable});
        ex.execScript(QStringLiteral("ALTER TABLE products ADD COLUMN supplier_id TEXT"));
        break;
    case 3:
        script(ex, {branchesTable, productStocksTable, productStocksIndex});
        addColumns(ex, "sales", {"branch_id TEXT NOT NULL DEFAULT ''", "branch_name TEXT NOT NULL DEFAULT ''"});
        addColumns(ex, "inventory_movements", {"branch_id TEXT NOT NULL DEFAULT ''"});
        createMainBranches(ex);
        break;
    case 4:
        addColumns(ex, "companies", {"logo TEXT NOT NULL DEFAULT ''"});
        break;
    case 5:
        addColumns(ex, "products",
                   {"wholesale_price REAL NOT NULL DEFAULT 0", "wholesale_min_qty REAL NOT NULL DEFAULT 0"});
        addColumns(ex, "sales", {"price_type TEXT NOT NULL DEFAULT 'publico'"});
        addColumns(ex, "customers", {"is_wholesale INTEGER NOT NULL DEFAULT 0"});
        break;
    case 6:
        addColumns(ex, "companies",
                   {"perm_seller_adjust_stock INTEGER NOT NULL DEFAULT 0",
                    "perm_seller_view_cost INTEGER NOT NULL DEFAULT 0",
                    "perm_seller_view_wholesale INTEGER NOT NULL DEFAULT 1",
                    "perm_seller_wholesale_sales INTEGER NOT NULL DEFAULT 1"});
        break;
    case 7:
        addColumns(ex, "companies",
                   {"perm_seller_manage_products INTEGER NOT NULL DEFAULT 0",
                    "perm_seller_create_products INTEGER NOT NULL DEFAULT 0",
                    "perm_seller_create_categories INTEGER NOT NULL DEFAULT 0"});
        break;
    case 8:
        break; // changes nothing
    case 9:
        script(ex, {productsSearchTable, productsSearchTriggers, productsOrderIndex, productsSearchFill});
        break;
    case 10:
        // The receipt series, counter and printer become this computer's.
        DeviceSettings::adoptCompanyRows(ex);
        break;
    case 11:
        // Each sale keeps the tax rule it was recorded under. Older sales
        // take their company's rule as it stands at the upgrade; the fill is
        // the same on every computer, so nothing is queued for sync.
        addColumns(ex, "sales",
                   {"tax_rate REAL NOT NULL DEFAULT 18.0", "prices_include_tax INTEGER NOT NULL DEFAULT 1"});
        ex.execScript(QStringLiteral(
            "UPDATE sales SET tax_rate = COALESCE((SELECT c.tax_rate FROM companies c WHERE c.id = sales.company_id), "
            "18.0), prices_include_tax = COALESCE((SELECT c.prices_include_tax FROM companies c "
            "WHERE c.id = sales.company_id), 1)"));
        break;
    case 12:
        // The seller's limits of a file from before them keep what it could
        // do until its owner chooses (no limit on the discount, voids and
        // everyone's sales allowed); a new company starts without them. A
        // product's tax type '' follows the company's rate, and every
        // product keeps its stock controlled.
        addColumns(ex, "companies",
                   {"perm_seller_max_discount REAL NOT NULL DEFAULT 100",
                    "perm_seller_void_sales INTEGER NOT NULL DEFAULT 1",
                    "perm_seller_view_others_sales INTEGER NOT NULL DEFAULT 1"});
        addColumns(ex, "products",
                   {"tax_type TEXT NOT NULL DEFAULT ''", "stock_control INTEGER NOT NULL DEFAULT 1"});
        addColumns(ex, "sale_items", {"tax_type TEXT NOT NULL DEFAULT ''"});
        refoldSearch(ex);
        break;
    case 13:
        narrowSearchUpdateTrigger(ex);
        break;
    case 14:
        // Scale labels: the company's label format, the product's scale code.
        addColumns(ex, "companies",
                   {"scale_prefixes TEXT NOT NULL DEFAULT ''", "scale_code_digits INTEGER NOT NULL DEFAULT 5",
                    "scale_carries TEXT NOT NULL DEFAULT 'peso'"});
        addColumns(ex, "products",
                   {"scale_code TEXT NOT NULL DEFAULT ''", "sold_by_weight INTEGER NOT NULL DEFAULT 0"});
        break;
    case 15:
        // Returns, payments per method and credit sales. Older sales have no
        // payment rows: their payment method stands for the whole total.
        script(ex, {saleReturnsTable, saleReturnsIndex, saleReturnItemsTable, saleReturnItemsIndex, salePaymentsTable,
                    salePaymentsIndexes, customerPaymentsTable, customerPaymentsIndex});
        addColumns(ex, "customers", {"credit_limit REAL"});
        addColumns(ex, "sales", {"returned_total REAL NOT NULL DEFAULT 0"});
        break;
    case 16:
        // Opening the drawer without a sale: a seller's right (off until the
        // owner grants it) and the record of each opening.
        addColumns(ex, "companies", {"perm_seller_open_drawer INTEGER NOT NULL DEFAULT 0"});
        script(ex, {drawerOpeningsTable, drawerOpeningsIndex});
        break;
    case 17:
        addCashSessions(ex);
        break;
    case 18:
        // Goods received from suppliers.
        script(ex, {goodsReceiptsTable, goodsReceiptsIndex, goodsReceiptItemsTable, goodsReceiptItemsIndex});
        break;
    case 19:
        syncDrawerOpenings(ex);
        break;
    case 20:
        // A line's own discount; older lines have none (their total is
        // quantity x unit price).
        addColumns(ex, "sale_items", {"discount REAL NOT NULL DEFAULT 0"});
        break;
    case 21:
        // Products in Spanish order, read along an index.
        sortSearch(ex);
        break;
    case 22:
        // Each sold line keeps the product's cost of that moment. Older
        // lines stay without one (NULL): their margin uses today's cost.
        addColumns(ex, "sale_items", {"unit_cost REAL"});
        break;
    default:
        break;
    }
}

// The comparison skips steps the database has already had: from version 6, steps 2 to 6 are passed
// over and 7, 8 and 9 run in turn. With nothing left to run, the indexes are still checked.
void Schema::upgrade(SqlExecutor& ex, int fromVersion)
{
    for (int step = 2; step <= AppDatabase::schemaVersion; ++step) {
        if (fromVersion < step)
            runStep(ex, step);
    }
    ensureIndexes(ex);
}

// Leaves out suppliers, branches and product_stocks, which steps 2 and 3 create, and the search
// table of step 9. What remains is the set no step creates, so a table added by a new step does
// not belong here.
QStringList Schema::baseTables()
{
    return {QStringLiteral("companies"),  QStringLiteral("users"),      QStringLiteral("categories"),
            QStringLiteral("products"),   QStringLiteral("customers"),  QStringLiteral("sales"),
            QStringLiteral("sale_items"), QStringLiteral("inventory_movements"), QStringLiteral("sync_queue"),
            QStringLiteral("local_prefs")};
}
