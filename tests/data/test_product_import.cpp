/*
 * Qt Test cases for the product import, run against a seeded database. Rows of text cells first go
 * through a column mapping guessed from the header, then through check(), which gives each row a
 * status and a reason, and the checked rows then go to run(), which writes products, categories,
 * stock and sync entries. The tests compare both the row verdicts and what the tables hold
 * afterwards. A test that touches the database builds its own DB object before calling check(), so
 * counts start from the same seed.
 */
#include "core/errors.h"
#include "data/app_database.h"
#include "data/product_import.h"
#include "support/seeded_database.h"

#include <QtTest>

using DB = SeededDatabase;

namespace {

// The order here must match the cells built by row(), because check() derives its mapping from
// this list and applies it to those rows.
const QStringList header{"Nombre", "Código de barras", "SKU", "Categoría", "Precio", "Costo", "Stock",
                         "Stock mínimo", "Precio por mayor", "Cantidad por mayor"};

// Builds one file line in the order of header, which is not the order of the parameters: price and
// stock come early because tests vary them most. The minimum stock is fixed at 2 and both
// wholesale cells stay blank.
QStringList row(const QString& name, const QString& barcode, const QString& price, const QString& stock = "10",
                const QString& sku = {}, const QString& category = "Abarrotes", const QString& cost = "1.00")
{
    return {name, barcode, sku, category, price, cost, stock, "2", "", ""};
}

// Runs only the checking step, with the mapping guessed from header. Rows with another layout,
// such as one with a unit column, need their own mapping and must call import.check directly.
QList<ImportRow> check(const QList<QStringList>& rows)
{
    const ProductImport import(testDatabase(), DB::companyId, DB::branchId);
    return runTask(import.check(rows, ImportMapping::guess(header)));
}

// toLongLong turns a null or non-numeric value into 0, so an expected count of 0 proves less than
// a positive one.
qint64 count(DB& db, const QString& sql)
{
    return db.scalar(sql).toLongLong();
}

} // namespace

// Qt Test calls each private slot as a test, apart from the one ending in _data, which feeds its
// table to refusedRows.
class TestProductImport : public QObject {
    Q_OBJECT
private slots:
    void headerGuess()
    {
        // The list contains competing titles: "P. Venta" at 2 and "PVP" at 4 both look like a sale
        // price, and the guess must settle on 4. "precio por mayor" at 3 must go to the wholesale
        // price and not be taken as the plain price.
        const ImportMapping m =
            ImportMapping::guess({"DESCRIPCIÓN", "Cód. barras", "P. Venta", "precio por mayor", "PVP", "Costo unitario",
                                  "Existencias", "Mínimo", "Familia", "Otro"});
        QCOMPARE(m.column(ImportField::name), std::optional<int>(0));
        QCOMPARE(m.column(ImportField::barcode), std::optional<int>(1));
        QCOMPARE(m.column(ImportField::wholesalePrice), std::optional<int>(3));
        QCOMPARE(m.column(ImportField::price), std::optional<int>(4));
        QCOMPARE(m.column(ImportField::cost), std::optional<int>(5));
        QCOMPARE(m.column(ImportField::stock), std::optional<int>(6));
        QCOMPARE(m.column(ImportField::minStock), std::optional<int>(7));
        QCOMPARE(m.column(ImportField::category), std::optional<int>(8));
        // No title in the list resembles a SKU, so the field stays unmapped instead of falling
        // back to a leftover column such as "Otro".
        QCOMPARE(m.column(ImportField::sku), std::nullopt);
        QCOMPARE(ImportMapping::guess(header).columns.size(), 10);
    }

    // Every kind of refused row, each with the reason a person reads.
    void refusedRows_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("reason");
        // The reason quotes the cell as typed, so the person can find it in the file. All the
        // table rows can share barcode 1 because each is checked alone.
        QTest::newRow("precio") << row("Fideos", "1", "cuatro") << "El precio «cuatro» no es un monto válido.";
        QTest::newRow("precio negativo") << row("Fideos", "1", "-4") << "El precio «-4» no es un monto válido.";
        QTest::newRow("costo con dos comas") << row("Fideos", "1", "4", "1", {}, {}, "1,2,3")
                                             << "El costo «1,2,3» no es un monto válido.";
        QTest::newRow("stock") << row("Fideos", "1", "4", "diez") << "El stock «diez» no es una cantidad válida.";
        // A negative stock parses as a number and fails on its range, so its message differs from
        // that of "diez". A negative price, by contrast, gets the same message as text that is no
        // amount.
        QTest::newRow("stock negativo") << row("Fideos", "1", "4", "-3") << "El stock no puede ser menor que cero.";
        QTest::newRow("stock con cuatro decimales") << row("Fideos", "1", "4", "1.2345")
                                                    << "El stock «1.2345» no es una cantidad válida.";
        QTest::newRow("sin nombre") << row("  ", "1", "4") << "Falta el nombre del producto.";
        // 201 characters is the shortest name over the limit of 200.
        QTest::newRow("nombre largo") << row(QString(201, 'a'), "1", "4")
                                      << "El nombre del producto no puede tener más de 200 caracteres.";
    }
    void refusedRows()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, reason);
        DB db;
        const QList<ImportRow> rows = check({cells});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, ImportRow::Status::refused);
        QCOMPARE(rows.first().statusText(), reason);
        QCOMPARE(rows.first().line, 2);
    }

    // A unit column: kilograms or units in a shop's own words, anything
    // else refused; an update without a unit keeps the product's.
    void unitsFromTheFile()
    {
        DB db;
        const QStringList withUnit{"Nombre", "Código de barras", "Precio", "U. de medida"};
        const ImportMapping mapping = ImportMapping::guess(withUnit);
        QCOMPARE(mapping.column(ImportField::unit), std::optional<int>(3));
        // The sugar row carries a barcode already in the catalogue and becomes an update; the
        // others are new.
        const QList<QStringList> file{
            {"Queso fresco", "7759201", "28", "Kilogramos"},
            {"Vela", "7759202", "1", "Und."},
            {"Gaseosa", "7759203", "2", "caja"},
            {"Azúcar rubia", "7750001000028", "3.90", "KG"},
            {"Pan francés", "7759204", "0.20", ""},
        };
        const ProductImport import(testDatabase(), DB::companyId, DB::branchId);
        const QList<ImportRow> rows = runTask(import.check(file, mapping));
        QStringList units;
        for (const ImportRow& r : rows)
            units << r.unitText();
        // A blank unit on a new product falls back to "und", while the unknown "caja" leaves the
        // text empty and refuses the row.
        QCOMPARE(units, (QStringList{"kg", "und", "", "kg", "und"}));
        QCOMPARE(rows.at(2).statusText(), QStringLiteral("La unidad «caja» no se reconoce: use und o kg."));
        // The refused "caja" row is passed along with the rest; callers don't have to filter the
        // list before run().
        runTask(import.run(rows));
        // sold_by_weight is 1 for kg and 0 for und. The inner query sorts by barcode, which puts
        // the sugar first although it is fourth in the file.
        QCOMPARE(db.scalar("SELECT GROUP_CONCAT(name || ':' || sold_by_weight, ' ') FROM (SELECT name, sold_by_weight "
                           "FROM products WHERE barcode IN ('7759201', '7759202', '7759204', '7750001000028') "
                           "ORDER BY barcode)")
                     .toString(),
                 QStringLiteral("Azúcar rubia:1 Queso fresco:1 Vela:0 Pan francés:0"));
        // Without the column an update leaves the unit as it is.
        const QList<ImportRow> again = check({row("Azúcar rubia", "7750001000028", "4")});
        QCOMPARE(again.first().unitText(), QString());
        runTask(import.run(again));
        QCOMPARE(db.scalar("SELECT sold_by_weight FROM products WHERE id = ?", {db.azucarId}).toInt(), 1);
    }

    // Duplicates inside the file and codes already in the catalogue.
    void newUpdateAndDuplicates()
    {
        DB db;
        const QList<ImportRow> rows = check({
            row("Arroz Costeño 5kg", "7750001000011", "20.00"),      // the seeded arroz: update
            row("Fideos", "7750009", "2.50"),                         // new
            row("Fideos otra vez", "7750009", "2.60"),                // same barcode as line 3
            row("Galletas", "", "1.00", "5", "GAL-1"),                // new, by SKU
            row("Galletas dobles", "", "1.20", "5", "GAL-1"),         // same SKU as line 5
            row("Leche", "7750001000011", "4.00", "1", "SKU-LECHE"),  // the barcode of line 2 again
        });
        QStringList texts;
        for (const ImportRow& r : rows)
            texts << QString::number(r.line) + ":" + r.statusText();
        QCOMPARE(texts, (QStringList{"2:actualiza", "3:nuevo", "4:Código de barras repetido en el archivo (fila 3).",
                                     "5:nuevo", "6:SKU repetido en el archivo (fila 5).",
                                     "7:Código de barras repetido en el archivo (fila 2)."}));
        QCOMPARE(rows.first().existingId, db.arrozId);

        // A barcode of one product and the SKU of another.
        db.scalar("UPDATE products SET sku = 'AZ-1' WHERE id = ?", {db.azucarId});
        // The barcode finds one product and AZ-1, just given to the sugar, finds another, so there
        // is no single product to update.
        const QList<ImportRow> crossed = check({row("Mezcla", "7750001000035", "1", "1", "AZ-1")});
        QCOMPARE(crossed.first().statusText(),
                 QStringLiteral("El código de barras y el SKU son de productos distintos del catálogo."));
    }

    void importWritesProductsCategoriesStockAndQueue()
    {
        DB db;
        db.scalar("INSERT INTO categories (id, company_id, name, updated_at) VALUES ('k1', ?, 'Bebidas', 0)",
                  {DB::companyId});
        const qint64 productsBefore = count(db, "SELECT COUNT(*) FROM products");
        // The price cells also cover accepted spellings: a currency prefix in "S/ 12.50" and a
        // decimal comma in "3,90".
        QList<QStringList> file{
            row("Ñandú café", "7759001", "S/ 12.50", "8", "CAF-1", "bebidas"),  // existing category, other case
            row("Azúcar rubia 1kg", "7750001000028", "3,90", "25", {}, "Abarrotes"),
            row("Té verde", "7759002", "1.5", "", {}, "Infusiónes"),
            row("Malo", "7759003", "x"),
        };
        // Index 5 is the "Costo" column of header; it replaces the 1.00 that row() fills in by
        // default.
        file[1][5] = "2.95"; // cost of the update
        const QList<ImportRow> rows = check(file);
        QList<int> seen;
        const ProductImport import(testDatabase(), DB::companyId, DB::branchId);
        const ImportSummary s = runTask(import.run(rows, [&seen](int done, int) { seen << done; }));
        QCOMPARE(s.created, 2);
        QCOMPARE(s.updated, 1);
        QCOMPARE(s.refused, 1);
        // "bebidas" reuses k1, so only "Abarrotes" and "Infusiónes" are created.
        QCOMPARE(s.categoriesCreated, 2);
        // Progress counts the refused row too, so it ends at the 4 rows given and not at the 3
        // written.
        QCOMPARE(seen.last(), 4);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM products"), productsBefore + 2);

        const QString cafe = db.scalar("SELECT id FROM products WHERE barcode = '7759001'").toString();
        QCOMPARE(db.scalar("SELECT name || '|' || sku || '|' || sale_price || '|' || cost_price || '|' || min_stock "
                           "FROM products WHERE id = ?",
                           {cafe})
                     .toString(),
                 QStringLiteral("Ñandú café|CAF-1|12.5|1.0|2.0"));
        QCOMPARE(db.scalar("SELECT category_id FROM products WHERE id = ?", {cafe}).toString(), QStringLiteral("k1"));
        QCOMPARE(db.stockOf(cafe), 8.0);
        QCOMPARE(db.scalar("SELECT type || ':' || quantity || ':' || branch_id FROM inventory_movements "
                           "WHERE product_id = ?",
                           {cafe})
                     .toString(),
                 "inicial:8.0:" + DB::branchId);
        // The update keeps what the file does not give and moves the stock by the difference.
        QCOMPARE(db.scalar("SELECT name || '|' || sale_price || '|' || cost_price || '|' || barcode FROM products "
                           "WHERE id = ?",
                           {db.azucarId})
                     .toString(),
                 QStringLiteral("Azúcar rubia 1kg|3.9|2.95|7750001000028"));
        QCOMPARE(db.stockOf(db.azucarId), 25.0);
        // The movement holds the change and not the new level: the seeded stock of 40 goes to 25,
        // which gives -15.
        QCOMPARE(db.scalar("SELECT type || ':' || quantity FROM inventory_movements WHERE product_id = ?", {db.azucarId})
                     .toString(),
                 QStringLiteral("ajuste:-15.0"));
        // Without a stock, none and no movement.
        const QString te = db.scalar("SELECT id FROM products WHERE barcode = '7759002'").toString();
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM inventory_movements WHERE product_id = ?", {te}).toInt(), 0);
        QCOMPARE(db.scalar("SELECT c.name FROM products p JOIN categories c ON c.id = p.category_id WHERE p.id = ?", {te})
                     .toString(),
                 QStringLiteral("Infusiónes"));
        // Everything queued for sync.
        for (const auto& [entity, n] : QList<std::pair<QString, int>>{
                 {"products", 3}, {"categories", 2}, {"product_stocks", 2}, {"inventory_movements", 2}})
            QCOMPARE(db.scalar("SELECT COUNT(*) FROM sync_queue WHERE entity = ?", {entity}).toInt(), n);
    }

    void cancelHalfWayLeavesNothing()
    {
        DB db;
        QList<QStringList> file;
        for (int i = 0; i < 300; ++i)
            file << row(QStringLiteral("Producto %1").arg(i), QStringLiteral("88%1").arg(i), "1.00", "1", {},
                        QStringLiteral("Cat %1").arg(i % 3));
        const QList<ImportRow> rows = check(file);
        const qint64 products = count(db, "SELECT COUNT(*) FROM products");
        const qint64 queue = count(db, "SELECT COUNT(*) FROM sync_queue");
        // The callback and run() share this flag through the shared_ptr, so it lives as long as
        // either holds it. Being atomic, it may be set and read from different threads.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        const ProductImport import(testDatabase(), DB::companyId, DB::branchId);
        try {
            // Cancelling from the progress callback, once 100 of 300 rows are done, makes the stop
            // come midway, when there is already work to undo.
            runTask(import.run(rows, [cancel](int done, int) {
                if (done >= 100)
                    cancel->store(true);
            }, cancel));
            QFAIL("no error");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("Importación cancelada."));
        }
        // The sync queue must be back to its old count as well, or it would announce products that
        // don't exist. Categories and movements compare with 0 because the seed has none.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM products"), products);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM sync_queue"), queue);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM categories"), 0);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM inventory_movements"), 0);
    }

    void tenThousandRows()
    {
        DB db;
        QList<QStringList> file;
        // The modulo spreads the rows over 20 categories, 500 rows each, so a category must be
        // created at its first use and reused afterwards.
        for (int i = 0; i < 10000; ++i)
            file << row(QStringLiteral("Artículo ñ %1").arg(i), QStringLiteral("99%1").arg(i), "2.35", "3", {},
                        QStringLiteral("Categoría %1").arg(i % 20));
        const QList<ImportRow> rows = check(file);
        // The ProductImport is a temporary that lives until the end of this statement, which is
        // enough because runTask hands back the finished summary within it.
        const ImportSummary s = runTask(ProductImport(testDatabase(), DB::companyId, DB::branchId).run(rows));
        QCOMPARE(s.created, 10000);
        QCOMPARE(s.categoriesCreated, 20);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM products WHERE name LIKE 'Artículo ñ %'"), 10000);
        // 10000 rows with a stock of 3 give 30000; the other 93 are the units already in the seed.
        QCOMPARE(db.scalar("SELECT SUM(stock) FROM product_stocks").toDouble(), 30000.0 + 93.0);
    }
};

// The guiless main sets up a QCoreApplication, so no display is needed. The moc file is included
// after it because a class with Q_OBJECT defined in a .cpp needs its generated code in the same
// translation unit.
QTEST_GUILESS_MAIN(TestProductImport)
#include "test_product_import.moc"
