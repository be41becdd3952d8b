/*
 * Scans EAN-13 labels as a shop scale prints them and checks the cart line or the refusal that
 * follows. ScaleShop prepares the company settings and two products, label() completes a code with
 * its check digit, and the tests then open the POS and scan. A label reads as prefix 20, five
 * digits of product code, five digits of weight or price, and the check digit. The last test
 * leaves the screen out and uses ProductRepo directly.
 */
#include "pos_test_fixture.h"
#include "core/errors.h"
#include "data/product_repo.h"
#include "services/scale/scale_barcode.h"
#include "ui/pos/cart_lines.h"
#include "ui/pos/pos_screen.h"
#include "ui/root/kalmora_app.h"

#include <QtTest>

namespace {

// Expects the first twelve digits: 200001201250 becomes 2000012012501.
QString label(const QString& twelve)
{
    return twelve + QString::number(ScaleBarcode::ean13CheckDigit(twelve));
}

// A shop whose scale prints prefix 20 labels with 5 code digits, and two
// products with scale codes: cheese by weight (code 12, S/ 32.00 the kg)
// and a tray of eggs sold by the unit (code 7).
struct ScaleShop {
    PosSession s;
    QString cheeseId;
    // The value of carries decides how the last five digits before the check digit are read: grams
    // for "peso", cents for "precio".
    explicit ScaleShop(const QString& carries = QStringLiteral("peso"))
    {
        s.db.setCompanyColumn(QStringLiteral("scale_prefixes"), QStringLiteral("20"));
        s.db.setCompanyColumn(QStringLiteral("scale_carries"), carries);
        cheeseId = s.db.addProduct({QStringLiteral("Queso fresco"), QStringLiteral("900001"), 32.0, 10.0});
        // Written past ProductRepo::save, so the code has to be given as it is stored, without
        // leading zeros.
        s.db.scalar(QStringLiteral("UPDATE products SET scale_code = '12', sold_by_weight = 1 WHERE id = ?"),
                    {cheeseId});
        const QString eggs = s.db.addProduct({QStringLiteral("Huevos bandeja"), QStringLiteral("900002"), 12.0, 10.0});
        s.db.scalar(QStringLiteral("UPDATE products SET scale_code = '7' WHERE id = ?"), {eggs});
        // Last, so that the session sees the scale columns set above. Callers open the POS after
        // this.
        s.reloadCompany();
    }
};

} // namespace

class TestPosScaleLabels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KalmoraApp::configure(); }

    void weightLabelSellsTheWeightAtThePricePerKg()
    {
        ScaleShop shop;
        PosScreen* pos = openPos(shop.s);
        // Code 00012 is the cheese and 01250 means 1.250 kg, so the total is 1.25 * 32.00 = 40.00.
        scan(pos, label(QStringLiteral("200001201250")));
        QTRY_COMPARE(shop.s.cart->lines().size(), qsizetype(1));
        const auto line = shop.s.cart->lines().first();
        QCOMPARE(line.product.name, QStringLiteral("Queso fresco"));
        QCOMPARE(line.quantity, 1.25);
        QCOMPARE(line.unitPrice, 32.0);
        QCOMPARE(shop.s.cart->total(), 40.0);
        // Priced by the kg on the line, not by the piece.
        QCOMPARE(CartLineDelegate::unitText(line, QStringLiteral("S/")), QStringLiteral("S/ 32.00 /kg"));
    }

    void priceLabelSellsTheQuantityThePriceMeans()
    {
        ScaleShop shop(QStringLiteral("precio"));
        PosScreen* pos = openPos(shop.s);
        scan(pos, label(QStringLiteral("200001200800"))); // S/ 8.00 of cheese at S/ 32.00 the kg
        QTRY_COMPARE(shop.s.cart->lines().size(), qsizetype(1));
        // The quantity is worked back from the price: 8.00 / 32.00 = 0.25 kg.
        QCOMPARE(shop.s.cart->lines().first().quantity, 0.25);
        QCOMPARE(shop.s.cart->total(), 8.0);
    }

    void refusedLabelsAddNothing_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QString bad = label(QStringLiteral("200001201250"));
        // Moves the check digit on by one, with 9 going round to 0, so it is always a digit and
        // always wrong. Here 1 becomes 2.
        bad[12] = QChar('0' + (bad.at(12).unicode() - '0' + 1) % 10);
        QTest::newRow("bad check digit") << bad
                                         << "Etiqueta de balanza no válida: el dígito de control no coincide";
        QTest::newRow("unknown code") << label(QStringLiteral("200009901250"))
                                      << "No hay ningún producto con el código de balanza 99";
        QTest::newRow("not sold by weight") << label(QStringLiteral("200000701250"))
                                            << "\"Huevos bandeja\" no se vende por peso";
        // The product is found, but 00000 gives nothing to sell.
        QTest::newRow("no weight") << label(QStringLiteral("200001200000"))
                                   << "La etiqueta de balanza no indica cantidad";
    }

    void refusedLabelsAddNothing()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        ScaleShop shop;
        PosScreen* pos = openPos(shop.s);
        scan(pos, code);
        QTRY_COMPARE(snackText(pos), message);
        QVERIFY(shop.s.cart->isEmpty());
    }

    void prefixOffIsAnOrdinaryBarcode()
    {
        ScaleShop shop;
        shop.s.db.setCompanyColumn(QStringLiteral("scale_prefixes"), QString());
        shop.s.reloadCompany();
        const QString code = label(QStringLiteral("200001201250"));
        // The product's own barcode is the label of the weight test. It must sell as one piece of
        // this product, not as 1.25 kg of cheese.
        shop.s.db.addProduct({QStringLiteral("Producto con EAN 20"), code, 5.0, 3.0});
        PosScreen* pos = openPos(shop.s);
        scan(pos, code);
        QTRY_COMPARE(shop.s.cart->lines().size(), qsizetype(1));
        QCOMPARE(shop.s.cart->lines().first().product.name, QStringLiteral("Producto con EAN 20"));
        QCOMPARE(shop.s.cart->lines().first().quantity, 1.0);
    }

    void scaleCodeIsStoredWithoutLeadingZeros()
    {
        ScaleShop shop;
        ProductRepo repo(testDatabase(), shop.s.auth->company()->id, shop.s.auth->branch()->id);
        // Leading zeros are dropped in the search too: 00012 finds the product stored with 12.
        auto found = runTask(repo.byScaleCode(QStringLiteral("00012")));
        QVERIFY(found);
        Product p = *found;
        p.scaleCode = QStringLiteral("0034");
        runTask(repo.save(p, false));
        // Saved as 0034 and found as 34, still the same product.
        QCOMPARE(runTask(repo.byScaleCode(QStringLiteral("34")))->id, shop.cheeseId);
        p.scaleCode = QStringLiteral("12a");
        // A scale code with a letter in it is refused by save with an ArgumentError.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(repo.save(p, false)));
    }
};

QTEST_MAIN(TestPosScaleLabels)
#include "test_pos_scale_labels.moc"
