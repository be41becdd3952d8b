// The preview of an electronic document before it is issued, built as the
// checkout builds it, for companies whose prices include the tax and for
// those whose prices exclude it.

#include "pos_test_fixture.h"

#include "services/checkout/checkout_rules.h"
#include "ui/checkout/preview_dialog.h"

#include <QtTest>

// Each row runs the same path: the company settings are written and reloaded, one product goes
// into the cart, and the texts of the preview are compared with the expected strings.
class TestPreview : public QObject {
    Q_OBJECT
private slots:
    void amounts_data()
    {
        QTest::addColumn<bool>("includeTax");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("igv");
        QTest::addColumn<QString>("total");
        // 11.80 already holds the tax: 11.80 / 1.18 = 10.00 of base, and the remaining 1.80 is the
        // tax.
        QTest::newRow("included") << true << 11.80 << "" << "S/ 10.00" << "S/ 1.80" << "S/ 11.80";
        QTest::newRow("excluded: the tax is added to the lines") << false << 10.00 << "" << "S/ 10.00" << "S/ 1.80"
                                                                 << "S/ 11.80";
        // 2.75 x 0.18 = 0.495, which must round up to 0.50; cut to 0.49, the total would be 3.24.
        QTest::newRow("excluded, half a cent of tax") << false << 2.75 << "" << "S/ 2.75" << "S/ 0.50" << "S/ 3.25";
        // The discount comes off before the tax: 10.00 - 1.00 = 9.00, 18% of that is 1.62,
        // together 10.62.
        QTest::newRow("excluded, after a discount") << false << 10.00 << "1" << "S/ 9.00" << "S/ 1.62" << "S/ 10.62";
    }

    void amounts()
    {
        QFETCH(bool, includeTax);
        QFETCH(double, price);
        QFETCH(QString, discount);
        QFETCH(QString, base);
        QFETCH(QString, igv);
        QFETCH(QString, total);

        PosSession s(SeededDatabase::Role::Admin);
        s.db.setCompanyColumn(QStringLiteral("prices_include_tax"), includeTax ? 1 : 0);
        s.db.setCompanyColumn(QStringLiteral("tax_rate"), 18.0);
        // Both columns were written straight to the database, so the company has to be reloaded
        // before auth->company() is read below.
        s.reloadCompany();
        const QString id = s.db.addProduct({QStringLiteral("Producto"), QStringLiteral("p1"), price, 100});
        Product p;
        p.id = id;
        p.name = QStringLiteral("Producto");
        p.salePrice = price;
        p.stock = 100;
        QVERIFY(s.cart->add(p));
        if (!discount.isEmpty())
            s.cart->setDiscount(*Cents::parse(discount));

        const Company& company = *s.auth->company();
        const SaleAmounts a = s.cart->amounts(company.taxRate, company.pricesIncludeTax);
        Checkout::CheckoutState state = Checkout::CheckoutState::initial(a.total.toDouble());
        state.kind = QStringLiteral("03");
        PreviewDialog preview(company, state, s.cart->lines(), s.cart->total(), a.discount.toDouble(), nullptr);
        const QStringList texts = preview.texts();
        // The match is on a whole text, label and amount together, so a change of wording fails as
        // well; the message then lists the texts found.
        QVERIFY2(texts.contains(QStringLiteral("Op. gravada: ") + base), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("IGV (18%): ") + igv), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("TOTAL: ") + total), qPrintable(texts.join(u'|')));
    }
};

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
