/*
 * Sells a product through the real screens, from scanning to the after-sale dialog, and checks the
 * labels, the request sent to the invoicing service and the rows stored. The UI tests chain three
 * helpers: openPosWithArroz fills the cart, openCheckout opens the checkout on that screen, and
 * confirmThroughPreview emits from the preview and returns the final dialog. Invoicing is
 * connected before the screen is built, to a fake server or to a port that nothing serves. One
 * table-driven test calls the Checkout text functions directly, without windows. Each UI test has
 * its own PosSession and so its own fresh database.
 */
#include "pos_test_fixture.h"

#include "data/app_database.h"
#include "data/customer_repo.h"
#include "services/checkout/checkout_rules.h"
#include "services/invoicing/facturacion_service.h"
#include "support/fake_invoicing_server.h"
#include "ui/checkout/after_sale_dialog.h"
#include "ui/checkout/checkout_dialog.h"
#include "ui/checkout/preview_dialog.h"
#include "ui/pos/pos_screen.h"
#include "ui/root/kalmora_app.h"
#include "ui/widgets/barcode_search_field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// The operation a request asks of the invoicing service: its path, or the
// "operacion" member of a body posted to the base address.
std::string operation(const FakeRequest& r)
{
    // The body is looked at before the path: {"operacion":"emitir"} gives "/emitir", the same
    // string as a request to the path /emitir, so the handlers need only one comparison for both
    // forms.
    const auto body = r.json();
    if (body.is_object() && body.contains("operacion"))
        return "/" + body["operacion"].get<std::string>();
    return r.path;
}

// Scans the seeded arroz once per unit and returns the screen. The caller does not delete it: it
// has no parent, so the PosSession destructor removes it with the other top-level windows, before
// the providers it refers to.
PosScreen* openPosWithArroz(PosSession& s, int units)
{
    auto* pos = new PosScreen(*s.auth, *s.cart, *s.sync, s.facturacion, *s.queue);
    pos->resize(1100, 760);
    pos->show();
    for (int i = 0; i < units; ++i) {
        // Each scan is waited for before the next code is typed. Scans of the same product must
        // add up on one line, so after the second pass the cart holds one line with quantity 2.
        // The result of the wait is dropped; a scan that never arrives shows up in the later
        // checks of the test.
        QTest::keyClicks(pos->scanField()->lineEdit(), QStringLiteral("7750001000011"));
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_Return);
        (void)QTest::qWaitFor([&]() { return s.cart->count() == 1 && s.cart->lines()[0].quantity == i + 1; }, TestWaits::eventWaitMs);
    }
    return pos;
}

// Opens the checkout with F2 and selects the document kind, "03" for a boleta or "01" for a
// factura. Returns null when the dialog does not appear in time, which callers check with QVERIFY
// before using it.
CheckoutDialog* openCheckout(PosScreen* pos, const QString& kind)
{
    QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_F2);
    auto* checkout = waitDialog<CheckoutDialog>(QStringLiteral("checkoutDialog"));
    if (!checkout)
        return nullptr;
    auto* kinds = checkout->findChild<QComboBox*>(QStringLiteral("checkoutKind"));
    // The kind is matched against the item data, not the visible text. A kind that is not in the
    // list makes findData return -1, which clears the selection.
    kinds->setCurrentIndex(kinds->findData(kind));
    return checkout;
}

// Confirms the checkout, emits from the preview and waits for the after-sale dialog. Null means
// that one of the steps did not happen in time: the confirm button stayed disabled, or a dialog
// did not show.
AfterSaleDialog* confirmThroughPreview(CheckoutDialog* checkout, QStringList* previewTexts = nullptr)
{
    auto* confirm = checkout->findChild<QPushButton*>(QStringLiteral("checkoutConfirm"));
    // click() does nothing on a disabled button, so the wait must come first.
    if (!QTest::qWaitFor([confirm]() { return confirm->isEnabled(); }, TestWaits::eventWaitMs))
        return nullptr;
    confirm->click();
    auto* preview = waitDialog<PreviewDialog>(QStringLiteral("previewDialog"));
    if (!preview)
        return nullptr;
    // The texts are copied before the emit button is clicked, while the preview is known to be
    // open.
    if (previewTexts)
        *previewTexts = preview->texts();
    preview->findChild<QPushButton*>(QStringLiteral("previewEmit"))->click();
    // The longer wait leaves room for the service requests made on the way, whose timeouts
    // initTestCase sets.
    return waitDialog<AfterSaleDialog>(QStringLiteral("afterSaleDialog"), 10000);
}

// The label must exist under w, since the result of findChild is used directly.
QString labelText(QWidget* w, const char* name)
{
    return w->findChild<QLabel*>(QString::fromLatin1(name))->text();
}

} // namespace

// QtTest runs the private slots as tests, except initTestCase, which runs once before them, and
// texts_data, which supplies the rows for texts.
class TestAfterSale : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        KalmoraApp::configure();
        // factTimeouts() gives access to shared settings, so the values set here hold for all
        // tests of this class.
        factTimeouts().verificar = 3000;
        factTimeouts().emision = 3000;
    }

    // The values of a row must follow the order and types of the columns. Plain string literals
    // fit the QString columns because QtTest stores them as QString.
    void texts_data()
    {
        QTest::addColumn<bool>("withCpe");
        QTest::addColumn<QString>("cpeJson");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("print");
        // These amounts belong to the sale built in texts(): total 42.37 and change 7.63. A change
        // to either place must be made in both.
        const QString base = QStringLiteral("Total: S/ 42.37\nVuelto: S/ 7.63");
        QTest::newRow("nota de venta") << false << "" << "" << false << "Venta NV01-00000012 registrada" << base
                                       << "Imprimir nota de venta";
        // A demo document gets the same title as an accepted one; only the text tells them apart.
        // The service's "ok" does not appear.
        QTest::newRow("demo boleta")
            << true << R"({"tipo_doc":"03","numero":"B001-5","estado":"ACEPTADO","aceptado":true,"demo":true,"mensaje":"ok"})"
            << "" << false << "B001-5 - Aceptado por SUNAT"
            << base + "\n\nModo de PRUEBA: no tiene valor fiscal." << "Imprimir boleta";
        // For a pending document the text is the fixed notice about automatic sending, and the "x"
        // of the service is left out.
        QTest::newRow("pending factura")
            << true << R"({"tipo_doc":"01","numero":"F001-9","estado":"PENDIENTE","pendiente":true,"mensaje":"x"})" << ""
            << false << "F001-9 - Pendiente de envío a SUNAT"
            << base + "\n\nSe enviará a SUNAT automáticamente cuando haya conexión." << "Imprimir factura";
        // Here the message of the service is shown, because it gives the reason for the rejection.
        QTest::newRow("rejected with message")
            << true << R"({"tipo_doc":"03","numero":"B001-6","estado":"RECHAZADO","mensaje":"RUC no existe"})" << ""
            << false << "B001-6 - Rechazado por SUNAT" << base + "\n\nRUC no existe" << "Imprimir boleta";
        // This row and the next both have a message and no electronic document. The queued flag
        // makes the difference: when set, the message stands alone after the totals; when not, it
        // is wrapped in the explanation that nothing was issued and the sale stays a nota de
        // venta.
        QTest::newRow("queued") << false << "" << Checkout::queuedMessage() << true
                                << "Venta NV01-00000012 registrada" << base + "\n\n" + Checkout::queuedMessage()
                                << "Imprimir nota de venta";
        QTest::newRow("refused") << false << "" << "Serie no configurada" << false << "Venta NV01-00000012 registrada"
                                 << base + "\n\nNo se emitió el comprobante electrónico:\nSerie no configurada\nLa venta "
                                           "quedó registrada como nota de venta; puede reintentar desde Ventas."
                                 << "Imprimir nota de venta";
    }

    void texts()
    {
        QFETCH(bool, withCpe);
        QFETCH(QString, cpeJson);
        QFETCH(QString, message);
        QFETCH(bool, queued);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, print);
        Sale sale;
        sale.series = QStringLiteral("NV01");
        // The title pads the number to eight digits, so 12 in series NV01 reads NV01-00000012.
        sale.number = 12;
        sale.total = 42.37;
        sale.changeGiven = 7.63;
        std::optional<CpeInfo> cpe;
        // Parsed only when the row has a document, as parsing an empty string would throw.
        if (withCpe)
            cpe = CpeInfo::fromJson(nlohmann::ordered_json::parse(cpeJson.toStdString()));
        // An empty message column stands for no message at all, passed on as nullopt.
        const std::optional<QString> m = message.isEmpty() ? std::nullopt : std::optional<QString>(message);
        QCOMPARE(Checkout::afterSaleTitle(sale, cpe), title);
        QCOMPARE(Checkout::afterSaleText(sale, cpe, m, queued, QStringLiteral("S/")), text);
        QCOMPARE(Checkout::printLabel(cpe), print);
    }

    // Without a connection the sale must still be completed: it is stored as a nota de venta, the
    // stock goes down and the boleta is kept in the queue.
    void offlineBoletaIsQueued()
    {
        PosSession s;
        s.connectInvoicing(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        PosScreen* pos = openPosWithArroz(s, 2);
        CheckoutDialog* checkout = openCheckout(pos, QStringLiteral("03"));
        QVERIFY(checkout);
        // The verification arrives some time after the dialog opens, so the optional must hold a
        // value before the next line reads through it.
        QTRY_VERIFY(checkout->state().verification.has_value());
        QVERIFY(checkout->state().verification->sinConexion);
        QStringList previewTexts;
        AfterSaleDialog* after = confirmThroughPreview(checkout, &previewTexts);
        QVERIFY(after);
        QVERIFY(previewTexts.contains(QStringLiteral("BOLETA DE VENTA ELECTRÓNICA")));
        QVERIFY(previewTexts.contains(QStringLiteral("Cliente: CLIENTES VARIOS")));
        QVERIFY(previewTexts.contains(QStringLiteral("2 x Arroz Costeno 1kg S/ 9.00")));
        // Prices include the 18% tax: 2 x 4.50 = 9.00, 9.00 / 1.18 = 7.63 rounded, and the tax is
        // the rest, 9.00 - 7.63 = 1.37.
        QVERIFY(previewTexts.contains(QStringLiteral("Op. gravada: S/ 7.63")));
        QVERIFY(previewTexts.contains(QStringLiteral("IGV (18%): S/ 1.37")));
        QCOMPARE(labelText(after, "afterSaleTitle"), QStringLiteral("Venta NV01-00000001 registrada"));
        QVERIFY(labelText(after, "afterSaleText").endsWith(QStringLiteral("\n\n") + Checkout::queuedMessage()));
        QCOMPARE(after->findChild<QPushButton*>(QStringLiteral("afterSalePrint"))->text(),
                 QStringLiteral("Imprimir nota de venta"));
        QVERIFY(!dialogShown(QStringLiteral("emitProgressDialog")));
        // The seeded 50 units less the 2 sold.
        QCOMPARE(s.db.stockOf(s.db.arrozId), 48.0);
        // The document waits in this computer's queue.
        const auto cola = runTask(testDatabase().getPref(ColaFact::prefCola(SeededDatabase::companyId)));
        QVERIFY(cola && cola->contains(QStringLiteral("03")));
    }

    void facturaSendsItsOptions()
    {
        // Declared before the session, so it is destroyed after it and is still there while the
        // session's windows and providers are taken down.
        FakeInvoicingServer server;
        server.setHandler([](const FakeRequest& r) {
            if (operation(r) == "/verificar")
                return FakeAnswer::json(nlohmann::ordered_json::parse(
                    R"({"listo": true, "problemas": [], "avisos": [], "tipos": {"01": true, "03": true}})"));
            if (operation(r) == "/emitir")
                return FakeAnswer::json(nlohmann::ordered_json::parse(
                    R"({"id":"cpe-1","tipo_doc":"01","numero":"F001-1","estado":"ACEPTADO","aceptado":true})"));
            return FakeAnswer::json(nlohmann::ordered_json::object());
        });
        PosSession s;
        s.connectInvoicing(server.url());
        // The search finds the seeded Comercial Andina SAC. Its RUC reaches the factura through
        // the cart, so nothing is typed into the customer fields of the checkout.
        const auto customers = runTask(CustomerRepo(testDatabase(), SeededDatabase::companyId).search(QStringLiteral("Andina")));
        s.cart->setCustomer(customers.first(), false);
        PosScreen* pos = openPosWithArroz(s, 1);
        CheckoutDialog* checkout = openCheckout(pos, QStringLiteral("01"));
        QVERIFY(checkout);
        checkout->findChild<QToolButton*>(QStringLiteral("checkoutAdvancedToggle"))->click();
        checkout->findChild<QCheckBox*>(QStringLiteral("checkoutDetraccion"))->click();
        // Ticking the box fills in 12 by itself; the test types no percentage, and the request
        // must carry this same value.
        QCOMPARE(checkout->findChild<QLineEdit*>(QStringLiteral("checkoutDetPorcentaje"))->text(), QStringLiteral("12"));
        checkout->findChild<QCheckBox*>(QStringLiteral("checkoutPercepcion"))->click();
        auto* regimen = checkout->findChild<QComboBox*>(QStringLiteral("checkoutRegimen"));
        // Regime 52 stands for 1%, as seen both in the preview text and in the percentage of the
        // request.
        regimen->setCurrentIndex(regimen->findData(QStringLiteral("52")));
        checkout->findChild<QCheckBox*>(QStringLiteral("checkoutAnticipo"))->click();
        // Typed in lower case on purpose: the request must carry it as F001-12.
        QTest::keyClicks(checkout->findChild<QLineEdit*>(QStringLiteral("checkoutAnticipoDoc")), QStringLiteral("f001-12"));
        QTest::keyClicks(checkout->findChild<QLineEdit*>(QStringLiteral("checkoutAnticipoTotal")), QStringLiteral("100"));
        QStringList previewTexts;
        AfterSaleDialog* after = confirmThroughPreview(checkout, &previewTexts);
        QVERIFY(after);
        QVERIFY(previewTexts.contains(QStringLiteral("FACTURA ELECTRÓNICA")));
        QVERIFY(previewTexts.contains(QStringLiteral("RUC: RUC 20100070970")));
        QVERIFY(previewTexts.contains(QStringLiteral("Incluye: Percepción 1%")));
        QCOMPARE(labelText(after, "afterSaleTitle"), QStringLiteral("F001-1 - Aceptado por SUNAT"));
        QCOMPARE(after->findChild<QPushButton*>(QStringLiteral("afterSalePrint"))->text(),
                 QStringLiteral("Imprimir factura"));

        // Keeps the last emission request. If there was none, body stays null and the first
        // comparison below fails with "null" against "12.0".
        nlohmann::ordered_json body;
        for (const auto& r : server.requests()) {
            if (operation(r) == "/emitir")
                body = r.json();
        }
        // Comparing the dumped text checks the number type as well: an integer 12 would dump as
        // "12" and fail, so the amounts must be sent as decimals.
        QCOMPARE(body["detraccion"]["porcentaje"].dump(), std::string("12.0"));
        QCOMPARE(body["percepcion"]["porcentaje"].dump(), std::string("1.0"));
        QCOMPARE(body["percepcion"]["codReg"].get<std::string>(), std::string("52"));
        QCOMPARE(body["anticipos"][0]["nroDocRel"].get<std::string>(), std::string("F001-12"));
        QCOMPARE(body["anticipos"][0]["total"].dump(), std::string("100.0"));
        // The stored customer was found again: no second row for the same RUC.
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT COUNT(*) FROM customers WHERE doc_number = '20100070970'")).toInt(), 1);
        // No WHERE is needed, as the database is fresh and this is its only sale.
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT customer_name FROM sales")).toString(),
                 QStringLiteral("Comercial Andina SAC"));
    }

    // Types in a customer the shop does not have while the service refuses the document. The sale
    // and the new customer must be stored all the same, so neither depends on the emission
    // succeeding.
    void newBoletaCustomerIsSavedWhenAsked()
    {
        FakeInvoicingServer server;
        server.setHandler([](const FakeRequest& r) {
            if (operation(r) == "/verificar")
                return FakeAnswer::json(nlohmann::ordered_json::parse(R"({"listo": true})"));
            // The service answers here, unlike in the offline test, so the sale gets the refusal
            // text and not the queued message.
            if (operation(r) == "/emitir")
                return FakeAnswer{422, R"({"mensaje":"Serie no configurada"})"};
            return FakeAnswer{404, "{}"};
        });
        PosSession s;
        s.connectInvoicing(server.url());
        PosScreen* pos = openPosWithArroz(s, 1);
        CheckoutDialog* checkout = openCheckout(pos, QStringLiteral("03"));
        QVERIFY(checkout);
        auto* type = checkout->findChild<QComboBox*>(QStringLiteral("checkoutDocType"));
        type->setCurrentIndex(type->findData(QStringLiteral("DNI")));
        QTest::keyClicks(checkout->findChild<QLineEdit*>(QStringLiteral("checkoutNumber")), QStringLiteral("44556677"));
        // The surrounding spaces are typed to check that the name is stored trimmed.
        QTest::keyClicks(checkout->findChild<QLineEdit*>(QStringLiteral("checkoutName")), QStringLiteral(" Rosa Diaz "));
        AfterSaleDialog* after = confirmThroughPreview(checkout);
        QVERIFY(after);
        QCOMPARE(labelText(after, "afterSaleTitle"), QStringLiteral("Venta NV01-00000001 registrada"));
        QVERIFY(labelText(after, "afterSaleText").contains(QStringLiteral("No se emitió el comprobante electrónico:\n")));
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT name FROM customers WHERE doc_number = '44556677'")).toString(),
                 QStringLiteral("Rosa Diaz"));
        // The sale keeps the document as type and number in one string, joined by a space.
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT customer_doc FROM sales")).toString(), QStringLiteral("DNI 44556677"));
    }
};

// QTEST_MAIN supplies main() and the application object the widgets need. The moc file is included
// after it because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestAfterSale)
#include "test_after_sale.moc"
