/*
 * Checks the reports screen against a few sales whose totals can be worked out by hand. Each test
 * opens a session in a role and puts any sales it needs in the database before building the
 * screen; it then waits for the report to load and compares table columns as text. Two tests also
 * export the report, with the save path queued beforehand in place of the file dialog, and compare
 * the file with the figures on screen. The queued paths are shared by the process and are cleared
 * after each test.
 */
#include "data/sale_repo.h"
#include "data/sale_rows.h"
#include "platform/file_dialogs.h"
#include "pos_test_fixture.h"
#include "ui/reports/export_button.h"
#include "ui/reports/reports_screen.h"
#include "ui/root/kalmora_app.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using DB = SeededDatabase;

namespace {

// Inserts a bare sale row with no lines and no stock movement, which is enough for reports that
// add up whole sales. The product report needs lines, so its test goes through SaleRepo instead.
void sale(double total, const QString& user, const QString& method = "Efectivo", const QString& status = "emitida")
{
    SaleRow r;
    r.companyId = DB::companyId;
    r.branchId = DB::branchId;
    r.userId = user;
    r.userName = user == DB::adminId ? "Ana Admin" : "Victor Vendedor";
    // Slightly in the past, so the sale is not later than the moment the report is run.
    r.date = QDateTime::currentDateTime().addSecs(-60);
    r.total = total;
    r.status = status;
    r.paymentMethod = method;
    insertSale(r);
}

// A cell without an item counts as empty text, so the list keeps one entry per row and positions
// still match.
QStringList column(QTableWidget* t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, c) ? t->item(r, c)->text() : QString());
    return out;
}

QStringList choices(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

class TestReportsScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KalmoraApp::configure(); }
    // Qt Test runs this after each test, failed ones included, so an unused path can't answer a
    // dialog of the next test.
    void cleanup() { FileDialogs::clearAnswers(); }

    void administratorSeesEveryReportAndExports()
    {
        PosSession s(DB::Role::Admin);
        sale(10.50, DB::adminId, "Yape");
        sale(4.25, DB::sellerId);
        // A voided sale: its 100.00 must stay out of the figures, leaving 10.50 + 4.25 = 14.75.
        sale(100.00, DB::sellerId, "Efectivo", "anulada");
        ReportsScreen screen(*s.auth);
        screen.resize(1200, 700);
        screen.show();
        auto* kind = screen.findChild<QComboBox*>("reportKind");
        // An administrator gets ten kinds of report; a seller gets the five listed in the seller's
        // test.
        QCOMPARE(kind->count(), 10);
        QSignalSpy loaded(&screen, &ReportsScreen::loaded);
        screen.setReport(ReportKind::byPaymentMethod);
        // The title is awaited as well as the end of loading, since the table may still hold the
        // report shown before this one.
        QTRY_VERIFY(!screen.loading() && screen.table().title == "Ventas por método de pago");
        auto* table = screen.findChild<QTableWidget*>("reportTable");
        // Methods are ordered by amount, highest first, with the total as the last row.
        QCOMPARE(column(table, 0), (QStringList{"Yape", "Efectivo", "Total"}));
        QCOMPARE(column(table, 2), (QStringList{"S/ 10.50", "S/ 4.25", "S/ 14.75"}));
        QVERIFY(table->item(2, 0)->font().bold());

        // Another branch has none of them.
        screen.setBranch("otra");
        auto* branch = screen.findChild<QComboBox*>("reportBranch");
        QTRY_COMPARE(choices(branch), (QStringList{"Todas las sucursales", "Tienda Centro"}));
        screen.setBranch(DB::branchId);
        QTRY_COMPARE(column(table, 2).last(), QStringLiteral("S/ 14.75"));

        // The report exported as shown.
        QTemporaryDir dir;
        const QString path = dir.filePath("pagos.csv");
        FileDialogs::setNextAnswer(path);
        auto* button = screen.findChild<ExportButton*>("exportButton");
        // The spy is set up before the trigger, or a signal sent during it would be missed.
        QSignalSpy finished(button, &ExportButton::finished);
        button->menu()->findChild<QAction*>("exportCsv")->trigger();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        // The suggested name comes from the report's title in small letters, without accents and
        // with hyphens for spaces, followed by the date.
        QCOMPARE(FileDialogs::answeredRequests().last().suggestedName,
                 "ventas-por-metodo-de-pago_" + QDate::currentDate().toString(Qt::ISODate) + ".csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The CSV starts with the UTF-8 byte order mark and ends its lines with CRLF. Amounts lose
        // the currency sign, so "S/ 10.50" becomes 10.50, and the total row leaves the sales count
        // empty.
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QString::fromUtf8("\xEF\xBB\xBFMétodo de pago,Ventas,Total\r\nYape,1,10.50\r\nEfectivo,1,4.25\r\n"
                                   "Total,,14.75\r\n"));
        QCOMPARE(button->text(), QStringLiteral("Exportar"));
    }

    // The sales by product exported to XLSX read back in a spreadsheet
    // reader: the same rows and totals as the screen, figures as numbers.
    void productReportToXlsxAsOnScreen()
    {
        PosSession s(DB::Role::Admin);
        // Costs are set before the sales are made, and they give the cost column: 5 x 3.20 = 16
        // for the rice and 1 x 3.00 = 3 for the milk.
        s.db.scalar("UPDATE products SET cost_price = 3.20 WHERE id = ?", {s.db.arrozId});
        s.db.scalar("UPDATE products SET cost_price = 3.00 WHERE id = ?", {s.db.lecheId});
        Branch branch;
        branch.id = DB::branchId;
        branch.companyId = DB::companyId;
        branch.name = "Tienda Centro";
        // Builds a cart line by hand. An id other than the rice one is taken as the milk.
        auto lineOf = [&s](const QString& id, double price, double quantity) {
            CartLine l;
            l.product.id = id;
            l.product.companyId = DB::companyId;
            l.product.name = id == s.db.arrozId ? "Arroz Costeno 1kg" : "Leche Evaporada 400g";
            l.product.barcode = id == s.db.arrozId ? "7750001000011" : "7750001000035";
            l.quantity = quantity;
            l.unitPrice = price;
            return l;
        };
        const User admin = *s.auth->user();
        runTask(SaleRepo(testDatabase(), DB::companyId).createSale(branch, std::nullopt,
                                                   {lineOf(s.db.arrozId, 4.5, 3), lineOf(s.db.lecheId, 4.2, 1)},
                                                   "Efectivo", "publico", 20, 0, 18, true, admin));
        // Both sales add to the rice, 3 + 2 = 5 units or 22.50. The discount of 0.50 belongs to
        // the sale and to no product, so it has a row of its own: 22.50 + 4.20 - 0.50 = 26.20.
        runTask(SaleRepo(testDatabase(), DB::companyId).createSale(branch, std::nullopt, {lineOf(s.db.arrozId, 4.5, 2)}, "Yape",
                                                   "publico", 0, 0.50, 18, true, admin));
        ReportsScreen screen(*s.auth);
        screen.resize(1200, 700);
        screen.show();
        screen.setReport(ReportKind::byProduct);
        QTRY_VERIFY(!screen.loading() && screen.table().title == "Ventas por producto");
        auto* table = screen.findChild<QTableWidget*>("reportTable");
        QCOMPARE(column(table, 0), (QStringList{"Arroz Costeno 1kg", "Leche Evaporada 400g",
                                                "Descuentos sobre la venta", "Total"}));
        QCOMPARE(column(table, 4), (QStringList{"S/ 22.50", "S/ 4.20", "S/ -0.50", "S/ 26.20"}));

        QTemporaryDir dir;
        const QString path = dir.filePath("productos.xlsx");
        FileDialogs::setNextAnswer(path);
        auto* button = screen.findChild<ExportButton*>("exportButton");
        QSignalSpy finished(button, &ExportButton::finished);
        button->menu()->findChild<QAction*>("exportXlsx")->trigger();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QProcess python;
        // Reads the workbook with openpyxl, which must be installed for this interpreter. Reading
        // starts at row 4, where the headings are, and each value is printed with its type, so a
        // figure saved as text would show as "str". Whole numbers come back as int, hence int:16
        // beside float:22.5.
        python.start("/usr/bin/python3",
                     {"-c",
                      "import sys, openpyxl\n"
                      "ws = openpyxl.load_workbook(sys.argv[1], data_only=True).active\n"
                      "for row in ws.iter_rows(min_row=4, values_only=True):\n"
                      "    print('|'.join('' if v is None else type(v).__name__ + ':' + str(v) for v in row))\n",
                      path});
        QVERIFY(python.waitForFinished(60000));
        const QStringList lines =
            QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // The total margin is 6.5 + 1.2 = 7.7: the discount row has no margin and doesn't lower
        // it. Barcodes stay text.
        QCOMPARE(lines, (QStringList{
                            "str:Producto|str:Código|str:Unidad|str:Cantidad|str:Importe|str:Costo|str:Margen",
                            "str:Arroz Costeno 1kg|str:7750001000011|str:und|int:5|float:22.5|int:16|float:6.5",
                            "str:Leche Evaporada 400g|str:7750001000035|str:und|int:1|float:4.2|int:3|float:1.2",
                            "str:Descuentos sobre la venta||||float:-0.5||",
                            "str:Total|||int:6|float:26.2|int:19|float:7.7",
                        }));
    }

    void sellerSeesOnlyOwnSales()
    {
        PosSession s(DB::Role::Seller);
        sale(10.50, DB::adminId);
        sale(4.25, DB::sellerId);
        ReportsScreen screen(*s.auth);
        screen.show();
        auto* kind = screen.findChild<QComboBox*>("reportKind");
        QCOMPARE(choices(kind), (QStringList{"Ventas por día", "Ventas por producto", "Ventas por categoría",
                                             "Ventas por método de pago", "Ventas por tipo de documento"}));
        QTRY_VERIFY(!screen.loading() && screen.table().title == "Ventas por día");
        auto* table = screen.findChild<QTableWidget*>("reportTable");
        // One row for the day and one for the total, both 4.25: the administrator's 10.50 must not
        // show.
        QTRY_COMPARE(column(table, 4), (QStringList{"S/ 4.25", "S/ 4.25"}));
        QVERIFY(screen.findChild<DayBars*>("dayBars")->isVisible());
        // The bars hold whole cents, so 4.25 is 425.
        QCOMPARE(screen.findChild<DayBars*>("dayBars")->totals(), QList<qint64>{425});
    }

    void kardexOfASearchedProduct()
    {
        PosSession s(DB::Role::Admin);
        ReportsScreen screen(*s.auth);
        screen.show();
        screen.setReport(ReportKind::kardex);
        QTRY_COMPARE(screen.findChild<QLabel*>("reportMessage")->text(),
                     QStringLiteral("Busque un producto para ver su Kardex."));
        screen.searchKardexProduct("leche");
        // Part of the name in small letters is enough to find the product and load its report.
        QTRY_COMPARE(screen.table().title, QStringLiteral("Kardex: Leche Evaporada 400g"));
        auto* table = screen.findChild<QTableWidget*>("reportTable");
        // The report opens with the balance brought forward. This test makes no sale, so that is
        // the seeded stock of 3.
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Saldo inicial"));
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("3"));
    }
};

QTEST_MAIN(TestReportsScreen)
#include "test_reports_screen.moc"
