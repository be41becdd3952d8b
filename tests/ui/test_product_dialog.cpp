/*
 * Drives the product form and the category manager through their widgets, found by object name,
 * and then reads the database to see what was stored. Most tests open a database, seed a company,
 * build the Dialog helper with a set of rights, type into it and call save(), which tells whether
 * the form closed. The price rules and the category texts are checked through static functions,
 * with no window. Work on the database ends later than the click that starts it, so the tests wait
 * for a result before they compare.
 */
#include "data/app_database.h"
#include "services/labels/label_service.h"
#include "support/products_fixture.h"
#include "support/test_env.h"
#include "ui/products/category_manager.h"
#include "ui/products/product_dialog.h"
#include "ui/products/product_form.h"
#include "ui/root/kalmora_app.h"
#include "ui/widgets/snack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace ProductsFixture;

namespace {

// Every right granted: the form then has its cost, wholesale and supplier fields, and the initial
// stock of a new product can be typed.
ProductForm::Rights admin()
{
    return {true, true, true, true};
}

// No right granted: the form leaves out cost, wholesale and supplier, and the initial stock is
// read-only.
ProductForm::Rights seller()
{
    return {false, false, false, false};
}

// A product form open over its own window. The window owns the dialog as its Qt parent, so the raw
// pointer is valid as long as this struct lives and must not be deleted by hand.
struct Dialog {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ProductDialog* dialog;

    // Needs an open test database, since the repository is built on testDatabase(). The window is
    // shown before the dialog opens, because a child of a hidden window would never count as
    // visible and note() would stay empty. open() returns at once, which lets the test go on
    // driving the form.
    Dialog(std::optional<Product> product, ProductForm::Rights rights, QList<Category> categories = {},
           QList<Supplier> suppliers = {})
    {
        window->resize(1280, 800);
        window->show();
        ProductDialogSetup setup{ProductRepo(testDatabase(), QStringLiteral("c1"), QStringLiteral("b1")), QStringLiteral("c1"),
                                 std::move(categories), std::move(suppliers), std::move(product), QStringLiteral("S/"),
                                 rights};
        dialog = new ProductDialog(std::move(setup), window.get());
        dialog->open();
    }

    template <typename T = QLineEdit>
    T* get(const QString& name) const
    {
        // Null when the form has no such child of type T; editAsSeller relies on this to show that
        // a field was left out.
        return dialog->findChild<T*>(name);
    }
    QString note(const QString& name) const
    {
        // A missing label, a hidden one and one without text all give an empty string, so an empty
        // note means that the user sees no message, not that the label exists.
        auto* label = get<QLabel>(name);
        return label && label->isVisible() ? label->text() : QString();
    }
    void type(const QString& name, const QString& text) const
    {
        auto* edit = get(name);
        // Key clicks go through the field as a user's typing does, and would add to the text
        // already there, hence the clear. An empty text just empties the field. The field must
        // exist: the result of get() is not checked.
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Presses "Guardar" and waits for the save to end; true when it closed.
    bool save() const
    {
        // Both spies are set before the click, because a refusal happens inside it and its signals
        // would be missed later. The wait sits in a lambda since QTRY_VERIFY returns without a
        // value on failure, which a function returning bool does not allow.
        QSignalSpy finished(dialog, &QDialog::finished);
        QSignalSpy work(dialog, &ProductDialog::busyChanged);
        QTest::mouseClick(get<QPushButton>(QStringLiteral("saveButton")), Qt::LeftButton);
        // The form's own checks refuse at once, within the click; a save that
        // got past them is busy until its work has ended, one way or the other.
        if (!work.isEmpty())
            [&] { QTRY_VERIFY(!dialog->busy()); }();
        // A refused form stays open and emits no finished, so the list is empty and the result is
        // false. A dialog that was closed as rejected gives false too.
        return !finished.isEmpty() && finished.first().first().toInt() == QDialog::Accepted;
    }
};

// KALMORA_GRAB_DIR=<folder> saves a picture of the widget for a look.
void grabTo(QWidget* widget, const QString& name)
{
    // Without the variable nothing is drawn or written, so the calls can stay in the tests.
    const QString dir = qEnvironmentVariable("KALMORA_GRAB_DIR");
    if (!dir.isEmpty() && widget)
        widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// One notch of the mouse wheel over the middle of the widget (up when
// delta > 0), delivered as the window system does.
void wheel(QWidget* widget, int delta)
{
    const QPoint at = widget->rect().center();
    // The turn is given as an angle, in which 120 is one notch, and the pixel distance is left
    // null. sendEvent delivers it before returning, so the effect can be compared on the next
    // line. If the widget ignores the event, QApplication offers it to the parents, which is how a
    // notch over a drop-down can reach the scroll area.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// Inactive products are counted as well; just the rows marked as deleted are left out.
int products()
{
    return count(QStringLiteral("SELECT COUNT(*) FROM products WHERE deleted = 0"));
}

} // namespace

class TestProductDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { KalmoraApp::configure(); }

    // Scrolling the long form with the wheel over "Tipo de IGV" or
    // "Categoría" on the way leaves them as they were and scrolls the form;
    // a drop-down the user chose turns with the wheel as usual.
    void wheelScrollsTheFormPastItsDropDowns()
    {
        OpenDatabase db;
        seedCompany();
        // Two categories are given so that the category drop-down has a second entry to select.
        Dialog d(std::nullopt, admin(), {addCategory(QStringLiteral("Abarrotes")), addCategory(QStringLiteral("Bebidas"))});
        auto* scroll = d.get<QScrollArea>(QStringLiteral("productFormScroll"));
        QVERIFY(scroll);
        for (const char* name : {"taxTypeCombo", "categoryCombo"}) {
            auto* combo = d.get<QComboBox>(QString::fromLatin1(name));
            QVERIFY2(combo && combo->count() > 1, name);
            // A turn of the wheel alone does not give it the cursor.
            QCOMPARE(combo->focusPolicy(), Qt::StrongFocus);
            // The second entry is chosen because a notch up would move it to the first: a
            // drop-down that took the wheel would show it by its index. At the first entry the
            // same notch would change nothing and prove nothing.
            combo->setCurrentIndex(1);
            scroll->ensureWidgetVisible(combo, 0, 0);
            QScrollBar* bar = scroll->verticalScrollBar();
            bar->setValue(bar->value() + 1); // room to scroll back up
            const int scrolled = bar->value();
            // At position 0 the form could not scroll up, and the comparison after the notch would
            // fail for the wrong reason.
            QVERIFY2(scrolled > 0, name);
            // Without focus the notch must pass by the drop-down: the index stays 1 and the scroll
            // bar moves up.
            wheel(combo, 120);
            QCOMPARE(combo->currentIndex(), 1);
            QVERIFY2(bar->value() < scrolled, name);
            combo->setFocus();
            // Focus also depends on the window being active, which can take a moment, so it is
            // waited for before the second notch. That one belongs to the drop-down and moves it
            // from 1 to 0.
            QTRY_VERIFY(combo->hasFocus());
            wheel(combo, 120);
            QCOMPARE(combo->currentIndex(), 0);
        }
    }

    // Each row gives the two prices as typed and the error expected for each; an empty error means
    // that the text is accepted. The wholesale check gets the sale price too, because it compares
    // the two.
    void rules_data()
    {
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("wholesale");
        QTest::addColumn<QString>("saleError");
        QTest::addColumn<QString>("wholesaleError");
        QTest::newRow("comma decimals") << "3,50" << "" << "" << "";
        QTest::newRow("zero") << "0" << "" << "Precio inválido" << "";
        QTest::newRow("letters") << "abc" << "" << "Precio inválido" << "";
        QTest::newRow("infinite") << "inf" << "" << "Precio inválido" << "";
        // The wholesale price has to be strictly lower: 5,00 against 5 is the same amount and is
        // refused.
        QTest::newRow("wholesale equal") << "5" << "5,00" << "" << "Debe ser menor al precio público";
        QTest::newRow("wholesale lower") << "5" << "4.5" << "" << "";
        // Zero stands for no wholesale price, the value an empty field is stored as, so it is
        // accepted although a sale price of zero is not.
        QTest::newRow("wholesale zero") << "5" << "0" << "" << "";
        QTest::newRow("wholesale negative") << "5" << "-1" << "" << "Precio inválido";
        QTest::newRow("wholesale letters") << "5" << "x" << "" << "Precio inválido";
        // Without a readable sale price only the wholesale number is checked.
        QTest::newRow("sale unreadable") << "abc" << "9" << "Precio inválido" << "";
        // Prices are whole cents as typed: 0,004 is nothing, 4,995 is 5.00.
        QTest::newRow("sub-cent price") << "0,004" << "" << "Precio inválido" << "";
        // Compared as typed, 4,995 is already above 4,99; rounded it is 5.00, which is not lower
        // than 4.99 either.
        QTest::newRow("wholesale rounds to the price") << "4,99" << "4,995" << "" << "Debe ser menor al precio público";
    }

    // What is typed is stored to the cent: 0,555 is 0.56, 2.675 is 2.68.
    void pricesAreRoundedOnEntry()
    {
        ProductForm::Input in;
        in.name = QStringLiteral("Caramelo");
        in.salePrice = QStringLiteral("0,555");
        in.wholesalePrice = QStringLiteral("0.505");
        // As a double, 2.675 lies slightly below its written value, so rounding the plain binary
        // number can give 2.67. The expected 2.68 holds the conversion to the decimal text that
        // was typed.
        in.cost = QStringLiteral("2.675");
        // Without an existing product build() makes a new one. The rights matter here: the
        // wholesale price and the cost come from fields that a seller does not have.
        const Product p = ProductForm::build(std::nullopt, QStringLiteral("c1"), in, admin());
        QCOMPARE(p.salePrice, 0.56);
        QCOMPARE(p.wholesalePrice, 0.51);
        QCOMPARE(p.costPrice, 2.68);
    }
    void rules()
    {
        QFETCH(QString, sale);
        QFETCH(QString, wholesale);
        QFETCH(QString, saleError);
        QFETCH(QString, wholesaleError);
        QCOMPARE(ProductForm::salePriceError(sale), saleError);
        QCOMPARE(ProductForm::wholesaleError(wholesale, sale), wholesaleError);
        QCOMPARE(ProductForm::_parse(QStringLiteral("3,50")), 3.5);
        // Unreadable text gives 0, the same as a typed zero, so the result of _parse alone cannot
        // tell a wrong entry from a price of nothing.
        QCOMPARE(ProductForm::_parse(QStringLiteral("doce")), 0.0);
    }

    // A new product: trimmed texts, 3,50 read as 3.5, empty wholesale stored
    // as 0, the initial stock in this branch with an "inicial" movement.
    void createProduct()
    {
        // The database is opened and the company seeded before the dialog is built, because its
        // repository works on testDatabase().
        OpenDatabase db;
        seedCompany();
        const Category drinks = addCategory(QStringLiteral("Bebidas"));
        const Supplier supplier = addSupplier(QStringLiteral("Distribuidora Lima"));
        Dialog d(std::nullopt, admin(), {drinks}, {supplier});
        QCOMPARE(d.dialog->windowTitle(), QStringLiteral("Nuevo producto"));
        QCOMPARE(d.get(QStringLiteral("initialStockEdit"))->text(), QStringLiteral("0"));
        QVERIFY(!d.get(QStringLiteral("initialStockEdit"))->isReadOnly());
        QCOMPARE(d.note(QStringLiteral("initialStockHelp")), QString());

        // Nothing typed: both required fields complain, nothing is stored.
        QVERIFY(!d.save());
        QCOMPARE(d.note(QStringLiteral("nameHelp")), QStringLiteral("Ingresa el nombre"));
        QCOMPARE(d.note(QStringLiteral("salePriceHelp")), QStringLiteral("Precio inválido"));
        QCOMPARE(products(), 0);

        // The spaces around the name and the barcode are there to be trimmed; the stored values
        // below have none.
        d.type(QStringLiteral("nameEdit"), QStringLiteral("  Inca Kola 500 ml "));
        d.type(QStringLiteral("barcodeEdit"), QStringLiteral(" 7750243000123 "));
        d.type(QStringLiteral("skuEdit"), QStringLiteral("IK500"));
        d.type(QStringLiteral("costEdit"), QStringLiteral("2,10"));
        d.type(QStringLiteral("salePriceEdit"), QStringLiteral("3,50"));
        // The same amount as the sale price, so the form refuses it and stays open with its other
        // fields intact. Emptying this one field below is enough for the next save to get through.
        d.type(QStringLiteral("wholesaleEdit"), QStringLiteral("3,50"));
        QVERIFY(!d.save());
        QCOMPARE(d.note(QStringLiteral("wholesaleHelp")), QStringLiteral("Debe ser menor al precio público"));
        grabTo(d.dialog, QStringLiteral("product_dialog"));
        d.type(QStringLiteral("wholesaleEdit"), QString());
        d.type(QStringLiteral("initialStockEdit"), QStringLiteral("12"));
        d.type(QStringLiteral("minStockEdit"), QStringLiteral("2,5"));
        // One category and one supplier were given, yet each is at index 1: another entry comes
        // before it. The ids compared below confirm that the right ones were picked.
        d.get<QComboBox>(QStringLiteral("categoryCombo"))->setCurrentIndex(1);
        d.get<QComboBox>(QStringLiteral("supplierCombo"))->setCurrentIndex(1);
        QVERIFY(d.save());

        // Read through a new repository, so the values come from the database and not from the
        // form.
        const QList<Product> saved = runTask(ProductRepo(testDatabase(), QStringLiteral("c1"), QStringLiteral("b1")).search());
        QCOMPARE(saved.size(), 1);
        const Product& p = saved.first();
        QCOMPARE(p.name, QStringLiteral("Inca Kola 500 ml"));
        QCOMPARE(p.barcode, QStringLiteral("7750243000123"));
        QCOMPARE(p.salePrice, 3.5);
        QCOMPARE(p.costPrice, 2.1);
        QCOMPARE(p.wholesalePrice, 0.0);
        QCOMPARE(p.minStock, 2.5);
        QCOMPARE(p.stock, 12.0);
        QCOMPARE(p.categoryId, std::optional<QString>(drinks.id));
        QCOMPARE(p.supplierId, std::optional<QString>(supplier.id));
        QVERIFY(p.active);
        // The id must be a random (version 4) UUID; a text that is no UUID parses to a null one
        // and fails here.
        QVERIFY(QUuid::fromString(p.id).version() == QUuid::Random);
        // The movement has to carry the same 12 as the stock, so that the product's history
        // explains the quantity it starts with.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM inventory_movements WHERE product_id = ? AND type = "
                                      "'inicial' AND quantity = 12"),
                       {p.id}),
                 1);
    }

    // Enter saves a valid form; the Return a scanner sends after the code
    // moves on instead of saving a half-filled product.
    void enterSavesButAScanDoesNot()
    {
        OpenDatabase db;
        seedCompany();
        Dialog d(std::nullopt, admin());
        d.type(QStringLiteral("nameEdit"), QStringLiteral("Pan frances"));
        auto* barcode = d.get(QStringLiteral("barcodeEdit"));
        barcode->setFocus();
        QTest::keyClicks(barcode, QStringLiteral("7750243000123"));
        // The name is filled in but the price is not, so even a save attempt would be refused. The
        // focus check below is therefore what shows that the Return moved on.
        QTest::keyClick(barcode, Qt::Key_Return);
        QVERIFY(d.dialog->isVisible());
        QVERIFY(!barcode->hasFocus());
        QCOMPARE(products(), 0);

        // This test presses Enter itself instead of calling save(), so it needs its own spy and
        // has to wait for finished. The first Enter is refused for the missing price within the
        // key press, which is why busy() can be checked at once.
        QSignalSpy finished(d.dialog, &QDialog::finished);
        QTest::keyClick(d.get(QStringLiteral("nameEdit")), Qt::Key_Return); // no price yet
        QVERIFY(!d.dialog->busy());
        QCOMPARE(d.note(QStringLiteral("salePriceHelp")), QStringLiteral("Precio inválido"));
        d.type(QStringLiteral("salePriceEdit"), QStringLiteral("0,50"));
        QTest::keyClick(d.get(QStringLiteral("salePriceEdit")), Qt::Key_Return);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QCOMPARE(products(), 1);
    }

    // The barcode of an active product is refused, naming it; an inactive
    // product's barcode is not detected.
    void duplicateBarcode()
    {
        OpenDatabase db;
        seedCompany();
        addProduct(QStringLiteral("Gaseosa Cola"), QStringLiteral("7751111111111"), 3);
        // The last argument makes this product inactive. It still counts in products(), so the
        // total is 2 before anything is saved.
        addProduct(QStringLiteral("Viejo"), QStringLiteral("7752222222222"), 3, 0, 0, false);
        Dialog d(std::nullopt, admin());
        d.type(QStringLiteral("nameEdit"), QStringLiteral("Otra"));
        d.type(QStringLiteral("salePriceEdit"), QStringLiteral("4"));
        d.type(QStringLiteral("barcodeEdit"), QStringLiteral("7751111111111"));
        QVERIFY(!d.save());
        QVERIFY(d.dialog->isVisible());
        Snack* snack = Snack::current(d.dialog);
        QVERIFY(snack);
        QVERIFY(snack->isError());
        QCOMPARE(snack->text(), QStringLiteral("El código 7751111111111 ya está asignado a \"Gaseosa Cola\""));
        QCOMPARE(products(), 2);

        // The same open dialog is used again, with just the barcode changed. The save makes a
        // third product, which now shares its code with the inactive one.
        d.type(QStringLiteral("barcodeEdit"), QStringLiteral("7752222222222"));
        QVERIFY(d.save());
        QCOMPARE(products(), 3);
    }

    // Editing: the fields are filled in, the own barcode is accepted, and a
    // seller keeps the cost, wholesale and supplier stored.
    void editAsSeller()
    {
        OpenDatabase db;
        seedCompany();
        const Supplier supplier = addSupplier(QStringLiteral("Proveedor"));
        Product p = addProduct(QStringLiteral("Arroz Costeno"), QStringLiteral("7753333333333"), 4.2, 7, 3);
        p.wholesalePrice = 3.9;
        p.wholesaleMinQty = 12;
        p.costPrice = 3.1;
        p.supplierId = supplier.id;
        // No category has this id, so the drop-down has nothing to select and must fall back to
        // "Sin categoría" instead of staying blank.
        p.categoryId = QStringLiteral("gone");
        // The fields set above exist only in this copy until the row is written again under the
        // same id.
        insertRow(QStringLiteral("products"), p.toMap());
        ProductRepo repo(testDatabase(), QStringLiteral("c1"), QStringLiteral("b1"));
        const Product loaded = runTask(repo.search()).first();

        Dialog d(loaded, seller());
        QCOMPARE(d.dialog->windowTitle(), QStringLiteral("Editar producto"));
        // These fields are absent, not just hidden, so the form has no text from which it could
        // take a cost, a wholesale price or a supplier.
        QVERIFY(!d.get(QStringLiteral("costEdit")));
        QVERIFY(!d.get(QStringLiteral("wholesaleEdit")));
        QVERIFY(!d.get<QComboBox>(QStringLiteral("supplierCombo")));
        QCOMPARE(d.get<QComboBox>(QStringLiteral("categoryCombo"))->currentText(), QStringLiteral("Sin categoría"));
        QCOMPARE(d.get(QStringLiteral("salePriceEdit"))->text(), QStringLiteral("4.20"));
        QCOMPARE(d.get(QStringLiteral("initialStockEdit"))->text(), QStringLiteral("7"));
        QVERIFY(d.get(QStringLiteral("initialStockEdit"))->isReadOnly());
        QCOMPARE(d.note(QStringLiteral("initialStockHelp")), QStringLiteral("Tu rol no puede modificar stock"));
        QVERIFY(!d.get<QCheckBox>(QStringLiteral("internalCodeCheck"))->isChecked());

        // Changing one field shows both sides: the new price is stored, while the values without a
        // field have to be carried over from the loaded product. Otherwise a seller's edit would
        // wipe them.
        d.type(QStringLiteral("salePriceEdit"), QStringLiteral("4,80"));
        QVERIFY(d.save());
        const Product after = *storedProduct(p.id);
        QCOMPARE(after.salePrice, 4.8);
        QCOMPARE(after.costPrice, 3.1);
        QCOMPARE(after.wholesalePrice, 3.9);
        QCOMPARE(after.wholesaleMinQty, 12.0);
        QCOMPARE(after.supplierId, std::optional<QString>(supplier.id));
        QCOMPARE(after.barcode, p.barcode);
        // Editing never writes a movement.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM inventory_movements")), 0);

        // With the stock permission the field explains where stock changes.
        Dialog adminEdit(loaded, admin());
        QCOMPARE(adminEdit.note(QStringLiteral("initialStockHelp")),
                 QStringLiteral("Usa \"Ajustar stock\" para modificarlo"));
        QCOMPARE(adminEdit.get(QStringLiteral("wholesaleEdit"))->text(), QStringLiteral("3.90"));
        QCOMPARE(adminEdit.get(QStringLiteral("wholesaleQtyEdit"))->text(), QStringLiteral("12"));
        QCOMPARE(adminEdit.get(QStringLiteral("costEdit"))->text(), QStringLiteral("3.10"));
    }

    // A seller may not set an initial stock: a new product starts at 0.
    void newProductWithoutStockRight()
    {
        OpenDatabase db;
        seedCompany();
        Dialog d(std::nullopt, seller());
        QVERIFY(d.get(QStringLiteral("initialStockEdit"))->isReadOnly());
        d.type(QStringLiteral("nameEdit"), QStringLiteral("Pan"));
        d.type(QStringLiteral("salePriceEdit"), QStringLiteral("0.5"));
        // setText works on a read-only field, so this puts in a number that a user could not type.
        // The save must drop it because of the missing right, not because the field happened to be
        // empty.
        d.get(QStringLiteral("initialStockEdit"))->setText(QStringLiteral("40"));
        QVERIFY(d.save());
        // No stock row is written at all, and the search still has to report the stock as 0.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM product_stocks")), 0);
        QCOMPARE(runTask(ProductRepo(testDatabase(), QStringLiteral("c1"), QStringLiteral("b1")).search()).first().stock, 0.0);
    }

    void internalCode()
    {
        OpenDatabase db;
        seedCompany();
        Dialog d(std::nullopt, admin());
        auto* barcode = d.get(QStringLiteral("barcodeEdit"));
        auto* check = d.get<QCheckBox>(QStringLiteral("internalCodeCheck"));
        auto* generate = d.get<QPushButton>(QStringLiteral("generateCodeButton"));
        auto* print = d.get<QPushButton>(QStringLiteral("printCodeButton"));
        QCOMPARE(d.note(QStringLiteral("barcodeHelp")), QStringLiteral("Escanea aquí con la pistola USB"));
        QVERIFY(!generate->isVisible());
        QVERIFY(!print->isVisible());

        // Fourteen digits in all: 99 and then twelve more. The anchors keep longer codes from
        // matching.
        static const QRegularExpression internal(QStringLiteral("^99\\d{12}$"));
        check->click();
        // The code is not there yet when the click returns, so it is waited for. The read-only
        // state and the buttons are checked after that.
        QTRY_VERIFY(internal.match(barcode->text()).hasMatch());
        QVERIFY(barcode->isReadOnly());
        QCOMPARE(d.note(QStringLiteral("barcodeHelp")), QStringLiteral("Código interno generado"));
        QVERIFY(generate->isVisible());
        QVERIFY(print->isVisible());

        const QString first = barcode->text();
        generate->click();
        // Waiting for a different text shows that the button makes a new code instead of putting
        // the same one back.
        QTRY_VERIFY(barcode->text() != first);
        QVERIFY(internal.match(barcode->text()).hasMatch());

        // Unticking takes effect within the click: the code is cleared and the field can be typed
        // in again. Ticking once more has to bring a code back, which the label below needs.
        check->click();
        QCOMPARE(barcode->text(), QString());
        QVERIFY(!barcode->isReadOnly());
        QVERIFY(!print->isVisible());
        check->click();
        QTRY_VERIFY(internal.match(barcode->text()).hasMatch());

        // "Imprimir codigo" opens the label dialog for the trimmed name.
        d.type(QStringLiteral("nameEdit"), QStringLiteral(" Queso fresco "));
        print->click();
        QDialog* labels = nullptr;
        // The search is repeated until the label dialog exists, and the assignment keeps the
        // pointer found. It starts at the window, so the dialog is found whether its parent is the
        // form or the window.
        QTRY_VERIFY((labels = d.window->findChild<QDialog*>(QStringLiteral("labelDialog"))));
        QCOMPARE(labels->findChild<QLabel*>(QStringLiteral("labelCode"))->text(), barcode->text());
        labels->reject();

        // A stored internal code opens with the choice ticked.
        Product stored;
        // This product is never written to the database. The form has to recognise an internal
        // code by the barcode itself, here 99 and twelve digits.
        stored.id = QStringLiteral("p1");
        stored.companyId = QStringLiteral("c1");
        stored.name = QStringLiteral("Queso");
        stored.barcode = QStringLiteral("99000000000042");
        Dialog edit(stored, admin());
        QVERIFY(edit.get<QCheckBox>(QStringLiteral("internalCodeCheck"))->isChecked());
        QCOMPARE(edit.get(QStringLiteral("barcodeEdit"))->text(), stored.barcode);
    }

    void categoryTexts()
    {
        // One is the sole singular; zero takes the plural.
        QCOMPARE(CategoryManager::countText(0), QStringLiteral("0 productos"));
        QCOMPARE(CategoryManager::countText(1), QStringLiteral("1 producto"));
        QCOMPARE(CategoryManager::countText(2), QStringLiteral("2 productos"));
        // An empty category gets the short question. With products in it, the message also says
        // how many will be left without a category.
        QCOMPARE(CategoryManager::deleteMessage(QStringLiteral("Lacteos"), 0),
                 QStringLiteral("¿Eliminar la categoría \"Lacteos\"?"));
        QCOMPARE(CategoryManager::deleteMessage(QStringLiteral("Lacteos"), 1),
                 QStringLiteral("\"Lacteos\" tiene 1 producto. Se eliminará la categoría y esos productos quedarán "
                                "\"Sin categoría\". ¿Continuar?"));
    }

    // Add (button and Enter), rename, delete with the counts shown.
    void categoryManager()
    {
        OpenDatabase db;
        seedCompany();
        const Category dairy = addCategory(QStringLiteral("Lacteos"));
        const Category empty = addCategory(QStringLiteral("Limpieza"));
        // The one product sits in "Lacteos", which makes the counts 1 and 0 and gives the deletion
        // below something to detach.
        const Product milk = addProduct(QStringLiteral("Leche"), {}, 4, 0, 0, true, dairy.id);
        ProductRepo repo(testDatabase(), QStringLiteral("c1"), QStringLiteral("b1"));
        QList<Category> categories = runTask(repo.categories());
        // The manager takes the categories and their counts ready-made, so both are loaded before
        // it is built.
        const QHash<QString, int> counts = runTask(CategoryManager::loadCounts(repo, categories));

        QWidget window;
        window.resize(1000, 700);
        window.show();
        auto* manager = new CategoryManager(repo, categories, counts, &window);
        QSignalSpy deleted(manager, &CategoryManager::categoryDeleted);
        manager->open();
        // Gives each visible row as "name|count", in the order found. Rows that are hidden or have
        // no parent or category id are left out, so that widgets no longer in the list do not
        // count.
        const auto rows = [manager]() {
            QStringList texts;
            for (QWidget* row : manager->findChildren<QWidget*>(QStringLiteral("categoryRow")))
                if (!row->property("categoryId").isNull() && row->parentWidget() && !row->isHidden())
                    texts << row->findChild<QLabel*>(QStringLiteral("categoryName"))->text() + QLatin1Char('|') +
                                 row->findChild<QLabel*>(QStringLiteral("categoryCount"))->text();
            return texts;
        };
        QCOMPARE(rows(), (QStringList{"Lacteos|1 producto", "Limpieza|0 productos"}));
        grabTo(manager, QStringLiteral("category_manager"));

        // Blank text adds nothing; Enter adds.
        auto* edit = manager->findChild<QLineEdit*>(QStringLiteral("newCategoryEdit"));
        QTest::keyClicks(edit, QStringLiteral("   "));
        manager->findChild<QPushButton*>(QStringLiteral("addCategoryButton"))->click();
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral(" Abarrotes "));
        QTest::keyClick(edit, Qt::Key_Return);
        // The database runs its work in order: once "Abarrotes" is there, a
        // category from the blank text would be there too.
        QTRY_VERIFY(runTask(repo.categories()).size() >= 3);
        // The wait above ends at three or more; this exact comparison is what catches a fourth
        // category made from the blank text.
        QCOMPARE(runTask(repo.categories()).size(), 3);
        QTRY_COMPARE(manager->categories().size(), 3);
        QTRY_COMPARE(rows().size(), 3);
        // Added last but listed first: the rows are in order of name, and a new category takes its
        // place among them. The field is empty again for the next name.
        QCOMPARE(rows().first(), QStringLiteral("Abarrotes|0 productos"));
        QCOMPARE(edit->text(), QString());

        // Rename "Limpieza".
        QWidget* limpieza = nullptr;
        // Looked up afresh by category id, because the rows may have been rebuilt after the
        // addition and an earlier pointer could be stale.
        for (QWidget* row : manager->findChildren<QWidget*>(QStringLiteral("categoryRow")))
            if (row->property("categoryId").toString() == empty.id)
                limpieza = row;
        QVERIFY(limpieza);
        limpieza->findChild<QPushButton*>(QStringLiteral("renameButton"))->click();
        QDialog* rename = nullptr;
        // The rename dialog is searched for under the manager; the confirmation further down is
        // searched for from the window.
        QTRY_VERIFY((rename = manager->findChild<QDialog*>(QStringLiteral("renameCategoryDialog"))));
        auto* name = rename->findChild<QLineEdit*>(QStringLiteral("renameEdit"));
        QCOMPARE(name->text(), QStringLiteral("Limpieza"));
        name->setText(QStringLiteral("Limpieza y hogar"));
        QTest::keyClick(name, Qt::Key_Return);
        // The new name must appear with its count still attached, so the rename has to keep the
        // same category and not start a new one.
        QTRY_VERIFY(rows().contains(QStringLiteral("Limpieza y hogar|0 productos")));

        // Delete "Lacteos": the message counts its product, which loses it.
        QWidget* lacteos = nullptr;
        for (QWidget* row : manager->findChildren<QWidget*>(QStringLiteral("categoryRow")))
            if (row->property("categoryId").toString() == dairy.id)
                lacteos = row;
        lacteos->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
        QDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = window.findChild<QDialog*>(QStringLiteral("confirmDialog"))));
        QCOMPARE(confirm->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(),
                 CategoryManager::deleteMessage(QStringLiteral("Lacteos"), 1));
        confirm->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        // The signal and the shorter list are both waited for before the id and the stored product
        // are compared.
        QTRY_COMPARE(deleted.size(), 1);
        QTRY_COMPARE(manager->categories().size(), 2);
        QCOMPARE(deleted.first().first().toString(), dairy.id);
        // The product itself remains, and its category id is empty, not left pointing at the
        // deleted category.
        QCOMPARE(storedProduct(milk.id)->categoryId, std::optional<QString>());
        QTRY_VERIFY(!manager->busy());
        // Compared once the manager is idle, so that the rows are in their final state. The
        // product that lost its category adds to neither count.
        QCOMPARE(rows(), (QStringList{"Abarrotes|0 productos", "Limpieza y hogar|0 productos"}));
        manager->accept();
    }
};

QTEST_MAIN(TestProductDialog)
#include "test_product_dialog.moc"
