// Every sales report of a seeded period against sums written here in plain
// SQL over the stored rows, to the cent: voids, a deleted sale, returns
// (one of a voided sale), split payments with a part on the customer's
// account, an older sale without payment rows or kept cost, three sellers,
// two branches, tax included and added, and lines gravado, exonerado and
// inafecto.
#include "core/cents.h"
#include "data/app_database.h"
#include "data/product_repo.h"
#include "data/report_lists.h"
#include "data/report_repo.h"
#include "data/return_repo.h"
#include "data/sale_repo.h"
#include "support/test_env.h"

#include <QtTest>

namespace {

const QString company = QStringLiteral("c1");
const QString mainId = QStringLiteral("b-main");
const QString secondId = QStringLiteral("b-2");

QVariant value(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { return ex.scalar(sql, args); };
    return runTask(testDatabase().run(std::move(work)));
}

QList<QVariantMap> rows(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { return ex.select(sql, args); };
    return runTask(testDatabase().run(std::move(work)));
}

void exec(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { ex.exec(sql, args); };
    runTask(testDatabase().run(std::move(work)));
}

User user(const QString& id, const QString& name)
{
    User u;
    u.id = id;
    u.companyId = company;
    u.name = name;
    return u;
}

Branch branch(const QString& id)
{
    Branch b;
    b.id = id;
    b.companyId = company;
    b.name = id;
    return b;
}

int columnOf(const ReportTable& t, const QString& title)
{
    for (int i = 0; i < t.columns.size(); ++i) {
        if (t.columns.at(i).title == title)
            return i;
    }
    return -1;
}

// A report's rows as first cell -> cell of the column, in cents.
QMap<QString, qint64> byFirst(const ReportTable& t, const QString& column)
{
    QMap<QString, qint64> out;
    const int at = columnOf(t, column);
    for (const QVariantList& r : t.rows)
        out.insert(r.at(0).toString(), r.at(at).toLongLong());
    return out;
}

QMap<QString, qint64> toMap(const QList<QVariantMap>& rows)
{
    QMap<QString, qint64> out;
    for (const QVariantMap& r : rows) {
        if (r.value("v").toLongLong() != 0)
            out.insert(r.value("k").toString(), r.value("v").toLongLong());
    }
    return out;
}

struct Month : OpenDatabase {
    QDate today = QDate::currentDate();
    ReportPeriod period{today.addDays(-3), today};
    Product cafe, arroz, libro, queso, bolsa;
    QString a, b, c, d, e, f, g, h, old, outside;
    const User rosa = user("u1", "Rosa Cajera");
    const User victor = user("s1", "Víctor Núñez");
    const User lucia = user("s2", "Lucía Paz");

    Product product(const QString& id, const QString& name, double price, double cost, const QString& category,
                    const QString& taxType, bool weighed = false)
    {
        exec("INSERT INTO products (id, company_id, category_id, barcode, name, sale_price, cost_price, tax_type, "
             "sold_by_weight, updated_at) VALUES (?, 'c1', ?, ?, ?, ?, ?, ?, ?, 0)",
             {id, category.isEmpty() ? QVariant() : QVariant(category), "775" + id, name, price, cost, taxType,
              weighed ? 1 : 0});
        for (const QString& at : {mainId, secondId})
            exec("INSERT INTO product_stocks (id, company_id, product_id, branch_id, stock, updated_at) "
                 "VALUES (?, 'c1', ?, ?, 100, 0)",
                 {ProductRepo::stockId(id, at), id, at});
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

    QString sell(int daysBack, const User& who, const QString& at, const QList<CartLine>& lines, const QString& method,
                 QList<PaymentPart> payments = {}, double discount = 0, bool includeTax = true, double paid = 0,
                 bool withCustomer = false)
    {
        std::optional<Customer> customer;
        if (withCustomer) {
            Customer cu;
            cu.id = "cu1";
            cu.companyId = company;
            cu.name = "Ana Torres";
            customer = cu;
        }
        const Sale s = runTask(SaleRepo(testDatabase(), company).createSale(branch(at), customer, lines, method, "publico", paid,
                                                            discount, 18, includeTax, who, payments));
        exec("UPDATE sales SET date = ? WHERE id = ?", {noon(daysBack), s.id});
        return s.id;
    }

    qint64 noon(int daysBack) const { return QDateTime(today.addDays(-daysBack), QTime(12, 0)).toMSecsSinceEpoch(); }

    void giveBack(const QString& saleId, const QList<std::pair<QString, double>>& lines, const QString& method,
                  int daysBack)
    {
        QList<ReturnLine> wanted;
        for (const auto& [productId, quantity] : lines)
            wanted << ReturnLine{value("SELECT id FROM sale_items WHERE sale_id = ? AND product_id = ?",
                                       {saleId, productId})
                                     .toString(),
                                 quantity};
        const SaleReturn r = runTask(ReturnRepo(testDatabase(), company).createReturn(saleId, wanted, "Cambio", method, rosa));
        exec("UPDATE sale_returns SET date = ? WHERE id = ?", {noon(daysBack) + 3600000, r.id});
    }

    void voidSale(const QString& id)
    {
        Sale s;
        s.id = id;
        s.companyId = company;
        s.branchId = mainId;
        runTask(SaleRepo(testDatabase(), company).voidSale(runTask(SaleRepo(testDatabase(), company).withItems(s))));
    }

    Month()
    {
        exec("INSERT INTO companies (id, name, updated_at) VALUES ('c1', 'Bodega', 0)");
        exec("INSERT INTO branches (id, company_id, name, is_main, updated_at) VALUES ('b-main', 'c1', "
             "'Principal', 1, 0), ('b-2', 'c1', 'Segunda', 0, 0)");
        exec("INSERT INTO users (id, company_id, name, username, password_hash, salt, role, updated_at) VALUES "
             "('u1', 'c1', 'Rosa Cajera', 'rosa', 'x', 'x', 'admin', 0), "
             "('s1', 'c1', 'Víctor Núñez', 'victor', 'x', 'x', 'vendedor', 0), "
             "('s2', 'c1', 'Lucía Paz', 'lucia', 'x', 'x', 'vendedor', 0)");
        exec("INSERT INTO categories (id, company_id, name, updated_at) VALUES ('k1', 'c1', 'Bebidas', 0), "
             "('k2', 'c1', 'Abarrotes', 0), ('k3', 'c1', 'Útiles', 0)");
        exec("INSERT INTO customers (id, company_id, name, updated_at) VALUES ('cu1', 'c1', 'Ana Torres', 0)");
        cafe = product("p1", "Café Altomayo", 12.50, 8.00, "k1", "gravado");
        arroz = product("p2", "Arroz Costeño", 4.20, 3.10, "k2", "exonerado");
        libro = product("p3", "Libro escolar", 30.00, 21.00, "k3", "inafecto");
        queso = product("p4", "Queso fresco", 28.00, 19.50, "k2", "", true);
        bolsa = product("p5", "Bolsa ecológica", 0.50, 0, {}, "gravado");

        const auto part = [](const char* method, double amount) {
            return PaymentPart{QString::fromUtf8(method), Cents::fromDouble(amount)};
        };
        a = sell(3, rosa, mainId, {line(cafe, 2), line(arroz, 3)}, "Efectivo", {}, 1.00);
        b = sell(3, victor, mainId, {line(libro, 1), line(queso, 0.75)}, "", {part("Efectivo", 20), part("Yape", 31)});
        c = sell(2, lucia, secondId, {line(cafe, 1), line(bolsa, 2)}, "Tarjeta", {}, 0, false);
        d = sell(2, rosa, mainId, {line(arroz, 10), line(cafe, 1)}, "",
                 {part("Efectivo", 10), part("Crédito (fiado)", 44.50)}, 0, true, 0, true);
        e = sell(1, victor, mainId, {line(cafe, 3)}, "Plin");
        f = sell(1, lucia, secondId, {line(queso, 1.25), line(libro, 2)}, "Efectivo", {}, 0.35, true, 100);
        g = sell(0, rosa, mainId, {line(bolsa, 4), line(arroz, 1)}, "Yape");
        h = sell(0, rosa, mainId, {line(cafe, 1)}, "Efectivo");
        outside = sell(5, victor, mainId, {line(cafe, 1)}, "Efectivo");
        // A sale recorded before sales kept payment rows and costs.
        old = sell(1, victor, mainId, {line(cafe, 2)}, "Transferencia");
        exec("DELETE FROM sale_payments WHERE sale_id = ?", {old});
        exec("UPDATE sale_items SET unit_cost = NULL WHERE sale_id = ?", {old});

        giveBack(a, {{"p2", 1}}, "Efectivo", 1);
        giveBack(b, {{"p4", 0.25}}, "Yape", 0);
        giveBack(d, {{"p1", 1}}, "Crédito (fiado)", 0);
        giveBack(f, {{"p3", 1}, {"p4", 0.5}}, "Efectivo", 0);
        giveBack(e, {{"p1", 1}}, "Efectivo", 0);
        voidSale(e);
        exec("UPDATE sales SET deleted = 1 WHERE id = ?", {h});
        // The cost goes up after the sales: only the older sale takes it.
        exec("UPDATE products SET cost_price = 9.00 WHERE id = 'p1'");
        exec("INSERT INTO local_prefs (key, value) VALUES (?, ?)",
             {"cpe_" + b + "_03", R"({"estado":"ACEPTADO","aceptado":true,"pendiente":false})"});
    }

    ReportRepo repo(const QString& branchId = {}, std::optional<QString> userId = std::nullopt) const
    {
        return ReportRepo(testDatabase(), ReportScope{company, branchId, period, userId});
    }

    // The filter of the counted sales (alias s) and its arguments.
    QString counted() const
    {
        return QStringLiteral(" s.company_id = 'c1' AND s.deleted = 0 AND s.status = 'emitida' AND s.date >= ? AND "
                              "s.date < ? AND (? = '' OR s.branch_id = ?) AND (? = '' OR s.user_id = ?) ");
    }
    QVariantList countedArgs(const QString& branchId, const QString& userId) const
    {
        return {period.from.startOfDay().toMSecsSinceEpoch(), period.to.addDays(1).startOfDay().toMSecsSinceEpoch(),
                branchId, branchId, userId, userId};
    }
    // The same for returns (alias r) of counted sales, by the return's date.
    QString returned() const
    {
        return QStringLiteral(" FROM sale_returns r JOIN sales s ON s.id = r.sale_id WHERE r.deleted = 0 AND "
                              "s.company_id = 'c1' AND s.deleted = 0 AND s.status = 'emitida' AND r.date >= ? AND "
                              "r.date < ? AND (? = '' OR r.branch_id = ?) AND (? = '' OR s.user_id = ?) ");
    }

    // Each counted return's IGV: the share of its refund that its lines
    // paying the tax make up (with their tax when the sale added it),
    // taxed at the sale's rate.
    QMap<QString, qint64> returnTaxByDay(const QString& branchId, const QString& userId) const
    {
        QMap<QString, qint64> out;
        for (const QVariantMap& r :
             rows("SELECT r.id, r.total, s.tax_rate, s.prices_include_tax, date(r.date / 1000, 'unixepoch', "
                  "'localtime') AS day" +
                      returned(),
                  countedArgs(branchId, userId))) {
            const double rate = r.value("tax_rate").toDouble();
            const double factor = r.value("prices_include_tax").toInt() == 1 ? 1.0 : 1.0 + rate / 100.0;
            double taxed = 0, all = 0;
            for (const QVariantMap& l : rows("SELECT ri.total, i.tax_type FROM sale_return_items ri JOIN sale_items i "
                                             "ON i.id = ri.sale_item_id WHERE ri.return_id = ?",
                                             {r.value("id")})) {
                const QString type = l.value("tax_type").toString();
                const bool pays = type == "gravado" || (type.isEmpty() && rate > 0);
                const double worth = double(Cents::fromDouble(l.value("total").toDouble()).cents()) * (pays ? factor : 1);
                all += worth;
                taxed += pays ? worth : 0;
            }
            const Cents refund = Cents::fromDouble(r.value("total").toDouble());
            const Cents share = Cents::fromCents(qRound64(double(refund.cents()) * taxed / all));
            out[r.value("day").toString()] += (share - share.withoutRate(rate)).cents();
        }
        return out;
    }
};

} // namespace

class TestReportFigures : public QObject {
    Q_OBJECT
private slots:
    // Totals, per day, per seller, per method and per document against the
    // stored rows, for the whole company, one branch and one seller.
    void salesFiguresAgreeWithTheRows_data()
    {
        QTest::addColumn<QString>("branchId");
        QTest::addColumn<QString>("userId");
        QTest::newRow("todas las sucursales") << QString() << QString();
        QTest::newRow("sucursal principal") << mainId << QString();
        QTest::newRow("segunda sucursal") << secondId << QString();
        QTest::newRow("un vendedor") << QString() << QStringLiteral("s1");
    }
    void salesFiguresAgreeWithTheRows()
    {
        QFETCH(QString, branchId);
        QFETCH(QString, userId);
        Month m;
        const ReportRepo repo = m.repo(branchId, userId.isEmpty() ? std::nullopt : std::optional<QString>(userId));
        const QVariantList args = m.countedArgs(branchId, userId);
        const QString cents = QStringLiteral("CAST(ROUND(%1 * 100) AS INTEGER)");

        // The sales history: each counted sale's total less what came back.
        const qint64 history =
            value("SELECT COALESCE(SUM(" + cents.arg("(s.total - s.returned_total)") + "), 0) FROM sales s WHERE" +
                      m.counted(),
                  args)
                .toLongLong();
        const qint64 refunds =
            value("SELECT COALESCE(SUM(" + cents.arg("r.total") + "), 0)" + m.returned(), args).toLongLong();
        // Every return here falls in the period, so the two agree.
        const qint64 net =
            value("SELECT COALESCE(SUM(" + cents.arg("s.total") + "), 0) FROM sales s WHERE" + m.counted(), args)
                .toLongLong() -
            refunds;
        QCOMPARE(net, history);
        QVERIFY(net > 0);

        // Per day: sales counted and amounts, returns on their own day.
        const QString day = QStringLiteral("date(%1.date / 1000, 'unixepoch', 'localtime')");
        QMap<QString, qint64> totals = toMap(rows(
            "SELECT " + day.arg("s") + " k, SUM(" + cents.arg("s.total") + ") v FROM sales s WHERE" + m.counted() +
                "GROUP BY k",
            args));
        QMap<QString, qint64> taxes = toMap(rows(
            "SELECT " + day.arg("s") + " k, SUM(" + cents.arg("s.tax") + ") v FROM sales s WHERE" + m.counted() +
                "GROUP BY k",
            args));
        for (const QVariantMap& r : rows("SELECT " + day.arg("r") + " k, SUM(" + cents.arg("r.total") + ") v" +
                                             m.returned() + "GROUP BY k",
                                         args))
            totals[r.value("k").toString()] -= r.value("v").toLongLong();
        const QMap<QString, qint64> returnTax = m.returnTaxByDay(branchId, userId);
        for (auto it = returnTax.cbegin(); it != returnTax.cend(); ++it)
            taxes[it.key()] -= it.value();
        const ReportTable byDay = runTask(repo.salesByDay());
        const ReportTable taxReport = runTask(repo.taxesByDay());
        QCOMPARE(byDay.rows.size(), totals.size());
        for (const QVariantList& r : byDay.rows) {
            const QString k = r.at(0).toDate().toString(Qt::ISODate);
            QCOMPARE(r.at(4).toLongLong(), totals.value(k));
            QCOMPARE(r.at(3).toLongLong(), taxes.value(k));
            QCOMPARE(r.at(2).toLongLong() + r.at(3).toLongLong(), r.at(4).toLongLong());
        }
        QCOMPARE(byDay.total(1).toLongLong(),
                 value("SELECT COUNT(*) FROM sales s WHERE" + m.counted(), args).toLongLong());
        QCOMPARE(taxReport.rows.size(), totals.size());
        for (const QVariantList& r : taxReport.rows) {
            const QString k = r.at(0).toDate().toString(Qt::ISODate);
            QCOMPARE(r.at(4).toLongLong(), taxes.value(k));
            QCOMPARE(r.at(5).toLongLong(), totals.value(k));
            QCOMPARE(r.at(1).toLongLong() + r.at(2).toLongLong() + r.at(3).toLongLong() + r.at(4).toLongLong(),
                     r.at(5).toLongLong());
        }

        // Per seller: the sale's seller answers for its returns.
        QMap<QString, qint64> sellers = toMap(rows(
            "SELECT s.user_name k, SUM(" + cents.arg("s.total") + ") v FROM sales s WHERE" + m.counted() + "GROUP BY k",
            args));
        for (const QVariantMap& r : rows("SELECT s.user_name k, SUM(" + cents.arg("r.total") + ") v" + m.returned() +
                                             "GROUP BY k",
                                         args))
            sellers[r.value("k").toString()] -= r.value("v").toLongLong();
        QCOMPARE(byFirst(runTask(repo.salesBySeller()), "Total"), sellers);

        // Per method: each stored payment, an older sale's method for its
        // total, refunds off their method.
        QMap<QString, qint64> methods = toMap(rows(
            "SELECT p.method k, SUM(" + cents.arg("p.amount") +
                ") v FROM sale_payments p JOIN sales s ON s.id = p.sale_id WHERE p.deleted = 0 AND" + m.counted() +
                "GROUP BY k",
            args));
        for (const QVariantMap& r :
             rows("SELECT s.payment_method k, SUM(" + cents.arg("s.total") + ") v FROM sales s WHERE" + m.counted() +
                      "AND s.id NOT IN (SELECT sale_id FROM sale_payments) GROUP BY k",
                  args))
            methods[r.value("k").toString()] += r.value("v").toLongLong();
        for (const QVariantMap& r : rows("SELECT r.refund_method k, SUM(" + cents.arg("r.total") + ") v" +
                                             m.returned() + "GROUP BY k",
                                         args))
            methods[r.value("k").toString()] -= r.value("v").toLongLong();
        for (auto it = methods.begin(); it != methods.end();)
            it = it.value() == 0 ? methods.erase(it) : std::next(it);
        const ReportTable byMethod = runTask(repo.salesByPaymentMethod());
        QCOMPARE(byFirst(byMethod, "Total"), methods);
        QCOMPARE(byMethod.total(columnOf(byMethod, "Total")).toLongLong(), net);

        // Per document: the accepted boleta, the rest notas de venta.
        const qint64 boleta =
            value("SELECT COALESCE(SUM(" + cents.arg("(s.total - s.returned_total)") + "), 0) FROM sales s WHERE" +
                      m.counted() + "AND s.id = ?",
                  args + QVariantList{m.b})
                .toLongLong();
        QMap<QString, qint64> documents;
        if (boleta != 0)
            documents.insert("Boleta", boleta);
        if (net - boleta != 0)
            documents.insert("Nota de venta", net - boleta);
        QCOMPARE(byFirst(runTask(repo.salesByDocumentType()), "Total"), documents);

        for (const ReportTable& t : {runTask(repo.salesByProduct()), runTask(repo.salesByCategory())})
            QCOMPARE(t.total(columnOf(t, "Importe")).toLongLong(), net);
    }

    // The split sale with a part on the customer's account: each part under
    // its method, the sale counted once under each.
    void splitPaymentsCountUnderEachMethod()
    {
        Month m;
        const ReportTable byMethod = runTask(m.repo(mainId).salesByPaymentMethod());
        QStringList texts;
        for (const QVariantList& r : byMethod.rows)
            texts << r.at(0).toString() + "|" + r.at(1).toString() + "|" + r.at(2).toString();
        // Efectivo: 36.60 (a) + 20.00 (b) + 10.00 (d) less 4.09 back (a);
        // Crédito: 44.50 (d) less the 12.50 café back on the account; Yape:
        // 31.00 (b) + 6.20 (g) less 7.00 back (b); the older sale by its
        // method.
        QCOMPARE(texts, (QStringList{"Efectivo|3|6251", "Crédito (fiado)|1|3200", "Yape|2|3020",
                                     "Transferencia|1|2500"}));
        QVERIFY(byMethod.columns.at(1).summed == false);
    }

    // Lines keep the cost of their sale: a later cost changes nothing,
    // except for the older sale that kept none, which takes today's and is
    // marked; a product without any cost has none.
    void marginAtTheCostOfTheSale()
    {
        Month m;
        const ReportTable byProduct = runTask(m.repo().salesByProduct());
        QCOMPARE(byProduct.columns.last().title, QStringLiteral("Base del costo"));
        const int unit = columnOf(byProduct, "Unidad");
        const int quantity = columnOf(byProduct, "Cantidad");
        const int revenue = columnOf(byProduct, "Importe");
        const int cost = columnOf(byProduct, "Costo");
        const int margin = columnOf(byProduct, "Margen");
        const QVariantList args = m.countedArgs({}, {});
        // Independent: per line the cost kept (or today's), returns at the
        // cost of the line they come from.
        const QString sold = "SELECT i.product_id k, i.quantity q, ROUND(i.total * 100) rev, "
                             "ROUND(COALESCE(i.unit_cost, p.cost_price) * i.quantity * 100) cost FROM sale_items i "
                             "JOIN sales s ON s.id = i.sale_id JOIN products p ON p.id = i.product_id WHERE" +
                             m.counted();
        const QString back = "SELECT ri.product_id k, -ri.quantity q, -ROUND(ri.total * 100) rev, "
                             "-ROUND(COALESCE(i.unit_cost, p.cost_price) * ri.quantity * 100) cost "
                             "FROM sale_return_items ri JOIN sale_returns r ON r.id = ri.return_id "
                             "JOIN sale_items i ON i.id = ri.sale_item_id JOIN products p ON p.id = ri.product_id "
                             "JOIN sales s ON s.id = r.sale_id WHERE r.deleted = 0 AND s.company_id = 'c1' AND "
                             "s.deleted = 0 AND s.status = 'emitida' AND r.date >= ? AND r.date < ? AND "
                             "(? = '' OR r.branch_id = ?) AND (? = '' OR s.user_id = ?)";
        const auto expected = rows("SELECT p.name, SUM(x.q) q, SUM(x.rev) rev, SUM(x.cost) cost, p.sold_by_weight w, "
                                   "p.cost_price > 0 costed FROM (" +
                                       sold + " UNION ALL " + back +
                                       ") x JOIN products p ON p.id = x.k GROUP BY x.k ORDER BY rev DESC",
                                   args + args);
        QCOMPARE(byProduct.rows.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const QVariantList& r = byProduct.rows.at(i);
            const QVariantMap& e = expected.at(i);
            QCOMPARE(r.at(0).toString(), e.value("name").toString());
            QCOMPARE(r.at(unit).toString(), e.value("w").toInt() ? QStringLiteral("kg") : QStringLiteral("und"));
            QCOMPARE(r.at(quantity).toDouble(), e.value("q").toDouble());
            QCOMPARE(r.at(revenue).toLongLong(), e.value("rev").toLongLong());
            if (e.value("costed").toBool()) {
                QCOMPARE(r.at(cost).toLongLong(), e.value("cost").toLongLong());
                QCOMPARE(r.at(margin).toLongLong(), e.value("rev").toLongLong() - e.value("cost").toLongLong());
            } else {
                QVERIFY(r.at(cost).isNull());
                QVERIFY(r.at(margin).isNull());
            }
            // Only the café has a line of the older sale.
            QCOMPARE(r.last().toString(), i == 0 ? QStringLiteral("costo actual") : QString());
        }
        QCOMPARE(byProduct.rows.first().at(0).toString(), QStringLiteral("Café Altomayo"));
        // 2 + 1 + 1 - 1 sold at 8.00, 2 of the older sale at today's 9.00.
        QCOMPARE(byProduct.rows.first().at(cost).toLongLong(), qint64(3 * 800 + 2 * 900));
        QCOMPARE(byProduct.total(cost).toLongLong(),
                 value("SELECT SUM(x.cost) FROM (" + sold + " UNION ALL " + back +
                           ") x JOIN products p ON p.id = x.k WHERE p.cost_price > 0",
                       args + args)
                     .toLongLong());

        // Per category: the products' figures added up, the mark carried.
        const ReportTable byCategory = runTask(m.repo().salesByCategory());
        QMap<QString, QStringList> categories;
        for (const QVariantList& r : byCategory.rows)
            categories.insert(r.at(0).toString(),
                              {r.at(2).toString(), r.at(3).isNull() ? "-" : r.at(3).toString(),
                               r.at(4).isNull() ? "-" : r.at(4).toString(), r.last().toString()});
        QCOMPARE(categories.value("Bebidas"),
                 (QStringList{byProduct.rows.first().at(revenue).toString(), "4200",
                              QString::number(byProduct.rows.first().at(revenue).toLongLong() - 4200), "costo actual"}));
        QCOMPARE(categories.value("Sin categoría").mid(1), (QStringList{"-", "-", ""}));
        QCOMPARE(byCategory.total(2).toLongLong(), byProduct.total(revenue).toLongLong());
        QCOMPARE(byCategory.total(3).toLongLong(), byProduct.total(cost).toLongLong());
        QCOMPARE(byCategory.total(4).toLongLong(), byProduct.total(margin).toLongLong());

        // Without older lines there is no mark, and the sale kept its cost.
        exec("UPDATE sale_items SET unit_cost = 8 WHERE sale_id = ?", {m.old});
        const ReportTable kept = runTask(m.repo().salesByProduct());
        QCOMPARE(kept.columns.size(), 7);
        QCOMPARE(kept.rows.first().at(cost).toLongLong(), qint64(5 * 800));
        QCOMPARE(value("SELECT unit_cost FROM sale_items WHERE sale_id = ?", {m.a}).toDouble(), 8.0);
    }

    // Product lists name the unit beside their quantities.
    void listsShowTheUnit()
    {
        Month m;
        QMap<QString, QString> units;
        const ReportTable list = runTask(ReportLists(testDatabase(), company, mainId).products());
        const int unit = columnOf(list, "Unidad");
        for (const QVariantList& r : list.rows)
            units.insert(r.at(0).toString(), r.at(unit).toString());
        QCOMPARE(units.value("Queso fresco"), QStringLiteral("kg"));
        QCOMPARE(units.value("Café Altomayo"), QStringLiteral("und"));
        exec("UPDATE products SET min_stock = 100 WHERE id IN ('p1', 'p4')");
        const ReportTable below = runTask(m.repo(mainId).belowMinimum());
        QStringList texts;
        for (const QVariantList& r : below.rows)
            texts << r.at(0).toString() + "|" + r.at(columnOf(below, "Unidad")).toString();
        QCOMPARE(texts, (QStringList{"Café Altomayo|und", "Queso fresco|kg"}));
    }

    // The taxes report books each base apart: what pays the tax, what is
    // exonerado, what is inafecto, and the IGV; a sale's discount shared
    // among its bases, a return's refund among the lines it brings back.
    void taxesBookEachBase()
    {
        Month m;
        const ReportTable taxes = runTask(m.repo().taxesByDay());
        QCOMPARE(taxes.columns.at(1).title, QStringLiteral("Base imponible"));
        QMap<int, QList<qint64>> byDay; // days back -> exonerado, inafecto, IGV
        for (const QVariantList& r : taxes.rows)
            byDay.insert(int(r.at(0).toDate().daysTo(m.today)),
                         {r.at(2).toLongLong(), r.at(3).toLongLong(), r.at(4).toLongLong()});
        const auto taxOf = [](const QString& id) {
            return value("SELECT CAST(ROUND(tax * 100) AS INTEGER) FROM sales WHERE id = ?", {id}).toLongLong();
        };
        // Three days back: a's rice 12.60 less its 0.33 of the 1.00
        // discount (the café's 25.00 takes 0.66 and the cent left over);
        // b's book 30.00.
        QCOMPARE(byDay.value(3), (QList<qint64>{1227, 3000, taxOf(m.a) + taxOf(m.b)}));
        // Two days back: d's rice; c's café and bag pay the tax added.
        QCOMPARE(byDay.value(2), (QList<qint64>{4200, 0, taxOf(m.c) + taxOf(m.d)}));
        // Yesterday: f's books 60.00 less 0.23 of the 0.35 discount (0.22
        // and the cent left over, the largest base); the rice of a came
        // back with no tax (4.09).
        QCOMPARE(byDay.value(1), (QList<qint64>{-409, 5977, taxOf(m.f) + taxOf(m.old)}));
        // Today: g's rice; the cheese of b back (7.00 with 1.07 IGV), the
        // café of d (12.50 with 1.91), f's book and cheese (43.84: the
        // cheese's 14.00 of the 44.00 worth pays the tax, 13.95 with 2.13,
        // the book's 29.89 inafecto).
        QCOMPARE(value("SELECT CAST(ROUND(total * 100) AS INTEGER) FROM sale_returns WHERE sale_id = ?", {m.f})
                     .toLongLong(),
                 qint64(4384));
        QCOMPARE(byDay.value(0), (QList<qint64>{420, -2989, taxOf(m.g) - 107 - 191 - 213}));
    }
};

QTEST_GUILESS_MAIN(TestReportFigures)
#include "test_report_figures.moc"
