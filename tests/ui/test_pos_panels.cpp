#include "pos_test_fixture.h"

#include "data/product_repo.h"
#include "ui/pos/cart_lines.h"
#include "ui/pos/cart_panel.h"
#include "ui/root/kalmora_app.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// The cart panel on its own, as a screen other than the POS would host it:
// it follows the cart, changes the cart itself where no dialog is needed and
// asks for the rest by its signals.
class TestPosPanels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { KalmoraApp::configure(); }

    void theCartPanelChangesTheCartOrAsks()
    {
        PosSession s;
        CartPanel panel(*s.auth, *s.cart, nullptr);
        panel.resize(380, 700);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(!panel.findChild<QPushButton*>(QStringLiteral("posCheckoutButton"))->isEnabled());

        const auto milk =
            runTask(ProductRepo(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId).byBarcode(QStringLiteral("7750001000035")));
        QVERIFY(milk && s.cart->add(*milk)); // stock 3
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("posCartTitle"))->text(), QStringLiteral("Carrito (1)"));
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("posTotal"))->text(), QStringLiteral("S/ 4.20"));

        QSignalSpy checkout(&panel, &CartPanel::checkoutAsked);
        QSignalSpy clear(&panel, &CartPanel::clearAsked);
        QSignalSpy discount(&panel, &CartPanel::discountAsked);
        QSignalSpy customer(&panel, &CartPanel::customerAsked);
        QSignalSpy quantity(&panel, &CartPanel::quantityAsked);
        QSignalSpy problem(&panel, &CartPanel::problem);
        QSignalSpy done(&panel, &CartPanel::actionDone);
        for (const char* name : {"posCheckoutButton", "posClearCart", "posDiscountButton", "posCustomerRow"})
            panel.findChild<QPushButton*>(QString::fromLatin1(name))->click();
        QCOMPARE(checkout.count(), 1);
        QCOMPARE(clear.count(), 1);
        QCOMPARE(discount.count(), 1);
        QCOMPARE(customer.count(), 1);
        QCOMPARE(s.cart->count(), 1); // asking changes nothing by itself

        // + on the line: the panel changes the cart; over the stock it says so.
        auto* lines = panel.linesView();
        const QRect row = lines->visualRect(lines->model()->index(0, 0));
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, CartLineDelegate::plusRect(row).center());
        QTRY_COMPARE(problem.count(), 1);
        QCOMPARE(problem.first().first().toString(), QStringLiteral("Stock insuficiente"));
        QCOMPARE(s.cart->lines()[0].quantity, 3.0);
        QCOMPARE(done.count(), 3);
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("posTotal"))->text(), QStringLiteral("S/ 12.60"));

        // The number asks for the quantity dialog with the line.
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, CartLineDelegate::quantityRect(row).center());
        QTRY_COMPARE(quantity.count(), 1);
        QCOMPARE(quantity.first().first().value<CartLine>().product.id, s.db.lecheId);
    }
};

QTEST_MAIN(TestPosPanels)
#include "test_pos_panels.moc"
