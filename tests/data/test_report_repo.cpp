/*
 * Checks the report queries against a small shop whose figures can be worked out by hand. Building
 * a Shop opens the database, inserts the master rows with plain SQL, then sells, voids and adjusts
 * through the repositories. Tests ask its repo() for a ReportRepo narrowed to a period, branch or
 * seller, and compare the returned tables as joined row texts or by column totals. Money in those
 * tables is in integer cents, and sales totals are also held against historyTotal(), a separate
 * sum over the sales table. The SQL helpers go through testDatabase(), so a Shop must exist before
 * they are called.
 */
#include "data/app_database.h"
#include "data/product_repo.h"
#include "data/report_repo.h"
#include "data/return_repo.h"
#include "data/sale_repo.h"
#include "support/test_env.h"

#include <QtTest>

namespace {

const QString company = QStringLiteral("c1");
const QString mainId = QStringLiteral("b-main");
const QString secondId = QStringLiteral("b-2");

// Builds only the value handed to createSale and writes nothing. The id has to be one of the
// branches the Shop constructor inserts, because stock and the branch filter are keyed on it.
Branch branch(const QString& id, const QString& name)
{
    Branch b;
    b.id = id;
    b.companyId = company;
    b.name = name;
    return b;
}

// The id has to match a row inserted into users: the seller scope filters on it, and the seller
// report is expected to show the name that goes with it.
User user(const QString& id, const QString& name)
{
    User u;
    u.id = id;
    u.companyId = company;
    u.name = name;
    return u;
}

// Runs one query as a database task and waits for its single value. The lambda holds copies of the
// text and the arguments, so it does not depend on how long the caller's temporaries live.
QVariant value(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { return ex.scalar(sql, args); };
    return runTask(testDatabase().run(std::move(work)));
}

void exec(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { ex.exec(sql, args); };
    runTask(testDatabase().run(std::move(work)));
}

qlonglong c(qint64 cents)
{
    return cents;
}

// A shop of two branches, an administrator and a seller and four products
// (two categories, one product without a cost), with a day of sales under
// every method and tax rule: a discount, a sale with tax added to its
// prices, a voided and a deleted sale, one in the second branch and one of
// the day before, and their electronic documents (a boleta accepted, a
// factura refused, a factura waiting in the queue).
struct Shop : OpenDatabase {
    // Ids of the sales in the order they are made. Only s1, s2, s3 and s5 count today: s4 is
    // voided, s6 is moved to yesterday and s7 is marked deleted.
    QString s1, s2, s3, s4, s5, s6, s7;
    Product cafe, pan, azucar, aceite;
    // Read once per Shop, so the default period, the shifted sale and the expected day text start
    // from the same date.
    QDate today = QDate::currentDate();

    // Writes the product row and returns a matching struct for cart lines. The struct carries
    // neither cost nor category, so the costs and categories in the reports have to come from the
    // database row. An empty category is stored as NULL.
    Product product(const QString& id, const QString& name, double price, double cost, const QString& category)
    {
        exec("INSERT INTO products (id, company_id, category_id, barcode, name, sale_price, cost_price, updated_at) "
             "VALUES (?, 'c1', ?, ?, ?, ?, ?, 0)",
             {id, category.isEmpty() ? QVariant() : QVariant(category), "775" + id, name, price, cost});
        // Both branches start with 100 units of the product, written straight to the stock table.
        // The stock expected later is 100 less what the sales and the adjustment take, for example
        // 100 - 3 - 10 = 87 for pan in the main branch.
        for (const QString& b : {mainId, secondId})
            exec("INSERT INTO product_stocks (id, company_id, product_id, branch_id, stock, updated_at) "
                 "VALUES (?, 'c1', ?, ?, 100, 0)",
                 {ProductRepo::stockId(id, b), id, b});
        Product p;
        p.id = id;
        p.companyId = company;
        p.name = name;
        p.barcode = "775" + id;
        p.salePrice = price;
        return p;
    }

    static CartLine line(const Product& p, double quantity)
    {
        CartLine l;
        l.product = p;
        l.quantity = quantity;
        l.unitPrice = p.salePrice;
        return l;
    }

    // Sells at 18 % tax and returns the new sale's id. With includeTax false the tax goes on top
    // of the line prices: 21.80 x 1.18 = 25.724, stored as 25.72. The branch id also serves as the
    // branch name here.
    QString sell(const QList<CartLine>& lines, const QString& method, const User& who, double discount = 0,
                 bool includeTax = true, const QString& at = mainId)
    {
        const Sale s = runTask(SaleRepo(testDatabase(), company).createSale(branch(at, at), std::nullopt, lines, method, "publico", 0,
                                                            discount, 18, includeTax, who));
        return s.id;
    }

    // The order matters. Parent rows go in before the rows that refer to them, products before the
    // sales that use their stock, and the void, the deletion and the date change come last because
    // they act on sales that already exist.
    Shop()
    {
        exec("INSERT INTO companies (id, name, updated_at) VALUES ('c1', 'Bodega', 0)");
        exec("INSERT INTO branches (id, company_id, name, is_main, updated_at) VALUES ('b-main', 'c1', "
             "'Principal', 1, 0), ('b-2', 'c1', 'Segunda', 0, 0)");
        exec("INSERT INTO users (id, company_id, name, username, password_hash, salt, role, updated_at) VALUES "
             "('u1', 'c1', 'Rosa Cajera', 'rosa', 'x', 'x', 'admin', 0), "
             "('s1', 'c1', 'Víctor Núñez', 'victor', 'x', 'x', 'vendedor', 0)");
        exec("INSERT INTO categories (id, company_id, name, updated_at) VALUES ('k1', 'c1', 'Bebidas', 0), "
             "('k2', 'c1', 'Abarrotes', 0)");
        cafe = product("p1", "Café Altomayo", 12.50, 8.00, "k1");
        // A zero cost and no category at once: the sales reports show its cost and margin as "-",
        // and it is grouped under "Sin categoría".
        pan = product("p2", "Pan ñapa", 0.35, 0, {});
        azucar = product("p3", "Azúcar rubia", 3.80, 2.90, "k2");
        aceite = product("p4", "Aceite vegetal", 10.90, 7.45, "k2");
        const User rosa = user("u1", "Rosa Cajera");
        const User victor = user("s1", "Víctor Núñez");

        s1 = sell({line(cafe, 2), line(pan, 3)}, "Efectivo", rosa, 1.05);    // 26.05 - 1.05 = 25.00
        s2 = sell({line(azucar, 1.5), line(aceite, 1)}, "Yape", victor);     // 5.70 + 10.90 = 16.60
        s3 = sell({line(aceite, 2)}, "Tarjeta", rosa, 0, false);             // 21.80 + 3.92 = 25.72
        s4 = sell({line(cafe, 1)}, "Efectivo", rosa);                        // voided
        s5 = sell({line(azucar, 2)}, "Efectivo", victor, 0, true, secondId); // 7.60
        s6 = sell({line(pan, 10)}, "Plin", rosa);                            // 3.50, yesterday
        s7 = sell({line(cafe, 4)}, "Efectivo", rosa);                        // deleted
        // Only the identifying fields are filled in. withItems() loads the sold lines, which
        // voidSale needs to put the unit of cafe back on the shelf.
        Sale voided;
        voided.id = s4;
        voided.companyId = company;
        voided.branchId = mainId;
        runTask(SaleRepo(testDatabase(), company).voidSale(runTask(SaleRepo(testDatabase(), company).withItems(voided))));
        // The flag is set directly, not through the repository, so the four units of cafe stay out
        // of stock while the sale leaves the totals.
        exec("UPDATE sales SET deleted = 1 WHERE id = ?", {s7});
        // Noon keeps the moved sale well inside yesterday, away from either midnight. Only the
        // sales row is redated; its stock movement is left as it was.
        const qint64 yesterdayNoon = QDateTime(today.addDays(-1), QTime(12, 0)).toMSecsSinceEpoch();
        exec("UPDATE sales SET date = ? WHERE id = ?", {yesterdayNoon, s6});
        runTask(ProductRepo(testDatabase(), company, mainId).adjustStock(azucar, "Merma", -2));

        // The key joins the sale id and a document code. With this accepted "_03" entry, s2 is
        // expected under "Boleta"; the refused "_01" entry below leaves s3 as "Nota de venta".
        exec("INSERT INTO local_prefs (key, value) VALUES (?, ?)",
             {"cpe_" + s2 + "_03", R"({"estado":"ACEPTADO","aceptado":true,"pendiente":false})"});
        exec("INSERT INTO local_prefs (key, value) VALUES (?, ?)",
             {"cpe_" + s3 + "_01", R"({"estado":"RECHAZADO","aceptado":false,"pendiente":false})"});
        // The waiting queue is a single preference holding a JSON array. arg() replaces both %1
        // markers with the id of s1, which makes that sale count as "Factura" before an answer
        // arrives.
        exec("INSERT INTO local_prefs (key, value) VALUES (?, ?)",
             {QStringLiteral("fact_cola_c1"), QStringLiteral(R"([{"clave":"v:%1:01","sale_id":"%1"}])").arg(s1)});
    }

    // Left at its defaults the scope is widest: an empty branchId means both branches, no userId
    // means both sellers, and a missing period means today.
    ReportRepo repo(const QString& branchId = {}, std::optional<QString> userId = std::nullopt,
                    std::optional<ReportPeriod> period = std::nullopt) const
    {
        return ReportRepo(testDatabase(), ReportScope{company, branchId, period.value_or(ReportPeriod::today(today)), userId});
    }

    // The sales history's own sum for the same scope, in cents.
    static qint64 historyTotal(const ReportPeriod& period, const QString& branchId = {}, const QString& userId = {})
    {
        // Each sale is rounded to whole cents before adding, so floating-point noise cannot build
        // up. The last day is included by ending before the next day's start. An empty branch or
        // user turns its filter off, which is why each of them is bound twice.
        return value("SELECT COALESCE(SUM(CAST(ROUND(total * 100) AS INTEGER)), 0) FROM sales WHERE company_id = 'c1' "
                     "AND status = 'emitida' AND deleted = 0 AND date >= ? AND date < ? "
                     "AND (? = '' OR branch_id = ?) AND (? = '' OR user_id = ?)",
                     {period.from.startOfDay().toMSecsSinceEpoch(),
                      period.to.addDays(1).startOfDay().toMSecsSinceEpoch(), branchId, branchId, userId, userId})
            .toLongLong();
    }
};

// Finds a column by its exact title, so the checks do not depend on column order. Gives -1 when no
// title matches.
int columnOf(const ReportTable& t, const QString& title)
{
    for (int i = 0; i < t.columns.size(); ++i) {
        if (t.columns.at(i).title == title)
            return i;
    }
    return -1;
}

// Rows as "first cell: cells..." texts for a compact comparison.
QStringList rowTexts(const ReportTable& t, bool withAdjustments = true)
{
    QStringList out;
    auto add = [&](const QVariantList& row) {
        QStringList cells;
        // A null cell becomes "-", which keeps an unknown cost distinct from a cost of 0 in the
        // expected texts.
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("-") : v.toString());
        out << cells.join(QLatin1Char('|'));
    };
    for (const QVariantList& r : t.rows)
        add(r);
    // Adjustments are the lines that belong to no product, such as a discount on the whole sale.
    // They follow the normal rows and can be left out when only the groups matter.
    if (withAdjustments) {
        for (const QVariantList& r : t.adjustments)
            add(r);
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests and feeds a slot the rows of its "_data" partner. The
// tests that need data build a Shop of their own, so a return or an UPDATE in one does not change
// the figures of another.
class TestReportRepo : public QObject {
    Q_OBJECT
private slots:
    void periods()
    {
        // Weeks start on Monday, so the week of Wednesday 4 March begins on 2 March.
        const QDate now(2026, 3, 4); // a Wednesday
        QCOMPARE(ReportPeriod::yesterday(now).from, QDate(2026, 3, 3));
        QCOMPARE(ReportPeriod::thisWeek(now).from, QDate(2026, 3, 2));
        QCOMPARE(ReportPeriod::thisMonth(now).from, QDate(2026, 3, 1));
        // January has to step back into December of the year before, and the end date is the last
        // day itself, not the day after.
        const ReportPeriod last = ReportPeriod::lastMonth(QDate(2026, 1, 15));
        QCOMPARE(last.from, QDate(2025, 12, 1));
        QCOMPARE(last.to, QDate(2025, 12, 31));
        // Stepping back from the 31st must land on the real end of a shorter month, here 29
        // February in a leap year.
        QCOMPARE(ReportPeriod::lastMonth(QDate(2024, 3, 31)).to, QDate(2024, 2, 29));
        QCOMPARE(last.text(), QStringLiteral("01/12/2025 - 31/12/2025"));
        QCOMPARE(last.fileText(), QStringLiteral("2025-12-01_2025-12-31"));
    }

    // Each sales report of the day against the figures worked out by hand,
    // and its total against the sales history's own sum.
    void salesReportsOfTheDay()
    {
        Shop shop;
        const ReportRepo repo = shop.repo();
        const ReportPeriod day = ReportPeriod::today(shop.today);
        const qint64 history = Shop::historyTotal(day);
        // 25.00 + 16.60 + 25.72 + 7.60 = 74.92, from s1, s2, s3 and s5.
        QCOMPARE(history, 7492);

        const ReportTable byDay = runTask(repo.salesByDay());
        // One row: day, number of sales, base, tax and total. Base and tax are read back from the
        // stored sales, so the check does not repeat the tax formula, while the total is fixed by
        // hand.
        QCOMPARE(rowTexts(byDay),
                 QStringList{shop.today.toString(Qt::ISODate) + "|4|" +
                             QString::number(value("SELECT CAST(ROUND(SUM(subtotal) * 100) AS INTEGER) "
                                                   "FROM sales WHERE id IN (?, ?, ?, ?)",
                                                   {shop.s1, shop.s2, shop.s3, shop.s5})
                                                 .toLongLong()) +
                             "|" +
                             QString::number(value("SELECT CAST(ROUND(SUM(tax) * 100) AS INTEGER) "
                                                   "FROM sales WHERE id IN (?, ?, ?, ?)",
                                                   {shop.s1, shop.s2, shop.s3, shop.s5})
                                                 .toLongLong()) +
                             "|7492"});

        const ReportTable byProduct = runTask(repo.salesByProduct());
        // Products show their line amounts before sale-wide changes, largest first: 32.70 + 25.00
        // + 13.30 + 1.05 = 72.05. The two adjustments, -1.05 and +3.92, bring that to 74.92.
        // Without them the report could not agree with the history.
        QCOMPARE(rowTexts(byProduct), (QStringList{
                                          "Aceite vegetal|775p4|und|3|3270|2235|1035",
                                          "Café Altomayo|775p1|und|2|2500|1600|900",
                                          "Azúcar rubia|775p3|und|3.5|1330|1015|315",
                                          "Pan ñapa|775p2|und|3|105|-|-",
                                          "Descuentos sobre la venta|-|-|-|-105|-|-",
                                          "IGV agregado a precios sin IGV|-|-|-|392|-|-",
                                      }));
        QCOMPARE(byProduct.total(columnOf(byProduct, "Importe")).toLongLong(), history);
        // Cost and margin add up only what is known.
        QCOMPARE(byProduct.total(columnOf(byProduct, "Costo")).toLongLong(), c(4850));
        QCOMPARE(byProduct.total(columnOf(byProduct, "Cantidad")).toDouble(), 11.5);

        const ReportTable byCategory = runTask(repo.salesByCategory());
        // Abarrotes joins 3.5 azucar and 3 aceite: 13.30 + 32.70 = 46.00. The adjustments are left
        // out of these texts but still count in the total checked next.
        QCOMPARE(rowTexts(byCategory, false),
                 (QStringList{"Abarrotes|6.5|4600|3250|1350", "Bebidas|2|2500|1600|900", "Sin categoría|3|105|-|-"}));
        QCOMPARE(byCategory.total(columnOf(byCategory, "Importe")).toLongLong(), history);

        // Rosa has s1 and s3 (25.00 + 25.72), Víctor has s2 and s5 (16.60 + 7.60).
        QCOMPARE(rowTexts(runTask(repo.salesBySeller())), (QStringList{"Rosa Cajera|2|5072", "Víctor Núñez|2|2420"}));
        QCOMPARE(rowTexts(runTask(repo.salesByPaymentMethod())),
                 (QStringList{"Efectivo|2|3260", "Tarjeta|1|2572", "Yape|1|1660"}));
        // The refused factura leaves a nota de venta; the queued one counts.
        QCOMPARE(rowTexts(runTask(repo.salesByDocumentType())),
                 (QStringList{"Nota de venta|2|3332", "Boleta|1|1660", "Factura|1|2500"}));

        const ReportTable taxes = runTask(repo.taxesByDay());
        QCOMPARE(taxes.rows.size(), 1);
        // Columns are read by position here: 1 is the taxed base and 4 the IGV. Columns 2 and 3
        // must add up to zero because this shop sells only taxed goods.
        const qint64 base = taxes.total(1).toLongLong();
        QCOMPARE(taxes.total(2).toLongLong() + taxes.total(3).toLongLong(), 0);
        const qint64 igv = taxes.total(4).toLongLong();
        QCOMPARE(base + igv, history);
        QCOMPARE(igv, value("SELECT CAST(ROUND(SUM(tax) * 100) AS INTEGER) FROM sales WHERE company_id = 'c1' "
                            "AND status = 'emitida' AND deleted = 0 AND date >= ?",
                            {shop.today.startOfDay().toMSecsSinceEpoch()})
                          .toLongLong());
    }

    // The branch, the seller and a longer period narrow every report alike.
    void scopeNarrowsTheSales_data()
    {
        QTest::addColumn<QString>("branchId");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<int>("daysBack");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<int>("dayRows");
        // Main branch: 25.00 + 16.60 + 25.72 = 67.32. The second branch has only s5.
        QTest::newRow("sucursal principal") << mainId << QString() << 0 << qint64(6732) << 1;
        QTest::newRow("segunda sucursal") << secondId << QString() << 0 << qint64(760) << 1;
        QTest::newRow("vendedor") << QString() << QStringLiteral("s1") << 0 << qint64(2420) << 1;
        // Yesterday adds the 3.50 of s6: 74.92 + 3.50 = 78.42, in two day rows.
        QTest::newRow("ayer y hoy") << QString() << QString() << 1 << qint64(7842) << 2;
        // Rosa made yesterday's sale, so for Víctor the longer period changes neither the total
        // nor the number of day rows.
        QTest::newRow("vendedor en ayer y hoy") << QString() << QStringLiteral("s1") << 1 << qint64(2420) << 1;
    }
    void scopeNarrowsTheSales()
    {
        QFETCH(QString, branchId);
        QFETCH(QString, userId);
        QFETCH(int, daysBack);
        QFETCH(qint64, expected);
        QFETCH(int, dayRows);
        Shop shop;
        const ReportPeriod period{shop.today.addDays(-daysBack), shop.today};
        // The data row marks "no seller" with an empty string, while the repository expects an
        // absent optional. Passing the empty string on would ask for a seller with an empty id.
        const ReportRepo repo =
            shop.repo(branchId, userId.isEmpty() ? std::nullopt : std::optional<QString>(userId), period);
        QCOMPARE(Shop::historyTotal(period, branchId, userId), expected);
        const ReportTable byDay = runTask(repo.salesByDay());
        QCOMPARE(byDay.rows.size(), dayRows);
        QCOMPARE(byDay.total(4).toLongLong(), expected);
        for (const ReportTable& t : {runTask(repo.salesByProduct()), runTask(repo.salesByCategory())})
            QCOMPARE(t.total(columnOf(t, "Importe")).toLongLong(), expected);
        for (const ReportTable& t : {runTask(repo.salesBySeller()), runTask(repo.salesByPaymentMethod()),
                                     runTask(repo.salesByDocumentType()), runTask(repo.taxesByDay())}) {
            QCOMPARE(t.total(columnOf(t, "Total")).toLongLong(), expected);
        }
    }

    // A return is taken off on its day: from the sales' figures, its
    // product, the seller of the sale, the refund's method and the sale's
    // document, and never counts as a sale.
    void returnsAreTakenOff()
    {
        Shop shop;
        // A return names the sold line, not the product, so the id of the sale_items row has to be
        // looked up first.
        const QString line = value("SELECT id FROM sale_items WHERE sale_id = ? AND product_id = 'p4'", {shop.s2}).toString();
        runTask(ReturnRepo(testDatabase(), company).createReturn(shop.s2, {ReturnLine{line, 1}}, "Envase roto", "Efectivo",
                                                 user("u1", "Rosa Cajera")));
        const ReportPeriod day = ReportPeriod::today(shop.today);
        const qint64 expected =
            Shop::historyTotal(day) -
            value("SELECT CAST(ROUND(SUM(total) * 100) AS INTEGER) FROM sale_returns WHERE deleted = 0").toLongLong();
        // The returned aceite cost 10.90, so 74.92 becomes 64.02.
        QCOMPARE(expected, 7492 - 1090);
        const ReportRepo repo = shop.repo();
        const ReportTable byDay = runTask(repo.salesByDay());
        // The number of sales stays at four although money was given back.
        QCOMPARE(byDay.total(1).toLongLong(), 4);
        QCOMPARE(byDay.total(4).toLongLong(), expected);
        const ReportTable byProduct = runTask(repo.salesByProduct());
        // Aceite falls from 32.70 to 21.80, which moves café to the top because rows are sorted by
        // amount.
        QCOMPARE(rowTexts(byProduct, false).first(), QStringLiteral("Café Altomayo|775p1|und|2|2500|1600|900"));
        QVERIFY(rowTexts(byProduct, false).contains("Aceite vegetal|775p4|und|2|2180|1490|690"));
        QCOMPARE(byProduct.total(columnOf(byProduct, "Importe")).toLongLong(), expected);
        QCOMPARE(runTask(repo.salesByCategory()).total(2).toLongLong(), expected);
        QCOMPARE(rowTexts(runTask(repo.salesBySeller())), (QStringList{"Rosa Cajera|2|5072", "Víctor Núñez|2|1330"}));
        // Sale s2 was paid by Yape but refunded in cash, so Yape keeps its 16.60 and Efectivo
        // drops from 32.60 to 21.70. Tarjeta now comes first.
        QCOMPARE(rowTexts(runTask(repo.salesByPaymentMethod())),
                 (QStringList{"Tarjeta|1|2572", "Efectivo|2|2170", "Yape|1|1660"}));
        QCOMPARE(rowTexts(runTask(repo.salesByDocumentType())),
                 (QStringList{"Nota de venta|2|3332", "Boleta|1|570", "Factura|1|2500"}));
        const ReportTable taxes = runTask(repo.taxesByDay());
        QCOMPARE(taxes.total(1).toLongLong() + taxes.total(4).toLongLong(), expected);
        // 10.90 back: 9.24 base and 1.66 IGV at 18 %.
        QCOMPARE(taxes.total(4).toLongLong(),
                 value("SELECT CAST(ROUND(SUM(tax) * 100) AS INTEGER) FROM sales WHERE company_id = 'c1' "
                       "AND status = 'emitida' AND deleted = 0 AND date >= ?",
                       {shop.today.startOfDay().toMSecsSinceEpoch()})
                         .toLongLong() -
                     166);
        // The seller's own reports lose the return of the seller's sale.
        QCOMPARE(runTask(shop.repo({}, QStringLiteral("s1")).salesByDay()).total(4).toLongLong(), 2420 - 1090);
        const ReportTable kardex = runTask(shop.repo(mainId).kardex("p4"));
        QCOMPARE(kardex.rows.last().at(1).toString(), QStringLiteral("Devolución"));
    }

    void stockValuationAndBelowMinimum()
    {
        Shop shop;
        exec("UPDATE products SET min_stock = 90 WHERE id = 'p2'");
        // Not controlled, inactive and deleted products are not stock.
        exec("INSERT INTO products (id, company_id, name, sale_price, cost_price, stock_control, updated_at) "
             "VALUES ('free', 'c1', 'Servicio', 5, 1, 0, 0)");
        exec("INSERT INTO products (id, company_id, name, sale_price, cost_price, active, min_stock, updated_at) "
             "VALUES ('off', 'c1', 'Inactivo', 5, 1, 0, 10, 0)");
        const ReportTable main = runTask(shop.repo(mainId).stockValuation());
        // cafe 94 (2, 1 and 4 sold, 1 back), azucar 96.5 (1.5 sold, 2 lost),
        // aceite 97, pan 87.
        QCOMPARE(rowTexts(main), (QStringList{"Abarrotes|2|193.5|100250|142400", "Bebidas|1|94|75200|117500",
                                              "Sin categoría|1|87|0|3045"}));
        // The second branch holds 398 units, 400 less the two azucar of s5. With the main branch's
        // 374.5 that makes 772.5.
        const ReportTable all = runTask(shop.repo().stockValuation());
        QCOMPARE(all.total(columnOf(all, "Unidades")).toDouble(), 772.5);

        QCOMPARE(rowTexts(runTask(shop.repo(mainId).belowMinimum())), QStringList{"Pan ñapa|775p2|und|Principal|87|90"});
        // At a minimum of 100 the second branch, with exactly 100 units, is listed too: reaching
        // the minimum is enough. Each branch is judged by its own stock.
        exec("UPDATE products SET min_stock = 100 WHERE id = 'p2'");
        QCOMPARE(rowTexts(runTask(shop.repo().belowMinimum())),
                 (QStringList{"Pan ñapa|775p2|und|Principal|87|100", "Pan ñapa|775p2|und|Segunda|100|100"}));
    }

    void kardexRunsTheStockThroughThePeriod()
    {
        Shop shop;
        const ReportTable cafe = runTask(shop.repo(mainId).kardex("p1"));
        QCOMPARE(cafe.title, QStringLiteral("Kardex: Café Altomayo"));
        QStringList types;
        QList<double> stocks;
        // Cell 1 is the kind of movement and cell 5 the stock after it. Reading both shows that
        // the running balance follows the order of the movements.
        for (const QVariantList& r : cafe.rows) {
            types << r.at(1).toString();
            stocks << r.at(5).toDouble();
        }
        // The deleted sale's movement stays: its units left the shelf.
        QCOMPARE(types, (QStringList{"Saldo inicial", "Venta", "Venta", "Venta", "Anulación"}));
        QCOMPARE(stocks, (QList<double>{100, 98, 97, 93, 94}));
        // Column 3 adds up the units that came in (the voided cafe) and column 4 those that went
        // out: 2 + 1 + 4 = 7.
        QCOMPARE(cafe.total(3).toDouble(), 1.0);
        QCOMPARE(cafe.total(4).toDouble(), 7.0);

        // Every branch together, and a period that starts after a movement.
        const ReportTable azucar = runTask(shop.repo().kardex("p3"));
        // The opening balance joins both branches, 2 x 100. Sales of 1.5 and 2 and the loss of 2
        // leave 194.5.
        QCOMPARE(azucar.rows.first().at(5).toDouble(), 200.0);
        QCOMPARE(azucar.rows.last().at(5).toDouble(), 194.5);
        QCOMPARE(azucar.rows.last().at(1).toString(), QStringLiteral("Ajuste"));
        // A period without movements still gives its opening row, which carries forward the
        // balance of what happened before it.
        const ReportTable tomorrow =
            runTask(shop.repo({}, std::nullopt, ReportPeriod::today(shop.today.addDays(1))).kardex("p3"));
        QCOMPARE(tomorrow.rows.size(), 1);
        QCOMPARE(tomorrow.rows.first().at(5).toDouble(), 194.5);

        // Another company's product shows nothing.
        QVERIFY(runTask(ReportRepo(testDatabase(), ReportScope{"c2", {}, ReportPeriod::today(), std::nullopt}).kardex("p1"))
                    .rows.isEmpty());
    }
};

// Runs the tests under a QCoreApplication, without a GUI. The .moc include after it is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestReportRepo)
#include "test_report_repo.moc"
