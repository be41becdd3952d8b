/*
 * These tests drive the product import dialog and the goods receipt dialog through their real
 * widgets, against a seeded database. The import test writes a file, loads it, reads the preview
 * and the refused rows, then runs the import and queries the stored products. The receipt test
 * adds lines by scan and by text, has one save refused, corrects the cell and saves again. Widgets
 * are found by object name, so renaming one in a dialog breaks the test here.
 */
#include "pos_test_fixture.h"
#include "ui/products/import_products_dialog.h"
#include "ui/products/receive_goods_dialog.h"
#include "ui/root/kalmora_app.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using DB = SeededDatabase;

class TestImportReceiveDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KalmoraApp::configure(); }

    // A semicolon file from a Spanish spreadsheet: two refused rows named
    // with their reasons, the rest imported.
    void importShowsRefusedRowsAndImportsTheRest()
    {
        PosSession s(DB::Role::Admin);
        QTemporaryDir dir;
        const QString path = dir.filePath("lista.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The text starts with a UTF-8 byte order mark, so the first header must be recognised
        // behind it. Semicolons separate the fields because the prices use a decimal comma, as in
        // 12,50.
        f.write("\xEF\xBB\xBFProducto;EAN;Precio;Stock;Categoría\r\n"
                "Café molido;7759100;12,50;4;Bebidas\r\n"
                "Galleta soda;7759101;uno;3;Abarrotes\r\n"
                "Arroz extra;7750001000011;4,80;;Abarrotes\r\n"
                "Café otra vez;7759100;13;1;Bebidas\r\n");
        f.close();
        ImportProductsDialog dialog(testDatabase(), DB::companyId, DB::branchId);
        dialog.show();
        // The spy has to exist before load() starts, or an early signal would go uncounted.
        QSignalSpy checked(&dialog, &ImportProductsDialog::checked);
        runTask(dialog.load(path));
        QTRY_COMPARE(checked.size(), 1);
        QCOMPARE(dialog.findChild<QLabel*>("importSummary")->text(),
                 QStringLiteral("Nuevos: 1 · Actualizan: 1 · Rechazados: 2"));
        auto* refused = dialog.findChild<QTableWidget*>("importRefused");
        QCOMPARE(refused->rowCount(), 2);
        QCOMPARE(refused->item(0, 1)->text(), QStringLiteral("El precio «uno» no es un monto válido."));
        // Lines are numbered from 1 with the header included: the repeated barcode 7759100 is on
        // the fifth line.
        QCOMPARE(refused->item(1, 0)->text(), QStringLiteral("5"));
        auto* preview = dialog.findChild<QTableWidget*>("importPreview");
        // The preview keeps refused rows too, so the rice, third data row, is at index 2.
        QCOMPARE(preview->item(2, 1)->text(), QStringLiteral("actualiza"));
        QCOMPARE(preview->horizontalHeaderItem(2)->text(), QStringLiteral("Unidad"));
        QCOMPARE(preview->item(0, 2)->text(), QStringLiteral("und"));
        QCOMPARE(preview->item(0, 3)->text(), QStringLiteral("Café molido"));
        QCOMPARE(dialog.findChild<QComboBox*>("importMap_0")->currentText(), QStringLiteral("Producto"));

        QSignalSpy ended(&dialog, &ImportProductsDialog::importEnded);
        dialog.findChild<QPushButton*>("importRun")->click();
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.first().first().toBool(), true);
        QCOMPARE(s.db.scalar("SELECT sale_price FROM products WHERE barcode = '7759100'").toDouble(), 12.5);
        QCOMPARE(s.db.scalar("SELECT sale_price FROM products WHERE id = ?", {s.db.arrozId}).toDouble(), 4.8);
        // The rice row leaves Stock blank, and a blank must not be taken as zero: the 50 units
        // stay.
        QCOMPARE(s.db.stockOf(s.db.arrozId), 50.0);
    }

    void receiveGoodsByScanRefusesABadCostAndRecords()
    {
        PosSession s(DB::Role::Admin);
        s.db.scalar("INSERT INTO suppliers (id, company_id, name, updated_at) VALUES ('sup-1', ?, 'Molinos', 0)",
                    {DB::companyId});
        User user = *s.auth->user();
        ReceiveGoodsDialog dialog(testDatabase(), DB::companyId, DB::branchId, user);
        dialog.show();
        QTRY_VERIFY(dialog.ready());
        // Enter in the scan field adds the product and leaves the dialog open.
        auto* scan = dialog.findChild<QLineEdit*>("receiptScan");
        scan->setFocus();
        QTest::keyClicks(scan, "7750001000035");
        QTest::keyClick(scan, Qt::Key_Return);
        auto* lines = dialog.findChild<QTableWidget*>("receiptLines");
        QTRY_COMPARE(lines->rowCount(), 1);
        QVERIFY(dialog.isVisible());
        // An accepted dialog would give 1 here.
        QCOMPARE(dialog.result(), 0);
        QVERIFY(runTask(dialog.addByText("arroz")));
        QVERIFY(runTask(dialog.addByText("7750001000035"))); // the same product: one more unit
        QCOMPARE(lines->rowCount(), 2);
        QCOMPARE(lines->item(0, 1)->text(), QStringLiteral("2"));
        lines->item(0, 2)->setText("1,50");
        lines->item(1, 1)->setText("10");
        // This cost cannot be read as an amount, so it must stop the whole receipt, including the
        // valid first line.
        lines->item(1, 2)->setText("dos");
        dialog.findChild<QLineEdit*>("receiptDocNumber")->setText("F001-9");
        runTask(dialog.save());
        QCOMPARE(dialog.findChild<QLabel*>("receiptProblem")->text(),
                 QStringLiteral("Fila 2: el costo «dos» no es un monto válido."));
        QCOMPARE(s.db.scalar("SELECT COUNT(*) FROM goods_receipts").toInt(), 0);

        lines->item(1, 2)->setText("2.10");
        // Milk is 2 x 1.50 = 3.00 and rice 10 x 2.10 = 21.00, so a decimal comma and a decimal
        // point are both read.
        QCOMPARE(dialog.findChild<QLabel*>("receiptTotal")->text(), QStringLiteral("Total: S/ 24.00"));
        QSignalSpy saved(&dialog, &ReceiveGoodsDialog::saved);
        runTask(dialog.save());
        QCOMPARE(saved.size(), 1);
        // The two units received bring the milk to 5, and the ten of rice take it from 50 to 60.
        QCOMPARE(s.db.stockOf(s.db.lecheId), 5.0);
        QCOMPARE(s.db.stockOf(s.db.arrozId), 60.0);
        QCOMPARE(s.db.scalar("SELECT cost_price FROM products WHERE id = ?", {s.db.lecheId}).toDouble(), 1.5);
    }
};

QTEST_MAIN(TestImportReceiveDialogs)
#include "test_import_receive_dialogs.moc"
