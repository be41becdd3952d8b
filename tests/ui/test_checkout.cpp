/*
 * Tests the checkout at two levels: the rules and CheckoutState by plain calls, and CheckoutDialog
 * through its widgets. CheckoutFixture puts one product, and if asked a seeded customer, in the
 * cart and opens the dialog; a test then picks the document kind, types, and reads labels, the
 * confirm button and the dialog's state. A FakeInvoicingServer answers both the verification of
 * electronic documents and the RUC/DNI lookups. The lookup address comes from the environment
 * variable KALMORA_LOOKUP_URL, which belongs to the whole process, so it is set before the dialog
 * is built and removed at the end of the test. Answers arrive later, hence the QTRY waits.
 */
#include "pos_test_fixture.h"

#include "data/customer_repo.h"
#include "services/checkout/checkout_rules.h"
#include "support/fake_invoicing_server.h"
#include "ui/checkout/checkout_dialog.h"
#include "ui/invoicing/verificacion_panel.h"
#include "ui/root/kalmora_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

using Checkout::CheckoutState;

namespace {

// Exists in memory only, for the tests of CheckoutState; the fixed id matches no stored customer
// and is not looked at by them.
Customer customer(const QString& type, const QString& number, const QString& name, const QString& address = {})
{
    Customer c;
    c.id = QStringLiteral("c1");
    c.docType = type;
    c.docNumber = number;
    c.name = name;
    c.address = address;
    return c;
}

// The verification answer with nothing in the way: ready, no problems or warnings, and both 01
// (factura) and 03 (boleta) allowed.
nlohmann::ordered_json listo()
{
    return nlohmann::ordered_json::parse(R"({"listo": true, "problemas": [], "avisos": [], "tipos": {"01": true, "03": true}})");
}

// A checkout over a cart of the given product (price, one unit).
struct CheckoutFixture {
    PosSession session;
    QWidget* host = nullptr;
    CheckoutDialog* dialog = nullptr;

    // The cart's customer is chosen by a pointer to member, such as
    // &SeededDatabase::rucCustomerId, because the id is known only once the fixture's own database
    // has been built. Null means a cart without a customer.
    explicit CheckoutFixture(double price, QString SeededDatabase::*cartCustomer = nullptr)
    {
        const std::optional<QString> cartCustomerId =
            cartCustomer ? std::optional<QString>(session.db.*cartCustomer) : std::nullopt;
        const QString id = session.db.addProduct({QStringLiteral("Producto"), QStringLiteral("p1"), price, 100});
        // Filled in by hand to match the row just added, with the id the database gave it. One
        // unit goes into the cart, so the price is also the total.
        Product p;
        p.id = id;
        p.name = QStringLiteral("Producto");
        p.salePrice = price;
        p.stock = 100;
        session.cart->add(p);
        if (cartCustomerId) {
            // The customers are read from the database and matched by id, so the cart gets the
            // whole stored record with name, number and address.
            const auto all = runTask(CustomerRepo(testDatabase(), SeededDatabase::companyId).search());
            for (const Customer& c : all) {
                if (c.id == *cartCustomerId)
                    session.cart->setCustomer(c, false);
            }
        }
        // Shown before the dialog is opened over it, since the tests ask whether widgets inside
        // are visible.
        host = new QWidget;
        host->resize(1000, 760);
        host->show();
        // Built once the cart has its product and customer. The price is passed as the total,
        // which is right only for a single unit.
        dialog = new CheckoutDialog(*session.auth, *session.cart, session.facturacion, price, host);
        // open() returns at once, where exec() would block here until the dialog closed and leave
        // the test no chance to act.
        dialog->open();
    }
    // Null when no child has both this type and this name. The loop over the quick-cash chips
    // relies on that to find its end; other callers need the name to exist.
    template <typename T>
    T* child(const char* name) const
    {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }
    // Goes through the combo box, so the dialog reacts as to a choice by the cashier. findData
    // gives -1 for an unknown code, which would leave nothing selected.
    void chooseKind(const QString& code)
    {
        auto* kind = child<QComboBox>("checkoutKind");
        kind->setCurrentIndex(kind->findData(code));
    }
    // To be called after chooseKind, because the types on offer depend on the kind: a factura has
    // a single one.
    void chooseDocType(const QString& code)
    {
        auto* type = child<QComboBox>("checkoutDocType");
        type->setCurrentIndex(type->findData(code));
    }
    // Empties the field first and then types digit by digit, so the dialog sees each intermediate
    // number. Typing the same number again is therefore a real change, from empty to complete,
    // which the lookup tests need.
    void typeNumber(const QString& number)
    {
        auto* field = child<QLineEdit>("checkoutNumber");
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, number);
    }
    bool confirmEnabled() const { return child<QPushButton>("checkoutConfirm")->isEnabled(); }
};

// Counts requests by the start of their path: rfind with position 0 can match only at the very
// beginning, so a prefix found further on does not count.
size_t requestsTo(const FakeInvoicingServer& server, const std::string& prefix)
{
    size_t n = 0;
    for (const auto& r : server.requests()) {
        if (r.path.rfind(prefix, 0) == 0)
            ++n;
    }
    return n;
}

} // namespace

// QTest runs the slots in their order of declaration within one process, so an environment
// variable left set by one would reach those after it.
class TestCheckout : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so the dialogs are built in an application that is already
    // configured.
    void initTestCase() { KalmoraApp::configure(); }

    void customerProblem_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("problem");
        // An empty text stands for "no problem"; the test turns an absent result into the same
        // empty text before comparing.
        const QString none;
        // One sentence for two cases below: a document that is not a RUC, and a RUC whose check
        // digit is wrong.
        const QString facturaRuc = QStringLiteral("La factura necesita el RUC del cliente (11 dígitos válidos).");
        // A nota de venta asks nothing of the customer, not even at 5000, far above the limit that
        // applies to a boleta.
        QTest::newRow("nota de venta") << "nv" << "SIN" << "" << "" << 5000.0 << "S/" << none;
        QTest::newRow("factura with a DNI") << "01" << "DNI" << "12345678" << "Ana" << 10.0 << "S/" << facturaRuc;
        // Differs from the valid number below in its last digit only. The weights 5, 4, 3, 2, 7,
        // 6, 5, 4, 3, 2 on the first ten digits give 89; 89 mod 11 is 1, and 11 - 1 = 10 stands
        // for check digit 0, not 1.
        QTest::newRow("factura bad check digit") << "01" << "RUC" << "20100070971" << "X" << 10.0 << "S/" << facturaRuc;
        // Two spaces: a name of blanks counts as no name.
        QTest::newRow("factura without name") << "01" << "RUC" << "20100070970" << "  " << 10.0 << "S/"
                                              << "Falta la razón social del cliente.";
        // The spaces around the number are ignored, so a pasted RUC passes.
        QTest::newRow("factura ok") << "01" << "RUC" << " 20100070970 " << "Andina" << 10.0 << "S/" << none;
        QTest::newRow("boleta DNI of 7") << "03" << "DNI" << "1234567" << "Ana" << 10.0 << "S/"
                                         << "El DNI debe tener 8 dígitos.";
        // Eight characters, but not eight digits: the length alone is not enough.
        QTest::newRow("boleta DNI with a letter") << "03" << "DNI" << "1234567a" << "Ana" << 10.0 << "S/"
                                                  << "El DNI debe tener 8 dígitos.";
        QTest::newRow("boleta bad RUC") << "03" << "RUC" << "20100070971" << "X" << 10.0 << "S/" << "RUC inválido.";
        // Five characters fail and the six of the next row pass, which marks the shortest CE
        // accepted.
        QTest::newRow("boleta short CE") << "03" << "CE" << "12345" << "Ana" << 10.0 << "S/"
                                         << "Documento inválido.";
        QTest::newRow("boleta CE of 6") << "03" << "CE" << "123456" << "Ana" << 10.0 << "S/" << none;
        QTest::newRow("boleta DNI without name") << "03" << "DNI" << "12345678" << "" << 10.0 << "S/"
                                                 << "Falta el nombre del cliente.";
        // The limit itself is still allowed without a customer; one cent more, in the next row, is
        // not.
        QTest::newRow("boleta SIN 700") << "03" << "SIN" << "" << "" << 700.0 << "S/" << none;
        QTest::newRow("boleta SIN 700.01 S/") << "03" << "SIN" << "" << "" << 700.01 << "S/"
                                              << "Boleta de más de S/ 700: SUNAT exige el nombre y el DNI del cliente.";
        // Above 700 but in dollars: the limit is applied to amounts in S/ only.
        QTest::newRow("boleta SIN 750 $") << "03" << "SIN" << "" << "" << 750.0 << "$" << none;
    }

    void customerProblem()
    {
        QFETCH(QString, kind);
        QFETCH(QString, type);
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(double, total);
        QFETCH(QString, symbol);
        QFETCH(QString, problem);
        QCOMPARE(Checkout::customerProblem(kind, type, number, name, total, symbol).value_or(QString()), problem);
    }

    void readingAmounts()
    {
        // A comma is read as the decimal sign, so 10,50 is ten and a half.
        QCOMPARE(Checkout::readAmount(QStringLiteral("10,50")), std::optional<double>(10.5));
        QCOMPARE(Checkout::readAmount(QStringLiteral("abc")), std::nullopt);
        QCOMPARE(Checkout::readAmount(QStringLiteral("nan")), std::nullopt);
        QCOMPARE(Checkout::readAmount(QStringLiteral("inf")), std::nullopt);
        // A total that is not a whole number of cents is collected with its cents.
        CheckoutState s = CheckoutState::initial(0.1 + 0.2);
        // 0.1 + 0.2 is 0.30000000000000004 as a double, slightly more than the 0.30 offered as
        // received. Compared as plain doubles the payment would fall short; in cents both are 30,
        // so it is enough and the change is exactly zero.
        QCOMPARE(s.payment().received, QStringLiteral("0.30"));
        QVERIFY(s.enoughReceived());
        QCOMPARE(s.change(), std::optional<double>(0.0));
    }

    void prefill()
    {
        // On a factura a customer with a RUC fills the fields, and the spaces around the stored
        // number are dropped.
        CheckoutState f = CheckoutState::initial(100);
        f.kind = QStringLiteral("01");
        f.prefill(customer(QStringLiteral("RUC"), QStringLiteral(" 20100070970 "), QStringLiteral("Andina"),
                           QStringLiteral("Av. 1")),
                  QStringLiteral("S/"));
        QCOMPARE(f.docType, QStringLiteral("RUC"));
        QCOMPARE(f.docNumber, QStringLiteral("20100070970"));
        QCOMPARE(f.name, QStringLiteral("Andina"));
        QCOMPARE(f.address, QStringLiteral("Av. 1"));
        // A DNI customer cannot receive a factura. The fields are emptied rather than left alone,
        // so the previous customer's number and name do not stay behind.
        f.prefill(customer(QStringLiteral("DNI"), QStringLiteral("12345678"), QStringLiteral("Juan")), QStringLiteral("S/"));
        QCOMPARE(f.docNumber, QString());
        QCOMPARE(f.name, QString());

        // 750 is above the limit in S/, so without a customer the type starts at DNI; the same
        // total in dollars starts at SIN, as no document is demanded.
        CheckoutState b = CheckoutState::initial(750);
        b.kind = QStringLiteral("03");
        b.prefill(std::nullopt, QStringLiteral("S/"));
        QCOMPARE(b.docType, QStringLiteral("DNI"));
        b.prefill(std::nullopt, QStringLiteral("$"));
        QCOMPARE(b.docType, QStringLiteral("SIN"));
        // A customer with a document of their own keeps its type, here CE, whatever the total
        // would suggest.
        b.prefill(customer(QStringLiteral("CE"), QStringLiteral("X12345"), QStringLiteral("Li")), QStringLiteral("S/"));
        QCOMPARE(b.docType, QStringLiteral("CE"));
        QCOMPARE(b.name, QStringLiteral("Li"));
        // A customer without a number counts as none.
        b.prefill(customer(QStringLiteral("DNI"), QStringLiteral("  "), QStringLiteral("Sin número")), QStringLiteral("S/"));
        // Back to what the total asks for, with the name "Li" of the call before cleared away.
        QCOMPARE(b.docType, QStringLiteral("DNI"));
        QCOMPARE(b.name, QString());
    }

    void facturaExtras()
    {
        CheckoutState s = CheckoutState::initial(1000);
        s.kind = QStringLiteral("01");
        // A factura without options still has extras, an empty object; a boleta, at the end of
        // this test, has none at all. Callers can tell the two apart.
        QCOMPARE(s.extras()->dump(), std::string("{}"));
        s.detraction = true;
        // The spaces here and in the fields below are deliberate: extras() trims the goods code,
        // the advance's document and the purchase order, and also turns f001-12 into capitals.
        s.detractionGoodsCode = QStringLiteral(" 037 ");
        s.detractionAccount = QStringLiteral("00-123");
        s.perception = true;
        s.perceptionRegime = QStringLiteral("52");
        s.advance = true;
        s.advanceDocument = QStringLiteral(" f001-12 ");
        s.advanceTotal = QStringLiteral("100");
        s.purchaseOrder = QStringLiteral(" OC-9 ");
        // Compared as dumped text, so the order of the keys counts as well as the values. The test
        // sets no percentages: the 12.0 and 1.0 come from the state itself.
        QCOMPARE(s.extras()->dump(),
                 std::string(R"({"detraccion":{"codBienDetraccion":"037","codMedioPago":"001","ctaBanco":"00-123",)"
                             R"("porcentaje":12.0},"percepcion":{"codReg":"52","porcentaje":1.0},"anticipos":[{)"
                             R"("tipoDocRel":"02","nroDocRel":"F001-12","total":100.0}],"orden_compra":"OC-9"})"));
        // The label repeats the advance's document as it was typed, with its spaces and small
        // letters; only extras() normalises it.
        QCOMPARE(s.optionLabels(), (QStringList{QStringLiteral("Detracción 12%"), QStringLiteral("Percepción 1%"),
                                                     QStringLiteral("Anticipo  f001-12 ")}));
        // The options stay set; changing the kind is enough to make extras() return nothing.
        s.kind = QStringLiteral("03");
        QVERIFY(!s.extras());
    }

    void verificacionPanelRows()
    {
        Verificacion ok;
        ok.listo = true;
        // Reduces the panel's rows to their titles. The last argument decides whether warnings are
        // listed next to what blocks the document.
        auto titles = [](const Verificacion& v, std::optional<QString> tipo, bool avisos) {
            QStringList t;
            for (const auto& r : VerificacionPanel::rows(v, tipo, avisos))
                t << r.title;
            return t;
        };
        QCOMPARE(titles(ok, QStringLiteral("03"), true),
                 QStringList{QStringLiteral("Todo listo para emitir comprobantes electrónicos")});
        // Without a connection that is the first thing said. The warning appears as a second row
        // only when warnings are asked for.
        Verificacion offline;
        offline.sinConexion = true;
        offline.avisos << ProblemaFact{QStringLiteral("a"), QStringLiteral("Certificado por vencer"), QStringLiteral("Renueve")};
        QCOMPARE(titles(offline, QStringLiteral("03"), false),
                 QStringList{QStringLiteral("Sin conexión con el servidor de facturación")});
        QCOMPARE(titles(offline, QStringLiteral("03"), true),
                 (QStringList{QStringLiteral("Sin conexión con el servidor de facturación"),
                              QStringLiteral("Certificado por vencer")}));
        // Ready in general, yet kind 01 is refused: the reason given for that kind replaces the
        // sentence that everything is ready.
        Verificacion blocked;
        blocked.listo = true;
        blocked.tipos.insert(QStringLiteral("01"), false);
        blocked.razones.insert(QStringLiteral("01"), QStringLiteral("Falta la serie de facturas"));
        QCOMPARE(titles(blocked, QStringLiteral("01"), false), QStringList{QStringLiteral("Falta la serie de facturas")});
        Verificacion problems;
        problems.problemas << ProblemaFact{QStringLiteral("p"), QStringLiteral("Falta el certificado"), QStringLiteral("Carguelo")};
        const auto rows = VerificacionPanel::rows(problems, QStringLiteral("03"), false);
        QCOMPARE(rows.size(), 1); // the problem, not the blocked reason made of it
        QCOMPARE(rows[0].detail, QStringLiteral("Carguelo"));
    }

    void receivedAmountDecidesTheConfirmButton()
    {
        CheckoutFixture f(10.50);
        auto* received = f.child<QLineEdit>("checkoutReceived");
        auto* change = f.child<QLabel>("checkoutChange");
        // The field starts with the exact total, so a customer who pays the exact amount needs no
        // typing.
        QCOMPARE(received->text(), QStringLiteral("10.50"));
        received->setText(QStringLiteral("10,50"));
        QVERIFY(f.confirmEnabled());
        QCOMPARE(change->text(), QStringLiteral("S/ 0.00"));
        // 10.50 - 10.00 = 0.50 is still owed, so the label changes from the change to what is
        // lacking.
        received->setText(QStringLiteral("10"));
        QVERIFY(!f.confirmEnabled());
        QCOMPARE(change->text(), QStringLiteral("Falta S/ 0.50"));
        QTest::keyClick(received, Qt::Key_Return);
        QVERIFY(f.dialog->isVisible()); // not enough: Enter does nothing
        // 20.00 - 10.50 = 9.50 of change.
        received->setText(QStringLiteral("20"));
        QCOMPARE(change->text(), QStringLiteral("S/ 9.50"));
        // A sale without an electronic document is confirmed directly; for a boleta the same
        // button offers a preview.
        QCOMPARE(f.child<QPushButton>("checkoutConfirm")->text(), QStringLiteral("Confirmar"));
        QTest::keyClick(received, Qt::Key_Return);
        QTRY_VERIFY(!f.dialog->isVisible());
        QCOMPARE(f.dialog->result(), int(QDialog::Accepted));
        QCOMPARE(f.dialog->state().receivedOnAccept(), 20.0);
    }

    void boletaOverTheLimitNeedsTheCustomer()
    {
        // Declared before the fixture, so it is destroyed after it and can still answer while the
        // dialog's session exists.
        FakeInvoicingServer server;
        server.setAnswer(FakeAnswer::json(listo()));
        CheckoutFixture f(750);
        // Connected before the boleta is chosen, so that the verification awaited below has a
        // server to ask.
        f.session.connectInvoicing(server.url());
        f.chooseKind(QStringLiteral("03"));
        // 750 is above S/ 700 and the cart has no customer, so the dialog starts at DNI instead of
        // SIN.
        QCOMPARE(f.dialog->state().docType, QStringLiteral("DNI"));
        QTRY_VERIFY(f.dialog->state().verification.has_value());
        QVERIFY(f.dialog->findChild<VerificacionPanel*>(QStringLiteral("verificacionPanel")));
        QCOMPARE(f.child<QPushButton>("checkoutConfirm")->text(), QStringLiteral("Vista previa"));
        // Nothing typed yet: no complaint about the DNI, but no way on either.
        QCOMPARE(f.child<QLabel>("checkoutProblem")->text(), QStringLiteral("El DNI debe tener 8 dígitos."));
        QVERIFY(!f.child<QLabel>("checkoutProblem")->isVisible());
        QVERIFY(!f.confirmEnabled());
        // Choosing SIN leaves nothing to type: the number field is disabled, and the complaint is
        // shown at once because it can no longer be put down to unfinished typing.
        f.chooseDocType(QStringLiteral("SIN"));
        auto* problem = f.child<QLabel>("checkoutProblem");
        QCOMPARE(problem->text(), QStringLiteral("Boleta de más de S/ 700: SUNAT exige el nombre y el DNI del cliente."));
        QVERIFY(problem->isVisible());
        QVERIFY(!f.child<QLineEdit>("checkoutNumber")->isEnabled());
        QVERIFY(f.child<QLabel>("checkoutSinNote")->isVisible());
        QVERIFY(!f.confirmEnabled());
        // Enter cannot skip the customer check.
        QTest::keyClick(f.child<QLineEdit>("checkoutReceived"), Qt::Key_Return);
        QVERIFY(f.dialog->isVisible());
    }

    void boletaEnterClosesWithoutPreview()
    {
        FakeInvoicingServer server;
        server.setAnswer(FakeAnswer::json(listo()));
        // Below the limit, so a boleta may go out without a customer and the type starts at SIN.
        CheckoutFixture f(50);
        f.session.connectInvoicing(server.url());
        f.chooseKind(QStringLiteral("03"));
        QCOMPARE(f.dialog->state().docType, QStringLiteral("SIN"));
        QTRY_VERIFY(f.confirmEnabled());
        // Enter in the amount field accepts the dialog straight away; the preview belongs to the
        // button, which keeps the keyboard path short.
        QTest::keyClick(f.child<QLineEdit>("checkoutReceived"), Qt::Key_Return);
        QTRY_VERIFY(!f.dialog->isVisible());
        QCOMPARE(f.dialog->result(), int(QDialog::Accepted));
        QVERIFY(!dialogShown(QStringLiteral("previewDialog")));
        QCOMPARE(f.dialog->state().kind, QStringLiteral("03"));
    }

    void facturaPrefillsFromTheCartCustomer()
    {
        // No number is typed here: choosing the factura is enough to bring in the cart's customer.
        CheckoutFixture ruc(100, &SeededDatabase::rucCustomerId);
        ruc.chooseKind(QStringLiteral("01"));
        QCOMPARE(ruc.child<QLineEdit>("checkoutNumber")->text(), QStringLiteral("20100070970"));
        QCOMPARE(ruc.child<QLineEdit>("checkoutName")->text(), QStringLiteral("Comercial Andina SAC"));
        QCOMPARE(ruc.child<QLineEdit>("checkoutAddress")->text(), QStringLiteral("Av. Los Olivos 123"));
        // A factura goes to a RUC and nothing else, so the list of types has a single entry.
        QCOMPARE(ruc.child<QComboBox>("checkoutDocType")->count(), 1);
        ruc.dialog->reject();
    }

    void facturaWithADniCustomerStartsEmpty()
    {
        CheckoutFixture dni(100, &SeededDatabase::dniCustomerId);
        dni.chooseKind(QStringLiteral("01"));
        // The customer stays in the cart, but a DNI is of no use on a factura, so the fields start
        // empty and the problem asks for a RUC.
        QCOMPARE(dni.child<QLineEdit>("checkoutNumber")->text(), QString());
        QCOMPARE(dni.child<QLineEdit>("checkoutName")->text(), QString());
        QCOMPARE(dni.child<QLabel>("checkoutProblem")->text(),
                 QStringLiteral("La factura necesita el RUC del cliente (11 dígitos válidos)."));
        // A boleta takes the DNI customer as it is.
        dni.chooseKind(QStringLiteral("03"));
        // The fields are filled from the cart again at each change of kind, so what the factura
        // left out comes back.
        QCOMPARE(dni.dialog->state().docType, QStringLiteral("DNI"));
        QCOMPARE(dni.child<QLineEdit>("checkoutNumber")->text(), QStringLiteral("12345678"));
        QCOMPARE(dni.child<QLineEdit>("checkoutName")->text(), QStringLiteral("Juan Perez"));
    }

    void storedRucCustomerIsFoundWithoutTheLookup()
    {
        FakeInvoicingServer lookup;
        // A name that must never show up: were the stored customer ignored in favour of the
        // lookup, the name check below would catch it.
        lookup.setAnswer(FakeAnswer::json(nlohmann::ordered_json{{"nombre", "NO DEBE USARSE"}}));
        qputenv("KALMORA_LOOKUP_URL", lookup.url().toUtf8());
        CheckoutFixture f(100);
        f.chooseKind(QStringLiteral("01"));
        QCOMPARE(f.dialog->state().docType, QStringLiteral("RUC"));
        QCOMPARE(f.child<QLabel>("checkoutNameLabel")->text(), QStringLiteral("Razón social"));
        QVERIFY(f.child<QLineEdit>("checkoutAddress")->isVisible());
        f.typeNumber(QStringLiteral("20100070970"));
        QTRY_COMPARE(f.child<QLineEdit>("checkoutName")->text(), QStringLiteral("Comercial Andina SAC"));
        QCOMPARE(f.child<QLineEdit>("checkoutAddress")->text(), QStringLiteral("Av. Los Olivos 123"));
        QCOMPARE(f.child<QLabel>("checkoutNotice")->text(), QStringLiteral("Cliente encontrado en sus registros"));
        // The customer is already stored, so saving is not proposed; for data found by the lookup
        // the box is ticked.
        QVERIFY(!f.child<QCheckBox>("checkoutSave")->isChecked());
        // A RUC that is not stored is looked up at once: when its request has
        // come, one for the stored RUC would have come before it.
        f.typeNumber(QStringLiteral("20487654320"));
        QTRY_COMPARE(lookup.count(), size_t(1));
        QVERIFY(lookup.requests().front().query.find("20487654320") != std::string::npos);
        // Later tests would otherwise ask a server that no longer exists once this one returns.
        qunsetenv("KALMORA_LOOKUP_URL");
    }

    // Without a lookup service: one sentence, one period, in the warning
    // colour, never the colour of data found.
    void lookupNotConfiguredIsAWarning()
    {
        // Removed here as well, because a test that fails halfway returns before it reaches its
        // own qunsetenv.
        qunsetenv("KALMORA_LOOKUP_URL");
        CheckoutFixture f(100);
        f.chooseKind(QStringLiteral("03"));
        f.chooseDocType(QStringLiteral("DNI"));
        f.typeNumber(QStringLiteral("87654321"));
        QTRY_COMPARE(f.child<QLabel>("checkoutNotice")->text(),
                     QStringLiteral("El servicio de consulta de RUC/DNI no está configurado en este equipo. Ingrese los "
                                    "datos a mano."));
        // The colour is checked through the class property of the label rather than by its pixels.
        QCOMPARE(f.child<QLabel>("checkoutNotice")->property("class").toString(), QStringLiteral("warning"));
    }

    void sameDniIsLookedUpOnceUnlessTemporary()
    {
        FakeInvoicingServer lookup;
        lookup.setAnswer(FakeAnswer::json(nlohmann::ordered_json{{"nombre", "MARIA LOPEZ"}}));
        qputenv("KALMORA_LOOKUP_URL", lookup.url().toUtf8());
        CheckoutFixture f(100);
        f.chooseKind(QStringLiteral("03"));
        f.chooseDocType(QStringLiteral("DNI"));
        f.typeNumber(QStringLiteral("87654321"));
        QTRY_COMPARE(f.child<QLineEdit>("checkoutName")->text(), QStringLiteral("MARIA LOPEZ"));
        QCOMPARE(f.child<QLabel>("checkoutNotice")->text(), QStringLiteral("Datos encontrados"));
        QCOMPARE(f.child<QLabel>("checkoutNotice")->property("class").toString(), QStringLiteral("success"));
        // Someone new to the shop is proposed for saving, unlike a customer who was found in its
        // records.
        QVERIFY(f.child<QCheckBox>("checkoutSave")->isChecked());
        QCOMPARE(requestsTo(lookup, "/v1/dni"), size_t(1));
        f.typeNumber(QStringLiteral("87654321"));

        // A lookup that failed for the moment may be asked again. The second
        // request is this one: typing the same DNI again asked nothing.
        lookup.setAnswer(FakeAnswer{503, "{}"});
        f.typeNumber(QStringLiteral("11112222"));
        QTRY_VERIFY(f.child<QLabel>("checkoutNotice")->text().endsWith(QStringLiteral(". Ingrese los datos a mano.")));
        QCOMPARE(f.child<QLabel>("checkoutNotice")->property("class").toString(), QStringLiteral("warning"));
        QCOMPARE(requestsTo(lookup, "/v1/dni"), size_t(2));
        QVERIFY(lookup.requests().back().query.find("11112222") != std::string::npos);
        // The 503 was not kept as an answer, so clearing and typing the same number again sends a
        // third request. After a successful answer the same steps sent none.
        f.typeNumber(QStringLiteral("11112222"));
        QTRY_COMPARE(requestsTo(lookup, "/v1/dni"), size_t(3));
        qunsetenv("KALMORA_LOOKUP_URL");
    }

    // A slow public lookup overtaken by a number found among the shop's
    // customers: the ring goes away once the slow answer is in.
    void lookupRingClearsWhenOvertaken()
    {
        FakeInvoicingServer lookup;
        FakeAnswer slow = FakeAnswer::json(nlohmann::ordered_json{{"nombre", "MARIA LOPEZ"}});
        // Long enough for the second number to be typed and found in the database while the first
        // request is still waiting.
        slow.delayMs = 400;
        lookup.setAnswer(slow);
        qputenv("KALMORA_LOOKUP_URL", lookup.url().toUtf8());
        CheckoutFixture f(100);
        f.chooseKind(QStringLiteral("03"));
        f.chooseDocType(QStringLiteral("DNI"));
        f.typeNumber(QStringLiteral("87654321"));
        // The request must be under way before the next number is typed; otherwise there would be
        // nothing to overtake.
        QTRY_VERIFY(f.dialog->property("lookupBusy").toBool());
        f.typeNumber(QStringLiteral("12345678")); // Juan Perez, a stored customer
        QTRY_COMPARE(f.child<QLineEdit>("checkoutName")->text(), QStringLiteral("Juan Perez"));
        // Just the request for the first number: the second was found among the stored customers
        // and needs none.
        QTRY_COMPARE(requestsTo(lookup, "/v1/dni"), size_t(1));
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialog->property("lookupBusy").toBool(), 3000);
        // Checked again now that the slow answer is in: MARIA LOPEZ belongs to a number no longer
        // in the field and must not replace this name.
        QCOMPARE(f.child<QLineEdit>("checkoutName")->text(), QStringLiteral("Juan Perez"));
        qunsetenv("KALMORA_LOOKUP_URL");
    }

    void quickCashAmounts_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QList<qint64>>("amounts");
        // The rows fit one rule: the exact total, then the next multiple above it of S/ 10, 20,
        // 50, 100 and 200, sorted and without repeats. For 37.50 both 10 and 20 give 40, so five
        // amounts remain. For a round 40 the next multiples are 50, 60, 50, 100 and 200, as the
        // total itself does not count as one above it.
        QTest::newRow("37.50") << qint64(3750) << QList<qint64>{3750, 4000, 5000, 10000, 20000};
        QTest::newRow("a round 40") << qint64(4000) << QList<qint64>{4000, 5000, 6000, 10000, 20000};
        QTest::newRow("8.30") << qint64(830) << QList<qint64>{830, 1000, 2000, 5000, 10000, 20000};
        QTest::newRow("250") << qint64(25000) << QList<qint64>{25000, 26000, 30000, 40000};
    }
    void quickCashAmounts()
    {
        QFETCH(qint64, total);
        QFETCH(QList<qint64>, amounts);
        QList<qint64> got;
        for (const Cents c : Checkout::quickCashAmounts(Cents::fromCents(total)))
            got << c.cents();
        QCOMPARE(got, amounts);
    }

    void quickCashButtonFillsTheAmountAndShortShowsWhatIsMissing()
    {
        CheckoutFixture f(37.50);
        auto* received = f.child<QLineEdit>("checkoutReceived");
        auto* change = f.child<QLabel>("checkoutChange");
        // The chips are numbered from 0 in the order of the amounts: for 37.50 they are the exact
        // total, 40 and 50, so number 2 is the fifty.
        auto* fifty = f.child<QPushButton>("checkoutQuick_2");
        QCOMPARE(fifty->text(), QStringLiteral("S/ 50.00"));
        fifty->click();
        QCOMPARE(received->text(), QStringLiteral("50.00"));
        QCOMPARE(change->text(), QStringLiteral("S/ 12.50"));
        received->setText(QStringLiteral("30"));
        QCOMPARE(change->text(), QStringLiteral("Falta S/ 7.50"));
        QVERIFY(!f.confirmEnabled());
        // Number 0 is the exact amount, which repairs the 30 typed before and brings the change
        // back to zero.
        f.child<QPushButton>("checkoutQuick_0")->click();
        QCOMPARE(change->text(), QStringLiteral("S/ 0.00"));
        QVERIFY(f.confirmEnabled());
    }

    // Each quick-cash chip shows its whole amount, however long, within the
    // dialog: at most four chips, as wide as their text, wrapping to a
    // second row only when the amounts are long.
    void quickCashChipsShowTheirWholeAmount_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("oneRow");
        // The amounts 100 and 200 would follow, but the row stops at four chips, the exact one
        // included.
        QTest::newRow("0.50") << 0.50 << QStringList{"Exacto", "S/ 10.00", "S/ 20.00", "S/ 50.00"} << true;
        QTest::newRow("10.00") << 10.0 << QStringList{"Exacto", "S/ 20.00", "S/ 50.00", "S/ 100.00"} << true;
        QTest::newRow("1,450.00") << 1450.0 << QStringList{"Exacto", "S/ 1,460.00", "S/ 1,500.00", "S/ 1,600.00"}
                                  << false;
        QTest::newRow("21,480.75") << 21480.75
                                   << QStringList{"Exacto", "S/ 21,490.00", "S/ 21,500.00", "S/ 21,600.00"} << false;
    }

    void quickCashChipsShowTheirWholeAmount()
    {
        QFETCH(double, total);
        QFETCH(QStringList, texts);
        QFETCH(bool, oneRow);
        CheckoutFixture f(total);
        // A low window, where the dialog has to scroll: the chips are checked against the scrolled
        // content, not against what happens to be in view.
        f.host->resize(1024, 528);
        // Sizes and positions mean something only once the window has been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(f.dialog));
        QWidget* content = f.dialog->findChild<QScrollArea*>()->widget(); // the dialog's scrolled column
        QStringList shown;
        // Runs until no chip has the next number, so the comparison after the loop also notices a
        // chip too many.
        for (int i = 0; auto* chip = f.child<QPushButton>(qPrintable(QStringLiteral("checkoutQuick_%1").arg(i))); ++i) {
            shown << chip->text();
            QVERIFY(chip->isVisible());
            // sizeHint is the room the button wants for its text; a narrower chip would cut the
            // amount.
            QVERIFY2(chip->width() >= chip->sizeHint().width(), qPrintable(chip->text()));
            // The position is mapped to the content, since a widget's own coordinates are relative
            // to its direct parent.
            const QRect inContent(chip->mapTo(content, QPoint(0, 0)), chip->size());
            QVERIFY2(content->rect().contains(inContent), qPrintable(chip->text()));
            // No chip lies over another.
            for (int j = 0; j < i; ++j) {
                auto* other = f.child<QPushButton>(qPrintable(QStringLiteral("checkoutQuick_%1").arg(j)));
                QVERIFY(!other->geometry().intersects(chip->geometry()));
            }
        }
        QCOMPARE(shown, texts);
        // Everyday totals keep their chips on one row, the change right below.
        if (oneRow)
            QCOMPARE(f.child<QPushButton>("checkoutQuick_3")->y(), f.child<QPushButton>("checkoutQuick_0")->y());
    }

    // The customer's name and address take what a sale and a customer
    // store, so that a sale is never refused for them after the dialog.
    void customerFieldsTakeWhatIsStored()
    {
        CheckoutFixture f(10);
        auto* name = f.child<QLineEdit>("checkoutName");
        // 250 characters are inserted and 200 stay: the field cuts the excess instead of refusing
        // the text. The address below does the same, from 1200 to 1000.
        name->insert(QString(250, QLatin1Char('n')));
        QCOMPARE(name->text().size(), 200);
        auto* address = f.child<QLineEdit>("checkoutAddress");
        address->insert(QString(1200, QLatin1Char('a')));
        QCOMPARE(address->text().size(), 1000);
    }
};

QTEST_MAIN(TestCheckout)
#include "test_checkout.moc"
