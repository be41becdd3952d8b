/*
 * Checks how sales are recorded, numbered, voided and listed, by running SaleRepo against a real
 * SQLite database. Small helpers build carts in memory and insert the rows those carts refer to;
 * the tests then sell through the repository and read the tables back with plain SQL, so the
 * stored rows are checked as well as the returned Sale. Refusals and failures are checked by
 * comparing a text copy of the tables taken before and after. The helpers share the one
 * testDatabase(), so a slot has to hold an OpenDatabase before it calls them, and seed() has to
 * run before a sale can succeed. Stored money is compared in cents, which leaves no room for a
 * floating point tolerance.
 */
#include "support/exact_cents.h"
#include "data/app_database.h"
#include "data/product_repo.h"
#include "data/sale_repo.h"
#include "data/auth_repo.h"
#include "core/cents.h"
#include "support/test_env.h"

#include <QUuid>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// The SQL in seed() spells this id out as 'c1', so the two must change together. It stands above
// the branches because branch() reads it while they are being initialised, and globals of one
// source file are initialised from top to bottom.
const QString company = QStringLiteral("c1");

// Builds the branch in memory only. createSale looks the id up in the database, so an id that
// seed() did not insert is refused, which the "unknown branch" case uses.
Branch branch(const QString& id, const QString& name)
{
    Branch b;
    b.id = id;
    b.companyId = company;
    b.name = name;
    return b;
}

// The ids and names repeat the rows seed() inserts; the first sale test compares the stored branch
// name with this one.
const Branch mainBranch = branch("b-main", "Principal");
const Branch secondBranch = branch("b-2", "Segunda");

// The id is what decides the permissions: 'u1' is the administrator row of seed(). Tests that need
// the seller take this user and change the id to "s1", leaving the name as it is.
User cashier()
{
    User u;
    u.id = "u1";
    u.companyId = company;
    u.name = "Rosa Cajera";
    u.username = "rosa";
    return u;
}

// Inserts the company, branches, products, customer and users that createSale looks up. The
// argument is the number the first sale gets: seed(41) makes the first receipt 41 and the next 42.
// No stock rows are written, so a test that needs stock adds it with adjustStock.
void seed(qint64 nextNumber = 1)
{
    // The number is captured by value, so the work carries its own copy when it is moved into
    // run().
    auto work = [nextNumber](SqlExecutor& ex) {
        ex.exec("INSERT INTO companies (id, name, receipt_series, receipt_next_number, updated_at) "
                "VALUES ('c1', 'Bodega', 'NV01', ?, 0)",
                {nextNumber});
        ex.exec("INSERT INTO branches (id, company_id, name, is_main, updated_at) VALUES ('b-main', 'c1', "
                "'Principal', 1, 0), ('b-2', 'c1', 'Segunda', 0, 0)");
        // "broken" is an ordinary product here. It has to exist so that a cart holding it passes
        // the product check and fails later, at the trigger one test installs on sale_items.
        for (const char* id : {"p1", "p2", "p3", "broken"})
            ex.exec("INSERT INTO products (id, company_id, name, updated_at) VALUES (?, 'c1', ?, 0)",
                    {QString(id), QString("Producto ") + id});
        ex.exec("INSERT INTO customers (id, company_id, name, updated_at) VALUES ('cu1', 'c1', 'Ana Torres', 0)");
        // The cashier of these tests is an administrator; s1 a seller.
        ex.exec("INSERT INTO users (id, company_id, name, username, password_hash, salt, role, updated_at) VALUES "
                "('u1', 'c1', 'Rosa Cajera', 'rosa', 'x', 'x', 'admin', 0), "
                "('s1', 'c1', 'Victor Vendedor', 'victor', 'x', 'x', 'vendedor', 0)");
    };
    runTask(testDatabase().run(std::move(work)));
}

// The stock given here stays in the object and reaches no table. Selling 3 of a product that has
// no stock row leaves -3, not 97, because the repository works from the stored stock.
Product product(const QString& id, double price, double stock = 100)
{
    Product p;
    p.id = id;
    p.companyId = company;
    p.name = "Producto " + id;
    p.barcode = "775" + id;
    p.salePrice = price;
    p.stock = stock;
    return p;
}

// The unit price is separate from the product's salePrice, so a test can charge a price the
// product does not have, such as -5 on a product that costs 2.
CartLine line(const Product& p, double quantity, double unitPrice)
{
    CartLine l;
    l.product = p;
    l.quantity = quantity;
    l.unitPrice = unitPrice;
    return l;
}

// Sells as the administrator, with a tax rate of 18, so seller limits do not come into play. Tests
// that need another user or rate call createSale themselves. An exception from createSale comes
// out of runTask here, which the refusal tests rely on.
Sale sell(const QList<CartLine>& lines, double paid = 0, double discount = 0, bool includeTax = true,
          std::optional<Customer> customer = std::nullopt, const Branch& at = mainBranch)
{
    return runTask(SaleRepo(testDatabase(), company).createSale(at, std::move(customer), lines, "Efectivo", "publico", paid,
                                                discount, 18, includeTax, cashier()));
}

// Returns a single value. Several tests also use it to run an UPDATE and ignore the result. The
// SQL and its arguments are copied into the work, so references to temporaries are harmless.
QVariant value(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { return ex.scalar(sql, args); };
    return runTask(testDatabase().run(std::move(work)));
}

// This computer's receipt counter for the company: the next number it gives.
qint64 counter()
{
    return value("SELECT value FROM local_prefs WHERE key = ?", {QStringLiteral("device_receipt_next_") + company})
        .toLongLong();
}

// Like value(), but returns whole rows keyed by column name. Row order is that of the query, so a
// test that indexes into a result of several rows needs an ORDER BY.
QList<QVariantMap> rows(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { return ex.select(sql, args); };
    return runTask(testDatabase().run(std::move(work)));
}

// Stock is kept per product and branch, in a row whose id stockId() derives from both. Going
// through that function keeps the tests from repeating how the id is formed.
double stockOf(const QString& productId, const QString& branchId)
{
    return value("SELECT stock FROM product_stocks WHERE id = ?", {ProductRepo::stockId(productId, branchId)})
        .toDouble();
}

// Every row of the tables a sale writes, as text, to compare before and after.
QStringList snapshot()
{
    // The receipt counter lives in local_prefs and is not part of this text, so a test that cares
    // whether a number was spent checks counter() or the number of the next sale as well.
    QStringList out;
    for (const char* table : {"companies", "sales", "sale_items", "product_stocks", "inventory_movements",
                              "sync_queue"}) {
        // The table name is put into the text because SQL cannot bind an identifier as a
        // parameter. Ordering by rowid gives unchanged tables the same text on both calls.
        for (const QVariantMap& row : rows(QString("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
            QStringList fields;
            // QVariantMap iterates in key order, so the fields of a row come out in the same
            // sequence each time.
            for (auto it = row.begin(); it != row.end(); ++it)
                fields << it.key() + "=" + it.value().toString();
            out << QString(table) + ": " + fields.join(",");
        }
    }
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". Slots that use the database open their own and seed it, so they do not depend on
// the order they run in. A failed QCOMPARE or QVERIFY returns from the slot at once, and the local
// OpenDatabase is destroyed on the way out.
class TestSaleRepo : public QObject {
    Q_OBJECT
private slots:
    // The refusal comes from the constructor itself, before a query is attempted: the folder's
    // database has not been opened.
    void constructionNeedsAnOpenDatabase()
    {
        TempDataFolder folder;
        QVERIFY_THROWS_EXCEPTION(StateError, SaleRepo{folder.db(), company});
    }

    // Follows one sale through the tables it touches: the sale, its line, the stock movement, the
    // remaining stock and the sync queue.
    void firstSaleWritesEverythingInOneGo()
    {
        OpenDatabase db;
        seed();
        // Gives the main branch 10 units, so the sale of 2 has to leave 8.
        runTask(ProductRepo(testDatabase(), company, mainBranch.id).adjustStock(product("p1", 5), "", 10));
        // Setting up the stock may queue entries of its own. Emptying the queue here means that
        // what is found in it at the end comes from the sale.
        runTask(testDatabase().run([](SqlExecutor& ex) { ex.exec("DELETE FROM sync_queue"); }));

        Customer c;
        c.id = "cu1";
        c.companyId = company;
        c.name = "Ana Torres";
        c.docType = "DNI";
        c.docNumber = "12345678";
        // 2 x 5.00 is 10.00 and 20.00 is handed over, so the change is 10.00 as well.
        const Sale sale = sell({line(product("p1", 5), 2, 5)}, 20, 0, true, c);

        QCOMPARE(sale.number, qint64(1));
        QCOMPARE(sale.receiptNumber(), QStringLiteral("NV01-00000001"));
        // The counter holds the next number, not the last one used: after sale 1 it reads 2.
        QCOMPARE(counter(), qint64(2));
        // The counter is this computer's alone: the synchronised company row
        // is neither written nor queued by a sale.
        QCOMPARE(value("SELECT receipt_next_number FROM companies").toLongLong(), qint64(1));
        // Seeding wrote the company with direct SQL, so an entry for it in the queue could only
        // have come from the sale.
        QCOMPARE(value("SELECT COUNT(*) FROM sync_queue WHERE entity = 'companies'").toInt(), 0);
        QCOMPARE(sale.items.size(), std::size_t(1));

        // The names and the document are stored in the sale as text beside the ids, with document
        // type and number joined by a space.
        const QVariantMap row = rows("SELECT * FROM sales").at(0);
        QCOMPARE(row["id"].toString(), sale.id);
        QCOMPARE(row["status"].toString(), QStringLiteral("emitida"));
        QCOMPARE(row["customer_id"].toString(), QStringLiteral("cu1"));
        QCOMPARE(row["customer_name"].toString(), QStringLiteral("Ana Torres"));
        QCOMPARE(row["customer_doc"].toString(), QStringLiteral("DNI 12345678"));
        QCOMPARE(row["branch_id"].toString(), mainBranch.id);
        QCOMPARE(row["branch_name"].toString(), mainBranch.name);
        QCOMPARE(row["user_name"].toString(), QStringLiteral("Rosa Cajera"));
        QCOMPARE(storedCents(row["total"]), centsOf(10.0));
        QCOMPARE(storedCents(row["change_given"]), centsOf(10.0));
        // A new sale starts as not yet synchronised.
        QCOMPARE(row["synced"].toInt(), 0);
        // The date is stored as milliseconds since the epoch, the same instant the returned Sale
        // carries.
        QCOMPARE(row["date"].toLongLong(), sale.date.toMSecsSinceEpoch());

        const QVariantMap item = rows("SELECT * FROM sale_items").at(0);
        QCOMPARE(item["product_name"].toString(), QStringLiteral("Producto p1"));
        QCOMPARE(item["barcode"].toString(), QStringLiteral("775p1"));
        QCOMPARE(storedCents(item["total"]), centsOf(10.0));

        // Selected by type, so that other kinds of movement in the table do not matter.
        const QVariantMap movement = rows("SELECT * FROM inventory_movements WHERE type = 'venta'").at(0);
        // Units leaving the shop are stored as a negative quantity, and stock_after is the stock
        // once they are gone: 10 - 2 = 8.
        QCOMPARE(movement["quantity"].toDouble(), -2.0);
        QCOMPARE(movement["stock_after"].toDouble(), 8.0);
        QCOMPARE(movement["reference"].toString(), QStringLiteral("NV01-00000001"));
        QCOMPARE(movement["note"].toString(), QString(""));
        QCOMPARE(stockOf("p1", mainBranch.id), 8.0);

        const QStringList queue = [] {
            QStringList out;
            for (const QVariantMap& r : rows("SELECT entity FROM sync_queue ORDER BY entity"))
                out << r["entity"].toString();
            return out;
        }();
        // One entry for each row written. The list is compared whole, so a missing, repeated or
        // additional entity fails the test.
        QCOMPARE(queue, (QStringList{"inventory_movements", "product_stocks", "sale_items", "sale_payments", "sales"}));
    }

    // A sale needs no customer: the id is stored as NULL, the name falls back to a fixed text and
    // the document is empty. It also shows that numbering starts where the seeded company row says
    // and goes up by one.
    void saleWithoutCustomer()
    {
        OpenDatabase db;
        seed(41);
        const Sale sale = sell({line(product("p1", 3), 1, 3)});
        QCOMPARE(sale.number, qint64(41));
        const QVariantMap row = rows("SELECT customer_id, customer_name, customer_doc FROM sales").at(0);
        QVERIFY(row["customer_id"].isNull());
        QCOMPARE(row["customer_name"].toString(), QStringLiteral("Cliente varios"));
        QCOMPARE(row["customer_doc"].toString(), QString(""));
        QCOMPARE(sell({line(product("p1", 3), 1, 3)}).number, qint64(42));
    }

    // Tax is 18 % in each row. When included, it is what remains after the rounded net: 100.00 /
    // 1.18 gives 84.75, leaving 15.25. When excluded, it is added after the discount: 100 - 10 =
    // 90.00, plus 16.20, makes 106.20. Paying 50.00 for 42.37 returns 7.63, while paying 40.00
    // gives a change of 0 and not a negative one. A discount of 30 on 20.00 brings the sale to
    // zero, not below.
    void amounts_data()
    {
        QTest::addColumn<double>("gross");
        QTest::addColumn<double>("discount");
        QTest::addColumn<bool>("includeTax");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("change");
        QTest::newRow("tax included") << 100.0 << 0.0 << true << 0.0 << 84.75 << 15.25 << 100.0 << 0.0;
        QTest::newRow("tax excluded, discount") << 100.0 << 10.0 << false << 0.0 << 90.0 << 16.2 << 106.2 << 0.0;
        QTest::newRow("change given") << 42.37 << 0.0 << true << 50.0 << 35.91 << 6.46 << 42.37 << 7.63;
        QTest::newRow("paid exactly") << 42.37 << 0.0 << true << 42.37 << 35.91 << 6.46 << 42.37 << 0.0;
        QTest::newRow("paid less") << 42.37 << 0.0 << true << 40.0 << 35.91 << 6.46 << 42.37 << 0.0;
        QTest::newRow("discount above gross") << 20.0 << 30.0 << true << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    }

    void amounts()
    {
        QFETCH(double, gross);
        QFETCH(double, discount);
        QFETCH(bool, includeTax);
        QFETCH(double, paid);
        QFETCH(double, subtotal);
        QFETCH(double, tax);
        QFETCH(double, total);
        QFETCH(double, change);
        OpenDatabase db;
        seed();
        // One unit at the gross amount, so the sum of the lines is the figure in the data row.
        const Sale sale = sell({line(product("p1", gross), 1, gross)}, paid, discount, includeTax);
        const QVariantMap row = rows("SELECT subtotal, tax, total, change_given, discount FROM sales").at(0);
        QCOMPARE(storedCents(row["subtotal"]), centsOf(subtotal));
        QCOMPARE(storedCents(row["tax"]), centsOf(tax));
        QCOMPARE(storedCents(row["total"]), centsOf(total));
        QCOMPARE(storedCents(row["change_given"]), centsOf(change));
        // With 30.00 off a gross of 20.00, the stored discount is 20.00.
        QCOMPARE(storedCents(row["discount"]), centsOf(std::min(discount, gross))); // the discount taken
        // The returned total has to agree with the stored one. QCOMPARE on doubles allows a tiny
        // relative difference, unlike the comparisons in cents above.
        QCOMPARE(sale.total, total);
    }

    // Each value no shop can have is refused with its message, before any
    // row, stock or queue entry is written.
    void impossibleValuesAreRefusedAndNothingIsWritten()
    {
        OpenDatabase db;
        seed();
        // These rows exist but belong to another company. They tell a lookup restricted to the
        // company apart from one that merely asks whether the id exists.
        runTask(testDatabase().run([](SqlExecutor& ex) {
            ex.exec("INSERT INTO companies (id, name, updated_at) VALUES ('c2', 'Otra', 0)");
            ex.exec("INSERT INTO products (id, company_id, name, updated_at) VALUES ('ajeno', 'c2', 'Ajeno', 0)");
            ex.exec("INSERT INTO customers (id, company_id, name, updated_at) VALUES ('cu2', 'c2', 'Ajena', 0)");
        }));
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The cases are filled by position, so the order of the fields matters: paid comes before
        // discount, and discount before rate. An empty brace in the customer's place means no
        // customer.
        struct Case {
            const char* name;
            QList<CartLine> lines;
            double paid = 0, discount = 0, rate = 18;
            std::optional<Customer> customer = std::nullopt;
            Branch at = mainBranch;
            QString message;
        };
        Customer foreign;
        foreign.id = "cu2";
        foreign.name = "Ajena";
        Customer unknown;
        unknown.id = "nadie";
        unknown.name = "Nadie";
        const Product p1 = product("p1", 2);
        // NaN needs cases of its own because every ordered comparison with it is false: a check
        // such as "rate < 0 or rate > 100" would let it through. Zero is refused as a quantity,
        // while a price is refused only below zero. The unknown product stands second, after a
        // valid line, so a check made line by line while writing would leave traces of the first.
        const QList<Case> cases{
            {"quantity -2", {line(p1, -2, 2)}, 0, 0, 18, {}, mainBranch,
             "La cantidad de «Producto p1» debe ser mayor que cero."},
            {"quantity 0", {line(p1, 0, 2)}, 0, 0, 18, {}, mainBranch,
             "La cantidad de «Producto p1» debe ser mayor que cero."},
            {"quantity NaN", {line(p1, nan, 2)}, 0, 0, 18, {}, mainBranch,
             "La cantidad de «Producto p1» no es un número válido."},
            {"quantity +Inf", {line(p1, inf, 2)}, 0, 0, 18, {}, mainBranch,
             "La cantidad de «Producto p1» no es un número válido."},
            {"price -5", {line(p1, 1, -5)}, 0, 0, 18, {}, mainBranch,
             "El precio de «Producto p1» no puede ser menor que cero."},
            {"price +Inf", {line(p1, 1, inf)}, 0, 0, 18, {}, mainBranch,
             "El precio de «Producto p1» no es un número válido."},
            {"price NaN", {line(p1, 1, nan)}, 0, 0, 18, {}, mainBranch,
             "El precio de «Producto p1» no es un número válido."},
            {"discount -10", {line(p1, 1, 2)}, 0, -10, 18, {}, mainBranch, "El descuento no puede ser menor que cero."},
            {"discount NaN", {line(p1, 1, 2)}, 0, nan, 18, {}, mainBranch, "El descuento no es un número válido."},
            {"paid -20", {line(p1, 1, 2)}, -20, 0, 18, {}, mainBranch, "El monto pagado no puede ser menor que cero."},
            {"paid +Inf", {line(p1, 1, 2)}, inf, 0, 18, {}, mainBranch, "El monto pagado no es un número válido."},
            {"tax -100", {line(p1, 1, 2)}, 0, 0, -100, {}, mainBranch, "La tasa del impuesto debe estar entre 0 y 100."},
            {"tax 101", {line(p1, 1, 2)}, 0, 0, 101, {}, mainBranch, "La tasa del impuesto debe estar entre 0 y 100."},
            {"tax NaN", {line(p1, 1, 2)}, 0, 0, nan, {}, mainBranch, "La tasa del impuesto debe estar entre 0 y 100."},
            {"unknown product", {line(p1, 1, 2), line(product("fantasma", 1), 1, 1)}, 0, 0, 18, {}, mainBranch,
             "El producto «Producto fantasma» no existe en esta empresa."},
            {"another company's product", {line(product("ajeno", 1), 1, 1)}, 0, 0, 18, {}, mainBranch,
             "El producto «Producto ajeno» no existe en esta empresa."},
            {"unknown branch", {line(p1, 1, 2)}, 0, 0, 18, {}, branch("b-x", "Fantasma"),
             "La sucursal de la venta no existe en esta empresa."},
            {"unknown customer", {line(p1, 1, 2)}, 0, 0, 18, unknown, mainBranch,
             "El cliente de la venta no existe en esta empresa."},
            {"another company's customer", {line(p1, 1, 2)}, 0, 0, 18, foreign, mainBranch,
             "El cliente de la venta no existe en esta empresa."},
        };
        // Taken once for the whole loop: since no case may change anything, the same text has to
        // hold after each of them.
        const QStringList before = snapshot();
        for (const Case& c : cases) {
            // Stays empty when createSale throws nothing, which then differs from the expected
            // message, so an accepted case fails too.
            QString message;
            try {
                runTask(SaleRepo(testDatabase(), company).createSale(c.at, c.customer, c.lines, "Efectivo", "publico", c.paid,
                                                     c.discount, c.rate, true, cashier()));
            } catch (const ArgumentError& e) {
                message = e.text();
            }
            // QVERIFY2 is used instead of QCOMPARE so that the failure text names the case.
            QVERIFY2(message == c.message, qPrintable(QString(c.name) + ": " + message));
            QVERIFY2(snapshot() == before, c.name);
        }
        // The same values are accepted once they are possible.
        QCOMPARE(sell({line(p1, 1, 2)}).number, qint64(1));
    }

    // Receipt numbers must not repeat, even when a company record read earlier is saved again or
    // arrives through sync.
    void aStaleCompanyRecordDoesNotMoveTheCounterBack()
    {
        OpenDatabase db;
        seed();
        // Read before the three sales, so this copy knows nothing of them when it is saved later.
        const Company stale = *runTask(AuthRepo(testDatabase()).companyById(company));
        for (int i = 0; i < 3; ++i)
            sell({line(product("p1", 2), 1, 2)});
        Company edited = stale;
        edited.receiptFooter = "Gracias";
        // The two records passed differ in the footer alone, and the footer is what has to change.
        runTask(AuthRepo(testDatabase()).saveCompanyChanges(stale, edited));
        // Three sales took 1 to 3, so the next number is 4 despite the save.
        QCOMPARE(counter(), qint64(4));
        QCOMPARE(value("SELECT receipt_footer FROM companies WHERE id = 'c1'").toString(), QStringLiteral("Gracias"));
        QCOMPARE(sell({line(product("p1", 2), 1, 2)}).receiptNumber(), QStringLiteral("NV01-00000004"));

        // A company row pulled from another computer, with an older counter
        // and another series, numbers nothing here.
        value("UPDATE companies SET receipt_series = 'NV07', receipt_next_number = 2, synced = 1 WHERE id = 'c1'");
        // The row now says NV07 and 2, yet the receipt continues with NV01 and 5: once this
        // computer has started numbering, the series as well as the number comes from its own
        // record.
        QCOMPARE(sell({line(product("p1", 2), 1, 2)}).receiptNumber(), QStringLiteral("NV01-00000005"));
    }

    // Every amount up to 1000.00 whose tax at 18 % falls on half a cent
    // (2.75, 3.25, ...: 2,000 of them) rounds up, and the stored total is net
    // plus tax. Stored values are compared exactly, in cents.
    void halfCentTaxesRoundUpWhenPricesExcludeTax()
    {
        OpenDatabase db;
        seed();
        int checked = 0;
        // From 0.25 to 1000.00 in steps of 0.50, which reaches 999.75 after 2,000 amounts. In
        // cents each is 50k + 25, and 18 times that always ends in 50, meaning half a cent of tax.
        for (qint64 net = 25; net <= 100000; net += 50) {
            QCOMPARE((net * 18) % 100, qint64(50)); // exactly half a cent
            const double price = Cents::fromCents(net).toDouble();
            const Sale sale = sell({line(product("p1", price), 1, price)}, 0, 0, false);
            // Integer rounding with the half going up. For 2.75: 275 x 18 = 4950, plus 50 is 5000,
            // divided by 100 is 50 cents. No double takes part, so the expected value has no error
            // of its own.
            const qint64 tax = (net * 18 + 50) / 100;
            // Sales pile up in the same database throughout the loop, so the row has to be picked
            // by id.
            const QVariantMap row = rows("SELECT subtotal, tax, total FROM sales WHERE id = ?", {sale.id}).at(0);
            QCOMPARE(storedCents(row["subtotal"]), centsOf(Cents::fromCents(net).toDouble()));
            QCOMPARE(storedCents(row["tax"]), centsOf(Cents::fromCents(tax).toDouble()));
            QCOMPARE(storedCents(row["total"]), centsOf(Cents::fromCents(net + tax).toDouble()));
            ++checked;
        }
        // Guards against a loop that passes because it covered fewer amounts than intended.
        QCOMPARE(checked, 2000);
        // Sale 1 is 0.25 and each one after it adds 0.50, so number 6 is 0.25 + 5 x 0.50.
        const QVariantMap first = rows("SELECT tax, total FROM sales WHERE number = 6").at(0); // 2.75
        QCOMPARE(storedCents(first["tax"]), centsOf(0.50));
        QCOMPARE(storedCents(first["total"]), centsOf(3.25));
    }

    // 0.99 + 2 x 3.50 + 10.00 with a discount typed "0,115" (0.12), recorded
    // with the lines in each of their six orders: always the same figures.
    void theOrderOfTheLinesChangesNoFigure()
    {
        OpenDatabase db;
        seed();
        QList<CartLine> lines{line(product("p1", 0.99), 1, 0.99), line(product("p2", 3.5), 2, 3.5),
                              line(product("p3", 10), 1, 10)};
        // next_permutation returns false once it wraps round to the sorted order, so starting from
        // the sorted list is what makes the loop visit all six.
        QList<int> order{0, 1, 2};
        QSet<QString> figures;
        do {
            QList<CartLine> ordered;
            for (int i : order)
                ordered << lines[i];
            // The decimal comma is parsed and the half cent goes up to 0.12 before the sale sees
            // it.
            const Sale sale = sell(ordered, 20, Cents::parse(QStringLiteral("0,115"))->toDouble());
            const QVariantMap row =
                rows("SELECT subtotal, tax, total, discount, change_given FROM sales WHERE id = ?", {sale.id}).at(0);
            // The lines add up to 17.99; less 0.12 is 17.87. Divided by 1.18 that gives 15.14 net
            // and leaves 2.73 of tax, and 20.00 paid returns 2.13.
            QCOMPARE(storedCents(row["subtotal"]), centsOf(15.14));
            QCOMPARE(storedCents(row["tax"]), centsOf(2.73));
            QCOMPARE(storedCents(row["total"]), centsOf(17.87));
            QCOMPARE(storedCents(row["discount"]), centsOf(0.12));
            QCOMPARE(storedCents(row["change_given"]), centsOf(2.13));
            double items = 0;
            for (const QVariantMap& item : rows("SELECT total FROM sale_items WHERE sale_id = ?", {sale.id}))
                items += item["total"].toDouble();
            // The line totals still add up to 17.99: the discount on the sale is kept in the sale
            // and not spread over its lines. The sum of doubles is rounded to cents before
            // comparing because adding them can leave a tiny error.
            QCOMPARE(Cents::fromDouble(items).cents(), qint64(1799));
        } while (std::next_permutation(order.begin(), order.end()));
    }

    // Each amount is rounded to cents before it is used in the next step, so the stored figures
    // add up among themselves.
    void amountsAreStoredAsWholeCents()
    {
        OpenDatabase db;
        seed();
        // A legacy price of 0.555 and a quantity of 3: 0.56 x 3 = 1.68.
        const Sale sale = sell({line(product("p1", 0.555), 3, 0.555)}, 5.004, 0.005, true);
        const QVariantMap item = rows("SELECT unit_price, total FROM sale_items").at(0);
        QCOMPARE(storedCents(item["unit_price"]), centsOf(0.56));
        QCOMPARE(storedCents(item["total"]), centsOf(1.68));
        const QVariantMap row = rows("SELECT subtotal, tax, total, discount, amount_paid, change_given FROM sales").at(0);
        QCOMPARE(storedCents(row["discount"]), centsOf(0.01));
        // 1.68 - 0.01 = 1.67. The net is 1.67 / 1.18 = 1.42, the tax the remaining 0.25, and the
        // change 5.00 - 1.67 = 3.33.
        QCOMPARE(storedCents(row["total"]), centsOf(1.67));
        QCOMPARE(storedCents(row["subtotal"]), centsOf(1.42));
        QCOMPARE(storedCents(row["tax"]), centsOf(0.25));
        QCOMPARE(storedCents(row["amount_paid"]), centsOf(5.0));
        QCOMPARE(storedCents(row["change_given"]), centsOf(3.33));
        QCOMPARE(sale.total, 1.67);
    }

    // 0.125 is exact in binary, so it is a true half. 2.675 and 1.005 are stored slightly below
    // the decimal written, and multiplying by 100 and rounding without care could send them down.
    // 9.995000000000001 checks that the carry goes through both decimals into the units.
    void roundToCents_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        QTest::newRow("exact half goes up") << 0.125 << 0.13;
        QTest::newRow("exact negative half goes away from zero") << -0.125 << -0.13;
        // The decimal amount decides, not the double just below it.
        QTest::newRow("2.675 is a half cent") << 2.675 << 2.68;
        QTest::newRow("1.005 is a half cent") << 1.005 << 1.01;
        QTest::newRow("carry into the units") << 9.995000000000001 << 10.0;
        QTest::newRow("whole") << 106.2 << 106.2;
        QTest::newRow("large") << 1234567.891 << 1234567.89;
    }

    void roundToCents()
    {
        QFETCH(double, value);
        QFETCH(double, rounded);
        QCOMPARE(SaleRepo::roundToCents(value), rounded);
    }

    // Lines of the same product are not merged, and the second has to start from the stock the
    // first one left: 10, then 8, then 5. Working out both from the initial stock would give 8 and
    // 7.
    void twoLinesOfOneProductEachWithItsOwnStockAfter()
    {
        OpenDatabase db;
        seed();
        runTask(ProductRepo(testDatabase(), company, mainBranch.id).adjustStock(product("p1", 2), "", 10));
        const Product p = product("p1", 2);
        const Sale sale = sell({line(p, 2, 2), line(p, 3, 2)});
        QCOMPARE(sale.items.size(), std::size_t(2));
        QCOMPARE(value("SELECT COUNT(*) FROM sale_items").toInt(), 2);
        // Stock only falls during this sale, so sorting by stock_after from high to low puts the
        // movements back in the order of the lines.
        const auto movements = rows("SELECT quantity, stock_after FROM inventory_movements WHERE type = 'venta' "
                                    "ORDER BY stock_after DESC");
        QCOMPARE(movements.size(), 2);
        QCOMPARE(movements[0]["quantity"].toDouble(), -2.0);
        QCOMPARE(movements[0]["stock_after"].toDouble(), 8.0);
        QCOMPARE(movements[1]["quantity"].toDouble(), -3.0);
        QCOMPARE(movements[1]["stock_after"].toDouble(), 5.0);
        QCOMPARE(stockOf("p1", mainBranch.id), 5.0);
    }

    // A missing stock row counts as zero and is created by the sale: 0 - 3 = -3. Lack of stock
    // does not block a sale.
    void sellingWithoutAStockRowGoesNegative()
    {
        OpenDatabase db;
        seed();
        sell({line(product("p1", 2), 3, 2)});
        QCOMPARE(stockOf("p1", mainBranch.id), -3.0);
        // The sale created the only row in the table, so no WHERE is needed. The row has to carry
        // the company it belongs to.
        QCOMPARE(value("SELECT company_id FROM product_stocks").toString(), company);
    }

    void emptyCartIsRefusedBeforeAnyWrite()
    {
        OpenDatabase db;
        seed();
        const QStringList before = snapshot();
        try {
            // Reaching the next line means that nothing was thrown, and QFAIL ends the test there.
            sell({});
            QFAIL("expected an argument error");
        } catch (const ArgumentError& e) {
            QCOMPARE(e.text(), QStringLiteral("La venta no tiene productos."));
        }
        QCOMPARE(snapshot(), before);
    }

    // A sale is written in one transaction: when a line fails in the middle, what was already
    // written for that sale has to disappear along with its receipt number.
    void aFailureHalfwayLeavesEverythingAsBefore()
    {
        OpenDatabase db;
        // The successful sale below takes number 7, so 8 is the number that must survive the
        // failure.
        seed(7);
        runTask(ProductRepo(testDatabase(), company, mainBranch.id).adjustStock(product("p1", 2), "", 10));
        sell({line(product("p1", 2), 1, 2)});
        // The second item of the next sale cannot be written.
        runTask(testDatabase().run([](SqlExecutor& ex) {
            // RAISE(ABORT) undoes just the failing INSERT and leaves an open transaction open. The
            // earlier writes of the sale go away only if the whole transaction is rolled back,
            // which is what this test depends on.
            ex.execScript("CREATE TRIGGER refuse_item BEFORE INSERT ON sale_items WHEN NEW.product_id = 'broken' "
                          "BEGIN SELECT RAISE(ABORT, 'item refused'); END");
        }));
        const QStringList before = snapshot();
        // More rows than there are tables in the snapshot, so the later comparison is not between
        // two nearly empty texts.
        QVERIFY(before.size() > 6);
        try {
            // The failing line stands between two good ones, so there is work to undo by the time
            // it is reached.
            sell({line(product("p1", 2), 2, 2), line(product("broken", 1), 1, 1), line(product("p1", 2), 1, 2)});
            QFAIL("expected a database error");
        } catch (const SqlError& e) {
            // The person reads a sentence; SQLite's text and the SQL stay in the log.
            QCOMPARE(e.text(), QStringLiteral("Los datos no se guardaron porque contradicen otro registro."));
            // The detail, unlike the text shown to the person, names the statement and keeps the
            // database's own reason.
            QVERIFY(e.detail().contains("item refused"));
            QVERIFY(e.detail().contains("INSERT INTO sale_items"));
        }
        QCOMPARE(snapshot(), before);
        // Checked on its own because the snapshot does not include local_prefs.
        QCOMPARE(counter(), qint64(8));
        // The connection is usable and the number was not spent.
        QCOMPARE(sell({line(product("p1", 2), 1, 2)}).number, qint64(8));
    }

    // seed() is left out on purpose. Without a company row the sale stops with a StateError and
    // leaves neither stock nor queue entries behind.
    void noCompanyRowFailsWithoutWriting()
    {
        OpenDatabase db;
        QVERIFY_THROWS_EXCEPTION(StateError, sell({line(product("p1", 2), 1, 2)}));
        QCOMPARE(value("SELECT COUNT(*) FROM sync_queue").toInt(), 0);
        QCOMPARE(value("SELECT COUNT(*) FROM product_stocks").toInt(), 0);
    }

    // The units return to the branch recorded in the sale. The main branch holds a different stock
    // of the same product, so a void that went to the wrong branch would show in both figures.
    void voidingGivesTheUnitsBackToTheSalesBranch()
    {
        OpenDatabase db;
        seed();
        ProductRepo second(testDatabase(), company, secondBranch.id);
        runTask(second.adjustStock(product("p1", 2), "", 10));
        runTask(second.adjustStock(product("p2", 2), "", 4));
        runTask(ProductRepo(testDatabase(), company, mainBranch.id).adjustStock(product("p1", 2), "", 50));
        // Takes 3 of p1 and 1 of p2 from the second branch, leaving 7 and 3 there.
        const Sale sale = sell({line(product("p1", 2), 3, 2), line(product("p2", 5), 1, 5)}, 0, 0, true,
                               std::nullopt, secondBranch);
        QCOMPARE(stockOf("p1", secondBranch.id), 7.0);

        SaleRepo repo(testDatabase(), company);
        Sale listed = runTask(repo.history()).at(0);
        // History returns sales without their lines, so voidSale has to work from the stored lines
        // and not from the object it is given.
        QVERIFY(listed.items.empty());
        runTask(repo.voidSale(listed));

        QCOMPARE(stockOf("p1", secondBranch.id), 10.0);
        QCOMPARE(stockOf("p2", secondBranch.id), 4.0);
        QCOMPARE(stockOf("p1", mainBranch.id), 50.0);
        // One movement for each line, with a positive quantity this time, since the units come in.
        // The reference is the receipt number of the sale being voided.
        const auto back = rows("SELECT product_id, branch_id, quantity, stock_after, reference, note FROM "
                               "inventory_movements WHERE type = 'anulacion' ORDER BY product_id");
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[0]["branch_id"].toString(), secondBranch.id);
        QCOMPARE(back[0]["quantity"].toDouble(), 3.0);
        QCOMPARE(back[0]["stock_after"].toDouble(), 10.0);
        QCOMPARE(back[0]["reference"].toString(), sale.receiptNumber());
        QCOMPARE(back[0]["note"].toString(), QStringLiteral("Anulacion de venta"));
        QCOMPARE(back[1]["quantity"].toDouble(), 1.0);

        // withItems loads the lines that history leaves out. Voiding changes the status and keeps
        // number, total and lines.
        const Sale after = runTask(repo.withItems(runTask(repo.history()).at(0)));
        QCOMPARE(after.status, QStringLiteral("anulada"));
        QCOMPARE(after.number, sale.number);
        QCOMPARE(after.total, sale.total);
        QCOMPARE(after.items.size(), std::size_t(2));
        // A void neither takes a receipt number nor gives one back: the next sale is 2.
        QCOMPARE(counter(), qint64(2));
        QCOMPARE(sell({line(product("p1", 2), 1, 2)}).number, qint64(2));
    }

    // A second void would return the units twice, so it has to be refused whether the first one
    // was made here or elsewhere.
    void aVoidedSaleIsNotVoidedAgain()
    {
        OpenDatabase db;
        seed();
        runTask(ProductRepo(testDatabase(), company, mainBranch.id).adjustStock(product("p1", 2), "", 10));
        const Sale sale = sell({line(product("p1", 2), 3, 2)});
        QCOMPARE(stockOf("p1", mainBranch.id), 7.0);
        SaleRepo repo(testDatabase(), company);
        runTask(repo.voidSale(sale));
        QCOMPARE(stockOf("p1", mainBranch.id), 10.0);

        // The caller's copy still says "emitida": the stored status decides.
        QCOMPARE(sale.status, QStringLiteral("emitida"));
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(repo.voidSale(sale)));
        // The same when the void came from another computer through sync.
        const Sale other = sell({line(product("p1", 2), 1, 2)});
        // Changes the status alone, with no stock returned, so the unit sold stays out of this
        // stock.
        value("UPDATE sales SET status = 'anulada' WHERE id = ?", {other.id});
        // Counted after the sale and the update, so that a difference can come only from the
        // refused void.
        const int queuedBefore = value("SELECT COUNT(*) FROM sync_queue").toInt();
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(repo.voidSale(other)));

        // 10 after the first void, less the 1 of the second sale. A stock of 10 would mean that
        // the refused void had returned it.
        QCOMPARE(stockOf("p1", mainBranch.id), 9.0);
        QCOMPARE(value("SELECT COUNT(*) FROM inventory_movements WHERE type = 'anulacion'").toInt(), 1);
        QCOMPARE(value("SELECT COUNT(*) FROM sync_queue").toInt(), queuedBefore); // nothing queued by a refusal
    }

    // The permissions come from the company row and the role from the stored user, looked up by
    // id.
    void aSellerCannotGiveMoreThanTheLimitNorVoid()
    {
        OpenDatabase db;
        seed();
        // Sellers may give up to 10 % and may not void sales.
        value("UPDATE companies SET perm_seller_max_discount = 10, perm_seller_void_sales = 0");
        runTask(ProductRepo(testDatabase(), company, mainBranch.id).adjustStock(product("p1", 2), "", 50));
        User seller = cashier();
        seller.id = "s1";
        // 10 % of this cart is 2.00, so 2.01 is the smallest discount in cents that goes over.
        const QList<CartLine> cart{line(product("p1", 10), 2, 10)}; // 20.00
        auto sellAs = [&](const User& u, double discount) {
            return runTask(SaleRepo(testDatabase(), company).createSale(mainBranch, std::nullopt, cart, "Efectivo", "publico", 0,
                                                        discount, 18, true, u));
        };
        const QStringList before = snapshot();
        QVERIFY_THROWS_EXCEPTION(StateError, sellAs(seller, 2.01)); // 10.05 %
        QVERIFY_THROWS_EXCEPTION(StateError, sellAs(seller, 999));  // the whole sale
        // The same person with an id that is not in the users table. The sale is refused even with
        // no discount, so an unknown user does not pass as a seller or an administrator.
        User stranger = seller;
        stranger.id = "nobody";
        QVERIFY_THROWS_EXCEPTION(StateError, sellAs(stranger, 0));
        QCOMPARE(snapshot(), before);

        // Exactly the limit, and an administrator above it.
        const Sale atLimit = sellAs(seller, 2.00);
        QCOMPARE(storedCents(value("SELECT discount FROM sales WHERE id = ?", {atLimit.id})), 200);
        // 15.00 of 20.00 is 75 %, far above the limit, which does not bind an administrator.
        const Sale byAdmin = sellAs(cashier(), 15);
        QCOMPARE(storedCents(value("SELECT discount FROM sales WHERE id = ?", {byAdmin.id})), 1500);

        // The seller's void is refused with nothing written; the admin's goes.
        const QStringList sold = snapshot();
        // The third constructor argument is the user on whose behalf the repository acts, and the
        // permission to void is judged on that user.
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(SaleRepo(testDatabase(), company, "s1").voidSale(byAdmin)));
        QCOMPARE(snapshot(), sold);
        // The permission is read when the void is made, so changing the row is enough for the same
        // seller to go ahead.
        value("UPDATE companies SET perm_seller_void_sales = 1");
        runTask(SaleRepo(testDatabase(), company, "s1").voidSale(atLimit));
        runTask(SaleRepo(testDatabase(), company, "u1").voidSale(byAdmin));
        QCOMPARE(value("SELECT COUNT(*) FROM sales WHERE status = 'anulada'").toInt(), 2);
    }

    // The lines' own discounts and the sale's count together against the
    // seller's limit (10 % of 50.00 = 5.00); a refusal writes nothing.
    void aSellersLimitHoldsOverLineAndSaleDiscounts_data()
    {
        QTest::addColumn<double>("firstAmount");   // off 2 x 10.00
        QTest::addColumn<double>("secondPercent"); // of 1 x 30.00
        QTest::addColumn<double>("saleDiscount");
        QTest::addColumn<QString>("outcome"); // "ok", "limit", "invalid"
        // The three accepted rows reach exactly 5.00 in different ways: 5.00 off the first line;
        // 10 % of 30.00 plus 2.00 off the sale; 2.00 off the first line plus 3.00 off the second.
        // In the "hair over" row, 10.04 % of 30.00 is 3.01 to the nearest cent, and with 2.00 that
        // makes 5.01.
        QTest::newRow("line amount at the limit") << 5.0 << 0.0 << 0.0 << "ok";
        QTest::newRow("line percent and sale at the limit") << 0.0 << 10.0 << 2.0 << "ok";
        QTest::newRow("both lines at the limit") << 2.0 << 10.0 << 0.0 << "ok";
        QTest::newRow("a cent of sale discount over") << 2.0 << 10.0 << 0.01 << "limit";
        QTest::newRow("a percent a hair over") << 2.0 << 10.04 << 0.0 << "limit";
        QTest::newRow("line over the limit alone") << 5.01 << 0.0 << 0.0 << "limit";
        QTest::newRow("negative line amount") << -1.0 << 0.0 << 0.0 << "invalid";
        QTest::newRow("percent above 100") << 0.0 << 100.5 << 0.0 << "invalid";
    }

    void aSellersLimitHoldsOverLineAndSaleDiscounts()
    {
        QFETCH(double, firstAmount);
        QFETCH(double, secondPercent);
        QFETCH(double, saleDiscount);
        QFETCH(QString, outcome);
        OpenDatabase db;
        seed();
        value("UPDATE companies SET perm_seller_max_discount = 10");
        User seller = cashier();
        seller.id = "s1";
        CartLine first = line(product("p1", 10), 2, 10);
        // Rounded and not truncated, since a decimal times 100 can land just below the whole
        // number and lose a cent. A negative amount stays negative, so it is the repository that
        // has to refuse it.
        first.discountAmount = Cents::fromCents(qint64(std::llround(firstAmount * 100)));
        CartLine second = line(product("p2", 30), 1, 30);
        second.discountPercent = secondPercent;
        const QList<CartLine> cart{first, second};
        // The captures are by reference and the cart is already complete, so each call sends the
        // same sale.
        auto sellAs = [&]() {
            return runTask(SaleRepo(testDatabase(), company).createSale(mainBranch, std::nullopt, cart, "Efectivo", "publico", 0,
                                                        saleDiscount, 18, true, seller));
        };
        const QStringList before = snapshot();
        // Going over the limit is a StateError, because the same sale would be fine for another
        // user. An amount that nobody may enter is an ArgumentError.
        if (outcome == "limit") {
            QVERIFY_THROWS_EXCEPTION(StateError, sellAs());
            QCOMPARE(snapshot(), before);
            return;
        }
        if (outcome == "invalid") {
            QVERIFY_THROWS_EXCEPTION(ArgumentError, sellAs());
            QCOMPARE(snapshot(), before);
            return;
        }
        const Sale sale = sellAs();
        // The expected discounts come from the cart lines' own calculation, so these checks
        // require the stored lines to agree with what the cart works out.
        const qint64 off1 = first.discountCents().cents();
        const qint64 off2 = second.discountCents().cents();
        QCOMPARE(
            storedCents(value("SELECT discount FROM sale_items WHERE sale_id = ? AND product_id = 'p1'", {sale.id})),
            off1);
        // A line's stored total already has its own discount taken off: with 5.00 off, 20.00
        // becomes 15.00.
        QCOMPARE(storedCents(value("SELECT total FROM sale_items WHERE sale_id = ? AND product_id = 'p1'", {sale.id})),
                 2000 - off1);
        QCOMPARE(
            storedCents(value("SELECT discount FROM sale_items WHERE sale_id = ? AND product_id = 'p2'", {sale.id})),
            off2);
        QCOMPARE(storedCents(value("SELECT total FROM sale_items WHERE sale_id = ? AND product_id = 'p2'", {sale.id})),
                 3000 - off2);
        // The sale's own discount is stored apart; its total is what is left.
        QCOMPARE(storedCents(value("SELECT discount FROM sales WHERE id = ?", {sale.id})), centsOf(saleDiscount));
        // With 10 % off the second line and 2.00 off the sale: 50.00 - 3.00 - 2.00 = 45.00. Tax is
        // included in the prices, so it adds nothing.
        QCOMPARE(storedCents(value("SELECT total FROM sales WHERE id = ?", {sale.id})),
                 5000 - off1 - off2 - centsOf(saleDiscount));
        QCOMPARE(sale.items.size(), size_t(2));
    }

    // Which sales the history lists depends on the user given to the repository and on a
    // permission in the company row.
    void aSellerSeesOnlyTheirOwnSalesUnlessAllowed()
    {
        OpenDatabase db;
        seed();
        auto work = [](SqlExecutor& ex) {
            // Two sales of the administrator and one of the seller, so that a history restricted
            // to one person has a different size from the full one.
            for (const char* user : {"u1", "s1", "u1"})
                ex.exec("INSERT INTO sales (id, company_id, user_id, series, number, date, subtotal, tax, total, "
                        "updated_at) VALUES (?, 'c1', ?, 'NV01', 1, 0, 0, 0, 0, 0)",
                        {QUuid::createUuid().toString(), QString(user)});
        };
        runTask(testDatabase().run(std::move(work)));
        QCOMPARE(runTask(SaleRepo(testDatabase(), company, "s1").history()).size(), 3); // an upgraded file: everyone's
        value("UPDATE companies SET perm_seller_view_others_sales = 0");
        const QList<Sale> own = runTask(SaleRepo(testDatabase(), company, "s1").history());
        QCOMPARE(own.size(), 1);
        QCOMPARE(own.first().userId, QStringLiteral("s1"));
        // The restriction applies to sellers; the administrator still sees the three sales.
        QCOMPARE(runTask(SaleRepo(testDatabase(), company, "u1").history()).size(), 3);
        // An unknown user gets an error and not an empty list, which could be mistaken for having
        // no sales.
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(SaleRepo(testDatabase(), company, "nobody").history()));
    }

    void aProductWithoutStockControlKeepsNoStock()
    {
        OpenDatabase db;
        seed();
        // The flag is turned off both in the stored row and in the object below, so the two agree.
        value("UPDATE products SET stock_control = 0 WHERE id = 'p2'");
        Product bread = product("p2", 0.5, 0);
        bread.stockControl = false;
        // 2.00 + 12 x 0.50 = 8.00: the product is charged like the others, although it moves no
        // stock.
        const Sale sale = sell({line(product("p1", 2), 1, 2), line(bread, 12, 0.5)});
        QCOMPARE(storedCents(value("SELECT total FROM sales WHERE id = ?", {sale.id})), 800);
        // Rows are counted here because a stock of zero would not show whether a row had been
        // created.
        QCOMPARE(value("SELECT COUNT(*) FROM inventory_movements WHERE product_id = 'p2'").toInt(), 0);
        QCOMPARE(value("SELECT COUNT(*) FROM product_stocks WHERE product_id = 'p2'").toInt(), 0);
        QCOMPARE(value("SELECT COUNT(*) FROM inventory_movements WHERE product_id = 'p1'").toInt(), 1);
        // Voiding must not bring into being a movement that the sale never made. p1 had no stock
        // row, so it goes from -1 back to 0.
        runTask(SaleRepo(testDatabase(), company).voidSale(sale));
        QCOMPARE(value("SELECT COUNT(*) FROM inventory_movements WHERE product_id = 'p2'").toInt(), 0);
        QCOMPARE(stockOf("p1", mainBranch.id), 0.0);
        // Adjusting the stock by hand is refused as well, so no stock can appear for this product
        // by that route.
        QVERIFY_THROWS_EXCEPTION(StateError,
                                 runTask(ProductRepo(testDatabase(), company, mainBranch.id).adjustStock(bread, "", 5)));
    }

    // A sale id of another company is not the session's to void, whatever
    // the caller's copy of the sale says.
    void anotherCompanysSaleIsNotVoided()
    {
        OpenDatabase db;
        seed();
        runTask(ProductRepo(testDatabase(), company, mainBranch.id).adjustStock(product("p1", 2), "", 10));
        const Sale sale = sell({line(product("p1", 2), 3, 2)});
        const int queuedBefore = value("SELECT COUNT(*) FROM sync_queue").toInt();
        // First with the sale as it is, then with the company id in the copy changed to match the
        // repository's. The second is refused too, so the lookup goes by what is stored and not by
        // what the caller's object says.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(SaleRepo(testDatabase(), QStringLiteral("c2")).voidSale(sale)));
        Sale relabelled = sale;
        relabelled.companyId = QStringLiteral("c2");
        QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(SaleRepo(testDatabase(), QStringLiteral("c2")).voidSale(relabelled)));
        QCOMPARE(value("SELECT status FROM sales WHERE id = ?", {sale.id}).toString(), QStringLiteral("emitida"));
        // Still 10 - 3: the refused voids returned nothing.
        QCOMPARE(stockOf("p1", mainBranch.id), 7.0);
        QCOMPARE(value("SELECT COUNT(*) FROM inventory_movements WHERE type = 'anulacion'").toInt(), 0);
        QCOMPARE(value("SELECT COUNT(*) FROM sync_queue").toInt(), queuedBefore);
    }

    // Covers the limits of the list: date range, newest first, at most 200 sales, text search,
    // deleted rows left out and voided ones kept.
    void history()
    {
        OpenDatabase db;
        seed();
        // Sales written directly: 250 on one day, number 12 with another customer the day before.
        const qint64 day = QDateTime(QDate(2024, 5, 10), QTime(0, 0)).toMSecsSinceEpoch();
        auto work = [day](SqlExecutor& ex) {
            // Numbers 300 to 549, one a minute from 08:00, so the order by date is also the order
            // by number.
            for (int i = 0; i < 250; ++i)
                ex.exec("INSERT INTO sales (id, company_id, user_id, customer_name, series, number, date, subtotal, "
                        "tax, total, updated_at) VALUES (?, 'c1', 'u1', 'Cliente varios', 'NV01', ?, ?, 0, 0, 0, 0)",
                        {QString("s%1").arg(i), 300 + i, day + 8 * 3600000LL + i * 60000LL});
            ex.exec("INSERT INTO sales (id, company_id, user_id, customer_name, series, number, date, subtotal, tax, "
                    "total, status, updated_at) VALUES ('n12', 'c1', 'u1', 'Ana Torres', 'NV01', 12, ?, 0, 0, 0, "
                    "'anulada', 0)",
                    {day - 3600000LL});
            ex.exec("INSERT INTO sales (id, company_id, user_id, customer_name, series, number, date, subtotal, tax, "
                    "total, deleted, updated_at) VALUES ('gone', 'c1', 'u1', 'Ana Torres', 'NV01', 13, ?, 0, 0, 0, 1, 0)",
                    {day - 3600000LL});
        };
        runTask(testDatabase().run(std::move(work)));
        SaleRepo repo(testDatabase(), company);

        // The upper bound is the last millisecond of the day, which keeps the sales of the next
        // day out.
        const QList<Sale> ofDay = runTask(repo.history(QDateTime::fromMSecsSinceEpoch(day), {},
                                                       QDateTime::fromMSecsSinceEpoch(day + 86400000LL - 1)));
        QCOMPARE(ofDay.size(), 200);
        // The 200 most recent of 250: from 549 down to 549 - 199 = 350. The oldest are the ones
        // cut off.
        QCOMPARE(ofDay.first().number, qint64(549));
        QCOMPARE(ofDay.last().number, qint64(350));

        const auto numbersOf = [&](const QString& search) {
            QList<qint64> out;
            for (const Sale& s : runTask(repo.history(std::nullopt, search)))
                out << s.number;
            return out;
        };
        // The search works on the number without the zeros that pad it on the receipt, so the
        // padded form finds nothing.
        QCOMPARE(numbersOf("00000012"), QList<qint64>{});
        QCOMPARE(numbersOf("NV01-12"), QList<qint64>{12});
        // Spaces around the text and upper or lower case do not matter. The deleted sale 13 has
        // the same customer and must not appear.
        QCOMPARE(numbersOf(" ana "), QList<qint64>{12});
        // Matches the numbers that start with 3, which are 300 to 399. With just the series, 251
        // sales match and the limit of 200 applies.
        QCOMPARE(numbersOf("NV01-3").size(), 100);
        QCOMPARE(numbersOf("NV01-").size(), 200);

        // With no starting date and an end one millisecond before midnight, only the evening
        // before is left: the voided sale is listed and the deleted one is not.
        const QList<Sale> before = runTask(repo.history(std::nullopt, {}, QDateTime::fromMSecsSinceEpoch(day - 1)));
        QCOMPARE(before.size(), 1);
        QCOMPARE(before.at(0).status, QStringLiteral("anulada"));
        QVERIFY(runTask(SaleRepo(testDatabase(), "c2").history()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSaleRepo)
#include "test_sale_repo.moc"
