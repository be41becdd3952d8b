// One table of carts taken through every place that shows or keeps their
// amounts: the POS screen's totals, checkout's change, the stored sale, the
// printed receipt (read back with pdftotext), the after-sale text and the
// electronic document's body. They must agree to the cent, whatever order
// the lines were scanned in, and subtotal + tax = total everywhere.

#include "support/exact_cents.h"
#include "pos_test_fixture.h"

#include "core/cents.h"
#include "data/product_repo.h"
#include "data/sale_repo.h"
#include "services/checkout/checkout_rules.h"
#include "services/invoicing/facturacion_service.h"
#include "services/pdf_reader.h"
#include "services/receipt/receipt_service.h"
#include "services/receipt/receipt_document.h"
#include "services/receipt/receipt_texts.h"
#include "services/escpos/escpos_receipt.h"
#include "ui/pos/cart_lines.h"
#include "ui/pos/pos_screen.h"
#include "ui/root/kalmora_app.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>

namespace {

// One scanned product: the price goes into the product row unrounded, and quantity is how many
// times the test adds it to the cart, one unit at a time.
struct LineSpec {
    double price; // as the product row holds it (older rows may have 0.555)
    int quantity;
};

// One cart with its company settings and the figures it must give. rate is a percent (18 means 18
// %), and 0 makes the lines exonerated. The expected figures are whole cents, so they are compared
// exactly with no tolerance.
struct CartCase {
    const char* name;
    bool includeTax;
    double rate;
    QList<LineSpec> lines;
    QString discount; // as typed in the discount dialog
    QString received; // as typed in "Monto recibido"
    // Expected figures in cents: subtotal, tax, total, change.
    qint64 subtotal, tax, total, change;
};

// The amount of a text such as "S/ 1,234.50" or "- S/ 0.12", in cents.
qint64 centsOf(QString text)
{
    // The sign is dropped, so "- S/ 0.12" gives 12 and discounts compare as positive numbers.
    // Commas go as thousands separators: "S/ 1,234.50" becomes "1234.50" and then 123450. This
    // suits amounts the application has formatted, not typed ones, where "0,50" would turn into
    // "050".
    text.remove(QStringLiteral("S/")).remove(u',').remove(u'-');
    const std::optional<Cents> value = Cents::parse(text.trimmed());
    // Since minus signs were removed above, -999999 cannot come from a real amount. It marks text
    // that does not parse, and a comparison with any expected figure then fails.
    return value ? value->cents() : -999999;
}

// The last "S/ ..." amount of the first receipt line that starts with label.
qint64 receiptAmount(const QStringList& lines, const QString& label)
{
    // The first line that starts with label decides, even if it holds no amount. The colon in the
    // labels matters: "Descuento:" must not match a line that starts with "Descuento del ítem".
    for (const QString& line : lines) {
        if (line.startsWith(label)) {
            const qsizetype at = line.lastIndexOf(QStringLiteral("S/"));
            return at < 0 ? -999999 : centsOf(line.mid(at));
        }
    }
    // A row that was not printed gives the same marker as an unreadable amount, never 0. Tests
    // further down rely on this to check that a row is absent.
    return -999999;
}

} // namespace

// Qt Test runs initTestCase first, then each test slot once per row that its slot with the "_data"
// suffix adds. A failed QCOMPARE or QVERIFY returns from the function it stands in, so the checks
// after it are not run for that row.
class TestMoneyAgreement : public QObject {
    Q_OBJECT
private slots:
    // Sets the application up before any screen is built and makes sure the tools that read PDFs
    // are there. A QFAIL here keeps Qt Test from running the test slots, so a machine without the
    // tools gives one clear message in place of many failed receipt checks.
    void initTestCase()
    {
        KalmoraApp::configure();
        const QStringList missing = pdf_reader::missingTools();
        if (!missing.isEmpty())
            QFAIL(qPrintable(QStringLiteral("missing tools: ") + missing.join(u' ')));
    }

    // A row carries only its position in cases(), and the test looks the case up again with it.
    // The case's name becomes the row's name, which is what a failure shows.
    void everyPlaceShowsTheSameCents_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < static_cast<int>(cases().size()); ++i)
            QTest::newRow(cases()[i].name) << i;
    }

    // Sets up the company and the products once, then rebuilds the cart for each order of its
    // lines and follows it from the screen to the electronic document. A case with three lines
    // goes through 6 orders and stores 6 sales; the expected figures are the same for all of them,
    // so a total that depends on rounding in scan order fails here.
    void everyPlaceShowsTheSameCents()
    {
        QFETCH(int, index);
        const CartCase c = cases()[index];
        PosSession s(SeededDatabase::Role::Admin);
        // The columns are written straight to the database, so reloadCompany() has to follow
        // before the company is read from the session, by the test or by the screen built below.
        s.db.setCompanyColumn(QStringLiteral("prices_include_tax"), c.includeTax ? 1 : 0);
        s.db.setCompanyColumn(QStringLiteral("tax_rate"), c.rate);
        s.reloadCompany();
        QList<Product> products;
        for (int i = 0; i < c.lines.size(); ++i) {
            const QString id = s.db.addProduct({QStringLiteral("Producto %1").arg(i), QStringLiteral("99900%1").arg(i),
                                                c.lines[i].price, 1000});
            // Products are read back through the repository, so the cart gets the price as the
            // application loads it, not the literal of the case.
            products << *runTask(ProductRepo(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId)
                                     .byBarcode(QStringLiteral("99900%1").arg(i)));
            // products must stay parallel to c.lines, because both are read with the same index
            // below. This shows that the barcode found the row just inserted.
            QCOMPARE(products.last().id, id);
        }
        auto* pos = new PosScreen(*s.auth, *s.cart, *s.sync, s.facturacion, *s.queue);
        pos->resize(1100, 720);
        pos->show();
        auto label = [pos](const char* name) { return pos->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
        const Company company = *s.auth->company();
        QTemporaryDir dir;

        // Starts in ascending order on purpose: std::next_permutation returns false when it wraps
        // round to the sorted order, so only from there does the loop visit all the orders. The
        // do-while runs the sorted one first.
        QList<int> order;
        for (int i = 0; i < c.lines.size(); ++i)
            order << i;
        int orders = 0;
        do {
            const QString when = QStringLiteral("%1, order %2").arg(QString::fromLatin1(c.name)).arg(++orders);
            // The cart as the cashier builds it: scans, then the discount dialog.
            s.cart->clear();
            for (int i : order)
                for (int q = 0; q < c.lines[i].quantity; ++q)
                    QVERIFY(s.cart->add(products[i]));
            // Comes after the scans because the discount is worked out against the cart's gross.
            // With a gross of 17.99, "0,115" becomes 0.12 and leaves 17.87; "0,004" rounds to
            // nothing; "50" on a gross of 12.50 takes 12.50 and leaves a total of 0.
            s.cart->setDiscount(Checkout::discountFromText(c.discount, s.cart->grossTotal()));

            // POS totals (without tax, the company's rule makes the lines exonerated).
            QCOMPARE(centsOf(label(c.rate > 0 ? "posBase" : "posExonerada")), c.subtotal);
            QCOMPARE(centsOf(label("posTax")), c.tax);
            QCOMPARE(centsOf(label("posTotal")), c.total);

            // Checkout with the grand total the POS passes.
            const double grand = s.cart->amounts(company.taxRate, company.pricesIncludeTax).total.toDouble();
            // The payment starts with the received field already holding the grand total, which
            // the next line checks before the typed amount replaces it.
            Checkout::CheckoutState state = Checkout::CheckoutState::initial(grand);
            QCOMPARE(Cents::parse(state.payment().received)->cents(), c.total);
            state.payment().received = c.received;
            // Checked before the change is dereferenced below. Paying the exact total is enough:
            // "1179.71" for 1179.71 gives a change of 0, and so does "0" for a sale whose discount
            // took everything.
            QVERIFY2(state.enoughReceived(), qPrintable(when));
            QCOMPARE(Cents::fromDouble(*state.change()).cents(), c.change);

            // The stored sale, recorded as the completion does.
            const Sale sale = runTask(SaleRepo(testDatabase(), company.id).createSale(
                *s.auth->branch(), std::nullopt, s.cart->lines(), state.paymentMethod(), QStringLiteral("publico"),
                state.receivedOnAccept(), s.cart->discount(), company.taxRate, company.pricesIncludeTax,
                *s.auth->user()));
            // Reads one amount of this sale's row in cents. SQL cannot bind a column name, so the
            // name is put into the text and only the id is bound; pass column names written in the
            // code, nothing from outside.
            const auto stored = [&s, &sale](const char* column) {
                return storedCents(s.db.scalar(QStringLiteral("SELECT %1 FROM sales WHERE id = ?")
                                                   .arg(QString::fromLatin1(column)),
                                               {sale.id}));
            };
            QCOMPARE(stored("subtotal"), c.subtotal);
            QCOMPARE(stored("tax"), c.tax);
            QCOMPARE(stored("total"), c.total);
            QCOMPARE(stored("change_given"), c.change);
            // The case states no discount figure of its own, so the stored one is the reference
            // for the receipt and the electronic document below. The check on the items ties it to
            // the expected totals.
            const qint64 discount = stored("discount");
            qint64 items = 0;
            for (const SaleItem& item : sale.items)
                items += storedCents(s.db.scalar(QStringLiteral("SELECT total FROM sale_items WHERE id = ?"), {item.id}));
            // Item totals are in the terms of the prices. For 17.99 less 0.12, the 17.87 left is
            // the sale's total when prices include tax, but its subtotal when they do not, with
            // 3.22 of tax still to be added for 21.09.
            QCOMPARE(items - discount, c.includeTax ? c.total : c.subtotal);

            // After-sale text.
            const QString after = Checkout::afterSaleText(sale, std::nullopt, std::nullopt, false, company.currencySymbol);
            QVERIFY2(after.contains(QStringLiteral("Total: ") + Cents::fromCents(c.total).format(company.currencySymbol)),
                     qPrintable(after));
            if (c.change > 0)
                QVERIFY2(after.contains(QStringLiteral("Vuelto: ") +
                                        Cents::fromCents(c.change).format(company.currencySymbol)),
                         qPrintable(after));

            // The receipt as printed, read back.
            const Sale full = runTask(SaleRepo(testDatabase(), company.id).withItems(sale));
            // The ticket is built from the sale read back with its items, so it shows what was
            // stored and not what the cart still holds. The file name carries the order's number,
            // so the orders of one case do not overwrite each other's PDF.
            const QByteArray pdf =
                runTask(ReceiptService::buildTicket(testDatabase(), company, full, std::nullopt, ReceiptPaper::roll80, 0));
            const QStringList lines =
                pdf_reader::PdfFile::write(dir.filePath(QStringLiteral("r%1.pdf").arg(orders)), pdf).lines();
            // Must match the printed label character by character. Format 'g' drops trailing
            // zeros, so a rate of 18 reads "18" and not "18.000000".
            const QString taxLabel = company.taxName + QStringLiteral(" (") +
                                     QString::number(company.taxRate, 'g', 6) + QStringLiteral("%):");
            const QString baseLabel = c.rate > 0 ? QStringLiteral("Op. gravada:") : QStringLiteral("Op. exonerada:");
            QCOMPARE(receiptAmount(lines, baseLabel), c.subtotal);
            // With a rate of 0 this still asks for a printed tax row that shows 0, because a
            // missing row would give -999999.
            QCOMPARE(receiptAmount(lines, taxLabel), c.tax);
            QCOMPARE(receiptAmount(lines, QStringLiteral("TOTAL:")), c.total);
            QCOMPARE(receiptAmount(lines, baseLabel) + receiptAmount(lines, taxLabel),
                     receiptAmount(lines, QStringLiteral("TOTAL:")));
            if (c.change > 0)
                QCOMPARE(receiptAmount(lines, QStringLiteral("Vuelto:")), c.change);
            // A discount that rounded to 0 is skipped, as there is no amount to look for.
            // Otherwise the receipt's "Subtotal:" is the worth of the lines before the discount,
            // not the sale's subtotal without tax.
            if (discount > 0) {
                QCOMPARE(receiptAmount(lines, QStringLiteral("Descuento:")), discount);
                // The lines' worth less the discount is what the rows below it add up to.
                QCOMPARE(receiptAmount(lines, QStringLiteral("Subtotal:")) - discount, c.includeTax ? c.total : c.subtotal);
            }
            // An item's row holds the unit price and then the line's amount, both with "S/".
            // Taking the last one adds up the line amounts, which must match the sum of the stored
            // item totals.
            qint64 printedItems = 0;
            for (const QString& line : lines)
                if (line.startsWith(QStringLiteral("P.U. S/")))
                    printedItems += centsOf(line.mid(line.lastIndexOf(QStringLiteral("S/"))));
            QCOMPARE(printedItems, items);

            // The electronic document's body: the service adds the items,
            // takes the discount and applies the rate; that gives our figures.
            const auto body = CuerposFact::venta(company, full, QStringLiteral("03"), std::nullopt, std::nullopt);
            Cents gross;
            for (const auto& item : body["items"])
                gross += Cents::fromDouble(item["precioUnitario"].get<double>())
                             .times(item["cantidad"].get<double>());
            // The key may be absent, which counts as no discount; the comparison below then holds
            // only if the stored discount is 0 too.
            const Cents bodyDiscount = body.contains("descuento_global")
                ? Cents::fromDouble(body["descuento_global"].get<double>())
                : Cents();
            QCOMPARE(bodyDiscount.cents(), discount);
            const Cents net = gross - bodyDiscount;
            // The first item's rate can stand for the whole document because the products of this
            // test are added without a tax type of their own, so they all follow the company's
            // rate.
            const double rate = body["items"][0]["porcentajeIgv"].get<double>();
            // The missing figure is derived from the one the prices state. Tax included: 17.87 /
            // 1.18 gives a subtotal of 15.14. Tax excluded: 2.75 plus 18 %, which is 0.495 and
            // rounds to 0.50, gives a total of 3.25.
            const Cents docSubtotal = body["incluye_igv"].get<bool>() ? net.withoutRate(rate) : net;
            const Cents docTotal = body["incluye_igv"].get<bool>() ? net : net + net.percent(rate);
            QCOMPARE(docSubtotal.cents(), c.subtotal);
            QCOMPARE(docTotal.cents(), c.total);
        } while (std::next_permutation(order.begin(), order.end()));
        // The screen has no parent to delete it and was built on objects of the session s, so it
        // goes before s leaves scope.
        delete pos;
    }

    // Products of each tax type through the cart, the stored rows, the
    // printed receipt and the electronic document's body (IGV 18 % included).
    void taxTypesSplitTheBases_data()
    {
        // An empty type is a product without one of its own, which follows the company's rule. In
        // the row with one of each, only the 11.80 is split, into 10.00 and 1.80; 5.00 and 2.50
        // are whole bases, and 10.00 + 5.00 + 2.50 + 1.80 = 19.30.
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QList<double>>("prices");
        // Expected cents: gravada, exonerada, inafecta, tax, total.
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("company rule") << QStringList{""} << QList<double>{11.80}
                                      << QList<qint64>{1000, 0, 0, 180, 1180};
        QTest::newRow("exonerado") << QStringList{"exonerado"} << QList<double>{10.00}
                                   << QList<qint64>{0, 1000, 0, 0, 1000};
        QTest::newRow("inafecto") << QStringList{"inafecto"} << QList<double>{2.50}
                                  << QList<qint64>{0, 0, 250, 0, 250};
        QTest::newRow("one of each") << QStringList{"gravado", "exonerado", "inafecto"}
                                     << QList<double>{11.80, 5.00, 2.50} << QList<qint64>{1000, 500, 250, 180, 1930};
    }

    // Leaves the session's company as it is seeded, since the expected figures are for 18 %
    // included in the prices. There is no discount here, so each line's amount lands whole in the
    // base of its type.
    void taxTypesSplitTheBases()
    {
        QFETCH(QStringList, types);
        QFETCH(QList<double>, prices);
        QFETCH(QList<qint64>, expected);
        PosSession s(SeededDatabase::Role::Admin);
        QList<Product> products;
        for (int i = 0; i < types.size(); ++i) {
            const QString code = QStringLiteral("88800%1").arg(i);
            const QString id = s.db.addProduct({QStringLiteral("Producto %1").arg(i), code, prices[i], 100});
            // The type is written before the product is read by barcode, so the Product put in the
            // cart already carries it.
            s.db.scalar(QStringLiteral("UPDATE products SET tax_type = ? WHERE id = ?"), {types[i], id});
            products << *runTask(ProductRepo(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId).byBarcode(code));
        }
        auto* pos = new PosScreen(*s.auth, *s.cart, *s.sync, s.facturacion, *s.queue);
        pos->resize(1100, 720);
        pos->show();
        for (const Product& p : products)
            QVERIFY(s.cart->add(p));
        // The screen may hide the row of a base that is not used, and a hidden label counts as 0
        // whatever text it holds. isVisibleTo(pos) looks at the label's state within the screen,
        // without depending on whether the screen itself is visible.
        const auto shown = [pos](const char* name) {
            auto* l = pos->findChild<QLabel*>(QString::fromLatin1(name));
            return l->isVisibleTo(pos) ? centsOf(l->text()) : 0;
        };
        QCOMPARE(shown("posBase"), expected[0]);
        QCOMPARE(shown("posExonerada"), expected[1]);
        QCOMPARE(shown("posInafecta"), expected[2]);
        QCOMPARE(shown("posTax"), expected[3]);
        QCOMPARE(shown("posTotal"), expected[4]);

        const Company company = *s.auth->company();
        const Sale sale = runTask(SaleRepo(testDatabase(), company.id).createSale(
            *s.auth->branch(), std::nullopt, s.cart->lines(), QStringLiteral("Efectivo"), QStringLiteral("publico"), 0,
            0, company.taxRate, company.pricesIncludeTax, *s.auth->user()));
        // The sale's row has a single subtotal, which is the three bases together.
        QCOMPARE(storedCents(s.db.scalar(QStringLiteral("SELECT subtotal FROM sales WHERE id = ?"), {sale.id})),
                 expected[0] + expected[1] + expected[2]);
        QCOMPARE(storedCents(s.db.scalar(QStringLiteral("SELECT tax FROM sales WHERE id = ?"), {sale.id})), expected[3]);
        QCOMPARE(storedCents(s.db.scalar(QStringLiteral("SELECT total FROM sales WHERE id = ?"), {sale.id})),
                 expected[4]);
        // The stored item carries the type that was applied: a product without a type is written
        // as "gravado", so the sale can be read later without asking for the company's rule.
        for (int i = 0; i < types.size(); ++i)
            QCOMPARE(s.db.scalar(QStringLiteral("SELECT tax_type FROM sale_items WHERE sale_id = ? AND product_id = ?"),
                                 {sale.id, products[i].id})
                         .toString(),
                     types[i].isEmpty() ? QStringLiteral("gravado") : types[i]);

        const Sale full = runTask(SaleRepo(testDatabase(), company.id).withItems(sale));
        QTemporaryDir dir;
        const QByteArray pdf = runTask(ReceiptService::buildTicket(testDatabase(), company, full, std::nullopt, ReceiptPaper::roll80, 0));
        const QStringList lines = pdf_reader::PdfFile::write(dir.filePath(QStringLiteral("r.pdf")), pdf).lines();
        QCOMPARE(receiptAmount(lines, QStringLiteral("Op. gravada:")), expected[0]);
        // The receipt leaves out the exonerated and unaffected rows when their base is 0, and
        // -999999 checks that absence. The taxed row above is different: it is printed even at 0,
        // as the rows "exonerado" and "inafecto" expect.
        QCOMPARE(receiptAmount(lines, QStringLiteral("Op. exonerada:")), expected[1] > 0 ? expected[1] : -999999);
        QCOMPARE(receiptAmount(lines, QStringLiteral("Op. inafecta:")), expected[2] > 0 ? expected[2] : -999999);
        QCOMPARE(receiptAmount(lines, QStringLiteral("TOTAL:")), expected[4]);

        const auto body = CuerposFact::venta(company, full, QStringLiteral("03"), std::nullopt, std::nullopt);
        QCOMPARE(body["items"].size(), size_t(types.size()));
        for (const auto& item : body["items"]) {
            // The line is recognised by the number in its description ("Producto 2" gives 2), so
            // the check does not depend on the order of the items in the body.
            const int i = QString::fromStdString(item["descripcion"].get<std::string>()).section(u' ', 1).toInt();
            const QString type = types[i].isEmpty() ? QStringLiteral("gravado") : types[i];
            const char* code = type == "gravado" ? "10" : type == "exonerado" ? "20" : "30";
            QCOMPARE(item["afectacion"].get<std::string>(), std::string(code));
            QCOMPARE(item["porcentajeIgv"].get<double>(), type == "gravado" ? 18.0 : 0.0);
        }
        delete pos;
    }

    // Line discounts (an amount or a percent of the line, with or without a
    // discount of the whole sale, on lines of each tax type), typed in the
    // POS as the cashier does, through the stored rows, the printed receipt,
    // the thermal receipt's text and the electronic document's body (IGV 18 %
    // included in the prices).
    void lineDiscountsAgreeEverywhere_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<QList<int>>("quantities");
        QTest::addColumn<QStringList>("typed");     // each line's discount as typed
        QTest::addColumn<QString>("saleTyped");     // the sale's discount as typed
        QTest::addColumn<QList<qint64>>("lineOff"); // expected cents off each line
        // Expected cents: gravada, exonerada, inafecta, tax, total.
        QTest::addColumn<QList<qint64>>("expected");
        // 2 x 11.80 is 23.60, less 3.60 is 20.00; 20.00 / 1.18 = 16.949, so 16.95 and a tax of
        // 3.05. The discount is taken off the whole line, not off each unit.
        QTest::newRow("amount off a taxed line")
            << QStringList{"gravado"} << QList<double>{11.80} << QList<int>{2} << QStringList{"3.60"} << QString()
            << QList<qint64>{360} << QList<qint64>{1695, 0, 0, 305, 2000};
        // 10 % of 11.80 is 1.18, which leaves 10.62, or 9.00 and 1.62 of tax.
        QTest::newRow("percent off a taxed line")
            << QStringList{"gravado"} << QList<double>{11.80} << QList<int>{1} << QStringList{"10%"} << QString()
            << QList<qint64>{118} << QList<qint64>{900, 0, 0, 162, 1062};
        // Lines 10.00 + 5.00 after the line's discount; the sale's 1.50 is
        // shared 1.00 / 0.50 between the bases.
        QTest::newRow("line and sale discount") << QStringList{"gravado", "exonerado"} << QList<double>{11.80, 5.00}
                                                << QList<int>{1, 1} << QStringList{"1.80", ""} << QStringLiteral("1.50")
                                                << QList<qint64>{180, 0} << QList<qint64>{763, 450, 0, 137, 1350};
        // 25 % of 20.00 leaves 15.00, and 0.50 off 4 x 2.50 leaves 9.50. The second is typed with
        // a decimal comma, which the dialog has to accept.
        QTest::newRow("exonerated and unaffected lines")
            << QStringList{"exonerado", "inafecto"} << QList<double>{10.00, 2.50} << QList<int>{2, 4}
            << QStringList{"25%", "0,50"} << QString() << QList<qint64>{500, 50}
            << QList<qint64>{0, 1500, 950, 0, 2450};
        // 3 x 3.33 = 9.99; 12.5 % is 1.24875, 1.25; the sale's 10 % of 8.74
        // is 0.87.
        QTest::newRow("percents that round")
            << QStringList{"gravado"} << QList<double>{3.33} << QList<int>{3} << QStringList{"12,5%"}
            << QStringLiteral("10%") << QList<qint64>{125} << QList<qint64>{667, 0, 0, 120, 787};
    }

    // The line discounts are typed first and the sale's discount after them, so a percent of the
    // sale applies to what the lines are still worth. Then the same figures are looked for in the
    // stored rows, the two receipts and the electronic document.
    void lineDiscountsAgreeEverywhere()
    {
        QFETCH(QStringList, types);
        QFETCH(QList<double>, prices);
        QFETCH(QList<int>, quantities);
        QFETCH(QStringList, typed);
        QFETCH(QString, saleTyped);
        QFETCH(QList<qint64>, lineOff);
        QFETCH(QList<qint64>, expected);
        PosSession s(SeededDatabase::Role::Admin);
        QList<Product> products;
        for (int i = 0; i < types.size(); ++i) {
            const QString code = QStringLiteral("77700%1").arg(i);
            const QString id = s.db.addProduct({QStringLiteral("Producto %1").arg(i), code, prices[i], 100});
            s.db.scalar(QStringLiteral("UPDATE products SET tax_type = ? WHERE id = ?"), {types[i], id});
            products << *runTask(ProductRepo(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId).byBarcode(code));
        }
        auto* pos = new PosScreen(*s.auth, *s.cart, *s.sync, s.facturacion, *s.queue);
        pos->resize(1100, 720);
        pos->show();
        // The clicks below aim at positions in the list, so the window has to be on screen and
        // laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(pos));
        for (int i = 0; i < products.size(); ++i)
            for (int q = 0; q < quantities[i]; ++q)
                QVERIFY(s.cart->add(products[i]));

        // Each line's discount through its tag button and the dialog.
        auto* view = pos->findChild<QListView*>(QStringLiteral("posCartLines"));
        for (int i = 0; i < products.size(); ++i) {
            if (typed[i].isEmpty())
                continue;
            // The cart's row is found by product, not taken to be i, so the test does not depend
            // on how the cart sorts its lines.
            int row = -1;
            for (int r = 0; r < s.cart->lines().size(); ++r)
                if (s.cart->lines()[r].product.id == products[i].id)
                    row = r;
            // The tag button belongs to the delegate's drawing and is not a widget, so there is
            // nothing to find by name. Its place comes from the delegate itself, and the click
            // goes to the viewport because visualRect() uses the viewport's coordinates.
            const QRect rect = view->visualRect(view->model()->index(row, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CartLineDelegate::discountRect(rect).center());
            QDialog* dialog = waitDialog(QStringLiteral("posLineDiscountDialog"));
            QVERIFY(dialog);
            // The pointer turns null when the dialog is destroyed. Waiting for that keeps the next
            // turn of the loop from finding this dialog, as they all share one name.
            const QPointer<QDialog> open(dialog);
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("posDiscountField"));
            QTest::keyClicks(field, typed[i]);
            QTest::keyClick(field, Qt::Key_Return);
            QTRY_VERIFY(!open);
            QTRY_COMPARE(s.cart->lineOf(products[i].id)->discountCents().cents(), lineOff[i]);
        }
        // Both dialogs name their field "posDiscountField", so the search starts at the dialog
        // that was just opened and not at the screen.
        if (!saleTyped.isEmpty()) {
            pos->findChild<QPushButton*>(QStringLiteral("posDiscountButton"))->click();
            QDialog* dialog = waitDialog(QStringLiteral("posDiscountDialog"));
            QVERIFY(dialog);
            const QPointer<QDialog> open(dialog);
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("posDiscountField"));
            QTest::keyClicks(field, saleTyped);
            QTest::keyClick(field, Qt::Key_Return);
            QTRY_VERIFY(!open);
        }
        // list is what the lines are worth before any discount, and allOff is the sum of the
        // expected line discounts.
        qint64 list = 0;
        qint64 allOff = 0;
        for (int i = 0; i < products.size(); ++i) {
            list += Cents::fromDouble(prices[i]).times(quantities[i]).cents();
            allOff += lineOff[i];
        }
        // What is left between the lines and the expected total can only be the sale's discount,
        // since these prices include the tax. For the percents that round: 999 - 125 - 787 = 87.
        const qint64 saleOff = list - allOff - expected[4];
        QCOMPARE(s.cart->discountCents().cents() > 0, !saleTyped.isEmpty());

        // The POS totals: the bases, the tax, the total and every discount.
        const auto shown = [pos](const char* name) {
            auto* l = pos->findChild<QLabel*>(QString::fromLatin1(name));
            return l->isVisibleTo(pos) ? centsOf(l->text()) : 0;
        };
        QCOMPARE(shown("posBase"), expected[0]);
        QCOMPARE(shown("posExonerada"), expected[1]);
        QCOMPARE(shown("posInafecta"), expected[2]);
        QCOMPARE(shown("posTax"), expected[3]);
        QCOMPARE(shown("posTotal"), expected[4]);
        // The screen shows one figure for all the discounts, those of the lines and that of the
        // sale: 1.25 + 0.87 = 2.12 in the same case.
        QCOMPARE(shown("posDiscount"), allOff + saleOff);

        // The stored rows.
        const Company company = *s.auth->company();
        // Only the sale's own discount is passed as an argument; the line discounts travel inside
        // the cart's lines.
        const Sale sale =
            runTask(SaleRepo(testDatabase(), company.id)
                        .createSale(*s.auth->branch(), std::nullopt, s.cart->lines(), QStringLiteral("Efectivo"),
                                    QStringLiteral("publico"), 0, s.cart->discount(), company.taxRate,
                                    company.pricesIncludeTax, *s.auth->user()));
        const auto saleColumn = [&s, &sale](const char* column) {
            return storedCents(s.db.scalar(
                QStringLiteral("SELECT %1 FROM sales WHERE id = ?").arg(QString::fromLatin1(column)), {sale.id}));
        };
        QCOMPARE(saleColumn("subtotal"), expected[0] + expected[1] + expected[2]);
        QCOMPARE(saleColumn("tax"), expected[3]);
        QCOMPARE(saleColumn("total"), expected[4]);
        // The sale's column holds only its own discount. The lines' discounts are in their item
        // rows, already taken off the item totals, so adding them here as well would count them
        // twice.
        QCOMPARE(saleColumn("discount"), saleOff);
        for (int i = 0; i < products.size(); ++i) {
            const QVariantList key{sale.id, products[i].id};
            const qint64 worth = Cents::fromDouble(prices[i]).times(quantities[i]).cents();
            QCOMPARE(storedCents(s.db.scalar(
                         QStringLiteral("SELECT discount FROM sale_items WHERE sale_id = ? AND product_id = ?"), key)),
                     lineOff[i]);
            QCOMPARE(storedCents(s.db.scalar(
                         QStringLiteral("SELECT total FROM sale_items WHERE sale_id = ? AND product_id = ?"), key)),
                     worth - lineOff[i]);
        }

        // The printed receipt reads as a sum: the lines' worth, each line's
        // discount under it, every discount together, the bases and TOTAL.
        const Sale full = runTask(SaleRepo(testDatabase(), company.id).withItems(sale));
        QTemporaryDir dir;
        const QByteArray pdf =
            runTask(ReceiptService::buildTicket(testDatabase(), company, full, std::nullopt, ReceiptPaper::roll80, 0));
        const QStringList lines = pdf_reader::PdfFile::write(dir.filePath(QStringLiteral("r.pdf")), pdf).lines();
        qint64 printedWorth = 0;
        QList<qint64> printedOff;
        for (const QString& line : lines) {
            if (line.startsWith(QStringLiteral("P.U. S/")))
                printedWorth += centsOf(line.mid(line.lastIndexOf(QStringLiteral("S/"))));
            if (line.startsWith(QStringLiteral("Descuento del ítem")))
                printedOff << centsOf(line.mid(line.lastIndexOf(QStringLiteral("S/"))));
        }
        // A line without a discount prints no discount row, so only the amounts above 0 are
        // expected.
        QList<qint64> wantedOff;
        for (qint64 off : lineOff)
            if (off > 0)
                wantedOff << off;
        // Both lists are sorted so that they compare by content; the order of the lines on the
        // receipt is not part of this check.
        std::sort(printedOff.begin(), printedOff.end());
        std::sort(wantedOff.begin(), wantedOff.end());
        QCOMPARE(printedOff, wantedOff);
        QCOMPARE(printedWorth, list);
        QCOMPARE(receiptAmount(lines, QStringLiteral("Subtotal:")), list);
        QCOMPARE(receiptAmount(lines, QStringLiteral("Descuento:")), allOff + saleOff);
        // Holds because prices include tax here: what remains after the discounts is already the
        // total, with nothing to add.
        QCOMPARE(receiptAmount(lines, QStringLiteral("Subtotal:")) - receiptAmount(lines, QStringLiteral("Descuento:")),
                 receiptAmount(lines, QStringLiteral("TOTAL:")));
        QCOMPARE(receiptAmount(lines, QStringLiteral("Op. gravada:")), expected[0]);
        QCOMPARE(receiptAmount(lines, QStringLiteral("Op. exonerada:")), expected[1] > 0 ? expected[1] : -999999);
        QCOMPARE(receiptAmount(lines, QStringLiteral("Op. inafecta:")), expected[2] > 0 ? expected[2] : -999999);
        QCOMPARE(receiptAmount(lines, QStringLiteral("TOTAL:")), expected[4]);

        // The thermal receipt carries the same line discounts.
        ReceiptContent content;
        content.company = company;
        content.sale = full;
        QList<qint64> thermalOff;
        const TicketText thermal = EscPosReceipt::text(content);
        // The thermal text is read as blocks, not as printed lines: a discount is a pair whose
        // text is the shared label and whose value is the amount.
        for (const TicketText::Block& b : thermal.blocks())
            if (b.kind == TicketText::Block::Kind::Pair && b.text == ReceiptTexts::itemDiscount())
                thermalOff << centsOf(b.value);
        std::sort(thermalOff.begin(), thermalOff.end());
        QCOMPARE(thermalOff, wantedOff);

        // The electronic document's body: each line at cantidad x
        // precioUnitario less its "descuento", the sale's discount on top,
        // adds up to the stored total to the cent.
        const auto body = CuerposFact::venta(company, full, QStringLiteral("03"), std::nullopt, std::nullopt);
        QCOMPARE(body["items"].size(), size_t(products.size()));
        Cents bodyLines;
        for (const auto& item : body["items"]) {
            const int i = QString::fromStdString(item["descripcion"].get<std::string>()).section(u' ', 1).toInt();
            // A line without "descuento" counts as 0, and the check two lines below requires the
            // key to be left out for such lines rather than sent as 0.
            const Cents off = item.contains("descuento") ? Cents::fromDouble(item["descuento"].get<double>()) : Cents();
            QCOMPARE(off.cents(), lineOff[i]);
            QCOMPARE(item.contains("descuento"), lineOff[i] > 0);
            QCOMPARE(item["afectacion"].get<std::string>(), std::string(types[i] == "gravado"     ? "10"
                                                                        : types[i] == "exonerado" ? "20"
                                                                                                  : "30"));
            bodyLines +=
                Cents::fromDouble(item["precioUnitario"].get<double>()).times(item["cantidad"].get<double>()) - off;
        }
        const Cents bodyDiscount =
            body.contains("descuento_global") ? Cents::fromDouble(body["descuento_global"].get<double>()) : Cents();
        QCOMPARE(bodyDiscount.cents(), saleOff);
        // For the line and sale discounts together: 10.00 + 5.00 - 1.50 = 13.50.
        QCOMPARE((bodyLines - bodyDiscount).cents(), expected[4]);
        delete pos;
    }

    // A discount of the whole sale over lines of several tax types: the
    // stored sale, the receipt's bases and the electronic document's body
    // share it the same way, to the cent.
    void aSaleDiscountOverMixedBasesIsSplitOnce_data()
    {
        // The discount is given in cents and set on the cart directly, as typing is not tested
        // here. In the first row the taxed base drops to 11.79, and 11.79 / 1.18 gives 9.99 and
        // 1.80 of tax.
        QTest::addColumn<bool>("includeTax");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<qint64>("saleOff");
        // Expected cents: gravada, exonerada, inafecta, tax, total.
        QTest::addColumn<QList<qint64>>("expected");
        // The single cent goes to the largest base.
        QTest::newRow("0.01 over three bases, tax included")
            << true << QStringList{"gravado", "exonerado", "inafecto"} << QList<double>{11.80, 5.00, 2.50}
            << qint64(1) << QList<qint64>{999, 500, 250, 180, 1929};
        // The larger base is the exonerated one, so it takes the cent: 9.99 becomes 9.98, while
        // 0.50 keeps its tax of 0.09, for a total of 10.57.
        QTest::newRow("0.01 to the exonerated base, tax excluded")
            << false << QStringList{"gravado", "exonerado"} << QList<double>{0.50, 9.99} << qint64(1)
            << QList<qint64>{50, 998, 0, 9, 1057};
        // 1.00 over three equal bases: 0.33 each, the cent left to the taxed one.
        QTest::newRow("thirds, tax excluded")
            << false << QStringList{"gravado", "exonerado", "inafecto"} << QList<double>{3.33, 3.33, 3.33}
            << qint64(100) << QList<qint64>{299, 300, 300, 54, 953};
        // 2.22 over 3.00 and 7.77: 0.61 and 1.60, the cent left to 7.77.
        QTest::newRow("odd cents, tax included")
            << true << QStringList{"gravado", "gravado", "gravado", "inafecto"}
            << QList<double>{1.00, 1.00, 1.00, 7.77} << qint64(222) << QList<qint64>{203, 0, 616, 36, 855};
        // With a single base there is nothing to share: 3.01 less 0.01 is 3.00, without tax.
        QTest::newRow("one base") << false << QStringList{"exonerado", "exonerado"} << QList<double>{2.00, 1.01}
                                  << qint64(1) << QList<qint64>{0, 300, 0, 0, 300};
    }

    // Works on the cart and the repositories without a screen. The sale is stored and read back
    // with its items, and the receipt's rows and the body are both built from that copy.
    void aSaleDiscountOverMixedBasesIsSplitOnce()
    {
        QFETCH(bool, includeTax);
        QFETCH(QStringList, types);
        QFETCH(QList<double>, prices);
        QFETCH(qint64, saleOff);
        QFETCH(QList<qint64>, expected);
        PosSession s(SeededDatabase::Role::Admin);
        s.db.setCompanyColumn(QStringLiteral("prices_include_tax"), includeTax ? 1 : 0);
        s.reloadCompany();
        for (int i = 0; i < types.size(); ++i) {
            const QString code = QStringLiteral("66600%1").arg(i);
            const QString id = s.db.addProduct({QStringLiteral("Producto %1").arg(i), code, prices[i], 100});
            s.db.scalar(QStringLiteral("UPDATE products SET tax_type = ? WHERE id = ?"), {types[i], id});
            QVERIFY(s.cart->add(*runTask(ProductRepo(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId).byBarcode(code))));
        }
        s.cart->setDiscount(Cents::fromCents(saleOff));
        const Company company = *s.auth->company();
        const Sale stored = runTask(SaleRepo(testDatabase(), company.id).createSale(
            *s.auth->branch(), std::nullopt, s.cart->lines(), QStringLiteral("Efectivo"), QStringLiteral("publico"), 0,
            s.cart->discount(), company.taxRate, company.pricesIncludeTax, *s.auth->user()));
        const Sale sale = runTask(SaleRepo(testDatabase(), company.id).withItems(stored));
        QCOMPARE(Cents::orZero(sale.subtotal).cents(), expected[0] + expected[1] + expected[2]);
        QCOMPARE(Cents::orZero(sale.tax).cents(), expected[3]);
        QCOMPARE(Cents::orZero(sale.total).cents(), expected[4]);

        // The receipt's rows.
        QMap<QString, qint64> printed;
        for (const auto& [label, amount] : ReceiptDocument::totalRows(company, sale))
            printed[label] = centsOf(amount);
        // value() gives 0 for a label that is not there, so a row left out for an empty base
        // agrees with an expected 0.
        QCOMPARE(printed.value(QStringLiteral("Op. gravada:")), expected[0]);
        QCOMPARE(printed.value(QStringLiteral("Op. exonerada:")), expected[1]);
        QCOMPARE(printed.value(QStringLiteral("Op. inafecta:")), expected[2]);

        // The body: its lines less "descuento_global" come to what was
        // collected, and with lines of more than one tax type it states the
        // bases the receipt printed.
        const auto body = CuerposFact::venta(company, sale, QStringLiteral("03"), std::nullopt, std::nullopt);
        Cents lines;
        for (const auto& item : body["items"])
            lines += Cents::fromDouble(item["precioUnitario"].get<double>()).times(item["cantidad"].get<double>());
        // Read without checking for the key, since no row of this test has a saleOff of 0. A new
        // row without a discount would need that check.
        QCOMPARE(Cents::fromDouble(body["descuento_global"].get<double>()).cents(), saleOff);
        const qint64 net = (lines.cents() - saleOff);
        // With tax excluded the tax is added on top: 9.99 - 1.00 + 0.54 = 9.53. With tax included
        // the net is already the total: 10.77 - 2.22 = 8.55.
        QCOMPARE(includeTax ? net : net + expected[3], expected[4]);
        // Counts the bases that hold something. The odd cents case has four lines but only two
        // bases, which is enough for the body to state its totals; the one-base case must leave
        // them out.
        const int bases = (expected[0] > 0) + (expected[1] > 0) + (expected[2] > 0);
        QCOMPARE(body.contains("total_gravada"), bases > 1);
        if (bases > 1) {
            const auto member = [&body](const char* name) { return Cents::fromDouble(body[name].get<double>()).cents(); };
            QCOMPARE(member("total_gravada"), expected[0]);
            QCOMPARE(member("total_exonerada"), expected[1]);
            QCOMPARE(member("total_inafecta"), expected[2]);
            QCOMPARE(member("total_igv"), expected[3]);
            QCOMPARE(member("total"), expected[4]);
        }
    }

private:
    // The list is built once and kept, so an index from the data slot means the same case in the
    // test.
    static const std::vector<CartCase>& cases()
    {
        // The values follow the order of CartCase's fields, ending with subtotal, tax, total and
        // change in cents. In the first case the tax is 1787 - 1514 = 273, the total less the
        // rounded subtotal, and the change is 2000 - 1787 = 213.
        static const std::vector<CartCase> list{
            // 0.99 + 7.00 + 10.00 - 0.12 = 17.87; 17.87 / 1.18 = 15.144 -> 15.14.
            {"discount 0,115, tax included", true, 18, {{0.99, 1}, {3.50, 2}, {10.00, 1}}, "0,115", "20",
             1514, 273, 1787, 213},
            // 17.87 x 0.18 = 3.2166 -> 3.22.
            {"discount 0,115, tax excluded", false, 18, {{0.99, 1}, {3.50, 2}, {10.00, 1}}, "0,115", "25",
             1787, 322, 2109, 391},
            // An older 0.555 price is 0.56: 3 x 0.56 + 1.10 = 2.78; 2.78 / 1.18 = 2.3559 -> 2.36.
            {"price 0.555, tax included", true, 18, {{0.555, 3}, {1.10, 1}}, "", "3", 236, 42, 278, 22},
            {"price 0.555, tax excluded", false, 18, {{0.555, 3}, {1.10, 1}}, "0.005", "5", 277, 50, 327, 173},
            // Half a cent of tax exactly: rounds up (the 2,000 of them are in the sales repository's tests).
            {"2.75 without tax", false, 18, {{2.75, 1}}, "", "5", 275, 50, 325, 175},
            {"999.75 without tax", false, 18, {{999.75, 1}}, "", "1179.71", 99975, 17996, 117971, 0},
            {"3 x 0.25 + 0.50 without tax", false, 18, {{0.25, 3}, {0.50, 1}}, "", "2", 125, 23, 148, 52},
            // A discount above the gross takes the gross, not more.
            {"discount above the gross", true, 18, {{5.00, 2}, {2.50, 1}}, "50", "0", 0, 0, 0, 0},
            {"no tax", true, 0, {{1.99, 3}, {0.01, 1}}, "0,004", "10", 598, 0, 598, 402},
        };
        return list;
    }
};

// Provides main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMoneyAgreement)
#include "test_money_agreement.moc"
