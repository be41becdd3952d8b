/*
 * Drives the point-of-sale screen with simulated keys, clicks and barcode scans and checks what
 * the user would see, what the cart holds and what reaches the database. A test builds a
 * PosSession, which bundles a seeded database, cart, company settings and sync, adjusts rows or
 * settings, then opens a PosScreen over it. Input goes in through the scan field, the grid, the
 * cart lines or a dialog, and the results are read back from the cart provider, from labels found
 * by object name, from the snack message and from SQL. Since much of the work finishes in the
 * event loop, checks wait with the QTRY macros first and use plain comparisons once the awaited
 * state is there. Data set up by SQL has to be in place before the step that reads it, so most
 * tests seed before opening the screen.
 */
#include "pos_test_fixture.h"

#include "data/customer_repo.h"
#include "data/product_repo.h"
#include "platform/printing.h"
#include "support/busy_read_lane.h"
#include "ui/checkout/after_sale_dialog.h"
#include "ui/checkout/checkout_dialog.h"
#include "ui/customers/customer_form.h"
#include "ui/pos/cart_lines.h"
#include "ui/pos/pos_screen.h"
#include "ui/pos/product_grid.h"
#include "ui/root/kalmora_app.h"
#include "ui/widgets/barcode_search_field.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QTabWidget>
#include <QPointer>
#include <QtTest>

namespace {

// Flattens the cart to "name xquantity" strings in line order, so one comparison covers products,
// quantities and order. QString::number drops trailing zeros: 3.5 gives "x3.5" and 5.0 gives "x5".
QStringList cartNames(const CartProvider& cart)
{
    QStringList names;
    for (const auto& l : cart.lines())
        names << l.product.name + QStringLiteral(" x") + QString::number(l.quantity);
    return names;
}

// Runs the external pdftotext tool, which has to be on the PATH. The "-" argument sends the text
// to standard output, and "-layout" keeps each printed row on one line. If the tool cannot start,
// the result is an empty string and the caller's text checks fail.
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // The output is complete only once the process has ended; the wait gives up after 20 seconds.
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Calls `seen` as each paint of `target` begins.
class PaintWatch : public QObject {
public:
    // The filter holds no reference to the target. Qt drops an event filter when the filter object
    // is destroyed, so a watch may go before the widget it watches, but whatever the callback
    // captures has to outlive the watch.
    PaintWatch(QWidget* target, std::function<void()> seen) : m_seen(std::move(seen)) { target->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_seen();
        // False lets the event go on to the widget; true would swallow the paint and nothing would
        // be drawn.
        return false;
    }

private:
    std::function<void()> m_seen;
};

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase and the _data function. Every
// test creates its own PosSession, so carts and settings do not carry over from one to the next;
// the queued print dialog answers are static, which is why tests that print clear them first.
class TestPosScreen : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the application-wide setup is done before
    // any screen exists.
    void initTestCase() { KalmoraApp::configure(); }

    // One touch on a category chip shows that category's products, the
    // search looks within it, "Todas" gives the whole catalogue back; the
    // chips come in Spanish order and the scan field keeps the keyboard.
    void categoryChipsFilterTheGrid()
    {
        PosSession s;
        ProductRepo repo(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId);
        const Category dairy = runTask(repo.addCategory(QStringLiteral("Lácteos")));
        const Category cleaning = runTask(repo.addCategory(QStringLiteral("Limpieza")));
        runTask(repo.addCategory(QStringLiteral("Abarrotes")));
        // scalar() serves here to run a plain UPDATE; the category is attached before the screen
        // opens, so the first load already sees it.
        s.db.scalar(QStringLiteral("UPDATE products SET category_id = ? WHERE id = ?"), {dairy.id, s.db.lecheId});
        // The soap has "leche" in its name but belongs to the cleaning category, so a dairy filter
        // that matched by words instead of by category would show it.
        const QString soap = s.db.addProduct({QStringLiteral("Jabón de leche"), QStringLiteral("7750009000011"), 2.0, 5});
        s.db.scalar(QStringLiteral("UPDATE products SET category_id = ? WHERE id = ?"), {cleaning.id, soap});

        PosScreen* pos = openPos(s);
        auto* grid = pos->findChild<QListView*>(QStringLiteral("posGrid"));
        // Reads the model afresh on each call, which lets QTRY_COMPARE poll it until the filtered
        // list arrives.
        auto names = [grid]() {
            QStringList list;
            for (int row = 0; row < grid->model()->rowCount(); ++row)
                list << grid->model()->index(row, 0).data(Qt::DisplayRole).toString();
            return list;
        };
        auto* row = pos->findChild<QWidget*>(QStringLiteral("posCategories"));
        QTRY_VERIFY(row->isVisible());
        QStringList chipTexts;
        QPushButton* dairyChip = nullptr;
        // The chip is found by its categoryId property, not its text, and its text is collected on
        // the way for the order check.
        for (QPushButton* chip : row->findChildren<QPushButton*>()) {
            chipTexts << chip->text();
            if (chip->property("categoryId").toString() == dairy.id)
                dairyChip = chip;
        }
        // The categories were added as Lácteos, Limpieza, Abarrotes, so insertion order would fail
        // here. Plain code point order would too: it puts "á" after "i" and so Limpieza before
        // Lácteos.
        QCOMPARE(chipTexts, (QStringList{"Todas", "Abarrotes", "Lácteos", "Limpieza"}));
        // The four seeded products and the soap make at least five; the number is kept to prove
        // later that the whole catalogue came back.
        const int all = grid->model()->rowCount();
        QVERIFY(all >= 5);

        QTest::mouseClick(dairyChip, Qt::LeftButton);
        QTRY_COMPARE(names(), QStringList{QStringLiteral("Leche Evaporada 400g")});
        QVERIFY(dairyChip->isChecked());
        QVERIFY(scanFocused(pos));
        // The search looks within the category: the soap is not a dairy.
        QTest::keyClicks(pos->scanField()->lineEdit(), QStringLiteral("jab"));
        QTRY_COMPARE(grid->model()->rowCount(), 0);
        // "Todas" with the same search finds it.
        QTest::mouseClick(row->findChild<QPushButton*>(QStringLiteral("posCategory_all")), Qt::LeftButton);
        QTRY_COMPARE(names(), QStringList{QStringLiteral("Jabón de leche")});
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_Escape);
        // Escape cleared the search while "Todas" stayed chosen, so neither filter is left and the
        // count equals the first one.
        QTRY_COMPARE(grid->model()->rowCount(), all);
    }

    void exactBarcodeWinsOverNamesThatContainIt()
    {
        PosSession s;
        // This product's name contains the barcode of the rice, so a search by name would match it
        // as well; only the rice may land in the cart.
        s.db.addProduct({QStringLiteral("Caja 7750001000011 surtida"), QStringLiteral("111"), 9.0, 5});
        PosScreen* pos = openPos(s);
        QTRY_VERIFY(scanFocused(pos));
        scan(pos, QStringLiteral("7750001000011"));
        QTRY_COMPARE(cartNames(*s.cart), QStringList{QStringLiteral("Arroz Costeno 1kg x1")});
        // The field has to be empty after a hit, or the next scan would be appended to this code.
        QCOMPARE(pos->scanField()->text(), QString());
        QVERIFY(scanFocused(pos));
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posCartTitle"))->text(), QStringLiteral("Carrito (1)"));
    }

    void inactiveProductsAreNeverShownOrSold()
    {
        PosSession s;
        // The product has stock and a price, so being inactive is the only thing that can keep it
        // off the screen.
        ProductSeed retired{QStringLiteral("Avena Retirada 500g"), QStringLiteral("7759999000017"), 3.0, 20};
        retired.active = false;
        s.db.addProduct(retired);
        PosScreen* pos = openPos(s);
        QStringList names;
        for (const Product& p : pos->products())
            names << p.name;
        // Four is the number of products in the seeded shop; a fifth would be the retired one.
        QCOMPARE(names.size(), 4);
        QVERIFY(!names.contains(retired.name));
        // Neither its words nor its barcode find it.
        scan(pos, QStringLiteral("avena"));
        QTRY_COMPARE(snackText(pos), QStringLiteral("No se encontró \"avena\""));
        scan(pos, retired.barcode);
        QTRY_COMPARE(snackText(pos), QStringLiteral("No se encontró \"7759999000017\""));
        // Both refusals have been shown by now, so neither scan still has an answer to come that
        // could add something.
        QVERIFY(s.cart->isEmpty());
    }

    void searchByNameAddsOneMatchOrShowsSeveral()
    {
        PosSession s;
        PosScreen* pos = openPos(s);
        // One product matches "leche", so the text search behaves like a scan and adds it
        // directly.
        scan(pos, QStringLiteral("leche"));
        QTRY_COMPARE(cartNames(*s.cart), QStringList{QStringLiteral("Leche Evaporada 400g x1")});

        scan(pos, QStringLiteral("1kg"));
        // Both the rice and the sugar have "1kg" in their names. With two candidates the grid
        // shows them for the user to choose, and the cart is left alone.
        QTRY_COMPARE(pos->products().size(), 2);

        // Scans are answered in order: once "zzz" has its answer, anything the
        // two matches of "1kg" would have added is in the cart.
        scan(pos, QStringLiteral("zzz"));
        QTRY_COMPARE(snackText(pos), QStringLiteral("No se encontró \"zzz\""));
        QCOMPARE(cartNames(*s.cart), QStringList{QStringLiteral("Leche Evaporada 400g x1")});
    }

    void outOfStockIsRefusedWithTheStock()
    {
        PosSession s;
        PosScreen* pos = openPos(s);
        scan(pos, QStringLiteral("7750001000042"));
        QTRY_COMPARE(snackText(pos), QStringLiteral("Stock insuficiente de \"Aceite Vegetal 1L\" (disponible: 0)"));
        QVERIFY(s.cart->isEmpty());

        // Its tile cannot be chosen: clicking it adds nothing.
        auto* grid = pos->findChild<QListView*>(QStringLiteral("posGrid"));
        // The row is looked up by name in products(); the same index is then used on the grid's
        // model, as the two lists run in parallel.
        int row = -1;
        for (int i = 0; i < pos->products().size(); ++i) {
            if (pos->products()[i].name.startsWith(QStringLiteral("Aceite")))
                row = i;
        }
        QVERIFY(row >= 0);
        const QModelIndex index = grid->model()->index(row, 0);
        // Without the enabled flag the view neither selects nor activates the item, which is what
        // makes the click below harmless.
        QVERIFY(!(grid->model()->flags(index) & Qt::ItemIsEnabled));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        QVERIFY(s.cart->isEmpty());

        // A tile with stock adds its product and gives the focus back; the
        // click on the empty tile before it added nothing meanwhile.
        const QModelIndex arroz = grid->model()->index(1, 0);
        // Confirms that row 1 really is the rice before clicking it, so a change in the list order
        // fails here and not as a puzzling cart.
        QCOMPARE(pos->products()[1].name, QStringLiteral("Arroz Costeno 1kg"));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(arroz).center());
        // Waiting for this add also gives the earlier click on the sold-out tile time to show any
        // late effect; the exact list on the next line rules that out.
        QTRY_COMPARE(s.cart->count(), 1);
        QCOMPARE(cartNames(*s.cart), QStringList{QStringLiteral("Arroz Costeno 1kg x1")});
        QVERIFY(scanFocused(pos));
    }

    void threeFastKeysSendOneSearch()
    {
        PosSession s;
        PosScreen* pos = openPos(s);
        // Opening the screen has already sent requests, so the test compares against this number
        // and not against zero.
        const int before = pos->requestCounter();
        // The keys restart one timer of 250 ms; only its end sends the search.
        auto* debounce = pos->findChild<QTimer*>(QStringLiteral("posSearchDebounce"));
        QVERIFY(debounce);
        // The spy has to be attached before the first key, or a timeout could pass uncounted.
        QSignalSpy fired(debounce, &QTimer::timeout);
        QTest::keyClicks(pos->scanField()->lineEdit(), QStringLiteral("azu"));
        QVERIFY(debounce->isActive());
        QCOMPARE(debounce->interval(), PosScreen::debounceMs);
        // Still unchanged right after typing: the keys alone send nothing.
        QCOMPARE(pos->requestCounter(), before);
        QTRY_COMPARE(fired.count(), 1);
        QTRY_COMPARE(pos->requestCounter(), before + 1);
        QTRY_COMPARE(pos->products().size(), 1);
        QCOMPARE(pos->products()[0].name, QStringLiteral("Azucar Rubia 1kg"));
        // Nothing more is pending: one search for the three keys.
        QVERIFY(!debounce->isActive());
        // Checked again after the answer has arrived, to show that the first and second keys left
        // no timeout or request of their own behind.
        QCOMPARE(fired.count(), 1);
        QCOMPARE(pos->requestCounter(), before + 1);

        // Escape clears the field and the whole catalogue comes back.
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_Escape);
        QCOMPARE(pos->scanField()->text(), QString());
        // The four seeded products are back, so clearing the field also runs a new load and does
        // not just empty the text.
        QTRY_COMPARE(pos->products().size(), 4);
    }

    // Supplies the rows for discountEntries, which Qt Test runs once per row. Each amount applies
    // to a sale of 80.00, so 10% is 8.00 and 12,5 % is 10.00.
    void discountEntries_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::newRow("comma decimal") << QStringLiteral("5,5") << 5.5;
        QTest::newRow("letters") << QStringLiteral("abc") << 0.0;
        // An amount over the sale is brought down to the gross total of 80.00, so the total can
        // reach zero but not go below it.
        QTest::newRow("above the gross total") << QStringLiteral("1000") << 80.0;
        QTest::newRow("negative") << QStringLiteral("-3") << 0.0;
        // 0.115 is rounded to whole cents as it is entered and becomes 0.12, so the cart holds a
        // value that can be shown and printed exactly.
        QTest::newRow("sub-cent, rounded on entry") << QStringLiteral("0,115") << 0.12;
        QTest::newRow("percent") << QStringLiteral("10%") << 8.0;
        QTest::newRow("percent with a comma and a blank") << QStringLiteral("12,5 %") << 10.0;
        // Unlike an amount that is too large, a percent above 100 is not cut down to the maximum:
        // it leaves no discount at all.
        QTest::newRow("percent above 100") << QStringLiteral("150%") << 0.0;
    }

    void discountEntries()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        PosSession s;
        s.db.addProduct({QStringLiteral("Olla grande"), QStringLiteral("880"), 80.0, 5});
        PosScreen* pos = openPos(s);
        scan(pos, QStringLiteral("880"));
        // The discount is worked out against the gross total, so the dialog must not open before
        // the product is in the cart.
        QTRY_COMPARE(s.cart->grossTotal(), 80.0);
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_F4);
        QDialog* dialog = waitDialog(QStringLiteral("posDiscountDialog"));
        QVERIFY(dialog);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("posDiscountField"));
        // The field has to take the focus by itself; the cashier types right after F4 without
        // touching the mouse.
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(!dialogShown(QStringLiteral("posDiscountDialog")));
        QTRY_COMPARE(s.cart->discount(), stored);
        QTRY_VERIFY(scanFocused(pos));
        auto* row = pos->findChild<QWidget*>(QStringLiteral("posDiscountRow"));
        // The discount row is shown only when there is something to subtract, so entries stored as
        // 0.0 keep it hidden.
        QCOMPARE(row->isVisible(), stored > 0);
        // The labels are checked for one row of the table only: 80.00 less 5.50 leaves 74.50.
        if (stored == 5.5) {
            QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posDiscount"))->text(), QStringLiteral("- S/ 5.50"));
            QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posTotal"))->text(), QStringLiteral("S/ 74.50"));
        }
    }

    // A seller's discount stops at the company's limit, typed as an amount
    // or as a percent; the refusal says the limit and changes nothing.
    void sellerDiscountStopsAtTheLimit()
    {
        PosSession s(SeededDatabase::Role::Seller);
        s.db.setCompanyColumn(QStringLiteral("perm_seller_max_discount"), 10);
        // The database change does nothing for the running session until the company is read
        // again.
        s.reloadCompany();
        s.db.addProduct({QStringLiteral("Olla grande"), QStringLiteral("880"), 80.0, 5});
        PosScreen* pos = openPos(s);
        scan(pos, QStringLiteral("880"));
        QTRY_COMPARE(s.cart->grossTotal(), 80.0);
        // Opens the dialog by its button, replaces the text, accepts and waits for the end. The
        // test macros leave by a plain return, so a lambda that uses them has to return void.
        auto typeDiscount = [&](const QString& typed) {
            QTRY_VERIFY(scanFocused(pos));
            pos->findChild<QPushButton*>(QStringLiteral("posDiscountButton"))->click();
            QDialog* dialog = waitDialog(QStringLiteral("posDiscountDialog"));
            QVERIFY(dialog);
            // A QPointer turns null when its object is destroyed, so the wait at the end covers
            // deletion and not just hiding. It also keeps the next call from finding the old
            // dialog under the same name.
            const QPointer<QDialog> open(dialog);
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("posDiscountField"));
            field->clear();
            QTest::keyClicks(field, typed);
            QTest::keyClick(field, Qt::Key_Return);
            QTRY_VERIFY(!open); // the screen is done with it
        };
        typeDiscount(QStringLiteral("8.01"));
        // 10% of 80.00 is 8.00, so 8.01 is the smallest amount over the limit; the message states
        // the limit both as a percent and in money.
        QTRY_COMPARE(snackText(pos), QStringLiteral("El descuento máximo que puedes dar es 10% (S/ 8.00)."));
        QCOMPARE(s.cart->discount(), 0.0);
        typeDiscount(QStringLiteral("11%"));
        // 11% would be 8.80. Together with the 10% accepted below, this shows that the limit
        // itself is allowed and anything above it is not.
        QCOMPARE(s.cart->discount(), 0.0);
        typeDiscount(QStringLiteral("10%"));
        QTRY_COMPARE(s.cart->discount(), 8.0);

        // A limit of zero means no discounts whatsoever and has its own message, without a figure.
        s.db.setCompanyColumn(QStringLiteral("perm_seller_max_discount"), 0);
        s.reloadCompany();
        typeDiscount(QStringLiteral("1"));
        QTRY_COMPARE(snackText(pos), QStringLiteral("Tu usuario no puede dar descuentos."));
        // The 8.00 granted under the earlier limit survives both the lowered limit and the refused
        // entry.
        QCOMPARE(s.cart->discount(), 8.0);
    }

    // The limit holds over a line's own discount and the sale's together:
    // 10 % of 80.00 is 8.00, whatever part of it each one took.
    void sellerLimitCountsLineAndSaleDiscountsTogether()
    {
        PosSession s(SeededDatabase::Role::Seller);
        s.db.setCompanyColumn(QStringLiteral("perm_seller_max_discount"), 10);
        s.reloadCompany();
        s.db.addProduct({QStringLiteral("Olla grande"), QStringLiteral("880"), 80.0, 5});
        PosScreen* pos = openPos(s);
        scan(pos, QStringLiteral("880"));
        QTRY_COMPARE(s.cart->grossTotal(), 80.0);
        auto* view = pos->findChild<QListView*>(QStringLiteral("posCartLines"));
        // Types into either discount dialog. Both name their input posDiscountField, so only the
        // way of opening them differs.
        auto type = [&](const QString& dialogName, const QString& typed) {
            QTRY_VERIFY(scanFocused(pos));
            if (dialogName == QLatin1String("posLineDiscountDialog")) {
                // The cart lines are painted by a delegate, so there is no button to find; the
                // click goes to the centre of the rectangle the delegate reports for its discount
                // area.
                const QRect row = view->visualRect(view->model()->index(0, 0));
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CartLineDelegate::discountRect(row).center());
            } else {
                pos->findChild<QPushButton*>(QStringLiteral("posDiscountButton"))->click();
            }
            QDialog* dialog = waitDialog(dialogName);
            QVERIFY(dialog);
            const QPointer<QDialog> open(dialog);
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("posDiscountField"));
            field->clear();
            QTest::keyClicks(field, typed);
            QTest::keyClick(field, Qt::Key_Return);
            QTRY_VERIFY(!open);
        };
        type(QStringLiteral("posLineDiscountDialog"), QStringLiteral("5%"));
        // 5% of 80.00 is 4.00, that is 400 cents, which uses up half of the 8.00 allowed.
        QTRY_COMPARE(s.cart->lineDiscountCents().cents(), 400);
        type(QStringLiteral("posDiscountDialog"), QStringLiteral("4.01"));
        // 4.00 on the line and 4.01 on the sale make 8.01, one cent too many. The message names
        // the 4.00 that is left, not the full limit.
        QTRY_COMPARE(snackText(pos), QStringLiteral("El descuento máximo que puedes dar es 10% de la venta: quedan "
                                                    "S/ 4.00 con los otros descuentos."));
        QCOMPARE(s.cart->discount(), 0.0);
        type(QStringLiteral("posDiscountDialog"), QStringLiteral("4"));
        // 4.00 and 4.00 reach the limit of 8.00 exactly, which is accepted.
        QTRY_COMPARE(s.cart->discount(), 4.0);
        // Now the line may not take more than it has.
        type(QStringLiteral("posLineDiscountDialog"), QStringLiteral("6%"));
        // 6% on the line would be 4.80, and with the sale's 4.00 that makes 8.80. The refusal has
        // to leave the line at its former 5%.
        QTRY_VERIFY(snackText(pos).startsWith(QStringLiteral("El descuento máximo que puedes dar es 10%")));
        QCOMPARE(s.cart->lineOf(s.cart->lines().first().product.id)->discountPercent, 5.0);
        // The label adds up both kinds of discount, 4.00 and 4.00, and the total is 80.00 less
        // 8.00.
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posDiscount"))->text(), QStringLiteral("- S/ 8.00"));
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posTotal"))->text(), QStringLiteral("S/ 72.00"));
    }

    // A quantity typed before the code, with either decimal mark; a line
    // may reach the stock exactly, not one unit more; "0*" is no quantity,
    // so the whole text is looked up.
    void quantityPrefixes()
    {
        PosSession s;
        PosScreen* pos = openPos(s);
        scan(pos, QStringLiteral("3,5*7750001000011"));
        // The decimal comma is read as 3.5 units.
        QTRY_COMPARE(cartNames(*s.cart), QStringList{QStringLiteral("Arroz Costeno 1kg x3.5")});
        scan(pos, QStringLiteral("1.5*7750001000011"));
        // The second scan adds to the existing line: 3.5 and 1.5 make 5, still in one line.
        QTRY_COMPARE(cartNames(*s.cart), QStringList{QStringLiteral("Arroz Costeno 1kg x5")});

        s.cart->clear();
        scan(pos, QStringLiteral("3*7750001000035")); // leche: stock 3
        QTRY_COMPARE(s.cart->count(), 1);
        QCOMPARE(s.cart->lines().first().quantity, 3.0);
        // The line already holds all three units, so the plain scan asks for a fourth. The stock
        // check therefore counts what is in the cart and not just the quantity scanned.
        scan(pos, QStringLiteral("7750001000035"));
        QTRY_VERIFY(snackText(pos).startsWith(QStringLiteral("Stock insuficiente")));
        QCOMPARE(s.cart->lines().first().quantity, 3.0);

        s.cart->clear();
        // The message quotes the whole text, prefix included, which shows that it was searched as
        // it stood and not cut at the asterisk.
        scan(pos, QStringLiteral("0*7750001000011"));
        QTRY_COMPARE(snackText(pos), QStringLiteral("No se encontró \"0*7750001000011\""));
        QVERIFY(s.cart->isEmpty());
    }

    // Bread sold by the unit: no stock figure, never "Agotado", any quantity.
    void aProductWithoutStockControlIsAlwaysForSale()
    {
        PosSession s;
        // The stock is 0 on purpose: with stock control on, this product would be refused like the
        // sold-out oil.
        const QString id = s.db.addProduct({QStringLiteral("Pan francés"), QStringLiteral("555"), 0.20, 0});
        s.db.scalar(QStringLiteral("UPDATE products SET stock_control = 0 WHERE id = ?"), {id});
        PosScreen* pos = openPos(s);
        QTRY_VERIFY(!pos->products().isEmpty());
        int row = -1;
        for (int i = 0; i < pos->products().size(); ++i)
            if (pos->products()[i].id == id)
                row = i;
        QVERIFY(row >= 0);
        auto* grid = pos->findChild<QListView*>(QStringLiteral("posGrid"));
        // The opposite of the sold-out tile: the item is enabled although its stock figure is 0.
        QVERIFY(grid->model()->flags(grid->model()->index(row, 0)) & Qt::ItemIsEnabled);
        QCOMPARE(ProductTileDelegate::stockText(pos->products()[row]), QStringLiteral("Disponible"));
        scan(pos, QStringLiteral("12*555"));
        QTRY_COMPARE(cartNames(*s.cart), QStringList{QStringLiteral("Pan francés x12")});
    }

    void totalsShowTheTaxBreakdown()
    {
        PosSession s;
        s.db.addProduct({QStringLiteral("Cien"), QStringLiteral("100"), 100.0, 5});
        PosScreen* pos = openPos(s);
        scan(pos, QStringLiteral("100"));
        QTRY_COMPARE(s.cart->count(), 1);
        // The price includes the tax, so the base is 100.00 / 1.18 = 84.75 and the tax is the
        // remaining 15.25.
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posBase"))->text(), QStringLiteral("S/ 84.75"));
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posTaxLabel"))->text(), QStringLiteral("IGV 18%"));
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posTax"))->text(), QStringLiteral("S/ 15.25"));
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posTotal"))->text(), QStringLiteral("S/ 100.00"));

        s.db.setCompanyColumn(QStringLiteral("prices_include_tax"), 0);
        s.reloadCompany();
        // The same price now counts as the base, so 18.00 is added on top. The cart was not
        // touched: reloading the company is enough to refresh the labels, which are read without
        // waiting.
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posBase"))->text(), QStringLiteral("S/ 100.00"));
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posTotal"))->text(), QStringLiteral("S/ 118.00"));

        // The rate as stored, not rounded to a whole percent.
        s.db.setCompanyColumn(QStringLiteral("tax_rate"), 10.5);
        s.reloadCompany();
        // The label keeps the decimal, and the total follows the stored rate: 100.00 and 10.50.
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posTaxLabel"))->text(), QStringLiteral("IGV 10.5%"));
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posTotal"))->text(), QStringLiteral("S/ 110.50"));
    }

    void sellerWithoutWholesaleKeepsPublicPrices()
    {
        PosSession s;
        s.db.setCompanyColumn(QStringLiteral("perm_seller_wholesale_sales"), 0);
        s.reloadCompany();
        PosScreen* pos = openPos(s);
        // isHidden() tests the widget's own hidden state. A false isVisible() could also come from
        // a parent that is not shown.
        QVERIFY(pos->findChild<QWidget*>(QStringLiteral("posPriceMode"))->isHidden());
        scan(pos, QStringLiteral("7750001000028"));
        QTRY_COMPARE(s.cart->count(), 1);

        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_F6);
        QDialog* picker = waitDialog(QStringLiteral("customerPicker"));
        QVERIFY(picker);
        auto* search = picker->findChild<QLineEdit*>(QStringLiteral("customerPickerSearch"));
        QTest::keyClicks(search, QStringLiteral("Distrib"));
        auto* list = picker->findChild<QListView*>(QStringLiteral("customerPickerList"));
        // Waits until the search has narrowed the list to one customer, so that Return cannot pick
        // another one.
        QTRY_COMPARE(list->model()->rowCount(), 1);
        QTest::keyClick(search, Qt::Key_Return);
        QTRY_VERIFY(s.cart->customer().has_value());
        QCOMPARE(s.cart->customer()->name, QStringLiteral("Distribuidora Lima"));
        // The customer is wholesale, but the permission decides: the customer is attached and the
        // price mode stays public.
        QVERIFY(!s.cart->wholesale());
        // 3.80 is the public price of the sugar; its wholesale price is 3.50, as the
        // administrator's test shows.
        QCOMPARE(s.cart->lines()[0].unitPrice, 3.80);
        QCOMPARE(snackText(pos), QStringLiteral("Cliente mayorista, pero tu rol no puede vender al por mayor: se "
                                                "mantienen precios al público."));
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posCustomerName"))->text(),
                 QStringLiteral("Distribuidora Lima"));
        QVERIFY(scanFocused(pos));
    }

    // A customer not yet registered is created from the picker, from what
    // was searched, and goes straight into the cart.
    void thePickerCreatesTheCustomer()
    {
        PosSession s;
        PosScreen* pos = openPos(s);
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_F6);
        // Closed, the picker deletes itself: held by a guarded pointer.
        QPointer<QDialog> picker = waitDialog(QStringLiteral("customerPicker"));
        QVERIFY(picker);
        auto* search = picker->findChild<QLineEdit*>(QStringLiteral("customerPickerSearch"));
        QTest::keyClicks(search, QStringLiteral("71234567"));
        // The empty page appears only after the search has been answered, so the form is opened
        // for a number known to have no match.
        QTRY_VERIFY(picker->findChild<QWidget*>(QStringLiteral("customerPickerEmpty"))->isVisible());
        picker->findChild<QPushButton*>(QStringLiteral("customerPickerNew"))->click();
        auto* form = qobject_cast<CustomerForm*>(waitDialog(QStringLiteral("customerForm")));
        QVERIFY(form);
        // The searched number is carried over into the form, so the cashier does not type it
        // twice.
        QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("docNumberEdit"))->text(), QStringLiteral("71234567"));
        QCOMPARE(form->findChild<QComboBox*>(QStringLiteral("docTypeCombo"))->currentText(), QStringLiteral("DNI"));
        auto* name = form->findChild<QLineEdit*>(QStringLiteral("nameEdit"));
        name->setText(QStringLiteral("Rosa Huamán"));
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(s.cart->customer().has_value());
        QCOMPARE(s.cart->customer()->name, QStringLiteral("Rosa Huamán"));
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posCustomerName"))->text(), QStringLiteral("Rosa Huamán"));
        // Reads the customer back through a separate repository, to show that it was stored and
        // not merely placed in the cart.
        const QList<Customer> stored = runTask(CustomerRepo(testDatabase(), s.auth->company()->id).search(QStringLiteral("71234567")));
        QCOMPARE(stored.size(), 1);
        // The cart has to hold the stored customer's id, since a sale recorded later refers to it.
        QCOMPARE(stored.first().id, s.cart->customer()->id);
        // Either state is fine: the picker may already be deleted, which makes the pointer null,
        // or only hidden and about to go.
        QTRY_VERIFY(!picker || !picker->isVisible());
    }

    void administratorSwitchesThePriceMode()
    {
        PosSession s(SeededDatabase::Role::Admin);
        PosScreen* pos = openPos(s);
        scan(pos, QStringLiteral("7750001000028"));
        QTRY_COMPARE(s.cart->count(), 1);
        auto* wholesale = pos->findChild<QPushButton*>(QStringLiteral("posModeWholesale"));
        QVERIFY(wholesale->isVisible());
        // click() runs the button's handlers before it returns, so the mode and the new price can
        // be checked at once.
        wholesale->click();
        QVERIFY(s.cart->wholesale());
        // Switching reprices the lines already in the cart, from 3.80 to 3.50, and not only those
        // added later.
        QCOMPARE(s.cart->lines()[0].unitPrice, 3.50);
        QVERIFY(scanFocused(pos));
    }

    void narrowWindowShowsTwoTabs()
    {
        PosSession s;
        // The layout changes at 700 pixels: 699 is the widest window with tabs and 700 the
        // narrowest without.
        PosScreen* pos = openPos(s, 699);
        auto* tabs = pos->findChild<QTabWidget*>(QStringLiteral("posTabs"));
        QVERIFY(tabs->isVisible());
        QCOMPARE(tabs->tabText(0), QStringLiteral("Productos"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Carrito"));
        QVERIFY(!pos->findChild<QWidget*>(QStringLiteral("posHeader"))->isVisible());
        // Crosses the limit in both directions, as the panels have to move out of the tabs and
        // back into them.
        pos->resize(700, 720);
        QTRY_VERIFY(!tabs->isVisible());
        QVERIFY(pos->findChild<QWidget*>(QStringLiteral("posCartPanel"))->isVisible());
        QVERIFY(pos->findChild<QWidget*>(QStringLiteral("posHeader"))->isVisible());
        pos->resize(699, 720);
        QTRY_VERIFY(tabs->isVisible());
        // Still two tabs after the round trip, so returning to the narrow layout does not add the
        // pages again.
        QCOMPARE(tabs->count(), 2);
    }

    // Opened inside a window already up, as after sign-in: the screen's
    // first frame has the catalogue's loading page, and the tiles come in a
    // later frame, drawn once, at the width they settle at.
    void openingPaintsTheScreenThenTheTilesOnce()
    {
        PosSession s;
        // Declared after the session, so it is destroyed first and takes the screen with it while
        // the cart and the other objects handed to the screen still exist.
        QWidget window;
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A child created after its parent was shown stays hidden until show(), which leaves time
        // to attach the watches before the first frame.
        auto* pos = new PosScreen(*s.auth, *s.cart, *s.sync, s.facturacion, *s.queue, &window);
        pos->resize(window.size());
        auto* grid = pos->findChild<QListView*>(QStringLiteral("posGrid"));
        auto* loading = pos->findChild<QWidget*>(QStringLiteral("posLoading"));
        auto* tiles = qobject_cast<ProductTileDelegate*>(grid->itemDelegate());
        QVERIFY(tiles);
        QStringList frames;
        QList<int> paintedWidths;
        // The two callbacks write to one list, so the list gives the order of the frames as well
        // as their number.
        PaintWatch loadingWatch(loading, [&] { frames << QStringLiteral("loading"); });
        PaintWatch gridWatch(grid->viewport(), [&] {
            frames << QStringLiteral("tiles");
            paintedWidths << tiles->tileWidth();
        });
        pos->show();
        QTRY_VERIFY(!paintedWidths.isEmpty());
        // Waiting for the first paint is not enough: a second one caused by a late layout would
        // come afterwards, and this pause lets it show up in the list.
        QTest::qWait(200); // every later layout and paint
        QVERIFY(grid->model()->rowCount() > 0);
        // Exactly one entry of each kind: a repeated paint, or tiles before the loading page,
        // would change the list.
        QCOMPARE(frames, QStringList({QStringLiteral("loading"), QStringLiteral("tiles")}));
        const int settled = tiles->tileWidth();
        // The width recorded as the paint began equals the final one, so the tiles were not drawn
        // at a provisional width and then moved.
        QCOMPARE(paintedWidths.first(), settled);
        QCOMPARE(grid->visualRect(grid->model()->index(0, 0)).width(), settled);
    }

    // The tile delegate keeps the texts and shapes it has drawn, keyed by
    // what they show: a tile drawn from them, after other products and
    // another width, is the tile a delegate that kept nothing draws.
    void keptTileTextsDrawWhatAFreshDelegateDraws()
    {
        PosSession s;
        PosScreen* pos = openPos(s);
        auto* grid = pos->findChild<QListView*>(QStringLiteral("posGrid"));
        auto* kept = qobject_cast<ProductTileDelegate*>(grid->itemDelegate());
        QVERIFY(kept);
        QVERIFY(grid->model()->rowCount() >= 2);
        // The fresh delegates below are used as constructed, so the screen's delegate needs the
        // matching wholesale setting or the images would differ for a reason that has nothing to
        // do with the kept texts.
        kept->setShowWholesale(true);
        // Paints one tile off screen with the grid's own style and font, so two delegates given
        // the same row and width can be compared pixel by pixel.
        const auto tile = [grid](const ProductTileDelegate& delegate, int row, int width) {
            QImage image(width, ProductTileDelegate::tileHeight, QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined contents; without the fill, pixels the delegate does not
            // touch could differ between two images.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.initFrom(grid->viewport());
            option.font = grid->font();
            option.rect = image.rect();
            delegate.paint(&painter, option, grid->model()->index(row, 0));
            return image;
        };
        // Names wrap differently at the two widths.
        const QList<QPair<int, int>> draws{{0, 170}, {1, 170}, {0, 110}, {1, 110}, {0, 170}};
        // The final pair repeats the first one, so that tile is drawn when the delegate has
        // already met its texts, with another product and another width in between.
        for (const auto& [row, width] : draws) {
            const QImage fromKept = tile(*kept, row, width);
            // Constructed inside the loop so that it has drawn nothing before and has to work out
            // every text and shape again.
            const ProductTileDelegate fresh;
            QVERIFY2(fromKept == tile(fresh, row, width),
                     qPrintable(QStringLiteral("row %1 at %2").arg(row).arg(width)));
        }
    }

    void cartLineButtonsChangeTheQuantity()
    {
        PosSession s;
        PosScreen* pos = openPos(s);
        scan(pos, QStringLiteral("7750001000035")); // leche, stock 3
        QTRY_COMPARE(s.cart->count(), 1);
        auto* lines = pos->findChild<QListView*>(QStringLiteral("posCartLines"));
        const QRect row = lines->visualRect(lines->model()->index(0, 0));
        const QPoint plus = CartLineDelegate::plusRect(row).center();
        // The scan put one unit in the cart, so two clicks bring the line to 3, which is all the
        // stock there is.
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, plus);
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, plus);
        QTRY_COMPARE(s.cart->lines()[0].quantity, 3.0);
        // A fourth unit is refused and the quantity stays at 3; a click on the button is held to
        // the same stock rule as a scan.
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, plus);
        QTRY_COMPARE(snackText(pos), QStringLiteral("Stock insuficiente"));
        QCOMPARE(s.cart->lines()[0].quantity, 3.0);
        // Three clicks take the line from 3 to 0, and a line at zero is removed from the cart
        // instead of being kept with no quantity.
        const QPoint minus = CartLineDelegate::minusRect(row).center();
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, minus);
        QTRY_VERIFY(s.cart->isEmpty());
        QVERIFY(pos->findChild<QWidget*>(QStringLiteral("posCartEmpty"))->isVisible());
        // An empty cart has nothing to charge, so checkout cannot be started.
        QVERIFY(!pos->findChild<QPushButton*>(QStringLiteral("posCheckoutButton"))->isEnabled());
    }

    // scan, scan, F2, Enter: a cash nota de venta without the mouse, then
    // Enter again prints the receipt.
    void keyboardOnlyCashSale()
    {
        PosSession s;
        PosScreen* pos = openPos(s);
        scan(pos, QStringLiteral("7750001000011"));
        QTRY_COMPARE(s.cart->count(), 1);
        scan(pos, QStringLiteral("7750001000028"));
        QTRY_COMPARE(s.cart->count(), 2);
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_F2);
        auto* checkout = waitDialog<CheckoutDialog>(QStringLiteral("checkoutDialog"));
        QVERIFY(checkout);
        auto* received = checkout->findChild<QLineEdit*>(QStringLiteral("checkoutReceived"));
        QTRY_VERIFY(received->hasFocus());
        // The received amount opens filled in with the total, here 3.80 for the sugar and 4.50 for
        // the rice, so paying the exact sum takes just Return.
        QCOMPARE(received->text(), QStringLiteral("8.30"));
        QTest::keyClick(received, Qt::Key_Return);

        auto* after = waitDialog<AfterSaleDialog>(QStringLiteral("afterSaleDialog"));
        QVERIFY(after);
        QCOMPARE(after->findChild<QLabel*>(QStringLiteral("afterSaleTitle"))->text(),
                 QStringLiteral("Venta NV01-00000001 registrada"));
        QCOMPARE(after->findChild<QLabel*>(QStringLiteral("afterSaleText"))->text(), QStringLiteral("Total: S/ 8.30"));
        QCOMPARE(after->findChild<QPushButton*>(QStringLiteral("afterSalePrint"))->text(),
                 QStringLiteral("Imprimir nota de venta"));
        QVERIFY(s.cart->isEmpty());
        // One unit of each product has left the stock; the dialog appears after the sale is
        // recorded, so the database can be read without waiting.
        QCOMPARE(s.db.stockOf(s.db.arrozId), 49.0);
        QCOMPARE(s.db.stockOf(s.db.azucarId), 39.0);
        // SQLite joins the columns as text, so the stored total reads 8.3 and not 8.30.
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT payment_method || ' ' || total FROM sales")).toString(),
                 QStringLiteral("Efectivo 8.3"));
        // The sale took number 1, so the session's company already carries 2 for the next receipt.
        QCOMPARE(s.auth->company()->receiptNextNumber, 2);
        // The sale, its payment, 2 items, 2 stocks, 2 movements: the receipt
        // counter is this computer's own and the company row is not queued.
        QTRY_COMPARE(s.sync->pending(), 8);

        // Enter prints (no printer named: the system dialog, answered here).
        const QString pdf = s.db.file(QStringLiteral("ticket.pdf"));
        // Answers are queued, so leftovers are dropped first. The new one has to be set before
        // Return, or the print dialog would stay open with nobody to answer it.
        Printing::clearDialogAnswers();
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(pdf));
        QTest::keyClick(after, Qt::Key_Return);
        // The file can exist before it is fully written, so its text is read only after printing()
        // has gone back to false.
        QTRY_VERIFY(QFile::exists(pdf));
        QTRY_VERIFY(!after->printing());
        // Printing does not close the dialog; it stays until Escape.
        QVERIFY(after->isVisible());
        QVERIFY(pdfText(pdf).contains(QStringLiteral("NV01-00000001")));

        QTest::keyClick(after, Qt::Key_Escape);
        QTRY_VERIFY(!dialogShown(QStringLiteral("afterSaleDialog")));
        QTRY_VERIFY(scanFocused(pos));
    }

    // The next customer's scan while the after-sale dialog is open: its
    // Return prints nothing, the dialog closes and the code lands in the
    // next cart.
    void aScanDuringTheAfterSaleDialogGoesToTheNextCart()
    {
        PosSession s;
        PosScreen* pos = openPos(s);
        scan(pos, QStringLiteral("7750001000011"));
        QTRY_COMPARE(s.cart->count(), 1);
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_F2);
        auto* checkout = waitDialog<CheckoutDialog>(QStringLiteral("checkoutDialog"));
        QVERIFY(checkout);
        auto* received = checkout->findChild<QLineEdit*>(QStringLiteral("checkoutReceived"));
        QTRY_VERIFY(received->hasFocus());
        QTest::keyClick(received, Qt::Key_Return);
        auto* after = waitDialog<AfterSaleDialog>(QStringLiteral("afterSaleDialog"));
        QVERIFY(after);
        QTRY_VERIFY(s.cart->isEmpty());

        const QString pdf = s.db.file(QStringLiteral("ticket.pdf"));
        Printing::clearDialogAnswers();
        // An answer is ready although no printing is expected: if the scan's Return did print, the
        // file would appear and the check below would catch it.
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(pdf));
        QWidget* focused = after->focusWidget() ? after->focusWidget() : after;
        QCOMPARE(focused->objectName(), QStringLiteral("afterSalePrint")); // where a scanner types
        // A scanner acts as a keyboard, sending the digits and then Return to whichever widget has
        // the focus. Return alone on this button would print, so the dialog has to tell a scan
        // from a key press.
        QTest::keyClicks(focused, QStringLiteral("7750001000028"));
        QTest::keyClick(focused, Qt::Key_Return);
        QTRY_VERIFY(!dialogShown(QStringLiteral("afterSaleDialog")));
        QTRY_COMPARE(cartNames(*s.cart), QStringList{QStringLiteral("Azucar Rubia 1kg x1")});
        // Checked after the code has reached the cart, when the Return has long been handled.
        QVERIFY(!QFile::exists(pdf));
        QTRY_VERIFY(scanFocused(pos));
        // The queued answer was not used; left in place, it would answer the print dialog of a
        // later test.
        Printing::clearDialogAnswers();
    }

    // 0.99 + 2 x 3.50 + 10.00 with a discount typed "0,115", paid with 20:
    // checkout, the after-sale dialog and the printed receipt show the same
    // change, and the receipt adds up.
    void subCentDiscountSaleShowsOneChangeEverywhere()
    {
        PosSession s;
        s.db.addProduct({QStringLiteral("Chicle"), QStringLiteral("901"), 0.99, 10});
        s.db.addProduct({QStringLiteral("Galleta"), QStringLiteral("902"), 3.50, 10});
        s.db.addProduct({QStringLiteral("Queso"), QStringLiteral("903"), 10.00, 10});
        PosScreen* pos = openPos(s);
        for (const char* code : {"901", "902", "902", "903"})
            scan(pos, QString::fromLatin1(code));
        // 0.99 + 7.00 + 10.00 = 17.99; scanning 902 twice makes two units. All four scans have to
        // be in before the discount is typed.
        QTRY_COMPARE(s.cart->grossTotal(), 17.99);
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_F4);
        QDialog* discount = waitDialog(QStringLiteral("posDiscountDialog"));
        QVERIFY(discount);
        QTest::keyClicks(discount->findChild<QLineEdit*>(QStringLiteral("posDiscountField")), QStringLiteral("0,115"));
        QTest::keyClick(discount->findChild<QLineEdit*>(QStringLiteral("posDiscountField")), Qt::Key_Return);
        QTRY_VERIFY(!dialogShown(QStringLiteral("posDiscountDialog")));
        QTRY_COMPARE(pos->findChild<QLabel*>(QStringLiteral("posDiscount"))->text(), QStringLiteral("- S/ 0.12"));
        // 17.99 less 0.12 is 17.87. The base is 17.87 / 1.18 = 15.14 and the tax is 2.73, and
        // these two rounded figures add up to the total again.
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posBase"))->text(), QStringLiteral("S/ 15.14"));
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posTax"))->text(), QStringLiteral("S/ 2.73"));
        QCOMPARE(pos->findChild<QLabel*>(QStringLiteral("posTotal"))->text(), QStringLiteral("S/ 17.87"));

        QTest::mouseClick(pos->findChild<QPushButton*>(QStringLiteral("posCheckoutButton")), Qt::LeftButton);
        auto* checkout = waitDialog<CheckoutDialog>(QStringLiteral("checkoutDialog"));
        QVERIFY(checkout);
        auto* received = checkout->findChild<QLineEdit*>(QStringLiteral("checkoutReceived"));
        QCOMPARE(received->text(), QStringLiteral("17.87"));
        // The field comes filled with the total; without clearing it, the typed 20 would be added
        // to that text.
        received->clear();
        QTest::keyClicks(received, QStringLiteral("20"));
        // 20.00 less 17.87 is 2.13. Had the discount been kept as 0.115, the unrounded total would
        // be 17.875 and the change could round differently from place to place.
        QCOMPARE(checkout->findChild<QLabel*>(QStringLiteral("checkoutChange"))->text(), QStringLiteral("S/ 2.13"));
        QTest::keyClick(received, Qt::Key_Return);

        auto* after = waitDialog<AfterSaleDialog>(QStringLiteral("afterSaleDialog"));
        QVERIFY(after);
        QCOMPARE(after->findChild<QLabel*>(QStringLiteral("afterSaleText"))->text(), QStringLiteral("Total: S/ 17.87"));
        QCOMPARE(after->findChild<QLabel*>(QStringLiteral("afterSaleChange"))->text(), QStringLiteral("S/ 2.13"));
        // One row holds all the rounded amounts, so the stored figures can be compared with those
        // on the screen and on the paper.
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT subtotal || ' ' || tax || ' ' || total || ' ' || discount || ' ' || "
                                            "change_given FROM sales")).toString(),
                 QStringLiteral("15.14 2.73 17.87 0.12 2.13"));

        const QString pdf = s.db.file(QStringLiteral("vuelto.pdf"));
        Printing::clearDialogAnswers();
        Printing::setNextDialogAnswer(Printing::DialogAnswer::printTo(pdf));
        QTest::mouseClick(after->findChild<QPushButton*>(QStringLiteral("afterSalePrint")), Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(pdf));
        QTRY_VERIFY(!after->printing());
        // The layout mode pads columns with blanks; simplified() reduces each run to one blank so
        // that label and amount can be matched as a single piece.
        const QString text = pdfText(pdf).simplified();
        // The pieces agree among themselves: 17.99 - 0.12 = 17.87, 15.14 + 2.73 = 17.87 and 20.00
        // - 17.87 = 2.13.
        for (const char* piece : {"Subtotal: S/ 17.99", "Descuento: - S/ 0.12", "Op. gravada: S/ 15.14", "IGV (18%): S/ 2.73",
                                  "TOTAL: S/ 17.87", "Pago (Efectivo): S/ 20.00", "Vuelto: S/ 2.13"})
            QVERIFY2(text.contains(QString::fromUtf8(piece)), piece);
        QTest::keyClick(after, Qt::Key_Escape);
        QTRY_VERIFY(!dialogShown(QStringLiteral("afterSaleDialog")));
    }

    void failedRecordingIsReported()
    {
        PosSession s;
        PosScreen* pos = openPos(s);
        scan(pos, QStringLiteral("7750001000011"));
        QTRY_COMPARE(s.cart->count(), 1);
        // The disk refuses the sale row: the whole transaction rolls back.
        s.db.scalar(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON sales BEGIN "
                                   "SELECT RAISE(ABORT, 'disco lleno'); END"));
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_F2);
        auto* checkout = waitDialog<CheckoutDialog>(QStringLiteral("checkoutDialog"));
        QVERIFY(checkout);
        QTest::keyClick(checkout->findChild<QLineEdit*>(QStringLiteral("checkoutReceived")), Qt::Key_Return);
        // Only the start is compared, as the rest of the message is the error's own text.
        QTRY_VERIFY(snackText(pos).startsWith(QStringLiteral("No se pudo registrar la venta: ")));
        QVERIFY(!dialogShown(QStringLiteral("afterSaleDialog")));
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 0);
        // The cart keeps its line after the failure, so the cashier can try again without scanning
        // everything anew.
        QCOMPARE(s.cart->count(), 1);
        // The receipt counter has not moved, so the failed sale uses up no number. If the
        // preference has no row yet, COALESCE supplies '1', which means the same.
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT COALESCE((SELECT value FROM local_prefs WHERE key = ?), '1')"),
                             {QStringLiteral("device_receipt_next_") + SeededDatabase::companyId})
                     .toString(),
                 QStringLiteral("1"));
    }

    // Scans are answered by the main connection while the catalogue's read
    // lane is busy: every line lands before any reload could.
    void scansDoNotWaitForTheCatalogue()
    {
        PosSession s;
        QStringList codes;
        for (int i = 0; i < 5; ++i) {
            codes << QStringLiteral("77590000%1").arg(i);
            s.db.addProduct({QStringLiteral("Galleta %1").arg(i), codes.last(), 1.0, 10});
        }
        PosScreen* pos = openPos(s);
        // Taken before the scans, to show afterwards that the tiles were neither emptied nor
        // changed in number.
        const int shown = pos->products().size();
        {
            // Keeps the read lane occupied until the end of this block, so a catalogue reload
            // cannot finish while the scans are being answered.
            BusyReadLane busy;
            for (const QString& code : codes)
                scan(pos, code);
            // All five lines arrive while isLoading() is still true, which shows that the scans do
            // not queue behind the catalogue.
            QTRY_COMPARE(s.cart->count(), 5);
            QVERIFY(pos->isLoading());
            QCOMPARE(pos->products().size(), shown); // the tiles stay while the reload waits
        }
        // With the block closed, the lane is free and the waiting reload can finish.
        QTRY_VERIFY(!pos->isLoading());
        QCOMPARE(pos->products().size(), shown);
    }

    // The grid holds pages of active products; scrolling reaches the last.
    void theGridReachesEveryActiveProductByScrolling()
    {
        PosSession s;
        // Every third product, from 0 to 147, is inactive: 50 of the 150, which leaves 100. The
        // numbers are padded to three digits so that the order of the names is also the order of
        // the numbers.
        for (int i = 0; i < 150; ++i)
            s.db.addProduct({QStringLiteral("Zumo %1").arg(i, 3, 10, QLatin1Char('0')), {}, 1.0, 5, 0, 0, 0, {}, i % 3 != 0});
        PosScreen* pos = openPos(s);
        // Opening loads one page and no more, although the shop has more active products than
        // that.
        QCOMPARE(pos->products().size(), ProductPages::pageSize);
        auto* grid = pos->findChild<QListView*>(QStringLiteral("posGrid"));
        const int total = 100 + 4; // 100 active Zumos and the four products of the seeded shop
        while (grid->model()->rowCount() < total) {
            const int before = grid->model()->rowCount();
            // As a person drags the bar to its end (again once the grid has
            // laid out the rows it holds).
            const auto scrolledToTheEnd = [&]() {
                grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
                return grid->model()->rowCount() > before;
            };
            // QTRY_VERIFY2 evaluates its expression again on each attempt, so the bar is dragged
            // to its new end every time until another page arrives. On failure the message gives
            // the row count at which the grid got stuck.
            QTRY_VERIFY2(scrolledToTheEnd(), qPrintable(QString::number(before)));
        }
        QCOMPARE(grid->model()->rowCount(), total);
        // 149 is not a multiple of 3, so this product is active and comes last by name; seeing it
        // means that the final page was reached.
        QCOMPARE(pos->products().last().name, QStringLiteral("Zumo 149"));
        for (const Product& p : pos->products())
            QVERIFY(p.active);

        // Another list (a search, then the search cleared) is shown from its
        // first tile, wherever the grid had been scrolled to.
        auto* pages = qobject_cast<ProductPages*>(grid->model());
        QLineEdit* edit = pos->scanField()->lineEdit();
        QTest::keyClicks(edit, QStringLiteral("zumo"));
        // Both conditions are needed: just after the typing nothing is loading yet, as the search
        // is still held back, so isLoading() alone would pass on the old list.
        QTRY_VERIFY(!pos->isLoading() && pages->filter().query == QStringLiteral("zumo"));
        QCOMPARE(grid->verticalScrollBar()->value(), 0);
        // The bar has a range only once the new rows are laid out; before that, moving it to its
        // maximum would leave it at 0 and the next check would prove nothing.
        QTRY_VERIFY(grid->verticalScrollBar()->maximum() > 0);
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QTest::keyClick(edit, Qt::Key_Escape);
        QTRY_VERIFY(!pos->isLoading() && pages->filter().query.isEmpty());
        QCOMPARE(grid->verticalScrollBar()->value(), 0);
        // The bar's value alone could mislead, so the tile actually lying at the top left corner
        // is checked as well.
        QCOMPARE(grid->indexAt(QPoint(20, 20)).row(), 0);
    }
};

// Supplies main() with a QApplication and runs the class. The .moc include has to follow because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPosScreen)
#include "test_pos_screen.moc"
