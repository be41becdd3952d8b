/*
 * Runs the POS screen against a fake receipt printer and a fake serial scale and checks what
 * reaches the cart, the database, the snack bar and the device. A test builds a PosSession, saves
 * the printer or scale settings it needs to the test database, and only then opens the screen and
 * scans. Device work finishes after the scan or click returns, so results are mostly awaited with
 * the QTRY macros. The fakes count jobs and requests, which lets a test also prove that a device
 * was left alone.
 */
#include "pos_test_fixture.h"
#include "data/app_database.h"
#include "services/escpos/thermal_printer_settings.h"
#include "services/scale/scale_barcode.h"
#include "services/scale/scale_reader.h"
#include "support/escpos_decoder.h"
#include "support/fake_escpos_printer.h"
#include "support/fake_serial_scale.h"
#include "ui/checkout/after_sale_dialog.h"
#include "ui/checkout/checkout_dialog.h"
#include "ui/pos/cart_panel.h"
#include "ui/pos/pos_screen.h"
#include "ui/root/kalmora_app.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

const QString rice = QStringLiteral("7750001000011");

// Points the thermal printer settings at a port on this machine. It must run before openPos, with
// a PosSession already built, as the tests here do.
void useThermal(quint16 port, bool drawerOnCash)
{
    ThermalPrinterSettings s;
    s.enabled = true;
    s.target.host = QStringLiteral("127.0.0.1");
    s.target.port = port;
    s.drawerOnCash = drawerOnCash;
    runTask(ThermalPrinterSettings::save(testDatabase(), s));
}

// A nota de venta of one bag of rice paid by that method, up to the
// after-sale dialog.
AfterSaleDialog* sellRice(PosSession& s, PosScreen* pos, const QString& method)
{
    scan(pos, rice);
    // F2 has to find the line in the cart, so the sale goes on only once it is there. QVERIFY
    // cannot be used in a function that returns a value, so a failed step returns null and the
    // caller's QVERIFY reports it.
    if (!QTest::qWaitFor([&s]() { return s.cart->count() == 1; }, TestWaits::eventWaitMs))
        return nullptr;
    QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_F2);
    auto* checkout = waitDialog<CheckoutDialog>(QStringLiteral("checkoutDialog"));
    if (!checkout)
        return nullptr;
    auto* payment = checkout->findChild<QComboBox*>(QStringLiteral("checkoutPayment"));
    // The method must be the exact text of a combo entry: findText gives -1 for an unknown one,
    // and that would clear the selection.
    payment->setCurrentIndex(payment->findText(method));
    auto* confirm = checkout->findChild<QPushButton*>(QStringLiteral("checkoutConfirm"));
    // click() does nothing on a disabled button, so without this wait the sale might never be
    // confirmed.
    if (!QTest::qWaitFor([confirm]() { return confirm->isEnabled(); }, TestWaits::eventWaitMs))
        return nullptr;
    confirm->click();
    return waitDialog<AfterSaleDialog>(QStringLiteral("afterSaleDialog"));
}

// A product sold by weight, S/ 10.00 the kg, in the cart once.
QString cheeseInTheCart(PosSession& s, PosScreen* pos)
{
    // The last two values are the price, 10.00, and the stock, 20.
    const QString id = s.db.addProduct({QStringLiteral("Queso fresco"), QStringLiteral("900001"), 10.0, 20.0});
    // Set before the scan, so the product is already sold by weight when the POS looks it up.
    s.db.scalar(QStringLiteral("UPDATE products SET sold_by_weight = 1 WHERE id = ?"), {id});
    // The wait below ends when the line appears. With a scale its weight may arrive later, so
    // callers that expect one must still wait for the quantity.
    scan(pos, QStringLiteral("900001"));
    (void)QTest::qWaitFor([&s]() { return s.cart->count() == 1; }, TestWaits::eventWaitMs);
    return id;
}

} // namespace

class TestPosHardware : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KalmoraApp::configure(); }

    void cashSaleOpensTheDrawer_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("opens");
        // The text serves twice: it picks the entry in the payment combo and is what the sale must
        // store as payment_method. The drawer setting is on for both rows, so only the method
        // decides.
        QTest::newRow("Efectivo") << "Efectivo" << true;
        QTest::newRow("Yape") << "Yape" << false;
    }
    void cashSaleOpensTheDrawer()
    {
        QFETCH(QString, method);
        QFETCH(bool, opens);
        PosSession s;
        FakeEscPosPrinter printer;
        useThermal(printer.port(), true);
        PosScreen* pos = openPos(s);
        QVERIFY(sellRice(s, pos, method));
        // No WHERE is needed, as this sale is the only one in the session's database.
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT payment_method FROM sales")).toString(), method);
        if (opens) {
            // Exactly one job with one pulse on pin 2: the sale opens the drawer once and sends
            // nothing else to the printer.
            QTRY_COMPARE(printer.jobs(), 1);
            QCOMPARE(decodeEscPos(printer.received()).drawerPins, QList<int>{2});
        } else {
            // The after-sale dialog is up: the drawer would have been sent
            // by now.
            QCOMPARE(printer.jobs(), 0);
        }
    }

    // The drawer comes after the sale: when the printer fails, the sale row stays, the cart is
    // emptied and the after-sale dialog still opens. The failure only shows as a message, of which
    // just the fixed start is compared.
    void drawerThatCannotBeReachedLeavesTheSaleStored()
    {
        PosSession s;
        useThermal(FakeEscPosPrinter::closedPort(), true);
        PosScreen* pos = openPos(s);
        AfterSaleDialog* after = sellRice(s, pos, QStringLiteral("Efectivo"));
        QVERIFY(after);
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT count(*) FROM sales")).toInt(), 1);
        QVERIFY(s.cart->isEmpty());
        QTRY_VERIFY(snackText(pos).startsWith(QStringLiteral("No se pudo abrir el cajón: ")));
    }

    void openDrawerButtonFollowsTheRightAndRecordsTheOpening()
    {
        // Declared outside the block so that it outlives the seller's session, which ends before
        // the admin's is built.
        FakeEscPosPrinter printer;
        {
            PosSession seller;
            // With the drawer on cash sales off, the job counted below can only come from the
            // button.
            useThermal(printer.port(), false);
            PosScreen* pos = openPos(seller);
            QVERIFY(!pos->cartPanel()->findChild<QToolButton*>(QStringLiteral("posOpenDrawer"))->isVisible());
            seller.db.setCompanyColumn(QStringLiteral("perm_seller_open_drawer"), 1);
            // The column is written straight to the database, so the session has to reload the
            // company before the open panel can show the button.
            seller.reloadCompany();
            auto* button = pos->cartPanel()->findChild<QToolButton*>(QStringLiteral("posOpenDrawer"));
            QTRY_VERIFY(button->isVisible());
            QCOMPARE(button->text(), QStringLiteral("Abrir cajón"));
            button->click();
            QTRY_COMPARE(snackText(pos), QStringLiteral("Cajón abierto"));
            QTRY_COMPARE(printer.jobs(), 1);
            QCOMPARE(decodeEscPos(printer.received()).drawerPins, QList<int>{2});
            // Opening by hand leaves its own record, with the user and the time, and no sale.
            QCOMPARE(seller.db.scalar(QStringLiteral("SELECT user_id FROM drawer_openings")).toString(),
                     seller.auth->user()->id);
            QVERIFY(seller.db.scalar(QStringLiteral("SELECT opened_at FROM drawer_openings")).toLongLong() > 0);
            QCOMPARE(seller.db.scalar(QStringLiteral("SELECT count(*) FROM sales")).toInt(), 0);
        }
        PosSession admin(SeededDatabase::Role::Admin);
        PosScreen* pos = openPos(admin);
        // The admin sees the button without the seller's right being granted in this session.
        QVERIFY(pos->cartPanel()->findChild<QToolButton*>(QStringLiteral("posOpenDrawer"))->isVisible());
    }

    void weighedProductIsWeighedWhenAdded_data()
    {
        // The mode travels as an int and is cast back in the test, so the enum need not be known
        // to Qt's meta-type system.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<QByteArray>>("output");
        QTest::addColumn<double>("kg");
        QTest::newRow("continuous") << int(FakeSerialScale::Mode::Continuous)
                                    << QList<QByteArray>{"ST,GS,+  1.250kg"} << 1.25;
        // The first answer, 0.480 kg, is still settling and must be passed over. The line gets the
        // 0.500 kg that follows.
        QTest::newRow("asked, settling") << int(FakeSerialScale::Mode::Request)
                                         << QList<QByteArray>{"US,GS,+  0.480kg", "  0.500kg"} << 0.5;
    }
    void weighedProductIsWeighedWhenAdded()
    {
        QFETCH(int, mode);
        QFETCH(QList<QByteArray>, output);
        QFETCH(double, kg);
        PosSession s;
        FakeSerialScale scale(FakeSerialScale::Mode(mode), output);
        ScalePortSettings settings;
        // The port path comes from the fake, so the fake has to exist before the settings are
        // saved.
        settings.port = scale.slavePath();
        settings.mode = FakeSerialScale::Mode(mode) == FakeSerialScale::Mode::Request ? ScalePortSettings::Mode::Request
                                                                                      : ScalePortSettings::Mode::Continuous;
        runTask(ScalePortSettings::save(testDatabase(), settings));
        PosScreen* pos = openPos(s);
        cheeseInTheCart(s, pos);
        // The line enters the cart first and the weight replaces its quantity afterwards, hence
        // the retry.
        QTRY_COMPARE(s.cart->lines().first().quantity, kg);
        QCOMPARE(s.cart->total(), 10.0 * kg);

        // The same product again: what lies on the scale now is added.
        scan(pos, QStringLiteral("900001"));
        // The reading is added to the same line: 1.25 becomes 2.5 in the continuous row, and 0.5
        // becomes 1.0 in the other.
        QTRY_COMPARE(s.cart->lines().first().quantity, 2 * kg);
        QCOMPARE(s.cart->count(), 1);

        // F9 stays: the weight on the scale becomes the line's quantity.
        QVERIFY(s.cart->setQuantity(s.cart->lines().first(), 3));
        // The line was set to 3 so that the change can be seen. Ending at kg, not 3 + kg, shows
        // that F9 replaces the quantity where a scan adds to it.
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_F9);
        QTRY_COMPARE(s.cart->lines().first().quantity, kg);
    }

    void onlyProductsSoldByWeightAskTheScale()
    {
        PosSession s;
        // In request mode the fake counts the times it is asked, so a count of zero proves that no
        // reading was tried.
        FakeSerialScale scale(FakeSerialScale::Mode::Request, {"  0.500kg"});
        ScalePortSettings settings;
        settings.port = scale.slavePath();
        settings.mode = ScalePortSettings::Mode::Request;
        runTask(ScalePortSettings::save(testDatabase(), settings));
        PosScreen* pos = openPos(s);
        scan(pos, rice);
        QTRY_COMPARE(s.cart->count(), 1);
        // A weight typed before the product is its quantity: no reading.
        const QString id = s.db.addProduct({QStringLiteral("Queso fresco"), QStringLiteral("900001"), 10.0, 20.0});
        s.db.scalar(QStringLiteral("UPDATE products SET sold_by_weight = 1 WHERE id = ?"), {id});
        scan(pos, QStringLiteral("0.75*900001"));
        QTRY_COMPARE(s.cart->count(), 2);
        // lineOf gives a pointer. The count of 2 checked just before makes sure the cheese line is
        // there to be read.
        QTRY_COMPARE(s.cart->lineOf(id)->quantity, 0.75);
        QCOMPARE(scale.requests(), 0);
        for (const CartLine& line : s.cart->lines())
            if (line.product.id != id)
                QCOMPARE(line.quantity, 1.0);
    }

    // No scale settings are saved here, so the product goes in as 1 and no error is shown.
    void weighedProductWithoutAScaleKeepsItsQuantity()
    {
        PosSession s;
        PosScreen* pos = openPos(s);
        cheeseInTheCart(s, pos);
        QCOMPARE(s.cart->lines().first().quantity, 1.0);
        QVERIFY(snackText(pos).isEmpty());
        // Nothing to read without a scale port.
        QVERIFY(!pos->cartPanel()->findChild<QToolButton*>(QStringLiteral("posReadScale"))->isVisible());
    }

    // The last grams of a product sold by weight are sold by the weight that
    // comes with them, checked against what is left.
    void weightBelowOneUnitIsAdded_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<double>("stock");
        QTest::addColumn<double>("kg");
        QTest::addColumn<bool>("added");
        QTest::newRow("scale on add") << "scale" << 0.6 << 0.35 << true;
        QTest::newRow("scale on add, more than left") << "scale" << 0.6 << 0.7 << false;
        // With no stock at all the product is refused before the scale is asked, as the last check
        // of the test expects.
        QTest::newRow("scale on add, nothing left") << "scale" << 0.0 << 0.35 << false;
        QTest::newRow("typed weight") << "typed" << 0.6 << 0.35 << true;
        QTest::newRow("typed weight, more than left") << "typed" << 0.6 << 0.7 << false;
        QTest::newRow("scale label") << "label" << 0.6 << 0.35 << true;
        QTest::newRow("scale label, more than left") << "label" << 0.6 << 0.7 << false;
        // Without a scale the quantity would be 1, more than the 0.6 left, so the product is
        // refused.
        QTest::newRow("no scale") << "none" << 0.6 << 0.35 << false;
    }
    void weightBelowOneUnitIsAdded()
    {
        QFETCH(QString, way);
        QFETCH(double, stock);
        QFETCH(double, kg);
        QFETCH(bool, added);
        PosSession s;
        s.db.setCompanyColumn(QStringLiteral("scale_prefixes"), QStringLiteral("20"));
        s.db.setCompanyColumn(QStringLiteral("scale_carries"), QStringLiteral("peso"));
        s.reloadCompany();
        const QString id = s.db.addProduct({QStringLiteral("Queso fresco"), QStringLiteral("900001"), 10.0, stock});
        s.db.scalar(QStringLiteral("UPDATE products SET sold_by_weight = 1, scale_code = '12' WHERE id = ?"), {id});
        // The label carries the weight as five digits of grams: 0.35 kg gives 350 and then
        // "00350". Rounding keeps a product just under a whole number from losing a gram.
        const QByteArray grams = QByteArray::number(qRound(kg * 1000)).rightJustified(5, '0');
        FakeSerialScale scale(FakeSerialScale::Mode::Request, {"  " + QByteArray::number(kg, 'f', 3) + "kg"});
        // For "none" the fake still exists, but no port is saved, so its request count must stay
        // at 0.
        if (way != QLatin1String("none")) {
            ScalePortSettings settings;
            settings.port = scale.slavePath();
            settings.mode = ScalePortSettings::Mode::Request;
            runTask(ScalePortSettings::save(testDatabase(), settings));
        }
        PosScreen* pos = openPos(s);
        if (way == QLatin1String("typed")) {
            scan(pos, QString::number(kg) + QStringLiteral("*900001"));
        } else if (way == QLatin1String("label")) {
            // Prefix 20, code 00012 and the grams make twelve digits: 0.35 kg gives 200001200350,
            // and the check digit 9 completes the label.
            const QString twelve = QStringLiteral("2000012") + QString::fromLatin1(grams);
            scan(pos, twelve + QString::number(ScaleBarcode::ean13CheckDigit(twelve)));
        } else {
            scan(pos, QStringLiteral("900001"));
        }
        if (added) {
            QTRY_COMPARE(s.cart->count(), 1);
            // QCOMPARE allows doubles a tiny relative difference, so 0.35 and 10.0 * 0.35 can be
            // compared directly.
            QCOMPARE(s.cart->lines().first().quantity, kg);
            QCOMPARE(s.cart->total(), 10.0 * kg);
        } else {
            QTRY_VERIFY(snackText(pos).startsWith(QStringLiteral("Stock insuficiente de \"Queso fresco\"")));
            QVERIFY(s.cart->isEmpty());
        }
        // Only a weight still to come asks the scale.
        QCOMPARE(scale.requests() > 0, way == QLatin1String("scale") && stock > 0);
    }

    void silentScaleLeavesTheLineAsItWas()
    {
        PosSession s;
        // Asked, it never answers.
        FakeSerialScale scale(FakeSerialScale::Mode::Request, {});
        ScalePortSettings settings;
        settings.port = scale.slavePath();
        settings.mode = ScalePortSettings::Mode::Request;
        runTask(ScalePortSettings::save(testDatabase(), settings));
        PosScreen* pos = openPos(s);
        cheeseInTheCart(s, pos);
        // The message comes once the reader gives up waiting. The line must still hold the 1 it
        // was added with.
        QTRY_VERIFY(snackText(pos).startsWith(QStringLiteral("La balanza no responde")));
        QCOMPARE(s.cart->lines().first().quantity, 1.0);
        QVERIFY(scale.requests() > 0);

        // Kept so that the request made by the button can be told from those made when the product
        // was added.
        const int asked = scale.requests();
        auto* read = pos->cartPanel()->findChild<QToolButton*>(QStringLiteral("posReadScale"));
        QTRY_VERIFY(read->isVisible());
        read->click();
        QTRY_VERIFY(scale.requests() > asked);
        QTRY_VERIFY(snackText(pos).startsWith(QStringLiteral("La balanza no responde")));
        QCOMPARE(s.cart->lines().first().quantity, 1.0);
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestPosHardware)
#include "test_pos_hardware.moc"
