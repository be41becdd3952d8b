/*
 * Prints receipts and opens the cash drawer against a fake ESC/POS printer on a local port, then
 * decodes the bytes it received. The printer settings are saved in the test database, where the
 * services under test look them up, so a test opens the database and saves the settings before it
 * prints. The cases cover the layout of the ticket, when a sale opens the drawer, who may open it
 * without a sale and what is logged, and how printer failures are reported.
 */
#include "core/errors.h"
#include "data/app_database.h"
#include "data/drawer_log.h"
#include "services/escpos/cash_drawer.h"
#include "services/escpos/thermal_printer.h"
#include "services/receipt/receipt_service.h"
#include "support/escpos_decoder.h"
#include "support/fake_escpos_printer.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

Company shop()
{
    Company c;
    c.id = QStringLiteral("c1");
    c.name = QStringLiteral("Minimarket Ñaña");
    c.ruc = QStringLiteral("20123456789");
    return c;
}

// The figures are consistent: 1.25 x 10 = 12.50 for the item, and 10.59 + 1.91 = 12.50 for the
// sale. The payment method is what varies between tests.
Sale saleIn(const QString& method)
{
    Sale s;
    s.id = QStringLiteral("s1");
    s.companyId = QStringLiteral("c1");
    s.userName = QStringLiteral("Ana");
    s.customerName = QStringLiteral("Cliente Varios");
    s.series = QStringLiteral("NV01");
    s.number = 3;
    s.date = QDateTime(QDate(2026, 3, 5), QTime(9, 30));
    s.subtotal = 10.59;
    s.tax = 1.91;
    s.total = 12.50;
    s.amountPaid = 12.50;
    s.paymentMethod = method;
    SaleItem rice;
    rice.productName = QStringLiteral("Arroz añejo");
    rice.quantity = 1.25;
    rice.unitPrice = 10;
    rice.total = 12.5;
    s.items = {rice};
    return s;
}

User user(const QString& role)
{
    User u;
    u.id = QStringLiteral("u1");
    u.companyId = QStringLiteral("c1");
    u.name = QStringLiteral("Luis Cajero");
    u.role = role;
    return u;
}

// Needs an open test database, because the settings reach the services through it. The drawer is
// set to pin 5 so that the decoded pulses can be checked against a known pin.
void useThermal(quint16 port, bool drawerOnCash)
{
    ThermalPrinterSettings s;
    s.enabled = true;
    s.target.kind = RawPrinterTarget::Kind::Network;
    s.target.host = QStringLiteral("127.0.0.1");
    s.target.port = port;
    s.layout.paper = EscPosLayout::Paper::Mm58;
    s.drawerOnCash = drawerOnCash;
    s.drawerPin = DrawerPin::Pin5;
    runTask(ThermalPrinterSettings::save(testDatabase(), s));
}

// Runs the task and drops its result. An empty string means that no AppError was thrown;
// exceptions of other types pass through and fail the test.
template <typename T>
QString failureOf(QCoro::Task<T>&& task)
{
    try {
        runTask(std::move(task));
    } catch (const AppError& e) {
        return e.text();
    }
    return {};
}

} // namespace

class TestThermalPrinting : public QObject {
    Q_OBJECT
private slots:
    void receiptGoesToTheThermalPrinterAsText()
    {
        OpenDatabase db;
        FakeEscPosPrinter printer;
        // The setting is on and the sale is in cash, so a pulse would be sent if printing had any
        // part in opening the drawer.
        useThermal(printer.port(), true);
        QCOMPARE(failureOf(ReceiptService::printTicket(testDatabase(), shop(), saleIn(QStringLiteral("Efectivo")))), QString());
        // The bytes travel over a socket, so the job may be counted a little after the print call
        // has returned. QTRY_COMPARE keeps the event loop turning until then.
        QTRY_COMPARE(printer.jobs(), 1);
        const EscPosDecoded d = decodeEscPos(printer.received());
        QCOMPARE(d.unknown, 0);
        QVERIFY(d.lines.contains(QStringLiteral("Arroz añejo")));
        const QStringList totals = d.lines.filter(QStringLiteral("TOTAL:"));
        QCOMPARE(totals.size(), 1);
        // Collapsing the blanks checks the words. The raw length is checked separately, because
        // the amount must be pushed out to the full 32 columns expected on 58 mm paper.
        QCOMPARE(totals.first().simplified(), QStringLiteral("TOTAL: S/ 12.50"));
        QCOMPARE(totals.first().size(), 32);
        QCOMPARE(d.cuts, 1);
        // A reprint or a receipt printed later never opens the drawer.
        QVERIFY(d.drawerPins.isEmpty());
    }

    void drawerOpensForACashSaleOnly_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("drawerOnCash");
        QTest::addColumn<bool>("opens");
        QTest::newRow("cash") << "Efectivo" << true << true;
        QTest::newRow("Yape") << "Yape" << true << false;
        QTest::newRow("card") << "Tarjeta" << true << false;
        QTest::newRow("cash, setting off") << "Efectivo" << false << false;
    }
    void drawerOpensForACashSaleOnly()
    {
        QFETCH(QString, method);
        QFETCH(bool, drawerOnCash);
        QFETCH(bool, opens);
        OpenDatabase db;
        FakeEscPosPrinter printer;
        useThermal(printer.port(), drawerOnCash);
        // The result tells whether the drawer was opened. A sale that does not call for it gives
        // false and raises no error.
        QCOMPARE(runTask(CashDrawer::afterSale(testDatabase(), saleIn(method))), opens);
        if (opens) {
            QTRY_COMPARE(printer.jobs(), 1);
            QCOMPARE(decodeEscPos(printer.received()).drawerPins, QList<int>{5});
        } else {
            QCOMPARE(printer.jobs(), 0);
        }
    }

    void drawerFollowsTheCashHandedOver()
    {
        using Applied = PaymentSplit::Applied;
        const Cents five = Cents::fromCents(500);
        // A split whose largest part is Yape still takes cash.
        QVERIFY(CashDrawer::takesCash({Applied{"Yape", five, five}, Applied{"Efectivo", five, five}}));
        // All on the customer's account: the sale's method column says
        // "Efectivo", but no cash changed hands.
        QVERIFY(!CashDrawer::takesCash({Applied{PaymentSplit::creditMethod, five, Cents()}}));
        // A cash part of zero beside a card payment takes no cash, so the drawer stays shut.
        QVERIFY(!CashDrawer::takesCash({Applied{"Efectivo", Cents(), Cents()}, Applied{"Tarjeta", five, five}}));
    }

    // The two failures happen at different stages. A closed port refuses the connection, while a
    // stalled printer accepts it and then stops reading, so the error comes during the write.
    void unreachablePrinterSaysSoWithinSeconds_data()
    {
        QTest::addColumn<bool>("stalled");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << false << QStringLiteral("rechazó la conexión");
        QTest::newRow("stops reading") << true << QStringLiteral("dejó de recibir datos");
    }
    void unreachablePrinterSaysSoWithinSeconds()
    {
        QFETCH(bool, stalled);
        QFETCH(QString, message);
        OpenDatabase db;
        FakeEscPosPrinter printer(stalled ? FakeEscPosPrinter::Mode::Stalled : FakeEscPosPrinter::Mode::Reading);
        useThermal(stalled ? printer.port() : FakeEscPosPrinter::closedPort(), true);
        QElapsedTimer clock;
        clock.start();
        QString failure;
        if (stalled) {
            // More text than a stalled printer's buffers take.
            TicketText longText;
            // The lines add up to more than eight million characters. A short ticket would fit in
            // the socket buffers, and the write would appear to succeed though nobody reads it.
            for (int i = 0; i < 250000; ++i)
                longText.text(QStringLiteral("Línea %1 de un documento largo").arg(i));
            failure = failureOf(ThermalPrinter::print(testDatabase(), longText));
        } else {
            failure = failureOf(ReceiptService::printTicket(testDatabase(), shop(), saleIn(QStringLiteral("Efectivo"))));
        }
        QVERIFY2(failure.contains(message), qPrintable(failure));
        // The bound is the time allowed for connecting plus the time allowed for writing, with
        // five seconds to spare for building the text and for slow machines.
        QVERIFY(clock.elapsed() < RawPrinter::connectTimeoutMs + RawPrinter::writeTimeoutMs + 5000);
    }

    void drawerWithoutASaleNeedsTheRightAndIsRecorded()
    {
        OpenDatabase db;
        FakeEscPosPrinter printer;
        // The drawer is switched off for cash sales here, yet the openings below succeed: that
        // setting governs what follows a sale and not an opening by hand.
        useThermal(printer.port(), false);
        Company company = shop();
        QCOMPARE(
            failureOf(CashDrawer::openWithoutSale(testDatabase(), company, user(QStringLiteral("vendedor")), QStringLiteral("b1"))),
            QStringLiteral("No tiene permiso para abrir el cajón."));
        // A refusal must come before anything is sent, so neither the printer nor the log may show
        // a trace of it.
        QCOMPARE(printer.jobs(), 0);
        QVERIFY(runTask(DrawerLog::recent(testDatabase(), company.id, 10)).isEmpty());

        QCOMPARE(failureOf(CashDrawer::openWithoutSale(testDatabase(), company, user(QStringLiteral("admin")), QStringLiteral("b1"))),
                 QString());
        // The admin has just opened the drawer without this permission. The seller, refused a
        // moment ago, is let through once the company grants it.
        company.permSellerOpenDrawer = true;
        QCOMPARE(
            failureOf(CashDrawer::openWithoutSale(testDatabase(), company, user(QStringLiteral("vendedor")), QStringLiteral("b1"))),
            QString());
        QTRY_COMPARE(printer.jobs(), 2);
        const EscPosDecoded d = decodeEscPos(printer.received());
        // The fake printer keeps the bytes of both jobs together, so one pulse for each opening
        // shows up as two entries.
        QCOMPARE(d.drawerPins, (QList<int>{5, 5}));
        // Opening the drawer sends no text and no cut, so it uses up no paper.
        QVERIFY(d.lines.isEmpty());
        QCOMPARE(d.cuts, 0);
        const QList<DrawerOpening> log = runTask(DrawerLog::recent(testDatabase(), company.id, 10));
        // Two entries for three attempts: the refused one is not among them.
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.first().userName, QStringLiteral("Luis Cajero"));
        QCOMPARE(log.first().branchId, QStringLiteral("b1"));
        QVERIFY(qAbs(log.first().openedAt.secsTo(QDateTime::currentDateTime())) < 60);
    }

    // The opening is logged after the printer has taken the pulse. Logging it first would leave a
    // record of a drawer that did not open.
    void unreachableDrawerIsNotRecorded()
    {
        OpenDatabase db;
        useThermal(FakeEscPosPrinter::closedPort(), true);
        const QString failure =
            failureOf(CashDrawer::openWithoutSale(testDatabase(), shop(), user(QStringLiteral("admin")), QStringLiteral("b1")));
        QVERIFY2(failure.contains(QStringLiteral("rechazó la conexión")), qPrintable(failure));
        QVERIFY(runTask(DrawerLog::recent(testDatabase(), QStringLiteral("c1"), 10)).isEmpty());
    }

    // No printer settings are saved here. After a sale that is a normal situation and passes
    // quietly with false, but someone who asks for the drawer by hand is told why nothing happens.
    void noThermalPrinterMeansNoDrawer()
    {
        OpenDatabase db;
        QCOMPARE(runTask(CashDrawer::afterSale(testDatabase(), saleIn(QStringLiteral("Efectivo")))), false);
        QCOMPARE(failureOf(CashDrawer::openWithoutSale(testDatabase(), shop(), user(QStringLiteral("admin")), QString())),
                 QStringLiteral("No hay una impresora térmica ESC/POS configurada en este equipo."));
    }
};

QTEST_GUILESS_MAIN(TestThermalPrinting)
#include "test_thermal_printing.moc"
