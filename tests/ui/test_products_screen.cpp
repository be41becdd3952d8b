/*
 * Drives the products screen through real clicks and key presses and checks what reaches the list,
 * the dialogs and the database. Each test opens its own database, seeds a company and products,
 * and only then builds a Session, which signs in a user and shows the screen. Screen and database
 * work is asynchronous, so the helpers wait for a signal or a widget before the test reads a
 * result. The helpers build on each other: a product name gives a row, a row gives the place to
 * click, and an open row menu gives the action to trigger. Tests about timing hold a database lane
 * busy to fix which answer arrives when.
 */
#include "data/app_database.h"
#include "data/read_lane.h"
#include "state/auth_provider.h"
#include "state/sync_provider.h"
#include "support/busy_read_lane.h"
#include "support/products_fixture.h"
#include "support/test_env.h"
#include "ui/pos/product_grid.h"
#include "ui/products/category_manager.h"
#include "ui/products/dense_list.h"
#include "ui/products/product_list.h"
#include "ui/products/products_screen.h"
#include "ui/products/stock_dialogs.h"
#include "ui/root/kalmora_app.h"
#include "ui/theme/theme.h"
#include "ui/widgets/barcode_search_field.h"
#include "ui/widgets/screen_header.h"
#include "ui/widgets/snack.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>
#include <memory>

using namespace ProductsFixture;

namespace {

// A signed-in session of the given role on a company with the given seller
// permissions, and the products screen in a shown window.
struct Session {
    // Declaration order matters: members are destroyed from the last to the first, so the window
    // goes first and takes its child screen with it, while the two providers the screen was given
    // by reference still exist.
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<SyncProvider> sync;
    std::unique_ptr<QWidget> window;
    // Owned by the window through the Qt parent link, so it must not be deleted here.
    ProductsScreen* screen = nullptr;

    // The user and the remembered session are written before AuthProvider is built, and each later
    // object is built on one that is ready. When the constructor returns, the first load is over
    // and the model can be read at once. The company must already be seeded as "c1".
    explicit Session(const QString& role)
    {
        const User user = seedUser(QStringLiteral("c1"), role);
        rememberSession(QStringLiteral("c1"), user.id);
        auth = std::make_unique<AuthProvider>(testDatabase());
        // QTRY_VERIFY leaves its function with a plain return on failure. The lambda gives it one
        // to leave, which also lets the helpers below that return a value use it. After a timeout
        // the test is marked failed, but the code after the lambda still runs.
        [&] { QTRY_VERIFY(!auth->loading()); }();
        sync = std::make_unique<SyncProvider>(testDatabase());
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        screen = new ProductsScreen(*auth, *sync, window.get());
        screen->resize(1200, 800);
        window->show();
        [&] { QTRY_VERIFY(!screen->loading()); }();
    }

    // Runs fn and waits for the reload it causes.
    template <typename F>
    void reloading(F fn)
    {
        // The spy is connected before fn runs, so a load that ends inside fn is counted too. The
        // wait ends at the first load; if fn can cause several, the caller must wait for the final
        // state itself.
        QSignalSpy loads(screen, &ProductsScreen::loaded);
        fn();
        [&] { QTRY_VERIFY(!loads.isEmpty()); }();
    }

    // Matches the exact, case-sensitive name and gives the first such row, or -1 when the model
    // holds none. Only loaded rows are searched, so a product on a later page is not found until
    // the list has been scrolled.
    int row(const QString& name) const
    {
        for (int i = 0; i < screen->model()->rowCount(); ++i)
            if (screen->model()->productAt(i).name == name)
                return i;
        return -1;
    }
    QVariant role(const QString& name, int role) const
    {
        return screen->model()->index(row(name)).data(role);
    }
    QRect rowRect(int r) const { return screen->listView()->visualRect(screen->model()->index(r)); }

    // The rectangle is in viewport coordinates, so the click goes to the viewport and the row has
    // to be scrolled into view. The point lies 100 pixels left of the row's centre.
    void tap(int r) const
    {
        QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {}, rowRect(r).center() - QPoint(100, 0));
    }
    // The menu button is a painted area and not a widget, so its place comes from the delegate's
    // own menuRect. Returns the entry texts in menu order and leaves the menu open, which
    // menuAction needs.
    QStringList menu(int r) const
    {
        const QRect menuArea = ProductRowDelegate::menuRect(rowRect(r));
        QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {}, menuArea.center());
        QMenu* m = nullptr;
        [&] { QTRY_VERIFY((m = screen->findChild<QMenu*>(QStringLiteral("productRowMenu")))); }();
        QStringList texts;
        if (m)
            for (QAction* a : m->actions())
                texts << a->text();
        return texts;
    }
    // Looks through the row menus that exist now and returns the first entry with this exact text.
    // Call menu() first: without an open menu the result is null, and the callers use it without a
    // check.
    QAction* menuAction(const QString& text) const
    {
        for (QMenu* m : screen->findChildren<QMenu*>(QStringLiteral("productRowMenu")))
            for (QAction* a : m->actions())
                if (a->text() == text)
                    return a;
        return nullptr;
    }
    void closeMenus() const
    {
        for (QMenu* m : screen->findChildren<QMenu*>(QStringLiteral("productRowMenu")))
            m->close();
        // One pass of the event loop, so that what the closing has posted is handled before the
        // next click.
        QTest::qWait(0);
    }
    // Waits for a descendant of the window with this object name and type. After a timeout it
    // returns null with the test already marked failed. Pass a type, as for CategoryManager, when
    // more than the QDialog interface is needed.
    template <typename T = QDialog>
    T* dialog(const QString& name) const
    {
        T* found = nullptr;
        [&] { QTRY_VERIFY((found = window->findChild<T*>(name))); }();
        return found;
    }
};

// KALMORA_GRAB_DIR=<folder> saves a picture of the widget for a look.
void grabTo(QWidget* widget, const QString& name)
{
    // With the variable unset or empty nothing is written. The name is fixed per call site, so a
    // repeated grab, as in adjustStock, replaces the earlier picture.
    const QString dir = qEnvironmentVariable("KALMORA_GRAB_DIR");
    if (!dir.isEmpty() && widget)
        widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Sets the six seller flags together, so a test that uses it does not depend on the defaults of
// the seeded company.
void setPerms(Company& c, bool on)
{
    c.permSellerAdjustStock = on;
    c.permSellerViewCost = on;
    c.permSellerViewWholesale = on;
    c.permSellerManageProducts = on;
    c.permSellerCreateProducts = on;
    c.permSellerCreateCategories = on;
}

// Reads the stock of branch b1, whose row id is the product id plus ":b1". The value passes
// through an integer as tenths: 7.5 is read as 75 and divided back to 7.5. The cast cuts off
// further decimals, so 2.25 would come back as 2.2; keep test quantities to one decimal.
double branchStock(const QString& productId)
{
    return count(QStringLiteral("SELECT CAST(stock * 10 AS INTEGER) FROM product_stocks WHERE id = ?"),
                 {productId + QStringLiteral(":b1")}) /
           10.0;
}

} // namespace

class TestProductsScreen : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this once before the first test, so the application-wide setup is in place for
    // every screen built here.
    void initTestCase() { KalmoraApp::configure(); }

    // The rows: chips, subtitle parts, trailing texts; header and buttons.
    void adminSeesTheCatalogue()
    {
        // Declared before the Session in each test, so it is destroyed after it and the providers
        // never outlive the database they were built on.
        OpenDatabase db;
        seedCompany();
        const Category drinks = addCategory(QStringLiteral("Bebidas"));
        // Stock 3 with minimum 3: the low-stock check below expects true, so reaching the minimum
        // already counts as low.
        Product cola = addProduct(QStringLiteral("Cola"), QStringLiteral("7751"), 3.5, 3, 3, true, drinks.id);
        cola.sku = QStringLiteral("C-1");
        cola.wholesalePrice = 3;
        // The SKU and wholesale price are set after addProduct, so the whole row is written again.
        // The id is the same and the row is replaced, which is why the subtitle below counts 3
        // products and not 4.
        insertRow(QStringLiteral("products"), cola.toMap());
        addProduct(QStringLiteral("agua"), {}, 2, 0, 0);               // minimum 0: never low
        addProduct(QStringLiteral("Galleta"), {}, 1, 4, 3, false);     // above the minimum, inactive
        setStock(cola.id, QStringLiteral("b2"), 8);
        Session s(QStringLiteral("admin"));

        // The figure includes the inactive Galleta: administrators see inactive products in the
        // list and in the count.
        QCOMPARE(s.screen->findChild<QLabel*>(QStringLiteral("headerSubtitle"))->text(),
                 QStringLiteral("3 productos · Stock de Principal"));
        for (const char* name : {"labelsButton", "categoriesButton", "newProductButton"})
            QVERIFY2(s.screen->findChild<QPushButton*>(QLatin1String(name)), name);
        // The order ignores case. A plain byte order would put "Cola" and "Galleta" before the
        // lower-case "agua".
        QCOMPARE(s.screen->model()->productAt(0).name, QStringLiteral("agua"));
        grabTo(s.window.get(), QStringLiteral("products_screen"));

        QVERIFY(s.role(QStringLiteral("Cola"), ProductListModel::LowStockRole).toBool());
        QVERIFY(!s.role(QStringLiteral("agua"), ProductListModel::LowStockRole).toBool());
        QVERIFY(!s.role(QStringLiteral("Galleta"), ProductListModel::LowStockRole).toBool());
        QVERIFY(s.role(QStringLiteral("Galleta"), ProductListModel::InactiveRole).toBool());
        QCOMPARE(s.role(QStringLiteral("Cola"), ProductListModel::SubtitleRole).toString(),
                 QStringLiteral("Cód. 7751  ·  SKU: C-1  ·  Bebidas"));
        // With no barcode, SKU or category the subtitle is empty, with no separators left over.
        QCOMPARE(s.role(QStringLiteral("agua"), ProductListModel::SubtitleRole).toString(), QString());
        QCOMPARE(s.role(QStringLiteral("agua"), ProductListModel::BadgeRole).toString(), QStringLiteral("A"));
        QCOMPARE(s.role(QStringLiteral("Cola"), ProductListModel::PriceRole).toString(), QStringLiteral("S/ 3.50"));
        QCOMPARE(s.role(QStringLiteral("Cola"), ProductListModel::WholesaleRole).toString(),
                 QStringLiteral("Mayor: S/ 3.00"));
        QCOMPARE(s.role(QStringLiteral("agua"), ProductListModel::WholesaleRole).toString(), QString());
        QCOMPARE(s.role(QStringLiteral("Cola"), ProductListModel::StockRole).toString(), QStringLiteral("Stock: 3"));

        // Administrators get every entry, "Stock por sucursal" included.
        QCOMPARE(s.menu(s.row(QStringLiteral("Cola"))),
                 (QStringList{"Editar", "Ajustar stock", "Movimientos", "Stock por sucursal", "Eliminar"}));
        // Uses the menu that the comparison above left open.
        s.menuAction(QStringLiteral("Stock por sucursal"))->trigger();
        auto* branches = s.dialog(QStringLiteral("branchStockDialog"));
        QCOMPARE(branches->windowTitle(), QStringLiteral("Stock por sucursal — Cola"));
        grabTo(branches, QStringLiteral("branch_stock"));
        auto* model = branches->findChild<QListView*>(QStringLiteral("branchStockList"))->model();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Principal (esta sucursal)"));
        QCOMPARE(model->index(0, 0).data(DenseRowModel::TrailingRole).toString(), QStringLiteral("3"));
        // The colour follows each branch's own stock against the product's minimum of 3: the 3 in
        // Principal is marked, the 8 in Norte is not.
        QCOMPARE(model->index(0, 0).data(DenseRowModel::TrailingColorRole).value<QColor>(), Theme::warning);
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Norte"));
        QCOMPARE(model->index(1, 0).data(DenseRowModel::SubtitleRole).toString(), QStringLiteral("S02"));
        QCOMPARE(model->index(1, 0).data(DenseRowModel::TrailingRole).toString(), QStringLiteral("8"));
        QVERIFY(model->index(1, 0).data(DenseRowModel::TrailingColorRole).value<QColor>() != Theme::warning);
        branches->accept();

        // A tap opens the product dialog for users who manage products.
        s.tap(s.row(QStringLiteral("Cola")));
        auto* edit = s.dialog(QStringLiteral("productDialog"));
        QCOMPARE(edit->windowTitle(), QStringLiteral("Editar producto"));
        // Saving has to reload the list by itself; the new name is looked up in the model only
        // after that load.
        s.reloading([&] {
            edit->findChild<QLineEdit*>(QStringLiteral("nameEdit"))->setText(QStringLiteral("Cola Zero"));
            edit->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        });
        QVERIFY(s.row(QStringLiteral("Cola Zero")) >= 0);
        // The sync badge counts the edit.
        QTRY_VERIFY(s.sync->pending() >= 1);
    }

    // A seller without manage permission: a tap shows the movements, the menu
    // only "Movimientos" (+ "Ajustar stock" when allowed); a seller with every
    // permission still gets no "Stock por sucursal".
    void sellerMenus()
    {
        {
            // Each block has its own database and session, both gone at the closing brace, so the
            // next block can seed company "c1" again with other permissions.
            OpenDatabase db;
            seedCompany(QStringLiteral("c1"), [](Company& c) { setPerms(c, false); });
            addProduct(QStringLiteral("Cola"), {}, 3, 2);
            Session s(QStringLiteral("vendedor"));
            // Buttons the role may not use are not created at all, so the search gives null rather
            // than a hidden widget.
            QVERIFY(!s.screen->findChild<QPushButton*>(QStringLiteral("newProductButton")));
            QVERIFY(!s.screen->findChild<QPushButton*>(QStringLiteral("labelsButton")));
            QVERIFY(!s.screen->findChild<QPushButton*>(QStringLiteral("categoriesButton")));
            QCOMPARE(s.menu(0), QStringList{QStringLiteral("Movimientos")});
            // The menu has to be gone before the tap, which is meant for the row under it.
            s.closeMenus();
            s.tap(0);
            auto* kardex = s.dialog(QStringLiteral("movementsDialog"));
            QCOMPARE(kardex->windowTitle(), QStringLiteral("Movimientos — Cola"));
            // Checked before the next line reads its text, so a missing title ends the test
            // instead of dereferencing null. The list is empty although the product has stock 2:
            // seeded stock leaves no movement.
            QVERIFY(kardex->findChild<QWidget*>(QStringLiteral("emptyTitle")));
            QCOMPARE(kardex->findChild<QLabel*>(QStringLiteral("emptyTitle"))->text(),
                     QStringLiteral("Sin movimientos registrados"));
            kardex->accept();

            // Each action checks its permission again.
            s.screen->runAction(QStringLiteral("edit"), s.screen->model()->productAt(0));
            QCOMPARE(Snack::current(s.screen)->text(), QStringLiteral("Tu rol no tiene permiso para editar productos"));
            QVERIFY(Snack::current(s.screen)->isError());
            s.screen->runAction(QStringLiteral("stock"), s.screen->model()->productAt(0));
            QCOMPARE(Snack::current(s.screen)->text(), QStringLiteral("Tu rol no tiene permiso para ajustar el stock"));
            s.screen->runAction(QStringLiteral("delete"), s.screen->model()->productAt(0));
            QCOMPARE(Snack::current(s.screen)->text(), QStringLiteral("Tu rol no tiene permiso para eliminar productos"));
        }
        {
            OpenDatabase db;
            // Only this flag is changed. The expected menu has neither "Editar" nor "Eliminar", so
            // it also shows that stock adjustment does not depend on the permission to manage
            // products.
            seedCompany(QStringLiteral("c1"), [](Company& c) { c.permSellerAdjustStock = true; });
            addProduct(QStringLiteral("Cola"), {}, 3, 2);
            Session s(QStringLiteral("vendedor"));
            QCOMPARE(s.menu(0), (QStringList{"Ajustar stock", "Movimientos"}));
        }
        {
            OpenDatabase db;
            seedCompany(QStringLiteral("c1"), [](Company& c) { setPerms(c, true); });
            Product p = addProduct(QStringLiteral("Cola"), {}, 3, 2);
            p.wholesalePrice = 2.5;
            insertRow(QStringLiteral("products"), p.toMap());
            Session s(QStringLiteral("vendedor"));
            QCOMPARE(s.menu(0), (QStringList{"Editar", "Ajustar stock", "Movimientos", "Eliminar"}));
            QCOMPARE(s.role(QStringLiteral("Cola"), ProductListModel::WholesaleRole).toString(),
                     QStringLiteral("Mayor: S/ 2.50"));
        }
        {
            // Prices of more than two decimals (another computer's, or older
            // data) read as the decimals they are, as the cart charges them
            // and the POS tile shows them.
            OpenDatabase db;
            seedCompany(QStringLiteral("c1"), [](Company& c) { setPerms(c, true); });
            Product p = addProduct(QStringLiteral("Cola"), {}, 3, 2);
            // Both prices lie just below the half in binary: 2.675 is held as 2.67499… and 2.025
            // as 2.02499…. Formatting the double to two places would give 2.67 and 2.02; rounding
            // the decimal digits as written gives 2.68 and 2.03.
            p.salePrice = 2.675;
            p.wholesalePrice = 2.025;
            insertRow(QStringLiteral("products"), p.toMap());
            Session s(QStringLiteral("vendedor"));
            QCOMPARE(s.role(QStringLiteral("Cola"), ProductListModel::PriceRole).toString(), QStringLiteral("S/ 2.68"));
            QCOMPARE(s.role(QStringLiteral("Cola"), ProductListModel::WholesaleRole).toString(),
                     QStringLiteral("Mayor: S/ 2.03"));
            ProductTileDelegate tile;
            QCOMPARE(tile.priceText(p), QStringLiteral("S/ 2.68"));
            // "Mayor: S/ 2.03" is 14 characters long; what the tile adds after the price is not
            // compared.
            QCOMPARE(tile.wholesaleText(p).left(14), QStringLiteral("Mayor: S/ 2.03"));
        }
    }

    void emptyStates()
    {
        {
            OpenDatabase db;
            seedCompany();
            Session s(QStringLiteral("admin"));
            auto* body = s.screen->findChild<QStackedWidget*>(QStringLiteral("productsBody"));
            QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("productsEmpty"));
            // isVisible() is true only when every ancestor is shown too, so these checks depend on
            // Session showing the window.
            QVERIFY(s.screen->findChild<QWidget*>(QStringLiteral("emptyForCreators"))->isVisible());
            QVERIFY(!s.screen->findChild<QWidget*>(QStringLiteral("emptyForOthers"))->isVisible());
            s.screen->findChild<QPushButton*>(QStringLiteral("emptyAddButton"))->click();
            QCOMPARE(s.dialog(QStringLiteral("productDialog"))->windowTitle(), QStringLiteral("Nuevo producto"));
            QCOMPARE(s.screen->findChild<QLabel*>(QStringLiteral("headerSubtitle"))->text(),
                     QStringLiteral("0 productos · Stock de Principal"));
        }
        {
            OpenDatabase db;
            seedCompany();
            Session s(QStringLiteral("vendedor"));
            // The company is seeded with its default permissions, under which a seller may not
            // create products, so the panel without the add button is the one shown.
            QVERIFY(!s.screen->findChild<QWidget*>(QStringLiteral("emptyForCreators"))->isVisible());
            QVERIFY(s.screen->findChild<QWidget*>(QStringLiteral("emptyForOthers"))->isVisible());
        }
    }

    // "Cantidad" read with a comma; "Salida" negates; 0, negatives and
    // letters change nothing.
    void adjustStock()
    {
        QCOMPARE(AdjustStockDialog::signedChange(QStringLiteral("2,5"), true), std::optional<double>(-2.5));
        QCOMPARE(AdjustStockDialog::signedChange(QStringLiteral("4"), false), std::optional<double>(4));
        // "-3" is tried with the exit flag on: it must be refused, not negated into an entry of
        // +3.
        for (const char* text : {"0", "-3", "abc", ""})
            QCOMPARE(AdjustStockDialog::signedChange(QLatin1String(text), true), std::optional<double>());

        OpenDatabase db;
        seedCompany();
        const Product cola = addProduct(QStringLiteral("Cola"), {}, 3, 10);
        Session s(QStringLiteral("admin"));
        // Performs one adjustment through the interface, from the row menu to the apply button.
        // The dialog starts as an entry, so only an exit needs a click. It does not wait for a
        // reload, because refused quantities cause none; callers that expect one wrap it in
        // reloading().
        const auto adjust = [&](const QString& quantity, bool exit, const QString& reason) {
            s.menu(0);
            s.menuAction(QStringLiteral("Ajustar stock"))->trigger();
            auto* dialog = s.dialog(QStringLiteral("adjustStockDialog"));
            // The label is compared with the stored stock, so each call also checks that the list
            // had picked up the previous adjustment.
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("currentStockLabel"))->text(),
                     QStringLiteral("Stock actual: ") + QString::number(branchStock(cola.id)));
            grabTo(dialog, QStringLiteral("adjust_stock"));
            if (exit)
                dialog->findChild<QPushButton*>(QStringLiteral("salidaButton"))->click();
            QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("quantityEdit")), quantity);
            QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("reasonEdit")), reason);
            dialog->findChild<QPushButton*>(QStringLiteral("applyButton"))->click();
            // Waits until the dialog is gone from the window, so the next call cannot find this
            // one under the same name. Refused quantities close it as well.
            QTRY_VERIFY(!s.window->findChild<QDialog*>(QStringLiteral("adjustStockDialog")));
        };
        // 10 - 2.5 = 7.5. The exit is stored as a signed quantity of type "ajuste", and the spaces
        // around the reason are trimmed.
        s.reloading([&] { adjust(QStringLiteral("2,5"), true, QStringLiteral("  merma ")); });
        QCOMPARE(branchStock(cola.id), 7.5);
        QCOMPARE(Snack::current(s.screen)->text(), QStringLiteral("Stock actualizado"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM inventory_movements WHERE type = 'ajuste' AND "
                                      "quantity = -2.5 AND note = 'merma'")),
                 1);
        // 7.5 + 5 = 12.5. An entry gets the type "ingreso", which sets it apart from the exit
        // above.
        s.reloading([&] { adjust(QStringLiteral("5"), false, QString()); });
        QCOMPARE(branchStock(cola.id), 12.5);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM inventory_movements WHERE type = 'ingreso'")), 1);
        QCOMPARE(s.role(QStringLiteral("Cola"), ProductListModel::StockRole).toString(), QStringLiteral("Stock: 12.5"));

        for (const QString& text : {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("abc")})
            adjust(text, false, QString());
        // The database writes in order: once this valid entry is stored, an
        // entry of the refused texts would be stored too.
        s.reloading([&] { adjust(QStringLiteral("1"), false, QString()); });
        // Three rows for six attempts: -2.5, +5 and +1. The stock agrees with them, 12.5 + 1 =
        // 13.5.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM inventory_movements")), 3);
        QCOMPARE(branchStock(cola.id), 13.5);

        // The movements dialog lists them, newest first.
        s.menu(0);
        s.menuAction(QStringLiteral("Movimientos"))->trigger();
        auto* kardex = s.dialog(QStringLiteral("movementsDialog"));
        grabTo(kardex, QStringLiteral("movements"));
        auto* model = kardex->findChild<QListView*>(QStringLiteral("movementsList"))->model();
        QCOMPARE(model->rowCount(), 3);
        QStringList titles;
        for (int i = 0; i < 3; ++i)
            titles << model->index(i, 0).data().toString();
        // The titles are sorted before the comparison, so this checks which movements are listed
        // and not their order.
        titles.sort();
        QCOMPARE(titles, (QStringList{"AJUSTE  -2.5", "INGRESO  +1", "INGRESO  +5"}));
        // Each balance is the stock right after that movement: 10 - 2.5 = 7.5, then + 5 = 12.5,
        // then + 1 = 13.5. Looking it up by title makes the check independent of row order.
        const QHash<QString, QString> balances{{QStringLiteral("AJUSTE  -2.5"), QStringLiteral("Saldo: 7.5")},
                                               {QStringLiteral("INGRESO  +5"), QStringLiteral("Saldo: 12.5")},
                                               {QStringLiteral("INGRESO  +1"), QStringLiteral("Saldo: 13.5")}};
        for (int i = 0; i < 3; ++i) {
            const QString title = model->index(i, 0).data().toString();
            const QString trailing = model->index(i, 0).data(DenseRowModel::TrailingRole).toString();
            QCOMPARE(trailing, balances.value(title));
            if (title.startsWith(QStringLiteral("AJUSTE")))
                QVERIFY(model->index(i, 0).data(DenseRowModel::SubtitleRole).toString().endsWith(
                    QStringLiteral("  ·  merma")));
        }
        kardex->accept();
    }

    void searchFilterAndDelete()
    {
        OpenDatabase db;
        seedCompany();
        const Category drinks = addCategory(QStringLiteral("bebidas"));
        addCategory(QStringLiteral("Abarrotes"));
        addProduct(QStringLiteral("Coca Cola 500 ml"), QStringLiteral("7750001"), 3, 0, 0, true, drinks.id);
        addProduct(QStringLiteral("Coca Cola 1 L"), {}, 5, 0, 0, true, drinks.id);
        addProduct(QStringLiteral("Arroz"), {}, 4);
        Session s(QStringLiteral("admin"));
        auto* filter = s.screen->findChild<QComboBox*>(QStringLiteral("categoryFilter"));
        // Two categories plus the entry for all of them. They were added as "bebidas", then
        // "Abarrotes", so the expected order comes from sorting by name.
        QCOMPARE(filter->count(), 3);
        QCOMPARE(filter->itemText(0), QStringLiteral("Todas las categorías"));
        QCOMPARE(filter->itemText(1), QStringLiteral("Abarrotes"));
        QCOMPARE(filter->itemText(2), QStringLiteral("bebidas"));

        // A scanned code arrives as text followed by Enter.
        auto* search = s.screen->findChild<BarcodeSearchField*>(QStringLiteral("productSearch"));
        // Opening the screen must not put the focus in the search field. keyClicks sends the keys
        // straight to the widget, so typing below works without it.
        QVERIFY(!search->lineEdit()->hasFocus());
        // The words match separately and in any case: "coca 500" finds "Coca Cola 500 ml" although
        // "Cola" stands between them, and leaves out "Coca Cola 1 L".
        s.reloading([&] { QTest::keyClicks(search->lineEdit(), QStringLiteral("coca 500")); });
        // Retried because reloading() stops at the first load, which need not be the one for the
        // complete text.
        QTRY_COMPARE(s.screen->model()->rowCount(), 1);
        s.reloading([&] { search->clear(); });
        QTRY_COMPARE(s.screen->model()->rowCount(), 3);

        s.reloading([&] { filter->setCurrentIndex(2); });
        QCOMPARE(s.screen->model()->rowCount(), 2);
        QCOMPARE(s.screen->selectedCategory(), std::optional<QString>(drinks.id));

        // Deleting the filtered category from the manager shows all again.
        s.screen->findChild<QPushButton*>(QStringLiteral("categoriesButton"))->click();
        auto* manager = s.dialog<CategoryManager>(QStringLiteral("categoryManager"));
        QWidget* row = nullptr;
        // All category rows share one object name, so the right one is picked by its categoryId
        // property.
        for (QWidget* r : manager->findChildren<QWidget*>(QStringLiteral("categoryRow")))
            if (r->property("categoryId").toString() == drinks.id)
                row = r;
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("categoryCount"))->text(), QStringLiteral("2 productos"));
        row->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
        s.dialog(QStringLiteral("confirmDialog"))->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        QTRY_COMPARE(manager->categories().size(), 1);
        // The category is already deleted at this point; the reload waited for is one that comes
        // once the manager is being closed.
        s.reloading([&] { manager->findChild<QPushButton*>(QStringLiteral("closeButton"))->click(); });
        // The filter pointed at the deleted category and falls back to none. All 3 products are
        // still listed, so deleting a category does not delete its products.
        QCOMPARE(s.screen->selectedCategory(), std::optional<QString>());
        QCOMPARE(s.screen->model()->rowCount(), 3);
        QCOMPARE(filter->count(), 2);
        QCOMPARE(filter->currentIndex(), 0);

        // Delete with confirmation.
        s.menu(s.row(QStringLiteral("Arroz")));
        s.menuAction(QStringLiteral("Eliminar"))->trigger();
        auto* confirm = s.dialog(QStringLiteral("confirmDialog"));
        QCOMPARE(confirm->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(),
                 QStringLiteral("¿Eliminar \"Arroz\" del catálogo?"));
        s.reloading([&] { confirm->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click(); });
        QCOMPARE(s.screen->model()->rowCount(), 2);
        // -1 shows that the right product went, not just that one row fewer is left.
        QCOMPARE(s.row(QStringLiteral("Arroz")), -1);
    }

    // Typing reads the list once, after the last key; of two loads whose
    // answers are both on their way, only the later one reaches the screen.
    void typingWaitsForTheLastKeyAndDropsStaleLoads()
    {
        OpenDatabase db;
        seedCompany();
        addProduct(QStringLiteral("Coca Cola 500 ml"), {}, 3);
        addProduct(QStringLiteral("Inca Kola 500 ml"), {}, 3);
        addProduct(QStringLiteral("Arroz"), {}, 4);
        Session s(QStringLiteral("admin"));
        auto* search = s.screen->findChild<BarcodeSearchField*>(QStringLiteral("productSearch"));
        QSignalSpy loads(s.screen, &ProductsScreen::loaded);
        // The 20 ms between keys let events run while typing, so a load started for each key would
        // have the chance to be counted.
        QTest::keyClicks(search->lineEdit(), QStringLiteral("500 ml"), {}, 20);
        QTRY_COMPARE(loads.count(), 1);
        QCOMPARE(s.screen->model()->rowCount(), 2);

        loads.clear();
        {
            // Both loads are asked for while the read lane is busy.
            BusyReadLane busy;
            search->setText(QStringLiteral("coca"));
            // Emitting submitted, as Enter does, asks for the load at once instead of after the
            // typing pause.
            emit search->submitted(QStringLiteral("coca"));
            search->setText(QStringLiteral("inca"));
            emit search->submitted(QStringLiteral("inca"));
        }
        // The spy was cleared above, so one signal for two requests means that the "coca" answer
        // was dropped without being announced.
        QTRY_COMPARE(loads.count(), 1);
        QCOMPARE(s.row(QStringLiteral("Inca Kola 500 ml")), 0);
        QCOMPARE(s.screen->model()->rowCount(), 1);
    }

    // A long list shows at once; its subtitle says only what is known for
    // sure while the exact count runs on the counts lane, then the figure.
    void aLargeCountNeverShowsAWrongNumber()
    {
        OpenDatabase db;
        seedCompany();
        // Inserts the rows with plain SQL inside one transaction. The company must be "c1", the
        // one Session signs in to, or the products would not be listed.
        auto work = [](SqlExecutor& ex) {
            for (int i = 0; i < 1100; ++i)
                ex.exec("INSERT INTO products (id, company_id, name, updated_at) VALUES (?, 'c1', ?, 0)",
                        {QString("p%1").arg(i), QString("Leche Gloria %1").arg(i)});
        };
        runTask(testDatabase().transaction(std::move(work)));
        // Takes the counts lane before the screen exists, so the exact count cannot finish early.
        // The optional lets the test free the lane midway with reset().
        std::optional<BusyReadLane> counting(std::in_place, testDatabase().counts());
        Session s(QStringLiteral("admin"));
        // The page arrives while the counts lane is still blocked, so showing the list does not
        // wait for the count.
        QCOMPARE(s.screen->model()->rowCount(), ProductPages::pageSize);
        QLabel* subtitle = s.screen->findChild<ScreenHeader*>(QStringLiteral("productsHeader"))
                               ->findChild<QLabel*>(QStringLiteral("headerSubtitle"));
        // 1100 products exceed the 1000 that can be stated without the exact count. The second
        // argument puts the actual text in the failure message.
        QTRY_VERIFY2(subtitle->text().startsWith(QStringLiteral("más de 1.000 productos · Stock de")),
                     qPrintable(subtitle->text()));
        counting.reset();
        QTRY_VERIFY2(subtitle->text().startsWith(QStringLiteral("1100 productos · Stock de")),
                     qPrintable(subtitle->text()));
        QCOMPARE(s.screen->listedCount(), 1100);
    }

    // The list holds a page; the subtitle counts every product listed, and
    // scrolling brings the rest.
    void aLongCatalogueIsListedByPages()
    {
        OpenDatabase db;
        seedCompany();
        // Three padded digits make the order by name equal the order of creation, "Producto 000"
        // to "Producto 129"; without them "Producto 10" would sort before "Producto 2". Every
        // second product is inactive and must be listed and counted all the same.
        for (int i = 0; i < 130; ++i)
            addProduct(QStringLiteral("Producto %1").arg(i, 3, 10, QLatin1Char('0')), {}, 1, 0, 0, i % 2 == 0);
        Session s(QStringLiteral("admin"));
        QCOMPARE(s.screen->model()->rowCount(), ProductPages::pageSize);
        auto* header = s.screen->findChild<ScreenHeader*>(QStringLiteral("productsHeader"));
        QTRY_VERIFY(header->findChild<QLabel*>(QStringLiteral("headerSubtitle"))->text().startsWith(
            QStringLiteral("130 productos")));
        QListView* list = s.screen->listView();
        while (s.screen->model()->rowCount() < 130) {
            const int before = s.screen->model()->rowCount();
            // Scrolls again on each retry, since a new page arrives later and moves the end of the
            // list. Growth past "before" ends the wait, and a timeout leaves the test, so the loop
            // cannot run forever.
            const auto scrolledToTheEnd = [&]() {
                list->scrollToBottom();
                return s.screen->model()->rowCount() > before;
            };
            QTRY_VERIFY(scrolledToTheEnd());
        }
        QCOMPARE(s.screen->model()->rowCount(), 130);
        // The last row holds the last name, so the pages were appended in order.
        QCOMPARE(s.screen->model()->productAt(129).name, QStringLiteral("Producto 129"));

        // A search shows its list from the top, wherever the list had been.
        QVERIFY(list->verticalScrollBar()->value() > 0);
        auto* search = s.screen->findChild<BarcodeSearchField*>(QStringLiteral("productSearch"));
        QSignalSpy loads(s.screen, &ProductsScreen::loaded);
        search->setText(QStringLiteral("producto 1"));
        emit search->submitted(QStringLiteral("producto 1"));
        QTRY_COMPARE(loads.count(), 1);
        // The "1" matches anywhere in the number, so the first hit is "Producto 001" and not
        // "Producto 100".
        QCOMPARE(s.screen->model()->productAt(0).name, QStringLiteral("Producto 001"));
        QCOMPARE(list->verticalScrollBar()->value(), 0);
    }
};

// Generates main() with the QApplication that widgets need. The .moc include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestProductsScreen)
#include "test_products_screen.moc"
