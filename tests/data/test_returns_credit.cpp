/*
 * Checks returns, credit accounts and split payments by making sales through the repositories and
 * reading back stock, balances and stored rows. Tests open a fresh SeededDatabase, sell with
 * sell(), give goods back with giveBack(), and follow the effect through movements(), count() and
 * direct queries. Amounts are compared as whole cents, so floating-point noise cannot decide a
 * result. The refusal tests also check that a rejected operation leaves its tables and stock as
 * they were. The helpers work through testDatabase(), so the DB object must be created first and
 * outlive their calls.
 */
#include "core/errors.h"
#include "data/app_database.h"
#include "data/credit_repo.h"
#include "data/dashboard_repo.h"
#include "data/product_repo.h"
#include "data/return_repo.h"
#include "data/sale_repo.h"
#include "support/exact_cents.h"
#include "support/seeded_database.h"

#include <QtTest>

namespace {

using DB = SeededDatabase;

Branch branch()
{
    Branch b;
    b.id = DB::branchId;
    b.companyId = DB::companyId;
    b.name = QStringLiteral("Tienda Centro");
    return b;
}

// An administrator is the default actor in sell() and giveBack(), so permission settings come into
// play only where a test passes seller().
User admin()
{
    User u;
    u.id = DB::adminId;
    u.companyId = DB::companyId;
    u.name = QStringLiteral("Ana Admin");
    u.role = QStringLiteral("admin");
    return u;
}

// Starts from the administrator and replaces id, name and role, so the company stays the same.
User seller()
{
    User u = admin();
    u.id = DB::sellerId;
    u.name = QStringLiteral("Victor Vendedor");
    u.role = QStringLiteral("vendedor");
    return u;
}

// Takes the name and price from the seeded row, so a cart line agrees with the database. The
// amounts expected in the tests rest on the seeded prices: arroz 4.50, azucar 3.80 and leche 4.20.
CartLine line(DB& db, const QString& productId, double quantity)
{
    CartLine l;
    l.product.id = productId;
    l.product.companyId = DB::companyId;
    l.product.name = db.scalar("SELECT name FROM products WHERE id = ?", {productId}).toString();
    l.quantity = quantity;
    l.unitPrice = db.scalar("SELECT sale_price FROM products WHERE id = ?", {productId}).toDouble();
    return l;
}

Customer customer(DB& db, const QString& id)
{
    Customer c;
    c.id = id;
    c.companyId = DB::companyId;
    c.name = db.scalar("SELECT name FROM customers WHERE id = ?", {id}).toString();
    return c;
}

// Sells with 18 % tax already included in the prices. With an empty payments list the sale is paid
// by the single method; otherwise the parts decide how it is paid.
Sale sell(const QList<CartLine>& lines, QList<PaymentPart> payments = {}, std::optional<Customer> who = std::nullopt,
          double discount = 0, QString method = QStringLiteral("Efectivo"))
{
    return runTask(SaleRepo(testDatabase(), DB::companyId)
                       .createSale(branch(), std::move(who), lines, method, "publico", 0, discount, 18, true, admin(),
                                   std::move(payments)));
}

// The acting user is given twice, as the id the repository works under and as the user recorded by
// createReturn. Both come from the same argument, so they cannot differ.
SaleReturn giveBack(const Sale& sale, QList<ReturnLine> lines, QString method = QStringLiteral("Efectivo"),
                    User by = admin())
{
    return runTask(ReturnRepo(testDatabase(), DB::companyId, by.id).createReturn(sale.id, std::move(lines), "Producto fallado",
                                                                 std::move(method), by));
}

// Gives the product's stock history as texts such as "venta -3 -> 47". Ordering by rowid keeps the
// order of insertion, even for movements written within the same instant.
QStringList movements(DB& db, const QString& productId)
{
    QStringList out;
    auto work = [productId](SqlExecutor& ex) {
        QStringList list;
        for (const QVariantMap& m :
             ex.select("SELECT type, quantity, stock_after FROM inventory_movements WHERE product_id = ? "
                       "ORDER BY rowid",
                       {productId}))
            list << QStringLiteral("%1 %2 -> %3")
                        .arg(m.value("type").toString(), m.value("quantity").toString(), m.value("stock_after").toString());
        return list;
    };
    Q_UNUSED(db);
    return runTask(testDatabase().run(std::move(work)));
}

// A table name cannot be bound as a parameter, so it is put into the SQL text. Callers pass fixed
// names only.
int count(DB& db, const QString& table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

Cents cents(double amount)
{
    return Cents::fromDouble(amount);
}

// A null limit is stored as NULL, which means no limit. That differs from 0, which allows no
// credit.
void setLimit(DB& db, const QString& customerId, const QVariant& limit)
{
    auto work = [customerId, limit](SqlExecutor& ex) {
        ex.exec("UPDATE customers SET credit_limit = ? WHERE id = ?", {limit, customerId});
    };
    Q_UNUSED(db);
    runTask(testDatabase().run(std::move(work)));
}

} // namespace

// Data-driven tests run once per row of their "_data" slot and open a new database each time, so
// stock and balances start from the seeded values in every row.
class TestReturnsCredit : public QObject {
    Q_OBJECT
private slots:
    // 3 arroz (4.50) + 2 azucar (3.80) = 21.10; each step's refund, the stock
    // and the "devolucion" movements after it.
    void returnsStepByStep()
    {
        DB db;
        const Sale sale = sell({line(db, db.arrozId, 3), line(db, db.azucarId, 2)});
        const QString arroz = sale.items.at(0).id;
        const QString azucar = sale.items.at(1).id;
        // The seed holds 50 arroz, so selling 3 leaves 47.
        QCOMPARE(db.stockOf(db.arrozId), 47.0);

        const SaleReturn first = giveBack(sale, {{arroz, 1}});
        QCOMPARE(storedCents(first.total), centsOf(4.50));
        QCOMPARE(db.stockOf(db.arrozId), 48.0);
        QCOMPARE(movements(db, db.arrozId), QStringList({"venta -3 -> 47", "devolucion 1 -> 48"}));
        QCOMPARE(storedCents(db.scalar("SELECT returned_total FROM sales WHERE id = ?", {sale.id})), centsOf(4.50));

        // The sold lines come back in the order of the sale, each with what was already returned
        // and what may still be: of 3 arroz, 1 and 2.
        const QList<ReturnableLine> left = runTask(ReturnRepo(testDatabase(), DB::companyId).returnable(sale.id));
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.at(0).returned, 1.0);
        QCOMPARE(left.at(0).left, 2.0);
        QCOMPARE(left.at(1).left, 2.0);

        // The rest in a second step: the sale is wholly returned.
        const SaleReturn second = giveBack(sale, {{arroz, 2}, {azucar, 2}}, "Yape");
        // 2 x 4.50 + 2 x 3.80 = 16.60, which with the first 4.50 makes the whole 21.10. The refund
        // method may differ between the returns of one sale.
        QCOMPARE(storedCents(second.total), centsOf(16.60));
        QCOMPARE(second.items.size(), size_t(2));
        QCOMPARE(db.stockOf(db.arrozId), 50.0);
        QCOMPARE(db.stockOf(db.azucarId), 40.0);
        QCOMPARE(storedCents(db.scalar("SELECT returned_total FROM sales WHERE id = ?", {sale.id})), centsOf(21.10));
        // Two returns and their lines, one in the first and two in the second, make five queued
        // rows.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM sync_queue WHERE entity IN ('sale_returns', 'sale_return_items')")
                     .toInt(),
                 5);

        // Nothing is left: a third return is refused and writes nothing.
        const int before = count(db, "inventory_movements");
        // The count is taken just before the attempt, so it shows that the refused return added no
        // stock movement.
        QVERIFY_THROWS_EXCEPTION(StateError, giveBack(sale, {{arroz, 1}}));
        QCOMPARE(count(db, "inventory_movements"), before);
        QCOMPARE(count(db, "sale_returns"), 2);

        // Voiding the wholly returned sale gives nothing back a second time.
        runTask(SaleRepo(testDatabase(), DB::companyId).voidSale(sale));
        QCOMPARE(db.stockOf(db.arrozId), 50.0);
        QCOMPARE(db.stockOf(db.azucarId), 40.0);
    }

    // Each kind bends one condition of a return that would otherwise go through. The number
    // selects the change made in the test body.
    void refusedReturnsWriteNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("more than sold") << 0;
        QTest::newRow("voided sale") << 1;
        QTest::newRow("line of another sale") << 2;
        QTest::newRow("nothing chosen") << 3;
        QTest::newRow("account without customer") << 4;
        QTest::newRow("seller who may not void") << 5;
    }

    void refusedReturnsWriteNothing()
    {
        QFETCH(int, kind);
        DB db;
        const Sale sale = sell({line(db, db.arrozId, 3)});
        const Sale other = sell({line(db, db.lecheId, 1)});
        if (kind == 1)
            runTask(SaleRepo(testDatabase(), DB::companyId).voidSale(sale));
        // Takes away the sellers' permission to void sales, which a return by a seller needs as
        // well.
        if (kind == 5)
            db.setCompanyColumn("perm_seller_void_sales", 0);
        // Taken after the preparation, because voiding a sale already changes the stock. The
        // comparison at the end then covers the refused return alone.
        const double stock = db.stockOf(db.arrozId);
        const int queued = count(db, "sync_queue");
        // Three units were sold, so asking for 4 is one too many; the other kinds ask for a
        // quantity that would be fine.
        QList<ReturnLine> lines{{sale.items.at(0).id, kind == 0 ? 4.0 : 1.0}};
        if (kind == 2)
            lines = {{other.items.at(0).id, 1}};
        // A line with quantity 0 counts as nothing chosen and must not produce an empty return.
        if (kind == 3)
            lines = {{sale.items.at(0).id, 0}};
        // A refund to the account needs a customer to credit, and this sale was made without one.
        const QString method = kind == 4 ? ReturnRepo::accountRefund : QStringLiteral("Efectivo");
        bool refused = false;
        try {
            if (kind == 2)
                giveBack(sale, lines, method);
            else
                giveBack(sale, lines, method, kind == 5 ? seller() : admin());
        } catch (const AppError&) {
            // Any AppError counts as a refusal here; what matters is that nothing was written.
            // Another type of exception would escape and fail the test.
            refused = true;
        }
        QVERIFY(refused);
        QCOMPARE(db.stockOf(db.arrozId), stock);
        QCOMPARE(count(db, "sale_returns"), 0);
        QCOMPARE(count(db, "sale_return_items"), 0);
        QCOMPARE(count(db, "sync_queue"), queued);
    }

    // A partly returned sale voided later gives back only what is still out.
    void voidAfterPartialReturn()
    {
        DB db;
        const Sale sale = sell({line(db, db.arrozId, 3)});
        giveBack(sale, {{sale.items.at(0).id, 1}});
        runTask(SaleRepo(testDatabase(), DB::companyId).voidSale(sale));
        QCOMPARE(db.stockOf(db.arrozId), 50.0);
        // The void gives back 2, not 3, because one unit already came back. Otherwise the stock
        // would end at 51, above where it began.
        QCOMPARE(movements(db, db.arrozId), QStringList({"venta -3 -> 47", "devolucion 1 -> 48", "anulacion 2 -> 50"}));
    }

    // With a discount the refund is the lines' share of what was paid, and
    // the returns together never exceed the total.
    void refundsShareTheDiscount()
    {
        DB db;
        // 3 x 4.50 = 13.50 less 1.00 = 12.50 paid.
        const Sale sale = sell({line(db, db.arrozId, 3)}, {}, std::nullopt, 1.00);
        QCOMPARE(storedCents(sale.total), centsOf(12.50));
        const QString id = sale.items.at(0).id;
        // A third of 12.50 is 4.1666, refunded as 4.17. Two of those make 8.34, so the last unit
        // gets the remaining 4.16; a third 4.17 would refund one cent more than was paid.
        QCOMPARE(storedCents(giveBack(sale, {{id, 1}}).total), centsOf(4.17));
        QCOMPARE(storedCents(giveBack(sale, {{id, 1}}).total), centsOf(4.17));
        QCOMPARE(storedCents(giveBack(sale, {{id, 1}}).total), centsOf(4.16));
    }

    // A line with a discount of its own refunds what was paid for it: 3
    // arroz at 4.50 less 1.50 (12.00) and 2 azucar at 3.80 (7.60), then 0.98
    // off the sale: 18.62 paid. One arroz is 4.00 of the 19.60 the lines
    // cost, so 3.80 of what was paid.
    void aDiscountedLineRefundsWhatWasPaidForIt()
    {
        DB db;
        CartLine arroz = line(db, db.arrozId, 3);
        // The discount applies to the whole line, not to each unit: 13.50 - 1.50 = 12.00, or 4.00
        // for each arroz.
        arroz.discountAmount = cents(1.50);
        const Sale sale = sell({arroz, line(db, db.azucarId, 2)}, {}, std::nullopt, 0.98);
        QCOMPARE(storedCents(sale.total), centsOf(18.62));
        const QString arrozItem = sale.items.at(0).id;
        const QString azucarItem = sale.items.at(1).id;
        QCOMPARE(storedCents(giveBack(sale, {{arrozItem, 1}}).total), centsOf(3.80));
        // The undiscounted line: 7.60 of 19.60, 7.22 of what was paid.
        QCOMPARE(storedCents(giveBack(sale, {{azucarItem, 2}}).total), centsOf(7.22));
        // The last units take what is left, so the returns add up to the sale.
        QCOMPARE(storedCents(giveBack(sale, {{arrozItem, 2}}).total), centsOf(7.60));
    }

    // The dashboard counts every sale net of what was returned of it.
    void dashboardIsNetOfReturns()
    {
        DB db;
        const Sale sale = sell({line(db, db.arrozId, 3)});
        sell({line(db, db.lecheId, 1)});
        giveBack(sale, {{sale.items.at(0).id, 1}});
        const DashboardStats stats =
            runTask(DashboardRepo(testDatabase(), DB::companyId, DB::branchId, std::nullopt).load(QDateTime::currentDateTime()));
        // The returned unit is taken off the day's takings: 13.50 + 4.20 - 4.50 = 13.20.
        QCOMPARE(Cents::fromDouble(stats.todayTotal), cents(13.50 + 4.20 - 4.50));
        QCOMPARE(Cents::fromDouble(stats.monthTotal), cents(13.20));
        const QList<DayTotal> week =
            runTask(DashboardRepo(testDatabase(), DB::companyId, DB::branchId, std::nullopt).last7Days(QDateTime::currentDateTime()));
        // The last entry of the seven days is today, so it must show the same net figure.
        QCOMPARE(Cents::fromDouble(week.last().total), cents(13.20));
    }

    // A neighbour buys on credit, pays part, returns part; the balance and
    // the statement follow each step.
    void creditBalanceAndStatement()
    {
        DB db;
        const Customer juan = customer(db, db.dniCustomerId);
        const CreditRepo credit(testDatabase(), DB::companyId);
        // 7 arroz (31.50) + 1 leche (4.20) less 0.20 = 35.50.
        const Sale sale =
            sell({line(db, db.arrozId, 7), line(db, db.lecheId, 1)}, {}, juan, 0.20, PaymentSplit::creditMethod);
        QCOMPARE(storedCents(sale.total), centsOf(35.50));
        // The credit method is never kept as the sale's own payment method; the sale reads
        // "Efectivo" and the debt is found through the customer's balance.
        QCOMPARE(sale.paymentMethod, QStringLiteral("Efectivo"));
        QCOMPARE(runTask(credit.balance(juan.id)), cents(35.50));

        runTask(credit.registerPayment(juan.id, cents(20), "Yape", QDateTime::currentDateTime(), "", admin(),
                                       DB::branchId));
        QCOMPARE(runTask(credit.balance(juan.id)), cents(15.50));
        // Only customers with something owing are listed, so a single sale on credit gives a
        // single entry.
        const QHash<QString, Cents> owing = runTask(credit.balances());
        QCOMPARE(owing.size(), 1);
        QCOMPARE(owing.value(juan.id), cents(15.50));

        // Never above what is owed.
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(credit.registerPayment(juan.id, cents(15.51), "Efectivo",
                                                                            QDateTime::currentDateTime(), "", admin(),
                                                                            DB::branchId)));
        // The credit method cannot settle a debt, since that would pay credit with credit. It is
        // refused as a bad argument, unlike the excessive amount above.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(credit.registerPayment(juan.id, cents(1),
                                                                               PaymentSplit::creditMethod,
                                                                               QDateTime::currentDateTime(), "",
                                                                               admin(), DB::branchId)));
        // Only the first payment was stored; neither refusal left a row behind.
        QCOMPARE(count(db, "customer_payments"), 1);

        // Oldest first, each entry carrying the balance after it: 35.50 after the sale, then 15.50
        // after the payment of 20.00.
        const QList<StatementEntry> lines = runTask(credit.statement(juan.id));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).kind, StatementEntry::Kind::Sale);
        QCOMPARE(lines.at(0).reference, sale.receiptNumber());
        QCOMPARE(lines.at(0).balance, cents(35.50));
        QCOMPARE(lines.at(1).kind, StatementEntry::Kind::Payment);
        QCOMPARE(lines.at(1).balance, cents(15.50));

        // A return to the account lowers it; a void removes the sale's charge.
        giveBack(sale, {{sale.items.at(1).id, 1}}, ReturnRepo::accountRefund);
        // The leche cost 4.20, but its share of the 0.20 discount comes off: 4.20 x 35.50 / 35.70
        // = 4.176, so 4.18.
        QCOMPARE(runTask(credit.balance(juan.id)), cents(15.50) - cents(4.18));
        runTask(SaleRepo(testDatabase(), DB::companyId).voidSale(sale));
        // Voiding removes the charge of 35.50 together with the refund made against it. The
        // payment of 20.00 stays, so the balance turns negative and the shop owes the customer.
        QCOMPARE(runTask(credit.balance(juan.id)), -cents(20));
    }

    void creditLimit_data()
    {
        QTest::addColumn<QVariant>("limit");
        QTest::addColumn<double>("owedBefore");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("no limit") << QVariant() << 90.0 << true;
        // The new sale is 3 x 4.50 = 13.50. A limit of exactly that is enough, and one cent less
        // is not.
        QTest::newRow("up to the limit") << QVariant(13.50) << 0.0 << true;
        QTest::newRow("one cent over") << QVariant(13.49) << 0.0 << false;
        // Earlier debt counts against the limit: 9.00 + 13.50 = 22.50, over 20.00.
        QTest::newRow("over with what is owed") << QVariant(20.0) << 9.0 << false;
        QTest::newRow("zero limit") << QVariant(0.0) << 0.0 << false;
    }

    void creditLimit()
    {
        QFETCH(QVariant, limit);
        QFETCH(double, owedBefore);
        QFETCH(bool, accepted);
        DB db;
        const Customer juan = customer(db, db.dniCustomerId);
        // The amount is turned into units of arroz: 9.00 / 4.50 = 2. This sale comes before
        // setLimit(), so the limit under test does not apply to it.
        if (owedBefore > 0)
            sell({line(db, db.arrozId, owedBefore / 4.50)}, {}, juan, 0, PaymentSplit::creditMethod);
        // An empty QVariant marks "no limit" in the data row and is bound as a null of type
        // double, which stores NULL.
        setLimit(db, juan.id, limit.isValid() ? limit : QVariant(QMetaType(QMetaType::Double)));
        const int sales = count(db, "sales");
        try {
            sell({line(db, db.arrozId, 3)}, {}, juan, 0, PaymentSplit::creditMethod);
            // Reached only when the sale went through, so it fails if the limit should have
            // stopped it. The catch block covers the opposite case and checks that the message
            // states the credit still available.
            QVERIFY(accepted);
        } catch (const StateError& e) {
            QVERIFY2(!accepted, qPrintable(e.text()));
            QVERIFY2(e.text().contains("Disponible: S/"), qPrintable(e.text()));
            QCOMPARE(count(db, "sales"), sales);
        }
    }

    void creditNeedsAStoredCustomer()
    {
        DB db;
        // A debt has to belong to someone, so a credit sale without a customer is refused before a
        // sale row is written.
        QVERIFY_THROWS_EXCEPTION(StateError, sell({line(db, db.arrozId, 1)}, {}, std::nullopt, 0,
                                                  PaymentSplit::creditMethod));
        QCOMPARE(count(db, "sales"), 0);
    }

    // A sale of 120.00 (10 x 12.00) paid in parts.
    void splitPayments_data()
    {
        QTest::addColumn<QList<PaymentPart>>("parts");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("method");
        QTest::addColumn<double>("change");
        QTest::addColumn<QStringList>("stored");
        auto p = [](const char* m, double a) { return PaymentPart{QString::fromUtf8(m), Cents::fromDouble(a)}; };
        // The sale keeps one method of its own, and in the accepted rows it is the part that
        // covers more: Yape with 70 against 50 in cash.
        QTest::newRow("cash and Yape cover") << QList<PaymentPart>{p("Efectivo", 50), p("Yape", 70)} << true << "Yape"
                                             << 0.0 << QStringList{"Efectivo 50 50", "Yape 70 70"};
        QTest::newRow("short") << QList<PaymentPart>{p("Efectivo", 50), p("Yape", 60)} << false << "" << 0.0
                               << QStringList{};
        // 130 handed over for 120 gives 10 in change, taken from the cash: 90 is applied of the
        // 100 tendered. The stored texts list method, applied amount and tendered amount.
        QTest::newRow("over with cash: change")
            << QList<PaymentPart>{p("Efectivo", 100), p("Tarjeta", 30)} << true << "Efectivo" << 10.0
            << QStringList{"Efectivo 90 100", "Tarjeta 30 30"};
        // Change can only come out of cash, so 130 without a cash part is refused.
        QTest::newRow("over without cash") << QList<PaymentPart>{p("Yape", 100), p("Tarjeta", 30)} << false << ""
                                           << 0.0 << QStringList{};
        // The excess is 10 but only 5 is cash, so the change cannot be covered by the cash part.
        QTest::newRow("over by more than the cash")
            << QList<PaymentPart>{p("Efectivo", 5), p("Yape", 125)} << false << "" << 0.0 << QStringList{};
    }

    void splitPayments()
    {
        QFETCH(QList<PaymentPart>, parts);
        QFETCH(bool, accepted);
        QFETCH(QString, method);
        QFETCH(double, change);
        QFETCH(QStringList, stored);
        DB db;
        // Ten units at 12.00 make the 120.00 to be paid, and the stock of 20 is what a refused
        // sale must leave untouched.
        const QString id = db.addProduct({"Balón", "7750009000019", 12.00, 20});
        try {
            const Sale sale = sell({line(db, id, 10)}, parts);
            QVERIFY(accepted);
            QCOMPARE(storedCents(db.scalar("SELECT change_given FROM sales WHERE id = ?", {sale.id})), centsOf(change));
            QCOMPARE(db.scalar("SELECT payment_method FROM sales WHERE id = ?", {sale.id}).toString(), method);
            // The stored amount is what was handed over, change included: 120 + 10 = 130 in the
            // case with change.
            QCOMPARE(storedCents(db.scalar("SELECT amount_paid FROM sales WHERE id = ?", {sale.id})),
                     centsOf(120 + change));
            QStringList rows;
            for (const PaymentSplit::Applied& a : runTask(SaleRepo(testDatabase(), DB::companyId).paymentsOf(sale)))
                rows << QStringLiteral("%1 %2 %3").arg(a.method, QString::number(a.amount.toDouble()),
                                                       QString::number(a.tendered.toDouble()));
            QCOMPARE(rows, stored);
        } catch (const StateError&) {
            QVERIFY(!accepted);
            QCOMPARE(count(db, "sales"), 0);
            QCOMPARE(count(db, "sale_payments"), 0);
            QCOMPARE(db.stockOf(id), 20.0);
        }
    }

    // Part cash, the rest on the customer's account.
    void splitWithCredit()
    {
        DB db;
        const Customer juan = customer(db, db.dniCustomerId);
        const Sale sale = sell({line(db, db.arrozId, 10)},
                               {{"Efectivo", cents(30)}, {PaymentSplit::creditMethod, cents(15)}}, juan);
        QCOMPARE(sale.paymentMethod, QStringLiteral("Efectivo"));
        // 10 x 4.50 = 45.00, of which 30.00 was paid in cash. Only the remaining 15.00 becomes
        // debt.
        QCOMPARE(runTask(CreditRepo(testDatabase(), DB::companyId).balance(juan.id)), cents(15));
    }

    // A sale of one method stores one payment of the whole total.
    void singleMethodIsOnePayment()
    {
        DB db;
        // Calls createSale directly because sell() passes 0 where this test needs 9.00, the full
        // price of 2 x 4.50. No payment parts are given, yet paymentsOf() must still report one.
        const Sale sale = runTask(SaleRepo(testDatabase(), DB::companyId)
                                      .createSale(branch(), std::nullopt, {line(db, db.arrozId, 2)}, "Plin",
                                                  "publico", 9.00, 0, 18, true, admin()));
        const QList<PaymentSplit::Applied> payments = runTask(SaleRepo(testDatabase(), DB::companyId).paymentsOf(sale));
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments.first().method, QStringLiteral("Plin"));
        QCOMPARE(payments.first().amount, cents(9));
    }
};

QTEST_GUILESS_MAIN(TestReturnsCredit)
#include "test_returns_credit.moc"
