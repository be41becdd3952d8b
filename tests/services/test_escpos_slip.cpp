/*
 * Checks that thermal output says the same as the PDF of the same document, and that cash refunds
 * pulse the drawer. Printer settings are saved in a test database first, because the print and
 * drawer calls find their target there. The bytes are then taken from a fake network printer, or
 * from a plain file standing in for a device, and decoded. For reports and slips, the decoded
 * lines and the text read back from the PDF are reduced to word lists that must be equal.
 */
#include "core/errors.h"
#include "platform/printing.h"
#include "services/cash/cash_report_service.h"
#include "services/escpos/cash_drawer.h"
#include "services/escpos/escpos_encoder.h"
#include "services/escpos/thermal_printer.h"
#include "services/receipt/slip_document.h"
#include "support/escpos_decoder.h"
#include "support/fake_escpos_printer.h"
#include "support/needs_facility.h"
#include "support/test_env.h"

#include "pdf_reader.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

Company shop()
{
    Company c;
    c.id = QStringLiteral("c1");
    c.name = QStringLiteral("Bodega Peña");
    c.ruc = QStringLiteral("20123456789");
    c.currencySymbol = QStringLiteral("S/");
    return c;
}

// Points the settings at a printer on this machine. The port comes from a running
// FakeEscPosPrinter, or from closedPort() when the connection has to fail.
ThermalPrinterSettings thermalOn(quint16 port, EscPosLayout::Paper paper)
{
    ThermalPrinterSettings s;
    s.enabled = true;
    s.target.kind = RawPrinterTarget::Kind::Network;
    s.target.host = QStringLiteral("127.0.0.1");
    s.target.port = port;
    s.layout.paper = paper;
    s.layout.codePage = EscPosCodePage::Pc858;
    return s;
}

// A closed till whose report names accents, ñ and "¿" and has every part:
// refunds, movements and both counts.
CashReport closedTill()
{
    CashReport r;
    r.company = shop();
    r.session.id = QStringLiteral("0b1c2d3e-till");
    r.session.status = QStringLiteral("cerrada");
    r.session.branchName = QStringLiteral("Sucursal Principal");
    r.session.computerName = QStringLiteral("Caja Nº 1");
    r.session.userName = QStringLiteral("Ana Vendedora");
    r.session.closedByName = QStringLiteral("José Dueño");
    r.session.openedAt = QDateTime(QDate(2026, 3, 6), QTime(8, 0));
    r.session.closedAt = QDateTime(QDate(2026, 3, 6), QTime(20, 5));
    r.session.openingFloat = 100;
    // The figures have to agree with the summary below: 100.00 opening + 92.50 cash sales - 7.50
    // refunded - 12.50 taken out = 172.50 expected. With 170.00 counted the till is 2.50 short,
    // which is what makes the report print "Faltante".
    r.session.expectedCash = 172.5;
    r.session.countedCash = 170;
    r.session.openingCounts = QStringLiteral("5000:2");
    // The summary holds cents while the session holds whole currency units, so 10000 here is the
    // openingFloat of 100.
    r.summary = CashSummary::empty(Cents::fromCents(10000));
    r.summary.cashSales = Cents::fromCents(9250);
    r.summary.refundedCash = Cents::fromCents(750);
    r.summary.refundsCount = 1;
    r.summary.cashOut = Cents::fromCents(1250);
    r.summary.salesCount = 4;
    // Sales come to 112.50 but only 92.50 was cash; the other 20.00 must not enter the expected
    // cash.
    r.summary.salesTotal = Cents::fromCents(11250);
    r.summary.byMethod[0].count = 3;
    r.summary.byMethod[0].total = Cents::fromCents(9250);
    CashMovement out;
    out.kind = QStringLiteral("retiro");
    out.amount = 12.5;
    out.reason = QStringLiteral("¿Pago de luz?");
    out.date = QDateTime(QDate(2026, 3, 6), QTime(13, 40));
    r.movements = {out};
    return r;
}

SlipDocument returnSlip()
{
    Sale s;
    s.id = QStringLiteral("s1");
    s.series = QStringLiteral("NV01");
    s.number = 12;
    s.customerName = QStringLiteral("Cliente Varios");
    SaleReturn r;
    r.date = QDateTime(QDate(2026, 3, 6), QTime(10, 15));
    r.userName = QStringLiteral("Ana Vendedora");
    r.reason = QStringLiteral("Envase dañado");
    r.total = 7.5;
    r.refundMethod = QStringLiteral("Efectivo");
    SaleReturnItem oil;
    oil.productName = QStringLiteral("Aceite de girasol 1 L");
    oil.quantity = 1;
    oil.unitPrice = 7.5;
    oil.total = 7.5;
    r.items = {oil};
    CpeInfo note;
    note.tipoDoc = QStringLiteral("07");
    note.numero = QStringLiteral("BC01-00000003");
    return SlipDocument::returnSlip(shop(), s, r, note, false);
}

// The words of a document in reading order: what the paper says, whatever
// its line breaks and spacing (the dashes of a divider are no words).
QStringList wordsOf(const QStringList& lines)
{
    QStringList words;
    for (const QString& line : lines)
        for (const QString& w : line.split(u' ', Qt::SkipEmptyParts))
            if (w.count(u'-') != w.size())
                words << w;
    return words;
}

QString differenceOf(const QStringList& got, const QStringList& want)
{
    return QStringLiteral("thermal:\n%1\n\nPDF:\n%2").arg(got.join(u' '), want.join(u' '));
}

} // namespace

class TestEscPosSlip : public QObject {
    Q_OBJECT
private slots:
    // Reading PDFs back needs external tools, so their absence is reported here by name, before
    // the first test.
    void initTestCase()
    {
        const QStringList missing = pdf_reader::missingTools();
        if (!missing.isEmpty())
            KALMORA_NEEDS(QStringLiteral("missing %1 (scripts/setup installs poppler-utils)").arg(missing.join(u',')));
    }

    void zReportPrintsAsItsPdf_data()
    {
        QTest::addColumn<EscPosLayout::Paper>("paper");
        QTest::addColumn<int>("columns");
        // The number is the count of characters that fit on a line of that paper; no decoded line
        // may be longer.
        QTest::newRow("58 mm") << EscPosLayout::Paper::Mm58 << 32;
        QTest::newRow("80 mm") << EscPosLayout::Paper::Mm80 << 48;
    }
    void zReportPrintsAsItsPdf()
    {
        QFETCH(EscPosLayout::Paper, paper);
        QFETCH(int, columns);
        OpenDatabase db;
        FakeEscPosPrinter printer;
        // print() gets just the database and the report, so the printer must be saved before it is
        // called.
        runTask(ThermalPrinterSettings::save(testDatabase(), thermalOn(printer.port(), paper)));
        const CashReport report = closedTill();
        QVERIFY(runTask(CashReportService::print(testDatabase(), report)));
        // The job arrives over a socket, so the count is polled; reading received() straight away
        // could find it incomplete.
        QTRY_COMPARE(printer.jobs(), 1);
        const EscPosDecoded d = decodeEscPos(printer.received());
        QCOMPARE(d.unknown, 0);
        // One entry means the code page picked in thermalOn is selected once and not switched
        // midway.
        QCOMPARE(d.codePages, QList<int>{19});
        QCOMPARE(d.cuts, 1);
        QVERIFY(d.drawerPins.isEmpty());
        for (const QString& line : d.lines)
            QVERIFY2(line.size() <= columns, qPrintable(line));

        QTemporaryDir dir;
        // The PDF is built for the 80 mm roll even in the 58 mm row. That works because wordsOf
        // ignores where lines break.
        const QByteArray bytes = runTask(CashReportService::build(testDatabase(), report, ReceiptPaper::roll80));
        const auto pdf = pdf_reader::PdfFile::write(dir.filePath(QStringLiteral("z.pdf")), bytes);
        const QStringList got = wordsOf(d.lines);
        const QStringList want = wordsOf(pdf.lines());
        QVERIFY2(got == want, qPrintable(differenceOf(got, want)));

        // The report's name in large print, its figures that matter in bold.
        QVERIFY(d.doubleLines.join(u' ').simplified().contains(QStringLiteral("REPORTE Z - CIERRE DE CAJA")));
        for (const QString& strong : {QStringLiteral("Efectivo esperado"), QStringLiteral("Efectivo contado"),
                                      QStringLiteral("Faltante"), QStringLiteral("EFECTIVO")})
            QVERIFY2(!d.boldLines.filter(strong).isEmpty(), qPrintable(strong));
        // The shortage is stressed in bold only, not in large print.
        QVERIFY(d.doubleLines.filter(QStringLiteral("Faltante")).isEmpty());
        // "¿", "ñ" and "º" lie outside ASCII, so finding them shows that the encoder and the
        // selected code page agree.
        QVERIFY(d.lines.filter(QStringLiteral("¿Pago de luz?")).size() == 1);
        QVERIFY(d.lines.filter(QStringLiteral("Caja Nº 1")).size() == 1);
    }

    void returnSlipPrintsAsItsPdf()
    {
        OpenDatabase db;
        FakeEscPosPrinter printer;
        runTask(ThermalPrinterSettings::save(testDatabase(), thermalOn(printer.port(), EscPosLayout::Paper::Mm58)));
        const SlipDocument slip = returnSlip();
        runTask(SlipDocument::print(testDatabase(), shop(), slip));
        QTRY_COMPARE(printer.jobs(), 1);
        const EscPosDecoded d = decodeEscPos(printer.received());
        QCOMPARE(d.unknown, 0);
        QCOMPARE(d.cuts, 1);
        // Comparing the joined large lines for equality, not containment, proves that nothing but
        // the title is printed large.
        QCOMPARE(d.doubleLines.join(u' ').simplified(), QStringLiteral("DEVOLUCIÓN"));
        QCOMPARE(d.boldLines.filter(QStringLiteral("REEMBOLSO")).size(), 1);
        QCOMPARE(d.lines.filter(QStringLiteral("Motivo: Envase dañado")).size(), 1);

        QTemporaryDir dir;
        const auto pdf =
            pdf_reader::PdfFile::write(dir.filePath(QStringLiteral("slip.pdf")), Printing::renderPdf(slip.printJob()));
        const QStringList got = wordsOf(d.lines);
        const QStringList want = wordsOf(pdf.lines());
        QVERIFY2(got == want, qPrintable(differenceOf(got, want)));
    }

    void unreachablePrinterFailsTheReportWithinItsTime()
    {
        OpenDatabase db;
        runTask(ThermalPrinterSettings::save(testDatabase(), thermalOn(FakeEscPosPrinter::closedPort(), EscPosLayout::Paper::Mm80)));
        QString failure;
        try {
            runTask(CashReportService::print(testDatabase(), closedTill()));
        } catch (const AppError& e) {
            // Only AppError is caught, so an exception of another type escapes and fails the test
            // as well.
            failure = e.text();
        }
        QVERIFY2(!failure.isEmpty(), "a report that reached no printer was taken as printed");
    }

    void cashRefundPulsesTheDrawer_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("drawerOnCash");
        QTest::addColumn<bool>("opens");
        // The drawer opens when the method is cash, the setting is on and the amount is above
        // zero. Each later row changes one of these and expects no pulse.
        QTest::newRow("cash") << "Efectivo" << 7.5 << true << true;
        QTest::newRow("Yape") << "Yape" << 7.5 << true << false;
        QTest::newRow("on the account") << "Crédito (fiado)" << 7.5 << true << false;
        QTest::newRow("cash, setting off") << "Efectivo" << 7.5 << false << false;
        QTest::newRow("nothing refunded") << "Efectivo" << 0.0 << true << false;
    }
    void cashRefundPulsesTheDrawer()
    {
        QFETCH(QString, method);
        QFETCH(double, total);
        QFETCH(bool, drawerOnCash);
        QFETCH(bool, opens);
        OpenDatabase db;
        // A device stands under /dev; /dev/shm takes files as one would.
        QTemporaryDir dir(QStringLiteral("/dev/shm/kalmora-lp-XXXXXX"));
        QVERIFY(dir.isValid());
        ThermalPrinterSettings s;
        s.enabled = true;
        s.target.kind = RawPrinterTarget::Kind::Device;
        s.target.devicePath = dir.filePath(QStringLiteral("lp0"));
        s.drawerOnCash = drawerOnCash;
        s.drawerPin = DrawerPin::Pin2;
        {
            // The file is created empty, and the block closes it before the drawer code uses the
            // path.
            QFile device(s.target.devicePath);
            QVERIFY(device.open(QIODevice::WriteOnly));
        }
        runTask(ThermalPrinterSettings::save(testDatabase(), s));
        SaleReturn r;
        r.refundMethod = method;
        r.total = total;
        // The return value tells whether the drawer was pulsed, and the bytes in the file must
        // bear it out.
        QCOMPARE(runTask(CashDrawer::afterRefund(testDatabase(), r)), opens);
        QFile device(s.target.devicePath);
        QVERIFY(device.open(QIODevice::ReadOnly));
        const EscPosDecoded d = decodeEscPos(device.readAll());
        QCOMPARE(d.drawerPins, opens ? QList<int>{2} : QList<int>{});
        // A pulse goes out alone: text or a cut here would waste paper on each cash refund.
        QVERIFY(d.lines.join(QString()).trimmed().isEmpty());
        QCOMPARE(d.cuts, 0);
    }
};

// Unlike the guiless variant, QTEST_MAIN creates a GUI application when Qt Gui is linked, which
// Qt's font classes need.
QTEST_MAIN(TestEscPosSlip)
#include "test_escpos_slip.moc"
