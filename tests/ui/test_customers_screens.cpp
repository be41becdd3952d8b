/*
 * Drives the customer and supplier list screens and their forms through named controls, then
 * checks both what the lists show and what the database holds. A test first creates a PosSession,
 * then a Shown wrapper that builds the screen on that session and waits for its first load.
 * Dialogs are picked up with waitDialog after the action that opens them. Actions that should
 * refresh the list run inside reloading(), which waits for the next load, while actions that must
 * leave it alone are checked by comparing loadsStarted() before and after. Stored values are read
 * back through the repositories or with direct SQL.
 */
#include "data/customer_repo.h"
#include "data/product_repo.h"
#include "data/supplier_repo.h"
#include "pos_test_fixture.h"
#include "ui/customers/contact_list.h"
#include "ui/customers/customer_form.h"
#include "ui/customers/customers_screen.h"
#include "ui/customers/supplier_form.h"
#include "ui/customers/suppliers_screen.h"
#include "ui/root/kalmora_app.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/snack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>
#include <memory>

using DB = SeededDatabase;

namespace {

// Hosts one contact screen in a visible window and reads its list. S must offer loading(),
// loadsStarted() where a test needs it, a loaded signal, model(), and a constructor taking auth,
// sync and a parent. Declare it after the PosSession, so that it is destroyed first.
template <typename S>
struct Shown {
    std::unique_ptr<QWidget> window;
    S* screen = nullptr;

    explicit Shown(PosSession& s)
    {
        window = std::make_unique<QWidget>();
        window->resize(1100, 700);
        screen = new S(*s.auth, *s.sync, window.get());
        screen->resize(1100, 700);
        window->show();
        // QTRY_VERIFY leaves the function around it when it fails. Inside the lambda that ends
        // only the lambda: the failure is recorded and the constructor finishes.
        [&] { QTRY_VERIFY(!screen->loading()); }();
    }
    template <typename F>
    void reloading(F fn)
    {
        // The spy has to exist before fn() runs, or a load that finishes during the call would be
        // missed and the wait would time out.
        QSignalSpy loads(screen, &S::loaded);
        fn();
        [&] { QTRY_VERIFY(!loads.isEmpty()); }();
    }
    QVariant role(int row, int role) const { return screen->model()->index(row).data(role); }
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < screen->model()->rowCount(); ++i)
            out << screen->model()->index(i).data().toString();
        return out;
    }
    // Gives -1 when the name isn't in the list, which the deletion test relies on to see that a
    // row is gone.
    int row(const QString& name) const { return int(names().indexOf(name)); }
    // The cast to QWidget gives the call a type that doesn't depend on S. Without it,
    // findChild<...> would need the template keyword here.
    QString subtitle() const { return static_cast<QWidget*>(screen)->findChild<QLabel*>("headerSubtitle")->text(); }
    QString page() const { return static_cast<QWidget*>(screen)->findChild<QStackedWidget*>()->currentWidget()->objectName(); }
};

// Builds a supplier in memory with a fresh id. Nothing is stored until the caller saves it through
// SupplierRepo.
Supplier supplier(const QString& name, const QString& ruc = {})
{
    Supplier s;
    s.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    s.companyId = DB::companyId;
    s.name = name;
    s.ruc = ruc;
    return s;
}

// Adds count products and ties them to the supplier with direct SQL, not through ProductRepo. The
// start of the supplier's id goes into names and codes to keep suppliers apart: an id starting
// with 3fa8 gives "Producto 0 de 3fa8" with code 993fa80.
void linkProducts(DB& db, const QString& supplierId, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString id = db.addProduct({QStringLiteral("Producto %1 de %2").arg(i).arg(supplierId.left(4)),
                                          QStringLiteral("99%1%2").arg(supplierId.left(4)).arg(i), 1.0, 1});
        db.scalar("UPDATE products SET supplier_id = ? WHERE id = ?", {supplierId, id});
    }
}

} // namespace

class TestCustomersScreens : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the application-wide setup is in place
    // before any screen is built.
    void initTestCase() { KalmoraApp::configure(); }

    void customerRowsShowTheirParts()
    {
        PosSession s(DB::Role::Seller);
        db_addCustomer(s.db, "Rosa sin documento", "RUC", "", "987654321");
        Shown<CustomersScreen> w(s);
        // The seeded database brings three customers, and Rosa is the fourth. The names come back
        // in alphabetical order, not in order of insertion.
        QCOMPARE(w.subtitle(), QStringLiteral("4 clientes registrados"));
        QCOMPARE(w.names(), (QStringList{"Comercial Andina SAC", "Distribuidora Lima", "Juan Perez", "Rosa sin documento"}));
        using namespace ContactRoles;
        // A stored type without number shows no document part.
        QCOMPARE(w.role(w.row("Rosa sin documento"), SubtitleRole).toString(), QStringLiteral("987654321"));
        QCOMPARE(w.role(w.row("Juan Perez"), SubtitleRole).toString(), QStringLiteral("DNI 12345678"));
        // Only the wholesale customer carries a chip. For others the role holds no text.
        QCOMPARE(w.role(w.row("Distribuidora Lima"), ChipTextRole).toString(), QStringLiteral("Mayorista"));
        QCOMPARE(w.role(w.row("Juan Perez"), ChipTextRole).toString(), QString());
        QCOMPARE(w.role(w.row("Juan Perez"), BadgeTextRole).toString(), QStringLiteral("J"));
    }

    void searchReloadsOnEveryKeystroke()
    {
        PosSession s(DB::Role::Seller);
        Shown<CustomersScreen> w(s);
        auto* search = w.screen->findChild<QLineEdit*>("customerSearch");
        // The digits match document numbers, and each key gets its own wait because each starts a
        // load. "2" is in all three numbers, "20" drops 12345678, "206" leaves one customer, and
        // "206x" matches nothing.
        w.reloading([&] { QTest::keyClicks(search, "2"); });
        QCOMPARE(w.names(), (QStringList{"Comercial Andina SAC", "Distribuidora Lima", "Juan Perez"}));
        w.reloading([&] { QTest::keyClicks(search, "0"); });
        QCOMPARE(w.names(), (QStringList{"Comercial Andina SAC", "Distribuidora Lima"}));
        w.reloading([&] { QTest::keyClicks(search, "6"); });
        QCOMPARE(w.names(), (QStringList{"Distribuidora Lima"}));
        w.reloading([&] { QTest::keyClicks(search, "x"); });
        QCOMPARE(w.page(), QStringLiteral("customersEmpty"));
        QCOMPARE(w.screen->findChild<EmptyState*>()->title(), QStringLiteral("Sin clientes"));
        // An empty search shows everyone again, so the three seeded customers return.
        w.reloading([&] { search->clear(); });
        QCOMPARE(w.names().size(), 3);
    }

    void creatingACustomerChecksTheNameAndStoresTrimmedFields()
    {
        PosSession s(DB::Role::Seller);
        Shown<CustomersScreen> w(s);
        w.screen->findChild<QPushButton*>("newCustomerButton")->click();
        auto* form = waitDialog<CustomerForm>("customerForm");
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Nuevo cliente"));
        auto* docType = form->findChild<QComboBox*>("docTypeCombo");
        QCOMPARE(docType->currentText(), QStringLiteral("DNI"));
        // A name of spaces only counts as empty: the form stays open and names the missing field.
        form->findChild<QLineEdit*>("nameEdit")->setText("   ");
        form->findChild<QPushButton*>("saveButton")->click();
        QVERIFY(form->isVisible());
        QCOMPARE(form->findChild<QLabel*>("nameError")->text(), QStringLiteral("Ingresa el nombre"));

        form->findChild<QLineEdit*>("nameEdit")->setText("  María Quispe ");
        docType->setCurrentText("RUC");
        // The number has to be a valid RUC, since the form refuses one with a wrong check digit.
        // The spaces around it must not count against it.
        form->findChild<QLineEdit*>("docNumberEdit")->setText(" 10456789019 ");
        form->findChild<QLineEdit*>("phoneEdit")->setText(" 999 111 222 ");
        form->findChild<QLineEdit*>("emailEdit")->setText(" maria@example.com ");
        form->findChild<QLineEdit*>("addressEdit")->setText(" Jr. Cusco 12 ");
        form->findChild<QCheckBox*>("wholesaleSwitch")->setChecked(true);
        w.reloading([&] { form->findChild<QPushButton*>("saveButton")->click(); });
        const QList<Customer> found = runTask(CustomerRepo(testDatabase(), DB::companyId).search("María"));
        QCOMPARE(found.size(), 1);
        const Customer c = found.first();
        QCOMPARE(c.name, QStringLiteral("María Quispe"));
        QCOMPARE(c.docType, QStringLiteral("RUC"));
        QCOMPARE(c.docNumber, QStringLiteral("10456789019"));
        // Only the outer spaces are trimmed. Those inside the phone number stay as typed.
        QCOMPARE(c.phone, QStringLiteral("999 111 222"));
        QCOMPARE(c.email, QStringLiteral("maria@example.com"));
        QCOMPARE(c.address, QStringLiteral("Jr. Cusco 12"));
        QVERIFY(c.isWholesale);
        // fromString() gives a null UUID for malformed text, so this checks that the new customer
        // got a well-formed id.
        QVERIFY(!QUuid::fromString(c.id).isNull());
        // Creating the customer must queue exactly one change for synchronisation, under the same
        // id.
        QCOMPARE(s.db.scalar("SELECT COUNT(*) FROM sync_queue WHERE entity = 'customers' AND entity_id = ?", {c.id}).toInt(),
                 1);
        QVERIFY(w.row("María Quispe") >= 0);
        // The shell's badge counts the new change.
        QTRY_COMPARE(s.sync->pending(), 1);
    }

    void aDocumentThatCannotBeRightKeepsTheFormOpen()
    {
        PosSession s(DB::Role::Admin);
        Shown<CustomersScreen> w(s);
        w.screen->findChild<QPushButton*>("newCustomerButton")->click();
        auto* form = waitDialog<CustomerForm>("customerForm");
        QVERIFY(form);
        auto* error = form->findChild<QLabel*>("docNumberError");
        QCOMPARE(error->text(), QString()); // nothing typed, nothing said
        form->findChild<QLineEdit*>("nameEdit")->setText("Ana Rojas");
        auto* number = form->findChild<QLineEdit*>("docNumberEdit");
        // Three digits are too few for a DNI, the type selected when the form opens. Enter tries
        // to save, is refused, and the message appears.
        number->setText("123");
        QTest::keyClick(number, Qt::Key_Return); // Enter saves, when it can
        QVERIFY(form->isVisible());
        QCOMPARE(error->text(), QStringLiteral("El DNI debe tener 8 dígitos."));
        // A RUC is judged by its check digit.
        form->findChild<QComboBox*>("docTypeCombo")->setCurrentText("RUC");
        // The two numbers differ only in the last digit. The message now follows each change of
        // the field without another attempt to save: it appears for the one ending in 1 and clears
        // for the one ending in 0.
        number->setText("20100070971");
        QCOMPARE(error->text(), QStringLiteral("RUC inválido (revise los dígitos)."));
        number->setText("20100070970");
        QCOMPARE(error->text(), QString());
        w.reloading([&] { QTest::keyClick(number, Qt::Key_Return); });
        const QList<Customer> found = runTask(CustomerRepo(testDatabase(), DB::companyId).search("Ana Rojas"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().docNumber, QStringLiteral("20100070970"));
    }

    void cancellingAFormChangesNothingAndDoesNotReload()
    {
        PosSession s(DB::Role::Admin);
        Shown<CustomersScreen> w(s);
        // The counter records loads as they start, so it also reveals one that hasn't finished.
        // Waiting for a loaded signal couldn't prove that nothing was started.
        const int loads = w.screen->loadsStarted();
        w.screen->edit(w.row("Juan Perez"));
        auto* form = waitDialog<CustomerForm>("customerForm");
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Editar cliente"));
        QCOMPARE(form->findChild<QLineEdit*>("docNumberEdit")->text(), QStringLiteral("12345678"));
        form->findChild<QLineEdit*>("nameEdit")->setText("Otro nombre");
        form->findChild<QPushButton*>("cancelButton")->click();
        QTRY_VERIFY(!dialogShown("customerForm"));
        // Gives events still queued after the dialog closed a chance to run, so that a late reload
        // would show up in the counter.
        QCoreApplication::processEvents();
        QCOMPARE(w.screen->loadsStarted(), loads);
        QCOMPARE(s.db.scalar("SELECT name FROM customers WHERE id = ?", {s.db.dniCustomerId}).toString(),
                 QStringLiteral("Juan Perez"));
        // This must come before the supplier is saved below, because that save puts an entry in
        // the queue itself.
        QCOMPARE(s.db.scalar("SELECT COUNT(*) FROM sync_queue").toInt(), 0);

        // The supplier form the same way.
        const Supplier acme = supplier("Acme");
        // Saved before the screen is built, so its first load already contains Acme. As the only
        // supplier it is row 0.
        runTask(SupplierRepo(testDatabase(), DB::companyId).save(acme));
        Shown<SuppliersScreen> sw(s);
        const int supplierLoads = sw.screen->loadsStarted();
        sw.screen->edit(0);
        auto* supplierForm = waitDialog<SupplierForm>("supplierForm");
        QVERIFY(supplierForm);
        supplierForm->findChild<QLineEdit*>("nameEdit")->setText("Cambio");
        supplierForm->findChild<QPushButton*>("cancelButton")->click();
        QTRY_VERIFY(!dialogShown("supplierForm"));
        QCoreApplication::processEvents();
        QCOMPARE(sw.screen->loadsStarted(), supplierLoads);
        QCOMPARE(s.db.scalar("SELECT name FROM suppliers WHERE id = ?", {acme.id}).toString(), QStringLiteral("Acme"));
    }

    void deletingACustomerAsksFirst()
    {
        PosSession s(DB::Role::Seller);
        Shown<CustomersScreen> w(s);
        // remove() only opens the question. The customer is deleted when the confirm button is
        // clicked, which is why the reload is awaited there.
        w.screen->remove(w.row("Juan Perez"));
        auto* confirm = waitDialog("confirmDialog");
        QVERIFY(confirm);
        QCOMPARE(confirm->findChild<QLabel*>("confirmMessage")->text(), QStringLiteral("¿Eliminar a \"Juan Perez\"?"));
        w.reloading([&] { confirm->findChild<QPushButton*>("confirmButton")->click(); });
        QVERIFY(w.row("Juan Perez") < 0);
        // Deleting sets a flag and keeps the row, so the customer leaves the list but can still be
        // read by id.
        QCOMPARE(s.db.scalar("SELECT deleted FROM customers WHERE id = ?", {s.db.dniCustomerId}).toInt(), 1);
    }

    void supplierRowsCountTheirProducts()
    {
        PosSession s(DB::Role::Admin);
        // Built while no supplier exists, to see the empty page. The suppliers are saved
        // afterwards, and a second screen picks them up with its first load.
        Shown<SuppliersScreen> empty(s);
        QCOMPARE(empty.page(), QStringLiteral("suppliersEmpty"));
        QCOMPARE(empty.screen->findChild<EmptyState*>()->title(), QStringLiteral("Sin proveedores"));

        const Supplier one = supplier("Uno SAC", "20100070970");
        const Supplier none = supplier("Ninguno");
        const Supplier three = supplier("Tres EIRL");
        for (const Supplier& x : {one, none, three})
            runTask(SupplierRepo(testDatabase(), DB::companyId).save(x));
        linkProducts(s.db, one.id, 1);
        linkProducts(s.db, three.id, 3);
        Shown<SuppliersScreen> w(s);
        using namespace ContactRoles;
        QCOMPARE(w.subtitle(), QStringLiteral("3 proveedores · Solo visible para administradores"));
        // The chip covers three cases: singular for one product, plural for several, and no text
        // at all for none.
        QCOMPARE(w.role(w.row("Uno SAC"), ChipTextRole).toString(), QStringLiteral("1 producto"));
        QCOMPARE(w.role(w.row("Ninguno"), ChipTextRole).toString(), QString());
        QCOMPARE(w.role(w.row("Tres EIRL"), ChipTextRole).toString(), QStringLiteral("3 productos"));
        QCOMPARE(w.role(w.row("Uno SAC"), SubtitleRole).toString(), QStringLiteral("RUC 20100070970"));
        QCOMPARE(w.role(w.row("Uno SAC"), BadgeIconRole).toString(), QStringLiteral("local_shipping"));

        // Deleting the one with three products warns with the count.
        w.screen->remove(w.row("Tres EIRL"));
        auto* confirm = waitDialog("confirmDialog");
        QVERIFY(confirm);
        QCOMPARE(confirm->findChild<QLabel*>("confirmMessage")->text(),
                 QStringLiteral("\"Tres EIRL\" está vinculado a 3 productos. Los productos quedarán sin proveedor. "
                                "¿Eliminar?"));
        w.reloading([&] { confirm->findChild<QPushButton*>("confirmButton")->click(); });
        // Deleting Tres EIRL unlinks its three products but doesn't delete them. The product of
        // Uno SAC keeps its supplier, so of the four linked above exactly three must count as
        // having none.
        QCOMPARE(w.names(), (QStringList{"Ninguno", "Uno SAC"}));
        const QList<Product> products = runTask(ProductRepo(testDatabase(), DB::companyId, DB::branchId).search("Producto"));
        int withoutSupplier = 0;
        for (const Product& p : products)
            withoutSupplier += !p.supplierId.has_value();
        QCOMPARE(withoutSupplier, 3);
        // Without linked products the question is the short one, with no warning. The text is
        // built by a static function, so this case needs no dialog.
        QCOMPARE(SuppliersScreen::deleteMessage("Ninguno", 0), QStringLiteral("¿Eliminar a \"Ninguno\"?"));
    }

    void creatingASupplierStoresTrimmedFields()
    {
        PosSession s(DB::Role::Admin);
        Shown<SuppliersScreen> w(s);
        w.screen->findChild<QPushButton*>("newSupplierButton")->click();
        auto* form = waitDialog<SupplierForm>("supplierForm");
        QVERIFY(form);
        // Saving the untouched form is refused because the name is required. The same form is then
        // filled in and saved.
        form->findChild<QPushButton*>("saveButton")->click();
        QVERIFY(form->isVisible());
        QCOMPARE(form->findChild<QLabel*>("nameError")->text(), QStringLiteral("Ingresa el nombre"));
        form->findChild<QLineEdit*>("nameEdit")->setText(" Distribuidora Norte ");
        form->findChild<QLineEdit*>("rucEdit")->setText(" 20601234565 ");
        form->findChild<QLineEdit*>("contactEdit")->setText(" Luis ");
        // Trimming also removes the line break at the end, which a multi-line field can contain.
        form->findChild<QPlainTextEdit*>("notesEdit")->setPlainText(" Pago a 30 días \n");
        w.reloading([&] { form->findChild<QPushButton*>("saveButton")->click(); });
        const QList<Supplier> found = runTask(SupplierRepo(testDatabase(), DB::companyId).search("Norte"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().name, QStringLiteral("Distribuidora Norte"));
        QCOMPARE(found.first().ruc, QStringLiteral("20601234565"));
        QCOMPARE(found.first().contactName, QStringLiteral("Luis"));
        QCOMPARE(found.first().notes, QStringLiteral("Pago a 30 días"));
        // The subtitle joins the RUC and the contact name with a dot. The new supplier is the only
        // one, so it is row 0.
        QCOMPARE(w.role(0, ContactRoles::SubtitleRole).toString(), QStringLiteral("RUC 20601234565  ·  Luis"));
    }

    // A supplier's RUC is checked as everywhere else: its note shows once
    // the field was left, and "Guardar" keeps a wrong one from being stored.
    void supplierRucNeedsItsCheckDigit_data()
    {
        // Qt Test runs the test of the same name once for each row added here. "ten digits" is the
        // valid number without its last digit, and "wrong check digit" ends in 4 where 5 is right.
        // An empty RUC is accepted, since the field is optional.
        QTest::addColumn<QString>("ruc");
        QTest::addColumn<QString>("note");
        QTest::newRow("ten digits") << "2013131295" << "RUC inválido (revise los dígitos).";
        QTest::newRow("wrong check digit") << "20131312954" << "RUC inválido (revise los dígitos).";
        QTest::newRow("valid") << "20131312955" << "";
        QTest::newRow("none") << "" << "";
    }
    void supplierRucNeedsItsCheckDigit()
    {
        QFETCH(QString, ruc);
        QFETCH(QString, note);
        PosSession s(DB::Role::Admin);
        Shown<SuppliersScreen> w(s);
        w.screen->findChild<QPushButton*>("newSupplierButton")->click();
        auto* form = waitDialog<SupplierForm>("supplierForm");
        QVERIFY(form);
        auto* edit = form->findChild<QLineEdit*>("rucEdit");
        auto* error = form->findChild<QLabel*>("rucError");
        QVERIFY(edit && error);
        form->findChild<QLineEdit*>("nameEdit")->setText("Distribuidora Amazónica");
        edit->setText(ruc);
        QCOMPARE(error->text(), QString()); // nothing said while typing
        // setText() doesn't emit editingFinished, so the test emits it to stand for the user
        // leaving the field.
        emit edit->editingFinished();
        QCOMPARE(error->text(), note);
        // For a wrong RUC, saving must keep both the form and its note. The form is then
        // cancelled, and the search confirms that nothing reached the database.
        if (!note.isEmpty()) {
            form->findChild<QPushButton*>("saveButton")->click();
            QVERIFY(form->isVisible());
            QCOMPARE(error->text(), note);
            form->findChild<QPushButton*>("cancelButton")->click();
            QTRY_VERIFY(!dialogShown("supplierForm"));
            QCOMPARE(runTask(SupplierRepo(testDatabase(), DB::companyId).search("Amaz")).size(), 0);
            return;
        }
        w.reloading([&] { form->findChild<QPushButton*>("saveButton")->click(); });
        const QList<Supplier> found = runTask(SupplierRepo(testDatabase(), DB::companyId).search("Amaz"));
        QCOMPARE(found.size(), 1);
        // Reached by the valid number and by the empty one, and both must be stored exactly as
        // entered.
        QCOMPARE(found.first().ruc, ruc);
    }

    // A save or delete the database refuses is said, and the list stays as
    // it was, on both contact screens.
    void aChangeTheDatabaseRefusesIsSaid()
    {
        PosSession s(DB::Role::Admin);
        // Has to be saved before the triggers below exist, or this insert would be refused as
        // well.
        runTask(SupplierRepo(testDatabase(), DB::companyId).save(supplier("Acme")));
        for (const char* table : {"customers", "suppliers"}) {
            // Each table gets one trigger for inserts and one for updates. Deleting a contact sets
            // its deleted flag, which is an update, so the second trigger blocks deletions too.
            // arg() replaces both places marked %1 with the table name.
            s.db.scalar(QStringLiteral("CREATE TRIGGER refuse_%1_insert BEFORE INSERT ON %1 "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                            .arg(table));
            s.db.scalar(QStringLiteral("CREATE TRIGGER refuse_%1_update BEFORE UPDATE ON %1 "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                            .arg(table));
        }
        const QString refused = QStringLiteral("No se pudo guardar: error de la base de datos.");
        // Waits for the message on the given screen, then checks its text and that it is marked as
        // an error.
        auto snackSays = [&](QWidget* screen) {
            QTRY_VERIFY(Snack::current(screen));
            QCOMPARE(Snack::current(screen)->text(), refused);
            QVERIFY(Snack::current(screen)->isError());
        };

        Shown<CustomersScreen> customers(s);
        const int customerLoads = customers.screen->loadsStarted();
        customers.screen->create();
        auto* form = waitDialog<CustomerForm>("customerForm");
        QVERIFY(form);
        form->findChild<QLineEdit*>("nameEdit")->setText("Nadie");
        form->findChild<QPushButton*>("saveButton")->click();
        snackSays(customers.screen);
        customers.screen->remove(customers.row("Juan Perez"));
        auto* confirm = waitDialog("confirmDialog");
        QVERIFY(confirm);
        // The message from the refused save may still be showing. It is removed before the click,
        // so the next check can only be met by a message from the refused deletion.
        delete Snack::current(customers.screen);
        confirm->findChild<QPushButton*>("confirmButton")->click();
        snackSays(customers.screen);
        // Neither refused change may start a load. The list still has its three customers, and the
        // database has neither the new name nor a deleted flag.
        QCOMPARE(customers.screen->loadsStarted(), customerLoads);
        QCOMPARE(customers.names().size(), 3);
        QCOMPARE(s.db.scalar("SELECT COUNT(*) FROM customers WHERE name = 'Nadie'").toInt(), 0);
        QCOMPARE(s.db.scalar("SELECT deleted FROM customers WHERE id = ?", {s.db.dniCustomerId}).toInt(), 0);

        Shown<SuppliersScreen> suppliers(s);
        const int supplierLoads = suppliers.screen->loadsStarted();
        // Editing an existing supplier goes through the update trigger, where creating the
        // customer above met the insert trigger.
        suppliers.screen->edit(0);
        auto* supplierForm = waitDialog<SupplierForm>("supplierForm");
        QVERIFY(supplierForm);
        supplierForm->findChild<QLineEdit*>("nameEdit")->setText("Acme Dos");
        supplierForm->findChild<QPushButton*>("saveButton")->click();
        snackSays(suppliers.screen);
        QCOMPARE(suppliers.screen->loadsStarted(), supplierLoads);
        QCOMPARE(suppliers.names(), QStringList{"Acme"});
        // The single entry comes from saving Acme before the triggers were added. The refused
        // changes must leave nothing behind in the queue.
        QCOMPARE(s.db.scalar("SELECT COUNT(*) FROM sync_queue").toInt(), 1);
    }

private:
    // addCustomer() is given only the name, document type and number, so the phone is written
    // afterwards with direct SQL.
    static void db_addCustomer(DB& db, const QString& name, const QString& type, const QString& number,
                               const QString& phone)
    {
        const QString id = db.addCustomer({name, type, number});
        db.scalar("UPDATE customers SET phone = ? WHERE id = ?", {phone, id});
    }
};

QTEST_MAIN(TestCustomersScreens)
#include "test_customers_screens.moc"
