// Returns from the sales history and the customers' accounts as a cashier
// uses them: the dialogs driven through their controls, what is stored, and
// the printed return slip and statement read back with pdftotext.

#include "data/app_database.h"
#include "data/credit_repo.h"
#include "data/return_repo.h"
#include "data/sale_repo.h"
#include "platform/printing.h"
#include "pos_test_fixture.h"
#include "services/escpos/thermal_printer_settings.h"
#include "services/invoicing/cache_documentos.h"
#include "support/escpos_decoder.h"
#include "support/fake_escpos_printer.h"
#include "services/invoicing/facturacion_service.h"
#include "support/fake_invoicing_server.h"
#include "ui/customers/account_dialogs.h"
#include "ui/customers/contact_list.h"
#include "ui/customers/customer_form.h"
#include "ui/customers/customers_screen.h"
#include "ui/sales/return_dialog.h"
#include "ui/sales/sales_rows.h"
#include "ui/sales/sales_screen.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using ojson = nlohmann::ordered_json;
using DB = SeededDatabase;

namespace {

// Needs pdftotext on the path. The layout option keeps texts of one printed row on one line, and
// "-" sends the result to standard output. If the program can't run the text is empty, and the
// checks on it then fail.
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Waits for a visible top-level dialog of this type and object name. Visibility is checked because
// a closed dialog may still exist until Qt deletes it. On a timeout the failure is recorded and
// null is returned.
template <typename T>
T* waitFor(const QString& name)
{
    T* found = nullptr;
    // QTRY_VERIFY leaves its function with a bare return, which doesn't compile in one that
    // returns a pointer, so it runs inside a lambda that returns nothing.
    [&] {
        QTRY_VERIFY((found = [&name]() -> T* {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<T*>(w); d && d->objectName() == name && d->isVisible())
                    return d;
            }
            return nullptr;
        }()));
    }();
    return found;
}

// Sells rice at 4.50 through the repository as the session's user, with no discount and 18% tax
// included in the price. Without a customer id the sale is anonymous.
Sale sell(PosSession& s, double arroz, std::optional<QString> customerId = std::nullopt,
          QList<PaymentPart> payments = {}, QString method = QStringLiteral("Efectivo"))
{
    CartLine l;
    l.product.id = s.db.arrozId;
    l.product.companyId = DB::companyId;
    l.product.name = QStringLiteral("Arroz");
    l.quantity = arroz;
    l.unitPrice = 4.5;
    std::optional<Customer> who;
    if (customerId) {
        Customer c;
        c.id = *customerId;
        c.companyId = DB::companyId;
        // The name is read from the table, so the sale carries the customer as stored.
        c.name = s.db.scalar("SELECT name FROM customers WHERE id = ?", {*customerId}).toString();
        who = c;
    }
    return runTask(SaleRepo(testDatabase(), DB::companyId)
                       .createSale(*s.auth->branch(), who, {l}, method, "publico", 0, 0, 18, true, *s.auth->user(),
                                   std::move(payments)));
}

// The parent of the screen under test: screens are created with new and deleted with this root.
// Tests declare it after the session, so the screen is gone before the services it refers to.
struct Window {
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    Window() { root->resize(1200, 760); }
};

} // namespace

class TestReturnsCreditScreens : public QObject {
    Q_OBJECT
private slots:
    // A boleta sale of 3 arroz; 1 comes back: the stock, the credit note
    // against the boleta, the history's total and the printed slip follow.
    void returnOneOfThreeFromTheHistory()
    {
        PosSession s(DB::Role::Admin);
        FakeInvoicingServer service;
        // Stands in for the invoicing service. Issuing a document of type 07, the credit note, is
        // answered as accepted with number BC01-1, a config request as enabled in demo mode, and
        // the rest with an empty object.
        service.setHandler([](const FakeRequest& r) {
            const ojson body = r.json();
            // A request without a JSON object has to be turned away first, since value() throws on
            // other JSON types.
            if (!body.is_object())
                return FakeAnswer::json(ojson::object());
            if (body.value("operacion", "") == "emitir" && body.value("tipo_doc", "") == "07")
                return FakeAnswer::json(ojson::parse(
                    R"({"id":"nc-1","tipo_doc":"07","numero":"BC01-1","estado":"ACEPTADO","aceptado":true})"));
            if (body.value("operacion", "") == "config")
                return FakeAnswer::json(ojson::parse(R"({"habilitado": true, "ambiente": "demo"})"));
            return FakeAnswer::json(ojson::object());
        });
        s.connectInvoicing(service.url());
        // 3 x 4.50 = 13.50. Once one unit is returned, the history must show 9.00.
        const Sale sale = sell(s, 3);
        // The boleta is placed in the document cache as if issued earlier, so the return finds
        // B001-7 to refer to without a request to issue it.
        runTask(testDatabase().setPref(
            CacheDocumentos::prefCpe(sale.id, "03"),
            QStringLiteral(R"({"id":"doc-1","tipo_doc":"03","numero":"B001-7","estado":"ACEPTADO","aceptado":true})")));

        Window w;
        auto* screen = new SalesScreen(*s.auth, *s.sync, s.facturacion, w.root.get());
        screen->resize(1200, 760);
        w.root->show();
        QTRY_VERIFY(!screen->loading());
        const int row = screen->model()->rowOf(sale.id);
        // The sale's document may arrive after the list itself, so it is awaited before the menu
        // and the return that depend on it.
        QTRY_VERIFY(screen->model()->documentOf(sale.id).has_value());
        QVERIFY(screen->menuValues(row).contains("return"));

        QTemporaryDir dir;
        const QString slip = dir.filePath("devolucion.pdf");
        // Queued before the return is confirmed, because the slip then prints without a further
        // click.
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(slip));
        // The call comes back with the dialog still open, which lets the test go on and work its
        // controls.
        screen->runAction("return", row);
        auto* dialog = waitFor<ReturnDialog>("returnDialog");
        const QList<QDoubleSpinBox*> quantities = dialog->findChildren<QDoubleSpinBox*>("returnQty");
        // There is one quantity box for each line sold, and it can't go above the 3 units of that
        // line.
        QCOMPARE(quantities.size(), 1);
        QCOMPARE(quantities.first()->maximum(), 3.0);
        auto* confirm = dialog->findChild<QPushButton*>("confirmButton");
        // Nothing is chosen to return yet, so there is nothing to confirm.
        QVERIFY(!confirm->isEnabled());
        quantities.first()->setValue(1);
        QCOMPARE(dialog->findChild<QLabel*>("refundLabel")->text(), QStringLiteral("Reembolso: S/ 4.50"));
        dialog->findChild<QLineEdit*>("returnReason")->setText("Bolsa rota");
        QTest::mouseClick(confirm, Qt::LeftButton);

        // The seeded stock is 50: 50 - 3 sold + 1 returned = 48.
        QTRY_COMPARE(s.db.stockOf(s.db.arrozId), 48.0);
        QTRY_VERIFY(QFile::exists(slip));
        // Shows that the queued answer was used, so the slip went through the print dialog.
        QTRY_VERIFY(Printing::pendingDialogAnswers() == 0);
        const QString text = pdfText(slip);
        QVERIFY2(text.contains("DEVOLUCIÓN"), qPrintable(text));
        QVERIFY2(text.contains("1 x Arroz"), qPrintable(text));
        QVERIFY2(text.contains("S/ 4.50"), qPrintable(text));
        QVERIFY2(text.contains("BC01-1"), qPrintable(text));
        QVERIFY2(text.contains(sale.receiptNumber()), qPrintable(text));

        // The note went against the boleta, for the returned line only.
        ojson note;
        // Picks out the credit note among all the requests received, skipping those whose body is
        // no JSON object.
        for (const FakeRequest& r : service.requests())
            if (r.json().is_object() && r.json().value("tipo_doc", "") == "07")
                note = r.json();
        // The cached number B001-7 is sent split up, with its series in a field of its own.
        QCOMPARE(note["doc_afectado"]["serie"], "B001");
        QCOMPARE(note["items"].size(), size_t(1));
        QCOMPARE(note["items"][0]["cantidad"].get<double>(), 1.0);
        // The note is stored under the id of the return, not of the sale. This test makes a single
        // return, so the query has one row to give.
        QCOMPARE(runTask(s.facturacion.notaDeDevolucion(
                             s.db.scalar("SELECT id FROM sale_returns").toString()))
                     ->numero,
                 QStringLiteral("BC01-1"));

        // The history counts the sale net of the return.
        QTRY_VERIFY(screen->findChild<QLabel*>("headerSubtitle")->text().contains("S/ 9.00"));
        // The answers are shared by the process, so they are reset for the tests that follow.
        Printing::clearDialogAnswers();
    }

    // With the thermal printer and "Abrir cajón al cobrar en efectivo", a
    // return refunded in cash opens the drawer and its slip prints as text;
    // one refunded by Yape prints its slip only.
    void cashReturnOpensTheDrawerOfTheThermalPrinter_data()
    {
        // The second column lists the drawer pins expected to be pulsed: pin 2 for a cash refund
        // and none for Yape.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QList<int>>("pins");
        QTest::newRow("cash") << "Efectivo" << QList<int>{2};
        QTest::newRow("Yape") << "Yape" << QList<int>{};
    }
    void cashReturnOpensTheDrawerOfTheThermalPrinter()
    {
        QFETCH(QString, method);
        QFETCH(QList<int>, pins);
        PosSession s(DB::Role::Admin);
        FakeEscPosPrinter printer;
        ThermalPrinterSettings thermal;
        thermal.enabled = true;
        thermal.target.host = QStringLiteral("127.0.0.1");
        // The fake printer listens on this machine, on a port known once it is running, so it is
        // created before the settings are saved.
        thermal.target.port = printer.port();
        thermal.drawerOnCash = true;
        thermal.drawerPin = DrawerPin::Pin2;
        runTask(ThermalPrinterSettings::save(testDatabase(), thermal));
        const Sale sale = sell(s, 2);

        Window w;
        auto* screen = new SalesScreen(*s.auth, *s.sync, s.facturacion, w.root.get());
        screen->resize(1200, 760);
        w.root->show();
        QTRY_VERIFY(!screen->loading());
        screen->runAction("return", screen->model()->rowOf(sale.id));
        auto* dialog = waitFor<ReturnDialog>("returnDialog");
        dialog->findChildren<QDoubleSpinBox*>("returnQty").first()->setValue(1);
        auto* how = dialog->findChild<QComboBox*>("refundMethod");
        // findText() matches the whole text, so the method names in the data rows must be those of
        // the combo box.
        how->setCurrentIndex(how->findText(method));
        QTest::mouseClick(dialog->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);

        // 50 - 2 + 1 = 49.
        QTRY_COMPARE(s.db.stockOf(s.db.arrozId), 49.0);
        // The drawer pulse is sent as a job of its own, so cash makes two jobs and Yape just the
        // slip.
        QTRY_COMPARE(printer.jobs(), pins.isEmpty() ? 1 : 2);
        const EscPosDecoded d = decodeEscPos(printer.received());
        // No unknown bytes means that the decoder understood the whole output, which the checks
        // below rely on.
        QCOMPARE(d.unknown, 0);
        QCOMPARE(d.drawerPins, pins);
        // The slip is cut once, and the drawer job adds no cut.
        QCOMPARE(d.cuts, 1);
        // The heading is the one text printed in double size. The pieces are joined and their
        // spaces reduced, so its layout on the paper doesn't matter.
        QCOMPARE(d.doubleLines.join(u' ').simplified(), QStringLiteral("DEVOLUCIÓN"));
        QCOMPARE(d.lines.filter(QStringLiteral("1 x Arroz")).size(), 1);
        QCOMPARE(d.lines.filter(QStringLiteral("Forma: ") + method).size(), 1);
    }

    // A neighbour buys S/ 35.50 on credit and pays S/ 20: the list shows the
    // debt, the statement the balance, and the printed statement agrees.
    void creditSalePaymentAndStatement()
    {
        PosSession s(DB::Role::Admin);
        const QString juan = s.db.dniCustomerId;
        // The price is the whole debt, so a single unit makes a balance of 35.50.
        const QString pan = s.db.addProduct({"Canasta", "7750007000011", 35.50, 10});
        CartLine l;
        l.product.id = pan;
        l.product.companyId = DB::companyId;
        l.product.name = QStringLiteral("Canasta");
        l.quantity = 1;
        l.unitPrice = 35.50;
        Customer c;
        c.id = juan;
        c.companyId = DB::companyId;
        c.name = QStringLiteral("Juan Perez");
        // With the credit method and no separate payments, the full amount goes to the customer's
        // account, so the sale has to name one.
        runTask(SaleRepo(testDatabase(), DB::companyId)
                    .createSale(*s.auth->branch(), c, {l}, PaymentSplit::creditMethod, "publico", 0, 0, 18, true,
                                *s.auth->user()));

        Window w;
        auto* screen = new CustomersScreen(*s.auth, *s.sync, w.root.get());
        screen->resize(1200, 760);
        w.root->show();
        QTRY_VERIFY(!screen->loading());
        // Rows depend on how the list is sorted and filtered, so the customer is found by id; -1
        // means not listed.
        auto rowOf = [screen](const QString& id) {
            for (int i = 0; i < screen->model()->rowCount(); ++i)
                if (screen->model()->customerAt(i).id == id)
                    return i;
            return -1;
        };
        const int row = rowOf(juan);
        QCOMPARE(screen->model()->index(row).data(ContactRoles::ChipTextRole).toString(),
                 QStringLiteral("Debe S/ 35.50"));
        QCOMPARE(screen->model()->rowCount(), 3);
        // Created before the click, so the reload caused by the filter can't be missed. The row
        // count is read after that reload.
        QSignalSpy loads(screen, &CustomersScreen::loaded);
        screen->findChild<QPushButton*>("owingOnlyButton")->click();
        QTRY_VERIFY(!loads.isEmpty());
        QCOMPARE(screen->model()->rowCount(), 1);

        // The filter left one customer, the one who owes, so that row is 0.
        screen->openAccount(0);
        auto* account = waitFor<AccountDialog>("accountDialog");
        QCOMPARE(account->findChild<QLabel*>("accountBalance")->text(), QStringLiteral("Debe S/ 35.50"));
        QTest::mouseClick(account->findChild<QPushButton*>("payButton"), Qt::LeftButton);
        auto* payment = waitFor<PaymentDialog>("paymentDialog");
        auto* amount = payment->findChild<QLineEdit*>("paymentAmount");
        // The dialog offers the whole balance as the payment.
        QCOMPARE(amount->text(), QStringLiteral("35.50"));
        // Above the balance: refused in the dialog.
        amount->setText("40");
        QTest::mouseClick(payment->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
        QVERIFY(payment->isVisible());
        // The message names the balance, 35.50, as the most that can be paid, and the dialog stays
        // open for another amount.
        QVERIFY(payment->findChild<QLabel*>("paymentProblem")->text().contains("S/ 35.50"));
        amount->setText("20");
        payment->findChild<QComboBox*>("paymentMethod")->setCurrentText("Yape");
        QTest::mouseClick(payment->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);

        // The account opens again with the payment in it.
        QTRY_COMPARE(runTask(CreditRepo(testDatabase(), DB::companyId).balance(juan)), Cents::fromDouble(15.50));
        // The balance is 35.50 - 20 = 15.50. The dialog is looked up again on each try, since the
        // one found first may still show the old balance.
        QTRY_VERIFY([&] {
            auto* again = waitFor<AccountDialog>("accountDialog");
            return again->findChild<QLabel*>("accountBalance")->text() == QStringLiteral("Debe S/ 15.50");
        }());
        // Fetched afresh once the new balance shows, so the button clicked belongs to the dialog
        // now open.
        auto* again = waitFor<AccountDialog>("accountDialog");
        QTemporaryDir dir;
        const QString out = dir.filePath("estado.pdf");
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(out));
        QTest::mouseClick(again->findChild<QPushButton*>("printStatementButton"), Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(out));
        QTRY_VERIFY(Printing::pendingDialogAnswers() == 0);
        const QString text = pdfText(out);
        QVERIFY2(text.contains("ESTADO DE CUENTA"), qPrintable(text));
        QVERIFY2(text.contains("Juan Perez"), qPrintable(text));
        QVERIFY2(text.contains("S/ 35.50"), qPrintable(text));
        QVERIFY2(text.contains("Pago (Yape)"), qPrintable(text));
        QVERIFY2(text.contains("SALDO") && text.contains("S/ 15.50"), qPrintable(text));
        // The filter is still on, and the customer stays at row 0 because 15.50 is still owed.
        QTRY_VERIFY(screen->model()->index(0).data(ContactRoles::ChipTextRole).toString().contains("15.50"));
    }

    // The credit limit is typed in the customer form: empty is no limit, a
    // text that is no amount is refused there.
    void creditLimitInTheCustomerForm()
    {
        PosSession s(DB::Role::Admin);
        Customer c;
        c.id = "x";
        c.companyId = DB::companyId;
        c.name = "Rosa";
        c.creditLimit = 50.0;
        // The form isn't shown at first: result() reads the fields directly, so the first cases
        // need no window.
        CustomerForm form(c, DB::companyId);
        auto* limit = form.findChild<QLineEdit*>("creditLimitEdit");
        QCOMPARE(limit->text(), QStringLiteral("50.00"));
        limit->setText("");
        // An empty field gives no limit at all, which is not the same as a limit of zero.
        QVERIFY(!form.result().creditLimit);
        limit->setText("80,5");
        // A decimal comma is accepted here: "80,5" gives 80.5.
        QCOMPARE(*form.result().creditLimit, 80.5);
        limit->setText("mucho");
        form.show();
        QSignalSpy accepted(&form, &QDialog::accepted);
        QTest::mouseClick(form.findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        // The save button must leave the form open, with the reason beside the field, and not drop
        // the text and save without a limit.
        QVERIFY(accepted.isEmpty());
        QVERIFY(!form.findChild<QLabel*>("creditLimitError")->text().isEmpty());
    }
};

QTEST_MAIN(TestReturnsCreditScreens)
#include "test_returns_credit_screens.moc"
