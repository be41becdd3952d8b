/*
 * Drives goods receipts end to end: a receipt built with line() and receipt() is stored through
 * Shop::receive(), and the tests then read the tables with plain SQL to see the stock, costs,
 * movements and sync queue it left. Shop lays two suppliers and a known cost over the seeded data,
 * and each test makes its own Shop. A refused receipt is checked by comparing Shop::state() before
 * and after.
 */
#include "core/errors.h"
#include "data/app_database.h"
#include "data/goods_receipt_repo.h"
#include "data/report_repo.h"
#include "support/seeded_database.h"

#include <QtTest>
#include <limits>

using DB = SeededDatabase;

namespace {

// The name matters as well as the id: the stored receipt keeps it as user_name.
User admin()
{
    User u;
    u.id = DB::adminId;
    u.companyId = DB::companyId;
    u.name = QStringLiteral("Ana Admin");
    u.role = QStringLiteral("admin");
    return u;
}

// Product name and line total are left unset; the repository fills them in when it stores the
// line.
GoodsReceiptLine line(const QString& productId, double quantity, double cost)
{
    GoodsReceiptLine l;
    l.productId = productId;
    l.quantity = quantity;
    l.unitCost = cost;
    return l;
}

// The defaults make an acceptable receipt from a supplier that Shop inserts. Supplier name and
// total stay unset, as receive() works them out and returns them.
GoodsReceipt receipt(const QList<GoodsReceiptLine>& lines, const QString& supplier = QStringLiteral("sup-1"),
                     const QString& number = QStringLiteral("F001-123"))
{
    GoodsReceipt r;
    r.supplierId = supplier;
    r.docType = QStringLiteral("factura");
    r.docNumber = number;
    r.docDate = QDate(2026, 3, 2);
    r.lines = lines;
    return r;
}

struct Shop : DB {
    Shop()
    {
        scalar("INSERT INTO suppliers (id, company_id, name, updated_at) VALUES ('sup-1', ?, 'Distribuidora Ñaña', 0), "
               "('sup-2', ?, 'Molinos del Sur', 0)",
               {DB::companyId, DB::companyId});
        scalar("UPDATE products SET cost_price = 2.00 WHERE id = ?", {arrozId});
    }
    GoodsReceipt receive(const GoodsReceipt& r, CostMethod method = CostMethod::lastCost)
    {
        return runTask(GoodsReceiptRepo(testDatabase(), DB::companyId, DB::branchId).receive(r, admin(), method));
    }
    // What a refused receipt must leave as it was.
    QString state()
    {
        // One string holds it all, so a single comparison covers rows added to any of the four
        // counted tables and a change in the summed stock or cost.
        return scalar("SELECT (SELECT COUNT(*) FROM goods_receipts) || '|' || (SELECT COUNT(*) FROM goods_receipt_items) "
                      "|| '|' || (SELECT COUNT(*) FROM inventory_movements) || '|' || (SELECT COUNT(*) FROM sync_queue) "
                      "|| '|' || (SELECT SUM(stock) FROM product_stocks) || '|' || (SELECT SUM(cost_price) FROM products)")
            .toString();
    }
};

} // namespace

class TestGoodsReceiptRepo : public QObject {
    Q_OBJECT
private slots:
    void receivingWritesStockMovementsCostAndQueue()
    {
        Shop shop;
        const GoodsReceipt stored =
            shop.receive(receipt({line(shop.arrozId, 10, 3.20), line(shop.lecheId, 2.5, 1.99)}));
        QCOMPARE(stored.total, 36.98); // 32.00 + 4.975 rounded once to 4.98
        QCOMPARE(stored.supplierName, QStringLiteral("Distribuidora Ñaña"));
        QCOMPARE(shop.stockOf(shop.arrozId), 60.0);
        QCOMPARE(shop.stockOf(shop.lecheId), 5.5);
        QCOMPARE(shop.scalar("SELECT cost_price FROM products WHERE id = ?", {shop.arrozId}).toDouble(), 3.20);
        QCOMPARE(shop.scalar("SELECT cost_price FROM products WHERE id = ?", {shop.lecheId}).toDouble(), 1.99);
        // The movement keeps the stock it led to (50 + 10 = 60), a reference made from the
        // document's type and number, and the supplier's name as its note.
        QCOMPARE(shop.scalar("SELECT type || '|' || quantity || '|' || stock_after || '|' || reference || '|' || note "
                             "FROM inventory_movements WHERE product_id = ?",
                             {shop.arrozId})
                     .toString(),
                 QStringLiteral("compra|10.0|60.0|Factura F001-123|Distribuidora Ñaña"));
        QCOMPARE(shop.scalar("SELECT doc_number || '|' || total || '|' || user_name || '|' || branch_id FROM "
                             "goods_receipts")
                     .toString(),
                 "F001-123|36.98|Ana Admin|" + DB::branchId);
        QCOMPARE(shop.scalar("SELECT GROUP_CONCAT(product_name || ':' || quantity || ':' || unit_cost || ':' || total, ' ') "
                             "FROM goods_receipt_items")
                     .toString(),
                 QStringLiteral("Arroz Costeno 1kg:10.0:3.2:32.0 Leche Evaporada 400g:2.5:1.99:4.98"));
        // One entry for the receipt and one per line for each of the others; products are queued
        // too because their cost changed.
        for (const auto& [entity, n] : QList<std::pair<QString, int>>{{"goods_receipts", 1},
                                                                       {"goods_receipt_items", 2},
                                                                       {"inventory_movements", 2},
                                                                       {"product_stocks", 2},
                                                                       {"products", 2}})
            QCOMPARE(shop.scalar("SELECT COUNT(*) FROM sync_queue WHERE entity = ?", {entity}).toInt(), n);

        // The Kardex shows the purchase.
        const ReportTable kardex =
            runTask(ReportRepo(testDatabase(), ReportScope{DB::companyId, DB::branchId, ReportPeriod::today(), std::nullopt})
                        .kardex(shop.arrozId));
        // The report covers today while the document carries a fixed date, so the movement has to
        // be dated by when it was received. Columns 1, 3 and 5 hold the kind, the quantity in and
        // the balance after it.
        QCOMPARE(kardex.rows.last().at(1).toString(), QStringLiteral("Compra"));
        QCOMPARE(kardex.rows.last().at(3).toDouble(), 10.0);
        QCOMPARE(kardex.rows.last().at(5).toDouble(), 60.0);
    }

    void weightedAverageCost()
    {
        Shop shop;
        // 50 on hand at 2.00 and 10 at 3.20: 132.00 over 60 units.
        shop.receive(receipt({line(shop.arrozId, 10, 3.20)}), CostMethod::weightedAverage);
        QCOMPARE(shop.scalar("SELECT cost_price FROM products WHERE id = ?", {shop.arrozId}).toDouble(), 2.20);
        // Nothing on hand (a stock below zero counts as none): the new cost.
        shop.scalar("UPDATE product_stocks SET stock = -4 WHERE product_id = ?", {shop.aceiteId});
        // With the -4 taken as none, the average is 3 x 9.10 over 3 units, so 9.10. Weighing in
        // the shortage would divide by -1.
        shop.receive(receipt({line(shop.aceiteId, 3, 9.10)}), CostMethod::weightedAverage);
        QCOMPARE(shop.scalar("SELECT cost_price FROM products WHERE id = ?", {shop.aceiteId}).toDouble(), 9.10);
        // Only the cost calculation treats the shortage as zero; the stock itself goes from -4 to
        // -1.
        QCOMPARE(shop.stockOf(shop.aceiteId), -1.0);
    }

    void refusedReceiptWritesNothing_data()
    {
        // caseIndex is a position in the cases list of the test below, so the rows and that list
        // must keep the same order. An empty message means any AppError will do.
        QTest::addColumn<int>("caseIndex");
        QTest::addColumn<QString>("message");
        QTest::newRow("cantidad cero") << 0 << "La cantidad debe ser mayor que cero.";
        QTest::newRow("cantidad negativa") << 1 << "La cantidad debe ser mayor que cero.";
        QTest::newRow("cuatro decimales") << 2 << "";
        QTest::newRow("costo negativo") << 3 << "El costo unitario no es un monto válido.";
        QTest::newRow("costo sin centavos exactos") << 4 << "El costo unitario no es un monto válido.";
        QTest::newRow("costo infinito") << 5 << "El costo unitario no es un monto válido.";
        QTest::newRow("sin líneas") << 6 << "El ingreso no tiene productos.";
        QTest::newRow("sin número") << 7 << "";
        QTest::newRow("proveedor de otra empresa") << 8 << "";
        QTest::newRow("producto que no controla stock") << 9 << "«Arroz Costeno 1kg» no controla stock.";
        QTest::newRow("una línea buena y una mala") << 10 << "El costo unitario no es un monto válido.";
    }
    void refusedReceiptWritesNothing()
    {
        QFETCH(int, caseIndex);
        QFETCH(QString, message);
        Shop shop;
        // Used by the case whose second line is arroz. Its first line is good, so the refusal must
        // leave nothing of that line behind either.
        shop.scalar("UPDATE products SET stock_control = 0 WHERE id = ?", {shop.arrozId});
        const QList<GoodsReceipt> cases = {
            receipt({line(shop.lecheId, 0, 1)}),
            receipt({line(shop.lecheId, -2, 1)}),
            receipt({line(shop.lecheId, 1.2345, 1)}),
            receipt({line(shop.lecheId, 1, -1)}),
            receipt({line(shop.lecheId, 1, 1.005)}),
            receipt({line(shop.lecheId, 1, std::numeric_limits<double>::infinity())}),
            receipt({}),
            receipt({line(shop.lecheId, 1, 1)}, "sup-1", "   "),
            receipt({line(shop.lecheId, 1, 1)}, "sup-otra"),
            receipt({line(shop.lecheId, 1, 1), line(shop.arrozId, 1, 1)}),
            receipt({line(shop.lecheId, 1, 1), line(shop.azucarId, 1, 0.001)}),
        };
        // Taken after the setup above, so only what receive() does can make a difference.
        const QString before = shop.state();
        try {
            shop.receive(cases.at(caseIndex));
            QFAIL("no error");
        } catch (const AppError& e) {
            if (!message.isEmpty())
                QCOMPARE(e.text(), message);
        }
        QCOMPARE(shop.state(), before);
    }

    void receiptsListedPerSupplier()
    {
        Shop shop;
        shop.receive(receipt({line(shop.lecheId, 1, 1)}, "sup-1", "F001-1"));
        shop.receive(receipt({line(shop.lecheId, 1, 1)}, "sup-2", "B001-9"));
        shop.receive(receipt({line(shop.lecheId, 2, 1)}, "sup-1", "F001-2"));
        const GoodsReceiptRepo repo(testDatabase(), DB::companyId, DB::branchId);
        QStringList numbers;
        for (const GoodsReceipt& g : runTask(repo.list(QStringLiteral("sup-1"))))
            numbers << g.docNumber + ":" + QString::number(g.total);
        // Newest first. All three receipts share one document date, so the order cannot come from
        // it. The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(numbers, (QStringList{"F001-2:2", "F001-1:1"}));
        QCOMPARE(runTask(repo.list()).size(), 3);
        const QString id = runTask(repo.list(QStringLiteral("sup-2"))).first().id;
        QCOMPARE(runTask(repo.linesOf(id)).first().productName, QStringLiteral("Leche Evaporada 400g"));

        // The cost method is this computer's setting.
        QCOMPARE(runTask(GoodsReceiptRepo::costMethod(testDatabase())), CostMethod::lastCost);
        // No method has been stored until here, so the reading above is the default; the one below
        // shows that the choice was kept.
        runTask(GoodsReceiptRepo::setCostMethod(testDatabase(), CostMethod::weightedAverage));
        QCOMPARE(runTask(GoodsReceiptRepo::costMethod(testDatabase())), CostMethod::weightedAverage);
    }
};

QTEST_GUILESS_MAIN(TestGoodsReceiptRepo)
#include "test_goods_receipt_repo.moc"
