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
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using DB = SeededDatabase;

namespace {

void sale(double total, const QString& user, const QString& method = "Efectivo", const QString& status = "emitida")
{
    SaleRow r;
    r.companyId = DB::companyId;
    r.branchId = DB::branchId;
    r.userId = user;
    r.userName = user == DB::adminId ? "Ana Admin" : "Victor Vendedor";
    r.date = QDateTime::currentDateTime().addSecs(-60);
    r.total = total;
    r.status = status;
    r.paymentMethod = method;
    insertSale(r);
}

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
    void cleanup() { FileDialogs::clearAnswers(); }

    void administratorSeesEveryReportAndExports()
    {
        PosSession s(DB::Role::Admin);
        sale(10.50, DB::adminId, "Yape");
        sale(4.25, DB::sellerId);
        sale(100.00, DB::sellerId, "Efectivo", "anulada");
        ReportsScreen screen(*s.auth);
        screen.resize(1200, 700);
        screen.show();
        auto* kind = screen.findChild<QComboBox*>("reportKind");
        QCOMPARE(kind->count(), 10);
        QSignalSpy loaded(&screen, &ReportsScreen::loaded);
        screen.setReport(ReportKind::byPaymentMethod);
        QTRY_VERIFY(!screen.loading() && screen.table().title == "Ventas por método de pago");
        auto* table = screen.findChild<QTableWidget*>("reportTable");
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
        QSignalSpy finished(button, &ExportButton::finished);
        button->menu()->findChild<QAction*>("exportCsv")->trigger();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(FileDialogs::answeredRequests().last().suggestedName,
                 "ventas-por-metodo-de-pago_" + QDate::currentDate().toString(Qt::ISODate) + ".csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QString::fromUtf8("\xEF\xBB\xBFMétodo de pago,Ventas,Total\r\nYape,1,10.50\r\nEfectivo,1,4.25\r\n"
                                   "Total,,14.75\r\n"));
        QCOMPARE(button->text(), QStringLiteral("Exportar"));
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
        QTRY_COMPARE(column(table, 4), (QStringList{"S/ 4.25", "S/ 4.25"}));
        QVERIFY(screen.findChild<DayBars*>("dayBars")->isVisible());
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
        QTRY_COMPARE(screen.table().title, QStringLiteral("Kardex: Leche Evaporada 400g"));
        auto* table = screen.findChild<QTableWidget*>("reportTable");
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Saldo inicial"));
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("3"));
    }
};

QTEST_MAIN(TestReportsScreen)
#include "test_reports_screen.moc"
