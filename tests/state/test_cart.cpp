/*
 * Checks the rules of CartProvider in memory, without a database: the order of lines, stock
 * limits, public and wholesale prices, discounts, customers and tax. Products and customers are
 * built by two small helpers, passed to the cart, and the resulting lines and totals are compared
 * with amounts worked out by hand. Many tests also count the changed signal, since an accepted
 * change should notify once and a refused one not at all. New lines go to the front, so
 * lines().at(0) is the product added last.
 */
#include "state/cart_provider.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The wholesale values default to zero, which the cart reads as no wholesale price and no minimum
// quantity for a volume price.
Product product(const QString& id, double salePrice, double stock, double wholesalePrice = 0,
                double wholesaleMinQty = 0)
{
    Product p;
    p.id = id;
    p.companyId = QStringLiteral("c1");
    p.name = QStringLiteral("Producto ") + id;
    p.salePrice = salePrice;
    p.stock = stock;
    p.wholesalePrice = wholesalePrice;
    p.wholesaleMinQty = wholesaleMinQty;
    return p;
}

Customer customer(bool wholesale)
{
    Customer c;
    c.id = wholesale ? QStringLiteral("mayor") : QStringLiteral("publico");
    c.companyId = QStringLiteral("c1");
    c.name = wholesale ? QStringLiteral("Bodega Mayor") : QStringLiteral("Ana");
    c.isWholesale = wholesale;
    return c;
}

} // namespace

class TestCart : public QObject {
    Q_OBJECT
private slots:
    void newProductGoesFirstExistingKeepsItsPlace()
    {
        CartProvider cart;
        QSignalSpy spy(&cart, &CartProvider::changed);
        const Product a = product("A", 2, 10), b = product("B", 3, 10);
        QVERIFY(cart.add(a));
        QVERIFY(cart.add(b));
        // Adding A again raises its quantity without moving it to the front. The total is 2 x 2 +
        // 1 x 3 = 7.
        QVERIFY(cart.add(a));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(cart.count(), 2);
        QCOMPARE(cart.lines().at(0).product.id, QStringLiteral("B"));
        QCOMPARE(cart.lines().at(1).product.id, QStringLiteral("A"));
        QCOMPARE(cart.lines().at(1).quantity, 2.0);
        QCOMPARE(cart.grossTotal(), 7.0);
        QVERIFY(!cart.isEmpty());
    }

    void stockRefusalsChangeNothingAndDoNotNotify()
    {
        CartProvider cart;
        QSignalSpy spy(&cart, &CartProvider::changed);
        QVERIFY(!cart.add(product("none", 5, 0)));
        QVERIFY(cart.isEmpty());

        const Product two = product("two", 5, 2);
        QVERIFY(cart.add(two));
        QVERIFY(cart.add(two));
        QVERIFY(!cart.add(two));
        QCOMPARE(cart.lines().at(0).quantity, 2.0);
        QCOMPARE(spy.count(), 2);

        // setQuantity compares with the stock of the product held by the line.
        const CartLine line = cart.lines().at(0);
        QVERIFY(!cart.setQuantity(line, 3));
        QCOMPARE(cart.lines().at(0).quantity, 2.0);
        QCOMPARE(spy.count(), 2);
        QVERIFY(cart.setQuantity(line, 1));
        QCOMPARE(cart.lines().at(0).quantity, 1.0);
        // Zero removes the line and counts as success. The four signals are two adds, the change
        // to 1 and this removal.
        QVERIFY(cart.setQuantity(line, 0));
        QVERIFY(cart.isEmpty());
        QCOMPARE(spy.count(), 4);
    }

    void weightsAreCheckedAsTheyAreAdded()
    {
        // The last 0.600 kg of a cheese: one unit does not fit, a weight does.
        CartProvider cart;
        QSignalSpy spy(&cart, &CartProvider::changed);
        const Product cheese = product("cheese", 10, 0.6);
        // Without a quantity, add() asks for one whole unit, which is more than the 0.6 in stock.
        QVERIFY(!cart.add(cheese));
        QVERIFY(!cart.add(cheese, 0));
        QVERIFY(!cart.add(cheese, -0.5));
        QVERIFY(!cart.add(cheese, 0.601));
        QVERIFY(cart.isEmpty());
        QCOMPARE(spy.count(), 0);
        QVERIFY(cart.add(cheese, 0.35));
        QCOMPARE(cart.lines().at(0).quantity, 0.35);
        QCOMPARE(cart.grossTotal(), 3.5);
        // 0.35 is already in the cart, so 0.3 more would make 0.65 and exceed 0.6. The 0.25 added
        // next fills the stock exactly.
        QVERIFY(!cart.add(cheese, 0.3));
        QVERIFY(cart.add(cheese, 0.25));
        QCOMPARE(cart.lines().at(0).quantity, 0.6);
        QCOMPARE(cart.count(), 1);
        QCOMPARE(spy.count(), 2);

        // Weights that add up to the stock exactly fit, whatever binary
        // fractions make of 0.1 + 0.2.
        const Product sugar = product("sugar", 4, 0.3);
        QVERIFY(cart.add(sugar, 0.1));
        QVERIFY(cart.add(sugar, 0.2));
        // As doubles, 0.1 + 0.2 gives slightly more than 0.3, so a plain comparison with the stock
        // would refuse it. The tolerance must stay small, as one more gram is refused below.
        QVERIFY(cart.setQuantity(cart.lines().at(0), 0.1 + 0.2));
        QVERIFY(!cart.add(sugar, 0.001));
    }

    void priceRule_data()
    {
        QTest::addColumn<double>("wholesalePrice");
        QTest::addColumn<double>("minQty");
        QTest::addColumn<bool>("wholesaleMode");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("unitPrice");
        QTest::addColumn<bool>("atWholesale");
        // sale price 10 throughout
        QTest::newRow("no wholesale price, wholesale mode") << 0.0 << 3.0 << true << 1.0 << 10.0 << false;
        QTest::newRow("public, below minimum") << 8.0 << 3.0 << false << 2.0 << 10.0 << false;
        // The minimum itself already earns the volume price: 3 of 3 costs 8 each, while 2 costs
        // 10.
        QTest::newRow("public, at minimum") << 8.0 << 3.0 << false << 3.0 << 8.0 << true;
        // A minimum of zero means there is no volume price, not that every quantity earns it, so
        // even 50 units stay at 10.
        QTest::newRow("public, no minimum") << 8.0 << 0.0 << false << 50.0 << 10.0 << false;
        QTest::newRow("wholesale mode, one unit") << 8.0 << 3.0 << true << 1.0 << 8.0 << true;
        // The mode applies the wholesale price even when it is higher, but the line is not marked
        // as wholesale because 12 is no reduction from 10.
        QTest::newRow("wholesale price above sale price") << 12.0 << 0.0 << true << 1.0 << 12.0 << false;
    }

    void priceRule()
    {
        QFETCH(double, wholesalePrice);
        QFETCH(double, minQty);
        QFETCH(bool, wholesaleMode);
        QFETCH(double, quantity);
        QFETCH(double, unitPrice);
        QFETCH(bool, atWholesale);
        CartProvider cart;
        cart.setWholesale(wholesaleMode);
        QVERIFY(cart.add(product("p", 10, 100, wholesalePrice, minQty)));
        // The mode was set before adding, and the price is worked out again for the quantity given
        // here, which replaces the single unit added above.
        QVERIFY(cart.setQuantity(cart.lines().at(0), quantity));
        QCOMPARE(cart.lines().at(0).unitPrice, unitPrice);
        QCOMPARE(cart.lines().at(0).atWholesale, atWholesale);
    }

    void volumePriceFollowsTheQuantityBothWays()
    {
        CartProvider cart;
        const Product p = product("p", 10, 100, 8, 3);
        QVERIFY(cart.add(p));
        QVERIFY(cart.add(p));
        QCOMPARE(cart.lines().at(0).unitPrice, 10.0);
        QVERIFY(cart.add(p));
        QCOMPARE(cart.lines().at(0).unitPrice, 8.0);
        QVERIFY(cart.lines().at(0).atWholesale);
        // Going from 3 back to 2 drops below the minimum, so the line must lose both the lower
        // price and its mark.
        QVERIFY(cart.setQuantity(cart.lines().at(0), 2));
        QCOMPARE(cart.lines().at(0).unitPrice, 10.0);
        QVERIFY(!cart.lines().at(0).atWholesale);
    }

    void discountNeverMakesTheTotalNegative()
    {
        CartProvider cart;
        QVERIFY(cart.add(product("a", 30, 5)));
        QVERIFY(cart.add(product("b", 20, 5)));
        QSignalSpy spy(&cart, &CartProvider::changed);
        cart.setDiscount(30);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(cart.total(), 20.0);
        // Removing the line of 30 leaves a gross total of 20 against a discount of 30. The
        // discount is kept as entered and only the total stops at zero.
        QVERIFY(cart.setQuantity(*cart.lineOf("a"), 0));
        QCOMPARE(cart.grossTotal(), 20.0);
        QCOMPARE(cart.discount(), 30.0);
        QCOMPARE(cart.total(), 0.0);
    }

    // A line's percent follows its quantity and price; an amount stays, but
    // never takes more than the line is worth. Clearing the cart drops both.
    void lineDiscountsFollowTheLine()
    {
        CartProvider cart;
        QVERIFY(cart.add(product("a", 10, 100, 8, 3)));
        QVERIFY(cart.add(product("b", 5, 100)));
        QSignalSpy spy(&cart, &CartProvider::changed);
        // Ten percent of one unit at 10.00 is 100 cents. The call for an unknown product returns
        // false and sends no signal.
        QVERIFY(cart.setLineDiscount("a", Cents(), 10.0));
        QVERIFY(!cart.setLineDiscount("none", Cents::fromCents(100)));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(cart.lineOf("a")->discountCents().cents(), 100);
        QVERIFY(cart.add(product("a", 10, 100, 8, 3)));
        QVERIFY(cart.add(product("a", 10, 100, 8, 3))); // 3 x 8.00 by volume
        // Ten percent of 3 x 8.00 is 240 cents, so the percent is taken from the volume price and
        // not from the earlier 10.00.
        QCOMPARE(cart.lineOf("a")->discountCents().cents(), 240);
        QCOMPARE(cart.lineOf("a")->amount().cents(), 2160);

        QVERIFY(cart.setLineDiscount("b", Cents::fromCents(700)));
        QCOMPARE(cart.lineOf("b")->discountCents().cents(), 500); // the line's worth
        QCOMPARE(cart.lineOf("b")->amount().cents(), 0);
        QVERIFY(cart.setLineDiscount("b", Cents::fromCents(120)));
        QVERIFY(cart.add(product("b", 5, 100)));
        // With two units the line is worth 1000 cents, and the fixed 120 is neither doubled nor
        // scaled.
        QCOMPARE(cart.lineOf("b")->discountCents().cents(), 120);

        // The list total is 2400 + 1000. Line discounts of 240 + 120 bring it to 3040, and the
        // cart discount of 40 is then taken from that.
        QCOMPARE(cart.listCents().cents(), 3400);
        QCOMPARE(cart.lineDiscountCents().cents(), 360);
        QCOMPARE(cart.grossCents().cents(), 3040);
        cart.setDiscount(Cents::fromCents(40));
        QCOMPARE(cart.totalCents().cents(), 3000);
        QCOMPARE(cart.amounts(18, true).total.cents(), 3000);
        cart.clear();
        QVERIFY(cart.add(product("a", 10, 100)));
        QVERIFY(!cart.lineOf("a")->hasDiscount());
    }

    void wholesaleCustomerRules()
    {
        CartProvider cart;
        QVERIFY(cart.add(product("a", 10, 5, 8)));
        QVERIFY(cart.add(product("b", 4, 5, 3)));
        QSignalSpy spy(&cart, &CartProvider::changed);

        // The second argument set to false keeps a wholesale customer from switching the prices,
        // so the total stays at 10 + 4.
        cart.setCustomer(customer(true), false);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!cart.wholesale());
        QCOMPARE(cart.grossTotal(), 14.0);

        cart.setCustomer(customer(false));
        QVERIFY(!cart.wholesale());
        cart.setCustomer(customer(true));
        // One signal for each of the three setCustomer calls; changing customer, mode and prices
        // together must not send extra ones.
        QCOMPARE(spy.count(), 3); // the switch notifies once
        QVERIFY(cart.wholesale());
        QCOMPARE(cart.lines().at(0).unitPrice, 3.0);
        QCOMPARE(cart.lines().at(1).unitPrice, 8.0);
        QCOMPARE(cart.grossTotal(), 11.0);

        // The switch works in one direction: neither removing the customer nor choosing a public
        // one turns wholesale mode off again.
        cart.setCustomer(std::nullopt);
        QVERIFY(!cart.customer().has_value());
        QVERIFY(cart.wholesale());
        cart.setCustomer(customer(false));
        QVERIFY(cart.wholesale());
        QCOMPARE(cart.grossTotal(), 11.0);
    }

    void clearResetsEverything()
    {
        CartProvider cart;
        QVERIFY(cart.add(product("a", 10, 5, 8)));
        cart.setCustomer(customer(true));
        cart.setDiscount(2);
        // Created after the cart is filled, so the single signal below covers lines, customer,
        // discount and mode together.
        QSignalSpy spy(&cart, &CartProvider::changed);
        cart.clear();
        QCOMPARE(spy.count(), 1);
        QVERIFY(cart.isEmpty());
        QVERIFY(!cart.customer().has_value());
        QCOMPARE(cart.discount(), 0.0);
        QVERIFY(!cart.wholesale());
        // Public prices again for what is added next.
        QVERIFY(cart.add(product("a", 10, 5, 8)));
        QCOMPARE(cart.lines().at(0).unitPrice, 10.0);
    }

    void taxBreakdown()
    {
        // The last argument says whether the price already contains the tax. Here 118 / 1.18 gives
        // a base of 100 and the rest is tax, compared with a tolerance because the subtraction may
        // leave a tiny binary remainder.
        const CartTaxBreakdown in = CartProvider::taxBreakdown(118, 18, true);
        QCOMPARE(in.base, 100.0);
        QVERIFY(qAbs(in.tax - 18.0) < 1e-9);
        QCOMPARE(in.grandTotal, 118.0);
        // Without included tax the 18 percent is added on top: 100 becomes 118.
        const CartTaxBreakdown out = CartProvider::taxBreakdown(100, 18, false);
        QCOMPARE(out.base, 100.0);
        QCOMPARE(out.tax, 18.0);
        QCOMPARE(out.grandTotal, 118.0);

        CartProvider cart;
        QVERIFY(cart.add(product("a", 50, 5)));
        // The discount of 60 exceeds the 50 in the cart, so tax is computed from a total of zero
        // and not from -10.
        cart.setDiscount(60);
        QCOMPARE(cart.taxBreakdown(18, false).grandTotal, 0.0);
    }
};

QTEST_GUILESS_MAIN(TestCart)
#include "test_cart.moc"
