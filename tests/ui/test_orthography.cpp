// Every text the main screens show a person is written in correct Spanish,
// while the values that are stored, synchronised or sent keep their exact
// bytes.
#include "pos_test_fixture.h"
#include "support/orthography.h"

#include "data/auth_repo.h"
#include "data/drawer_log.h"
#include "data/return_repo.h"
#include "services/reports/report_runner.h"
#include "state/cash_till.h"
#include "ui/cash/cash_screen.h"
#include "ui/products/import_products_dialog.h"
#include "ui/products/receive_goods_dialog.h"
#include "ui/reports/reports_screen.h"
#include "ui/sales/return_dialog.h"
#include "data/sale_repo.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/register_screen.h"
#include "ui/checkout/checkout_dialog.h"
#include "ui/pos/pos_screen.h"
#include "ui/root/kalmora_app.h"
#include "ui/shell/shell_screen.h"
#include "ui/checkout/after_sale_dialog.h"
#include "ui/customers/customer_form.h"
#include "ui/customers/supplier_form.h"
#include "ui/invoicing/guia_dialog.h"
#include "ui/invoicing/nota_dialog.h"
#include "ui/invoicing/ret_perc_dialog.h"
#include "ui/labels/bulk_labels_dialog.h"
#include "ui/labels/label_dialog.h"
#include "ui/pos/customer_picker.h"
#include "ui/pos/discount_dialog.h"
#include "ui/pos/quantity_dialog.h"
#include "ui/products/category_manager.h"
#include "ui/products/product_dialog.h"
#include "ui/products/stock_dialogs.h"
#include "ui/sales/sale_dialogs.h"
#include "ui/settings/branch_dialog.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/user_dialog.h"
#include "ui/widgets/barcode_search_field.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QSignalSpy>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// The texts a person can read on the widget and everything inside it,
// shown now or on another page of it: labels, buttons, placeholders,
// tooltips, window and tab titles, combo and list items.
QStringList textsOf(QWidget* root)
{
    // The result is a flat list in the order the widgets are found. Repeated texts are kept, since
    // the callers only ask whether a text occurs and whether one is faulty. What a line edit
    // contains is left out on purpose of the sweep: only its placeholder is read, so a barcode
    // typed by a test is not judged as Spanish.
    QStringList texts;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    // findChildren() returns descendants only, so without this the root's own window title and
    // tooltip would be missed, and so would its text when the root is itself a label or a button.
    all.prepend(root);
    for (QWidget* w : all) {
        texts << w->toolTip() << w->windowTitle();
        if (auto* l = qobject_cast<QLabel*>(w))
            texts << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            texts << b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            texts << e->placeholderText();
        if (auto* g = qobject_cast<QGroupBox*>(w))
            texts << g->title();
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
        // Tab titles are painted by the bar and have no label of their own. A QTabWidget needs no
        // case here, because its QTabBar is one of its children and is found by the search above.
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                texts << t->tabText(i) << t->tabToolTip(i);
        // Cell texts live in the model and not in child widgets, so they are asked for there. A
        // view may have no model yet, hence the second condition. A table's header is a view as
        // well, usually on the same model, so its cells can enter the list more than once.
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model()) {
            // The sweep is bounded to 12 columns and 50 rows: a table of 200 rows contributes its
            // first 50. A fault further down is not seen. Only top-level rows are read, as index()
            // is called without a parent.
            const int columns = std::min(12, v->model()->columnCount());
            for (int column = 0; column < columns; ++column)
                texts << v->model()->headerData(column, Qt::Horizontal).toString();
            for (int row = 0; row < std::min(50, v->model()->rowCount()); ++row)
                for (int column = 0; column < columns; ++column)
                    for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                        texts << v->model()->index(row, column).data(role).toString();
        }
    }
    // A null and an empty QString compare equal, so this drops both kinds: unset tooltips,
    // untitled widgets and blank cells.
    texts.removeAll(QString());
    return texts;
}

// Gives back the offending texts whole and in the order they came in, which
// theCheckKnowsTheWords() pins down, so the sweeps can print them directly as the failure message.
QStringList faults(const QStringList& texts)
{
    return orthographyFaults(texts);
}

} // namespace

// QtTest runs the private slots in the order they are declared. The sweeps share one pattern:
// gather texts with textsOf() while a screen is moved through its states, then require faults() to
// be empty. An empty list has no faults either, so where a sweep also requires a known word, that
// check proves it really reached the screen. The last slot is the counterpart and compares
// database values literally. Each slot that needs a session builds its own PosSession.
class TestOrthography : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this once before the other slots, so the application is configured before the
    // first widget is built.
    void initTestCase() { KalmoraApp::configure(); }

    // The words the sweep looks for are caught, and correct ones are not.
    void theCheckKnowsTheWords()
    {
        // Matching goes by whole words and whole numbers: "Mascota" begins with "Mas" and "11
        // productos" contains "1 productos", yet both must pass.
        QCOMPARE(faults({QStringLiteral("Cerrar sesion"), QStringLiteral("Cerrar sesión"),
                         QStringLiteral("Mas"), QStringLiteral("Más"), QStringLiteral("Mascota"),
                         QStringLiteral("Tamano"), QStringLiteral("Tamaño"), QStringLiteral("1 productos"),
                         QStringLiteral("11 productos")}),
                 (QStringList{QStringLiteral("Cerrar sesion"), QStringLiteral("Mas"), QStringLiteral("Tamano"),
                              QStringLiteral("1 productos")}));
        // Plurals, raw codes, key names and a doubled period; an ellipsis,
        // a decimal and a count above one pass.
        const QStringList bad{"1 clientes registrados", "Total 1 comprobantes", "3 producto(s)", "GENERADA_DEMO",
                              "client_secret", "Revise su conexión.. Ingrese", "Ticket termico 80 mm", "Cod. bien"};
        // These sit close to the bad ones: "1.5 kg" and "S/ 1.00" hold a 1 that is not a count of
        // one, "Probando..." has three periods where the bad text has two, and "Codo" starts like
        // the abbreviation "Cod." without being it.
        const QStringList good{"1 cliente registrado", "21 clientes", "1.5 kg", "Probando...", "S/ 1.00",
                               "Ticket térmico 80 mm", "ID de cliente (API SUNAT)", "Cód. bien", "Codo"};
        // Checking both lists in one call proves two things at once: each bad text is reported,
        // and no good one is added to them.
        QCOMPARE(faults(bad + good), bad);
    }

    void everySectionOfTheShellReadsAsSpanish()
    {
        PosSession s(SeededDatabase::Role::Admin);
        auto* shell = new ShellScreen(*s.auth, *s.cart, *s.sync, *s.queue, s.facturacion);
        QStringList texts;
        // The narrow width comes last because the steps after the loop click a button of the
        // bottom bar, and the shell has to be still at 640 for that.
        for (int width : {1280, 640}) {
            shell->resize(width, 720);
            shell->show();
            QTest::qWait(30);
            // The number of sections is asked again at each step, so a section added to the shell
            // is swept without touching this test.
            for (int i = 0; i < shell->sectionLabels().size(); ++i) {
                shell->select(i);
                // qWait() runs the event loop, which gives a page that fills itself after being
                // selected time to show its texts before they are read.
                QTest::qWait(60);
                texts << textsOf(shell);
            }
        }
        // The narrow bar's "Más" and its sheet.
        shell->select(0);
        shell->findChild<QToolButton*>(QStringLiteral("navBottom_4"))->click();
        // This line is reached only if click() returns, so the sheet has to open without blocking
        // the caller.
        QDialog* sheet = waitDialog(QStringLiteral("moreSheet"));
        QVERIFY(sheet);
        texts << textsOf(sheet);
        sheet->reject();
        QVERIFY(texts.contains(QStringLiteral("Electrónicos")));
        QVERIFY(texts.contains(QStringLiteral("Más")));
        QVERIFY2(faults(texts).isEmpty(), qPrintable(faults(texts).join(QStringLiteral(" | "))));
    }

    void loginRegistrationPosAndCheckoutReadAsSpanish()
    {
        PosSession s;
        QStringList texts;
        {
            auto* pos = new PosScreen(*s.auth, *s.cart, *s.sync, s.facturacion, *s.queue);
            pos->resize(1100, 720);
            pos->show();
            // Not loading is also true before a first request has been made, so the counter is
            // checked too. Scanning starts only when both hold.
            QTRY_VERIFY(!pos->isLoading() && pos->requestCounter() > 0);
            QTest::keyClicks(pos->scanField()->lineEdit(), QStringLiteral("7750001000011"));
            QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_Return);
            // The scan may be resolved later than the key press. The checkout is opened only once
            // the product is in the cart.
            QTRY_COMPARE(s.cart->count(), 1);
            texts << textsOf(pos);
            QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_F2);
            auto* checkout = waitDialog<CheckoutDialog>(QStringLiteral("checkoutDialog"));
            QVERIFY(checkout);
            auto* kind = checkout->findChild<QComboBox*>(QStringLiteral("checkoutKind"));
            // Texts are read after each change of kind, because a label that is rewritten for
            // another kind would be seen only in its last state by a single read at the end.
            for (int i = 0; i < kind->count(); ++i) {
                kind->setCurrentIndex(i);
                QTest::qWait(30);
                texts << textsOf(checkout);
            }
            checkout->reject();
            QTRY_VERIFY(!dialogShown(QStringLiteral("checkoutDialog")));
            // The screen works on the session and the cart, so it is gone before the logout below
            // ends that session.
            delete pos;
        }
        runTask(s.auth->logout());
        auto* login = new LoginScreen(*s.auth, *s.sync);
        login->resize(1000, 700);
        login->show();
        // The form is not assumed to be there at once; the content is polled until the login
        // screen has settled on it.
        QTRY_COMPARE(login->content(), LoginScreen::Content::Form);
        texts << textsOf(login);
        login->openRegistration();
        QVERIFY(login->registerScreen());
        texts << textsOf(login->registerScreen());
        QVERIFY(texts.contains(QStringLiteral("Contraseña")));
        QVERIFY2(faults(texts).isEmpty(), qPrintable(faults(texts).join(QStringLiteral(" | "))));
        delete login;
    }

    // Every tab of "Ajustes", the ones added later included, with the
    // state a new shop sees.
    void everySettingsTabReadsAsSpanish()
    {
        PosSession s(SeededDatabase::Role::Admin);
        SettingsScreen screen(*s.auth, *s.sync, s.facturacion);
        screen.resize(1100, 720);
        screen.show();
        QStringList texts;
        for (int i = 0; i < screen.tabs()->count(); ++i) {
            // The tab index is cast straight to the enum, so the enum's values must run from 0
            // without gaps, in step with the tabs. A tab that cannot be shown fails here instead
            // of being skipped silently.
            QVERIFY(screen.showTab(SettingsScreen::Tab(i)));
            QTest::qWait(80);
            texts << textsOf(&screen);
        }
        QVERIFY(texts.contains(QStringLiteral("Impresora de tickets")));
        QVERIFY2(faults(texts).isEmpty(), qPrintable(faults(texts).join(QStringLiteral(" | "))));
    }

    // The dialogs of every area, as they first open.
    void dialogsReadAsSpanish()
    {
        PosSession s(SeededDatabase::Role::Admin);
        const Company company = *s.auth->company();
        const QString companyId = SeededDatabase::companyId;
        const ProductRepo repo(testDatabase(), companyId, SeededDatabase::branchId);
        const QList<Product> products = runTask(repo.search(QString()));
        // products.first() is used by several dialogs below and needs a list that is not empty.
        QVERIFY(!products.isEmpty());
        const QList<Category> categories = runTask(repo.categories());
        // This sale and the movement below exist only in memory. They carry the stored spellings,
        // such as "emitida" and "venta", and the amount paid is 7.50 above the total, so the
        // dialogs have realistic values to present.
        Sale sale;
        sale.series = QStringLiteral("NV01");
        sale.number = 3;
        sale.date = QDateTime::currentDateTime();
        sale.total = 12.5;
        sale.amountPaid = 20;
        sale.paymentMethod = QStringLiteral("Efectivo");
        sale.status = QStringLiteral("emitida");
        InventoryMovement movement;
        movement.type = QStringLiteral("venta");
        movement.quantity = -1;
        movement.date = QDateTime::currentDateTime();

        // The vector owns the dialogs, also when a failed check returns early from the slot. It is
        // declared after the repository, the categories and the company, so the dialogs are
        // destroyed before the objects they were built with.
        std::vector<std::unique_ptr<QDialog>> dialogs;
        dialogs.emplace_back(new ProductDialog(
            ProductDialogSetup{repo, companyId, categories, {}, std::nullopt, QStringLiteral("S/"), {true, true, true, true}}));
        // The same dialog once more, now with an existing product: the first one has none, and the
        // two cases may differ in title and texts.
        dialogs.emplace_back(new ProductDialog(
            ProductDialogSetup{repo, companyId, categories, {}, products.first(), QStringLiteral("S/"), {true, true, true, true}}));
        dialogs.emplace_back(new CategoryManager(repo, categories, {}));
        dialogs.emplace_back(new MovementsDialog(products.first().name, {movement}));
        dialogs.emplace_back(new AdjustStockDialog(products.first()));
        dialogs.emplace_back(new CustomerForm(std::nullopt, companyId));
        dialogs.emplace_back(new SupplierForm(std::nullopt, companyId));
        dialogs.emplace_back(new LabelDialog(products.first().name, products.first().barcode));
        dialogs.emplace_back(new BulkLabelsDialog(categories, repo, QStringLiteral("S/")));
        dialogs.emplace_back(new UserDialog(std::nullopt, nullptr));
        dialogs.emplace_back(new BranchDialog(std::nullopt, QStringLiteral("002"), nullptr));
        dialogs.emplace_back(new QuantityDialog(products.first().name, 1, nullptr));
        dialogs.emplace_back(new DiscountDialog(QStringLiteral("S/"), 0, nullptr));
        dialogs.emplace_back(new CustomerPicker(testDatabase(), companyId, nullptr));
        dialogs.emplace_back(new SaleDetailDialog(sale, QStringLiteral("S/")));
        dialogs.emplace_back(new VoidReasonDialog());
        dialogs.emplace_back(new DateRangeDialog(QDate::currentDate().addDays(-7), QDate::currentDate()));
        dialogs.emplace_back(new AfterSaleDialog(testDatabase(), company, sale, std::nullopt, std::nullopt, false, nullptr));
        dialogs.emplace_back(new NotaDialog(testDatabase(), company, nullptr));
        dialogs.emplace_back(new GuiaDialog(testDatabase(), company, nullptr));
        // The unaccented words here and on the next line are codes handed to the dialog, not texts
        // for a person. If one came through raw, the sweep would read it like any other text.
        dialogs.emplace_back(new RetPercDialog(testDatabase(), QStringLiteral("retencion"), company, nullptr));
        dialogs.emplace_back(new RetPercDialog(testDatabase(), QStringLiteral("percepcion"), company, nullptr));
        QStringList texts;
        for (const auto& d : dialogs) {
            d->show();
            QTest::qWait(30);
            texts << textsOf(d.get());
            // A dialog that came up blank would add nothing to the list and pass unnoticed, so
            // each one must have a title or at least one text.
            QVERIFY2(!d->windowTitle().isEmpty() || !textsOf(d.get()).isEmpty(), qPrintable(d->objectName()));
            d->hide();
        }
        QVERIFY2(faults(texts).isEmpty(), qPrintable(faults(texts).join(QStringLiteral(" | "))));
    }

    // The till with a session, a sale and an opening of the drawer, its
    // dialogs, every report with a sale in it, a return of that sale, the
    // goods receipt and the import.
    void cashReportsReturnsAndStockReadAsSpanish()
    {
        PosSession s(SeededDatabase::Role::Admin);
        s.db.setCompanyColumn(QStringLiteral("cash_session_required"), 1);
        // The column was written directly to the database, so the session has to read its company
        // again before the cash screen is built on it.
        s.reloadCompany();
        QStringList texts;
        // Opens one dialog from its button, reads it and cancels it, so nothing is confirmed. The
        // checks inside return from the lambda only: a failure is recorded, but the slot goes on
        // with its next statement.
        auto clickAndRead = [&texts](QWidget* screen, const char* button, const char* dialogName) {
            auto* b = screen->findChild<QPushButton*>(QString::fromLatin1(button));
            QVERIFY2(b, button);
            QTRY_VERIFY2(b->isVisible() && b->isEnabled(), button);
            b->click();
            QDialog* d = waitDialog(QString::fromLatin1(dialogName));
            QVERIFY2(d, dialogName);
            texts << textsOf(d);
            d->reject();
            // Two calls in a row wait for the same name, "cashMoveDialog". Without this wait the
            // second could find the dialog of the first.
            QTRY_VERIFY(!dialogShown(QString::fromLatin1(dialogName)));
        };
        CashScreen cash(*s.auth);
        cash.resize(1024, 600);
        cash.show();
        QTRY_VERIFY(cash.till().loaded());
        // Read once before a session is opened and again after the reload below, since the screen
        // can present the two states with different texts.
        texts << textsOf(&cash);
        cash.findChild<QPushButton*>(QStringLiteral("cashOpenButton"))->click();
        QDialog* open = waitDialog(QStringLiteral("cashOpenDialog"));
        QVERIFY(open);
        texts << textsOf(open);
        auto* total = open->findChild<QLineEdit*>(QStringLiteral("cashOpenTotal"));
        QTest::keyClicks(total, QStringLiteral("100"));
        open->findChild<QPushButton*>(QStringLiteral("cashOpenConfirm"))->click();
        // The steps that follow need an open session, so the test waits for the till to report it
        // and not merely for the dialog to close.
        QTRY_VERIFY(cash.till().session().has_value());

        CartLine line;
        line.product.id = s.db.azucarId;
        line.product.companyId = SeededDatabase::companyId;
        line.product.name = QStringLiteral("Azúcar rubia 1 kg");
        // Two units at 3.80 make the 7.60 passed as the total to createSale() below; change them
        // together.
        line.quantity = 2;
        line.unitPrice = 3.80;
        const Sale sale = runTask(SaleRepo(testDatabase(), SeededDatabase::companyId)
                                      .createSale(*s.auth->branch(), std::nullopt, {line}, QStringLiteral("Efectivo"),
                                                  QStringLiteral("publico"), 7.60, 0, 18, true, *s.auth->user()));
        runTask(DrawerLog::record(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId, SeededDatabase::adminId,
                                  QStringLiteral("Ana Admin")));
        // The sale and the drawer opening were written through the data layer, behind the screen's
        // back, so it is told to load them.
        runTask(cash.reload());
        texts << textsOf(&cash);
        clickAndRead(&cash, "cashInButton", "cashMoveDialog");
        clickAndRead(&cash, "cashOutButton", "cashMoveDialog");
        clickAndRead(&cash, "cashCloseButton", "cashCloseDialog");

        ReportsScreen reports(*s.auth);
        reports.resize(1024, 600);
        reports.show();
        QSignalSpy loaded(&reports, &ReportsScreen::loaded);
        for (const ReportChoice& choice : ReportRunner::choicesFor(*s.auth->user())) {
            // The count is taken before the report is set, so a load that finishes at once still
            // counts as new, and one from the previous report cannot be mistaken for it.
            const qsizetype before = loaded.size();
            reports.setReport(choice.kind);
            // This report is given a product through a search as well, so that it has something to
            // list.
            if (choice.kind == ReportKind::kardex)
                reports.searchKardexProduct(QStringLiteral("azucar"));
            QTRY_VERIFY(loaded.size() > before && !reports.loading());
            texts << textsOf(&reports);
        }

        // The lines are looked up by the id of the sale created above, so the return dialogs show
        // a sale that really is in the database.
        const QList<ReturnableLine> returnable = runTask(ReturnRepo(testDatabase(), SeededDatabase::companyId).returnable(sale.id));
        QVERIFY(!returnable.isEmpty());
        std::vector<std::unique_ptr<QDialog>> dialogs;
        // The dialog is built twice, with both flags off and then with both on, to read the texts
        // of either form.
        dialogs.emplace_back(new ReturnDialog(sale, returnable, false, false, QStringLiteral("S/")));
        dialogs.emplace_back(new ReturnDialog(sale, returnable, true, true, QStringLiteral("S/")));
        dialogs.emplace_back(new ReceiveGoodsDialog(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId, *s.auth->user()));
        dialogs.emplace_back(new ImportProductsDialog(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId));
        for (const auto& d : dialogs) {
            d->show();
            QTest::qWait(30);
            texts << textsOf(d.get());
            d->hide();
        }
        // It is enough that some text contains the word, for example a cell that puts more around
        // the product name.
        QVERIFY(texts.contains(QStringLiteral("Azúcar rubia 1 kg")) || texts.join(' ').contains(QStringLiteral("Azúcar")));
        QVERIFY2(faults(texts).isEmpty(), qPrintable(faults(texts).join(QStringLiteral(" | "))));
    }

    // What is stored and synchronised keeps its bytes: a POS sale and its
    // void, the session keys, the first branch of a new company.
    void storedValuesKeepTheirBytes()
    {
        PosSession s;
        auto* pos = new PosScreen(*s.auth, *s.cart, *s.sync, s.facturacion, *s.queue);
        pos->resize(1100, 720);
        pos->show();
        QTRY_VERIFY(!pos->isLoading() && pos->requestCounter() > 0);
        QTest::keyClicks(pos->scanField()->lineEdit(), QStringLiteral("7750001000011"));
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(s.cart->count(), 1);
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_F2);
        auto* checkout = waitDialog<CheckoutDialog>(QStringLiteral("checkoutDialog"));
        QVERIFY(checkout);
        auto* received = checkout->findChild<QLineEdit*>(QStringLiteral("checkoutReceived"));
        // Return is pressed with nothing typed in the field first. The dialog awaited next shows
        // that the sale went through.
        QTest::keyClick(received, Qt::Key_Return);
        QDialog* after = waitDialog(QStringLiteral("afterSaleDialog"));
        QVERIFY(after);
        QTest::keyClick(after, Qt::Key_Escape);
        QTRY_VERIFY(!dialogShown(QStringLiteral("afterSaleDialog")));
        delete pos;

        // Joining the columns lets one comparison cover all three. In SQL a NULL in any of them
        // makes the whole result NULL, so a missing value fails as well.
        const QString sold = s.db.scalar(QStringLiteral("SELECT price_type || '|' || status || '|' || payment_method "
                                                        "FROM sales")).toString();
        QCOMPARE(sold, QStringLiteral("publico|emitida|Efectivo"));
        SaleRepo repo(testDatabase(), SeededDatabase::companyId);
        const QList<Sale> sales = runTask(repo.history());
        QCOMPARE(sales.size(), 1);
        runTask(repo.voidSale(sales.first()));
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT status FROM sales")).toString(), QStringLiteral("anulada"));
        // Sorting by type in descending order puts "venta" before "anulacion" whatever order the
        // rows were written in, so the expected text does not depend on it.
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT group_concat(type, ',') FROM (SELECT type FROM "
                                            "inventory_movements ORDER BY type DESC)"))
                     .toString(),
                 QStringLiteral("venta,anulacion"));
        // The missing accent is part of the stored value. Correcting the spelling where it is
        // written would make this fail, which is the purpose of the check.
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT note FROM inventory_movements WHERE type = 'anulacion'")).toString(),
                 QStringLiteral("Anulacion de venta"));
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT count(*) FROM local_prefs WHERE key IN "
                                            "('session_company', 'session_user')"))
                     .toInt(),
                 2);
        const Company fresh = runTask(AuthRepo(testDatabase()).registerCompany(QStringLiteral("Otra Bodega"), {}, {}, {},
                                                                 QStringLiteral("Eva"), QStringLiteral("eva"),
                                                                 QStringLiteral("clave123")));
        // Restricted to the new company, because the seeded one is in the same database and the
        // query must yield the new branch alone.
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT name FROM branches WHERE company_id = ?"), {fresh.id}).toString(),
                 QStringLiteral("Sucursal Principal"));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestOrthography)
#include "test_orthography.moc"
