/*
 * Tests the life of a cash till against a test database: opening with a float, sales, voids,
 * returns, account payments and cash movements, then the close, which stores the figures. The
 * tests seed rows by raw SQL, drive the repositories through runTask, and compare the resulting
 * summary or the stored columns with sums worked out by hand. The sale and the till are not passed
 * to each other by the tests; the link is read back from the cash_session_id of the sale. Money is
 * checked in whole cents, and a refusal is checked by the exception type and often by what was
 * left unwritten. The helpers at the top share fixed ids with the seeded rows, so a database must
 * be open and seed() must run before sales are made.
 */
#include "core/cash_count.h"
#include "core/cash_summary.h"
#include "core/errors.h"
#include "data/app_database.h"
#include "data/cash_book.h"
#include "data/cash_session_repo.h"
#include "core/payment_split.h"
#include "data/credit_repo.h"
#include "data/return_repo.h"
#include "data/sale_repo.h"
#include "data/sql_executor.h"
#include "data/sync_store.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>
#include <nlohmann/json.hpp>

namespace {

// These ids repeat the literals in the SQL of seed(); change one side alone and the repositories
// look for rows that do not exist.
const QString company = QStringLiteral("c1");
const QString admin = QStringLiteral("u-admin");
const QString seller = QStringLiteral("u-seller");

// Matches the seeded row b1. Tests that need another branch copy this one and replace the id, or
// fill a Branch by hand.
Branch mainBranch()
{
    Branch b;
    b.id = QStringLiteral("b1");
    b.companyId = company;
    b.name = QStringLiteral("Tienda Centro");
    return b;
}

// Reads the first value of a query straight from the database, so a test sees what was stored and
// not what a repository chose to return. The lambda captures its arguments by value because it is
// moved into the database's run() and must not depend on references to them. When no row matches,
// the result is an invalid QVariant, which the receipt number check relies on.
QVariant scalar(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { return ex.scalar(sql, args); };
    return runTask(testDatabase().run(std::move(work)));
}

// Writes by plain SQL, around the repositories, so their permission and till checks do not apply.
// That is how tests set up states such as a changed computer id or a changed company permission.
void exec(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { ex.exec(sql, args); };
    runTask(testDatabase().run(std::move(work)));
}

// A shop with an administrator, a seller and one product; the company asks
// for an open till when `required`.
void seed(bool required)
{
    // The only value that varies: 1 makes sales depend on an open till, 0 lets them go on without
    // one.
    exec("INSERT INTO companies (id, name, cash_session_required, updated_at) VALUES ('c1', 'Bodega', ?, 0)",
         {required ? 1 : 0});
    // A second company with its own branch and user lets a test check that the one-till limit
    // reaches across companies.
    exec("INSERT INTO companies (id, name, updated_at) VALUES ('c2', 'Otra', 0)");
    exec("INSERT INTO branches (id, company_id, name, is_main, updated_at) VALUES ('b1', 'c1', 'Tienda Centro', 1, 0), "
         "('b2', 'c1', 'Segunda', 0, 0), ('b9', 'c2', 'Otra tienda', 1, 0)");
    exec("INSERT INTO users (id, company_id, name, username, password_hash, salt, role, updated_at) VALUES "
         "('u-admin', 'c1', 'Ana Admin', 'ana', 'x', 'x', 'admin', 0), "
         "('u-seller', 'c1', 'Victor Vendedor', 'victor', 'x', 'x', 'vendedor', 0), "
         "('u-other', 'c2', 'Olga', 'olga', 'x', 'x', 'admin', 0)");
    exec("INSERT INTO products (id, company_id, name, stock_control, updated_at) VALUES ('p1', 'c1', 'Arroz', 0, 0)");
}

// Any id other than admin gets the seller's name and role, so this suits the two users of company
// c1 and not u-other. The name and role must agree with the seeded rows.
User user(const QString& id)
{
    User u;
    u.id = id;
    u.companyId = company;
    u.name = id == admin ? QStringLiteral("Ana Admin") : QStringLiteral("Victor Vendedor");
    u.role = id == admin ? QStringLiteral("admin") : QStringLiteral("vendedor");
    return u;
}

// Sells one unit of p1 at the given price, through the same createSale the program's sales use.
// Takes cents, so 500 is a sale of 5.00. The defaults are the administrator at b1; pass a user or
// branch to test a sale that does not match the open till. A refusal comes out as the exception
// thrown through runTask.
Sale sell(qint64 cents, const QString& method, const QString& userId = admin, Branch branch = mainBranch())
{
    CartLine line;
    line.product.id = QStringLiteral("p1");
    line.product.companyId = company;
    line.product.name = QStringLiteral("Arroz");
    line.quantity = 1;
    line.unitPrice = Cents::fromCents(cents).toDouble();
    return runTask(SaleRepo(testDatabase(), company).createSale(branch, std::nullopt, {line}, method, QStringLiteral("publico"),
                                                line.unitPrice, 0, 18, true, user(userId)));
}

// Turns a readable amount into whole cents before any adding, so sums such as 19.99 + 0.01 compare
// exactly instead of drifting as doubles.
Cents soles(double amount)
{
    return Cents::fromDouble(amount);
}

// The table name is pasted into the SQL because a bound parameter cannot stand for a table; pass
// literals only.
int count(const QString& table)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

} // namespace

// QtTest runs each private slot as a test, except init and cleanup and the slot ending in _data,
// which supplies rows to the test of the same name. The open database lives in m_db, while the
// tests reach it through testDatabase().
class TestCashSessions : public QObject {
    Q_OBJECT

    std::optional<OpenDatabase> m_db;

private slots:
    // QtTest calls this before every test function and again before every data row. The fresh
    // database is what lets seed() insert the same fixed ids each time without key clashes.
    void init()
    {
        m_db.reset();
        m_db.emplace();
    }

    void cleanup() { m_db.reset(); }

    // A table of shifts: the expected cash and the difference to the cent,
    // as the X figures give them and as the close stores them.
    void shiftsGiveExpectedCashAndDifference_data()
    {
        // The names and types here must match the QFETCH lines of the test, and each row streams
        // its values in this same order.
        QTest::addColumn<double>("openingFloat");
        QTest::addColumn<QList<double>>("cashSales");
        QTest::addColumn<QList<double>>("yapeSales");
        QTest::addColumn<bool>("voidFirstCashSale");
        QTest::addColumn<double>("cashIn");
        QTest::addColumn<double>("cashOut");
        QTest::addColumn<double>("counted");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QString>("difference");

        // Cash only: 100.00 + 12.50 + 7.30 - 20.00 = 99.80. The 25.00 by Yape stays out of the
        // drawer, and 99.30 counted is 0.50 short.
        QTest::newRow("owner's day: short by 0.50")
            << 100.0 << QList<double>{12.50, 7.30} << QList<double>{25.00} << false << 0.0 << 20.0 << 99.30 << 99.80
            << "Faltante S/ 0.50";
        // 50.00 + 10.10 + 5.00 put in = 65.10, so 66.00 counted is 0.90 over.
        QTest::newRow("counted above")
            << 50.0 << QList<double>{10.10} << QList<double>{} << false << 5.0 << 0.0 << 66.00 << 65.10
            << "Sobrante S/ 0.90";
        // The first cash sale, 19.99, is voided: 80.00 + 19.99 + 0.01 - 19.99 - 10.00 = 70.01. The
        // odd cent shows whether the void took back exactly that sale.
        QTest::newRow("exact, with a voided cash sale")
            << 80.0 << QList<double>{19.99, 0.01} << QList<double>{3.33} << true << 0.0 << 10.0 << 70.01 << 70.01
            << "Cuadra";
        // Zero on both sides must read as a match, and a sale by Yape alone must leave the drawer
        // at zero.
        QTest::newRow("no float, only Yape") << 0.0 << QList<double>{} << QList<double>{8.80} << false << 0.0 << 0.0
                                             << 0.0 << 0.0 << "Cuadra";
        // 0.05 + 0.10 + 0.20 - 0.15 = 0.20. Amounts this small, which binary doubles cannot hold
        // exactly, would show up a sum that is not kept in cents.
        QTest::newRow("ins and outs in cents")
            << 0.05 << QList<double>{0.10} << QList<double>{} << false << 0.20 << 0.15 << 0.10 << 0.20
            << "Faltante S/ 0.10";
    }

    void shiftsGiveExpectedCashAndDifference()
    {
        QFETCH(double, openingFloat);
        QFETCH(QList<double>, cashSales);
        QFETCH(QList<double>, yapeSales);
        QFETCH(bool, voidFirstCashSale);
        QFETCH(double, cashIn);
        QFETCH(double, cashOut);
        QFETCH(double, counted);
        QFETCH(double, expected);
        QFETCH(QString, difference);
        // The till is required here, so the session has to be opened before the first sale or
        // createSale would refuse it.
        seed(true);
        const CashSessionRepo repo(testDatabase(), company, admin);
        const CashSession session = runTask(repo.open(mainBranch(), soles(openingFloat), std::nullopt));
        // Cash sales are kept because voidSale needs the Sale itself; the Yape sales are only
        // counted and totalled.
        QList<Sale> sales;
        for (double amount : cashSales)
            sales << sell(soles(amount).cents(), QStringLiteral("Efectivo"));
        for (double amount : yapeSales)
            sell(soles(amount).cents(), QStringLiteral("Yape"));
        // Takes the first of the list, so a row that sets this flag must have at least one cash
        // sale.
        if (voidFirstCashSale)
            runTask(SaleRepo(testDatabase(), company, admin).voidSale(sales.first()));
        // Zero means no movement in this row; addMovement refuses a zero amount with
        // ArgumentError. Money goes in before it goes out, since a withdrawal may not exceed what
        // the drawer holds.
        if (cashIn > 0)
            runTask(repo.addMovement(session.id, QStringLiteral("ingreso"), soles(cashIn), QStringLiteral("Sencillo")));
        if (cashOut > 0)
            runTask(repo.addMovement(session.id, QStringLiteral("retiro"), soles(cashOut), QStringLiteral("Proveedor")));

        const CashSummary x = runTask(repo.summary(session.id));
        QCOMPARE(x.expectedCash(), soles(expected));
        // A voided sale still counts as a sale and is counted again under voids: the row with the
        // void gives 3 sales and 1 void.
        QCOMPARE(x.salesCount, int(cashSales.size() + yapeSales.size()));
        QCOMPARE(x.voidsCount, voidFirstCashSale ? 1 : 0);
        Cents yape;
        for (double amount : yapeSales)
            yape += soles(amount);
        // byMethod follows the order of paymentMethods(), so the position of the name in one is
        // the index into the other.
        QCOMPARE(x.byMethod.at(CashSummary::paymentMethods().indexOf("Yape")).total, yape);
        QCOMPARE(cashDifferenceText(soles(counted), x.expectedCash(), "S/"), difference);

        const CashSession closed = runTask(repo.close(session.id, soles(counted), std::nullopt));
        QCOMPARE(closed.status, QStringLiteral("cerrada"));
        // The columns hold decimal amounts, not cents, hence the comparison with the plain doubles
        // of the row.
        QCOMPARE(scalar("SELECT expected_cash FROM cash_sessions WHERE id = ?", {session.id}).toDouble(), expected);
        QCOMPARE(scalar("SELECT counted_cash FROM cash_sessions WHERE id = ?", {session.id}).toDouble(), counted);
        // The Z figures are the ones stored at the close.
        QCOMPARE(runTask(repo.summary(session.id)), x);
    }

    // A count by denomination is the float or the count.
    void countsByDenomination()
    {
        seed(false);
        // Denominations are given in cents: 1 x 100.00 + 3 x 0.50 + 2 x 0.10 = 101.70, that is
        // 10170 cents. There is no piece of 3.00, so setPieces returns false for 300 and the total
        // does not change.
        CashCount count;
        QVERIFY(count.setPieces(10000, 1));
        QVERIFY(count.setPieces(50, 3));
        QVERIFY(count.setPieces(10, 2));
        QVERIFY(!count.setPieces(300, 1));
        QCOMPARE(count.total(), Cents::fromCents(10170));
        QCOMPARE(CashCount::fromText(count.toText())->total(), count.total());
        // In turn: an unknown denomination, a negative number of pieces, the same denomination
        // twice, text without a pair, and a denomination without its pieces. Each must give no
        // count at all, not a partial one.
        for (const char* bad : {"300:1", "100:-1", "100:1;100:2", "abc", "100"})
            QVERIFY2(!CashCount::fromText(QString::fromLatin1(bad)), bad);

        // Opens with 5.00 typed and a count of 101.70; the float stored has to be the counted one.
        const CashSessionRepo repo(testDatabase(), company, admin);
        // The typed total gives way to the count.
        const CashSession session = runTask(repo.open(mainBranch(), soles(5), count));
        QCOMPARE(session.openingFloat, 101.70);
        QCOMPARE(scalar("SELECT opening_counts FROM cash_sessions").toString(), count.toText());
    }

    // With the setting on, a sale without this user's till open here is
    // refused and writes nothing: no sale, no queued row, no receipt number.
    void saleWithoutOpenTillIsRefused()
    {
        seed(true);
        // Taken after seeding and compared after the refused sale, so the check does not depend on
        // what the queue held before.
        const int queued = count("sync_queue");
        QVERIFY_THROWS_EXCEPTION(StateError, sell(500, "Efectivo"));
        QCOMPARE(count("sales"), 0);
        QCOMPARE(count("sale_items"), 0);
        QCOMPARE(count("sync_queue"), queued);
        // No such key at all means no receipt number was taken, so a refused sale leaves no gap in
        // the numbering.
        QVERIFY(!scalar("SELECT value FROM local_prefs WHERE key LIKE 'device_receipt_next_%'").isValid());

        // Another user's till, or one of another branch, does not do either.
        runTask(CashSessionRepo(testDatabase(), company, admin).open(mainBranch(), soles(10), std::nullopt));
        // The administrator's till is open at b1. The seller fails on the user, and the
        // administrator at b2 fails on the branch; only the last sale matches both.
        QVERIFY_THROWS_EXCEPTION(StateError, sell(500, "Efectivo", seller));
        Branch second = mainBranch();
        second.id = QStringLiteral("b2");
        QVERIFY_THROWS_EXCEPTION(StateError, sell(500, "Efectivo", admin, second));
        QCOMPARE(count("sales"), 0);
        const Sale sale = sell(500, "Efectivo");
        QCOMPARE(scalar("SELECT cash_session_id FROM sales WHERE id = ?", {sale.id}).toString(),
                 scalar("SELECT id FROM cash_sessions").toString());
    }

    // Without the setting nothing changes for a shop that never opens a till;
    // once one is open, the computer's sales join it whoever sells.
    void withoutTheSettingSalesGoOn()
    {
        seed(false);
        const Sale before = sell(300, "Efectivo", seller);
        QCOMPARE(scalar("SELECT cash_session_id FROM sales WHERE id = ?", {before.id}).toString(), QString(""));
        const CashSession session =
            runTask(CashSessionRepo(testDatabase(), company, admin).open(mainBranch(), soles(0), std::nullopt));
        // The seller sells while the administrator's till is open. With the setting on this would
        // be refused; here the sale joins that till.
        const Sale during = sell(300, "Efectivo", seller);
        QCOMPARE(scalar("SELECT cash_session_id FROM sales WHERE id = ?", {during.id}).toString(), session.id);
        // Voiding the sale from before the till gives its cash back from this drawer.
        runTask(SaleRepo(testDatabase(), company, admin).voidSale(before));
        // The void is charged to the till open when it happens, not to the moment of the sale:
        // 0.00 float + 3.00 sold during - 3.00 given back = 0.00.
        const CashSummary x = runTask(CashSessionRepo(testDatabase(), company, admin).summary(session.id));
        QCOMPARE(x.voidedCash, Cents::fromCents(300));
        QCOMPARE(x.expectedCash(), Cents());
    }

    // Once closed, a session takes nothing more: no movement, no second
    // close, no sale; a pulled copy does not change it either.
    void closedSessionRefusesEveryChange()
    {
        // The setting is off so that the sale after the close goes through; with it on, that sale
        // would be refused and could not show that it stays out of the closed session.
        seed(false);
        const CashSessionRepo repo(testDatabase(), company, admin);
        const CashSession session = runTask(repo.open(mainBranch(), soles(20), std::nullopt));
        sell(1000, "Efectivo");
        runTask(repo.close(session.id, soles(30), std::nullopt));
        // Joins the figures and the time of the last change into one string, so a single
        // comparison after the pull covers all four columns.
        const QString stored = scalar("SELECT summary || expected_cash || counted_cash || updated_at FROM "
                                      "cash_sessions").toString();

        QVERIFY_THROWS_EXCEPTION(StateError,
                                 runTask(repo.addMovement(session.id, "ingreso", soles(1), QStringLiteral("x"))));
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(repo.close(session.id, soles(1), std::nullopt)));
        // A sale after the close is accepted but belongs to no session, and voiding it must not
        // add a movement to the closed till either.
        const Sale after = sell(700, "Efectivo");
        QCOMPARE(scalar("SELECT cash_session_id FROM sales WHERE id = ?", {after.id}).toString(), QString(""));
        runTask(SaleRepo(testDatabase(), company, admin).voidSale(after));
        QCOMPARE(count("cash_movements"), 0);

        // Sets the flag first, so that the pull meets a row already marked as synced and not one
        // still marked as a local change.
        exec("UPDATE cash_sessions SET synced = 1");
        nlohmann::ordered_json changes = nlohmann::ordered_json::array();
        nlohmann::ordered_json change;
        change["entity"] = "cash_sessions";
        change["id"] = session.id.toStdString();
        // The pulled copy contradicts the closed row as much as it can: it says the till is open,
        // carries another count, and has a very large updated_at that makes it look newer. The
        // closed row must win all the same.
        change["data"] = {{"id", session.id.toStdString()}, {"company_id", "c1"}, {"branch_id", "b1"},
                          {"computer_id", "x"}, {"user_id", "u-admin"}, {"status", "abierta"},
                          {"opened_at", 1}, {"counted_cash", 999}, {"updated_at", 9'999'999'999'999}};
        changes.push_back(change);
        runTask(SyncStore(testDatabase()).applyPull(company, changes));
        QCOMPARE(scalar("SELECT summary || expected_cash || counted_cash || updated_at FROM cash_sessions").toString(),
                 stored);
        QCOMPARE(scalar("SELECT status FROM cash_sessions").toString(), QStringLiteral("cerrada"));
        QVERIFY(runTask(repo.summary(session.id)).cashSales == Cents::fromCents(1000));
    }

    // One till open per computer, whichever company; a session left open is
    // still there, whole, when the database opens again.
    void oneOpenTillPerComputer()
    {
        seed(false);
        const CashSession first = runTask(CashSessionRepo(testDatabase(), company, admin).open(mainBranch(), soles(10), std::nullopt));
        // A different user of the same company is refused too, because the limit belongs to the
        // computer and not to the user.
        QVERIFY_THROWS_EXCEPTION(StateError,
                                 runTask(CashSessionRepo(testDatabase(), company, seller).open(mainBranch(), soles(5), std::nullopt)));
        Branch other;
        other.id = QStringLiteral("b9");
        other.companyId = QStringLiteral("c2");
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(CashSessionRepo(testDatabase(), QStringLiteral("c2"), QStringLiteral("u-other"))
                                                         .open(other, soles(5), std::nullopt)));
        // The limit crosses companies but the lookup does not: company c2 cannot open a till here,
        // yet openHere() does not show it the one of c1.
        QVERIFY(!runTask(CashSessionRepo(testDatabase(), QStringLiteral("c2"), QStringLiteral("u-other")).openHere()));
        sell(250, "Efectivo");

        // Closing and opening the database again stands for a restart. The till must come back
        // under the same id with its figures: 10.00 + 2.50 = 12.50.
        runTask(testDatabase().close());
        runTask(testDatabase().init());
        const std::optional<CashSession> again = runTask(CashSessionRepo(testDatabase(), company, admin).openHere());
        QVERIFY(again);
        QCOMPARE(again->id, first.id);
        QCOMPARE(runTask(CashSessionRepo(testDatabase(), company, admin).summary(first.id)).expectedCash(), Cents::fromCents(1250));
    }

    // A till whose program is killed in the middle of its work stays open,
    // with every sale and income it recorded, and goes on at the next start.
    void killedProgramLeavesItsTillOpenAndWhole()
    {
        seed(true);
        // This process closes the database before the writer starts and opens it again only once
        // the writer has ended, so the state read below is what the killed program left on disk.
        runTask(testDatabase().close());
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A helper program that has to sit beside the test executable; without it, the wait for
        // its output runs out and the test fails.
        writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/data_cash_till_writer"));
        QByteArray out;
        // Output may arrive in pieces, so it is gathered across tries and searched as a whole; one
        // read alone could split the word. QTRY_VERIFY keeps the event loop running meanwhile.
        QTRY_VERIFY((out += writer.readAllStandardOutput()).contains("ready"));
        // kill() ends the process without letting it clean up, unlike terminate(). The CrashExit
        // check confirms it was stopped in its work and did not finish by itself.
        writer.kill();
        QTRY_COMPARE(writer.state(), QProcess::NotRunning);
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        runTask(testDatabase().init());
        const CashSessionRepo repo(testDatabase(), company, admin);
        const std::optional<CashSession> open = runTask(repo.openHere());
        QVERIFY(open);
        const int sales = count("sales");
        // How far the writer got varies from run to run, so the checks use the counts found. At
        // least five sales are needed to make them mean something.
        QVERIFY(sales >= 5);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sales WHERE cash_session_id = ?", {open->id}).toInt(), sales);
        // Looks for sales with no item or more than one. A sale cut off between its own row and
        // its item row would appear here; the queue check after it does the same for the row to be
        // sent.
        QCOMPARE(scalar("SELECT COUNT(*) FROM sales s WHERE (SELECT COUNT(*) FROM sale_items i "
                        "WHERE i.sale_id = s.id) <> 1").toInt(), 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync_queue WHERE entity = 'sales'").toInt(), sales);
        const int incomes = count("cash_movements");
        // The float is 50.00, each sale 2.50 and each income 1.00. With 5 sales and 2 incomes that
        // is 5000 + 1250 + 200 = 6450 cents.
        QCOMPARE(runTask(repo.summary(open->id)).expectedCash(), Cents::fromCents(5000 + 250 * sales + 100 * incomes));

        // The same user goes on, and closes it.
        sell(250, "Efectivo");
        // Read after the new sale, so the count handed to close() equals what the drawer should
        // hold.
        const Cents expected = runTask(repo.summary(open->id)).expectedCash();
        QCOMPARE(runTask(repo.close(open->id, expected, std::nullopt)).status, QStringLiteral("cerrada"));
    }

    // A till opened on another computer is used and closed only there.
    void tillOfAnotherComputerIsNotClosedHere()
    {
        seed(false);
        const CashSession session = runTask(CashSessionRepo(testDatabase(), company, admin).open(mainBranch(), soles(10), std::nullopt));
        // Changing this computer's stored id makes the session just opened look like one from
        // elsewhere, since the session keeps the id it was opened with.
        exec("UPDATE local_prefs SET value = 'another' WHERE key = ?", {CashBook::computerIdKey()});
        QVERIFY(!runTask(CashSessionRepo(testDatabase(), company, admin).openHere()));
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(CashSessionRepo(testDatabase(), company, admin).close(session.id, soles(10),
                                                                                           std::nullopt)));
        // This computer may open its own meanwhile.
        runTask(CashSessionRepo(testDatabase(), company, admin).open(mainBranch(), soles(1), std::nullopt));
    }

    // Cash in and out: a seller only with the company's permission, always
    // with a reason and an amount, never more out than the drawer holds.
    void movementsAreChecked()
    {
        seed(false);
        const CashSessionRepo sellerRepo(testDatabase(), company, seller);
        const CashSession session = runTask(sellerRepo.open(mainBranch(), soles(10), std::nullopt));
        // Refused even though the till is the seller's own: the company's permission decides. The
        // same call passes once the column is set to 1.
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(sellerRepo.addMovement(session.id, "ingreso", soles(5), "Cambio")));
        exec("UPDATE companies SET perm_seller_cash_movements = 1");
        runTask(sellerRepo.addMovement(session.id, "ingreso", soles(5), "Cambio"));
        // Bad input gives ArgumentError: a reason of spaces only, a zero amount, a kind other than
        // ingreso or retiro. What the permission or the drawer forbids gives StateError instead.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(sellerRepo.addMovement(session.id, "retiro", soles(1), "  ")));
        QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(sellerRepo.addMovement(session.id, "retiro", Cents(), "x")));
        QVERIFY_THROWS_EXCEPTION(ArgumentError,
                                 runTask(sellerRepo.addMovement(session.id, "regalo", soles(1), "x")));
        // The drawer holds 10.00 + 5.00 = 15.00, so 15.01 is one cent too many, while exactly
        // 15.00 is allowed and leaves zero.
        QVERIFY_THROWS_EXCEPTION(StateError,
                                 runTask(sellerRepo.addMovement(session.id, "retiro", soles(15.01), "Proveedor")));
        runTask(sellerRepo.addMovement(session.id, "retiro", soles(15), "Proveedor"));
        QCOMPARE(runTask(sellerRepo.summary(session.id)).expectedCash(), Cents());
        const QList<CashMovement> moves = runTask(sellerRepo.movements(session.id));
        QCOMPARE(moves.size(), 2);
        QCOMPARE(moves.last().reason, QStringLiteral("Proveedor"));
        QCOMPARE(moves.last().userName, QStringLiteral("Victor Vendedor"));
        // One row for the session and one for each of the two accepted movements; the refused
        // attempts queue nothing.
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync_queue WHERE entity IN ('cash_sessions', 'cash_movements')").toInt(),
                 3);
    }

    // An administrator sees every till of the branch, a seller their own; a
    // seller closes only their own.
    void listsAndCloseFollowTheRole()
    {
        seed(false);
        const CashSession bySeller =
            runTask(CashSessionRepo(testDatabase(), company, seller).open(mainBranch(), soles(10), std::nullopt));
        // The administrator may close a seller's till. It also has to be closed before the next
        // open, because this computer can hold only one open till.
        runTask(CashSessionRepo(testDatabase(), company, admin).close(bySeller.id, soles(10), std::nullopt));
        const CashSession byAdmin = runTask(CashSessionRepo(testDatabase(), company, admin).open(mainBranch(), soles(5), std::nullopt));
        QVERIFY_THROWS_EXCEPTION(StateError,
                                 runTask(CashSessionRepo(testDatabase(), company, seller).close(byAdmin.id, soles(5), std::nullopt)));
        QCOMPARE(runTask(CashSessionRepo(testDatabase(), company, admin).sessions("b1")).size(), 2);
        const QList<CashSession> own = runTask(CashSessionRepo(testDatabase(), company, seller).sessions("b1"));
        QCOMPARE(own.size(), 1);
        QCOMPARE(own.first().id, bySeller.id);
        // The seller's list shows who closed the till, which here is not the person who opened it.
        QCOMPARE(own.first().closedByName, QStringLiteral("Ana Admin"));
    }

    // The stored figures are read back only as written: a pulled row holding
    // anything else gives none.
    void storedSummaryIsCheckedWhenRead()
    {
        CashSummary s = CashSummary::empty(Cents::fromCents(10000));
        s.cashSales = Cents::fromCents(1995);
        s.byMethod[0].count = 2;
        // Text and back must give an equal summary; this also proves that the text the bad cases
        // start from is good.
        QCOMPARE(CashSummary::fromText(s.toText()), s);
        QString negative = s.toText();
        // Each case spoils one thing: a negative amount, a fraction of a cent, an unknown payment
        // method. If toText() wrote the field differently, replace() would change nothing, the
        // text would still be readable and the check below would fail.
        negative.replace("\"cash_sales\":1995", "\"cash_sales\":-1");
        QString fraction = s.toText();
        fraction.replace("\"cash_sales\":1995", "\"cash_sales\":19.5");
        QString method = s.toText();
        method.replace("Efectivo", "Oro");
        for (const QString& bad : {negative, fraction, method, QString("[]"), QString("{"), QString("")})
            QVERIFY2(!CashSummary::fromText(bad), qPrintable(bad));
    }

    // A sale paid part in cash, part by Yape, part on the account; one unit
    // returned for cash; the account paid in cash: the drawer holds the cash
    // parts only, less the refund, plus the payment.
    void paymentsRefundsAndAccountPaymentsMoveTheDrawer()
    {
        seed(false);
        // The credit limit of 100 leaves room for the 3.00 put on the account.
        exec("INSERT INTO customers (id, company_id, name, credit_limit, updated_at) VALUES ('cu1', 'c1', 'Rosa', "
             "100, 0)");
        const CashSessionRepo repo(testDatabase(), company, admin);
        const CashSession session = runTask(repo.open(mainBranch(), soles(20), std::nullopt));
        Customer rosa;
        rosa.id = QStringLiteral("cu1");
        rosa.companyId = company;
        rosa.name = QStringLiteral("Rosa");
        CartLine line;
        line.product.id = QStringLiteral("p1");
        line.product.companyId = company;
        line.product.name = QStringLiteral("Arroz");
        line.quantity = 4;
        line.unitPrice = 4.5; // 18.00
        // The three parts make up the total: 10.00 cash + 5.00 Yape + 3.00 on the account = 18.00,
        // which is 4 x 4.50. The method argument says Efectivo, but the figures below follow the
        // split.
        const Sale sale = runTask(SaleRepo(testDatabase(), company).createSale(
            mainBranch(), rosa, {line}, QStringLiteral("Efectivo"), QStringLiteral("publico"), 0, 0, 18, true,
            user(admin),
            {{QStringLiteral("Efectivo"), soles(10)}, {QStringLiteral("Yape"), soles(5)},
             {PaymentSplit::creditMethod, soles(3)}}));
        // Returns one of the four units, so 4.50 leaves the drawer in cash.
        runTask(ReturnRepo(testDatabase(), company).createReturn(sale.id, {{sale.items.at(0).id, 1}}, QStringLiteral("Roto"),
                                                 QStringLiteral("Efectivo"), user(admin)));
        // The 3.00 owed is paid in two parts, 2.00 in cash and 1.00 by Yape. Only the first may
        // reach the drawer.
        runTask(CreditRepo(testDatabase(), company).registerPayment(QStringLiteral("cu1"), soles(2), QStringLiteral("Efectivo"),
                                                    QDateTime::currentDateTime(), {}, user(admin), "b1"));
        runTask(CreditRepo(testDatabase(), company).registerPayment(QStringLiteral("cu1"), soles(1), QStringLiteral("Yape"),
                                                    QDateTime::currentDateTime(), {}, user(admin), "b1"));

        const CashSummary x = runTask(repo.summary(session.id));
        QCOMPARE(x.cashSales, soles(10));
        QCOMPARE(x.refundedCash, soles(4.5));
        QCOMPARE(x.collectedCash, soles(2));
        // 20.00 float + 10.00 cash sale - 4.50 refund + 2.00 collected = 27.50.
        QCOMPARE(x.expectedCash(), soles(20 + 10 - 4.5 + 2));
        // Still 5.00 and not 6.00: a payment on the account is not a sale, so it does not add to
        // the sales by method. The sales total likewise stays at 18.00 after the return.
        QCOMPARE(x.byMethod.at(CashSummary::paymentMethods().indexOf("Yape")).total, soles(5));
        QCOMPARE(x.byMethod.at(CashSummary::paymentMethods().indexOf(PaymentSplit::creditMethod)).total, soles(3));
        QCOMPARE(x.salesTotal, soles(18));

        // Voiding what is left gives back the cash not refunded yet.
        runTask(SaleRepo(testDatabase(), company, admin).voidSale(sale));
        // Of the 10.00 paid in cash, 4.50 went back with the return, so the void gives back 5.50.
        // Returning the full 10.00 would take the refunded part out twice.
        QCOMPARE(runTask(repo.summary(session.id)).voidedCash, soles(5.5));
    }

    // The document kind of a sale follows its electronic document here.
    void salesCountByDocumentKind()
    {
        seed(false);
        const CashSessionRepo repo(testDatabase(), company, admin);
        const CashSession session = runTask(repo.open(mainBranch(), soles(0), std::nullopt));
        // Three different amounts, so a sale put under the wrong kind shows in the totals as well
        // as in the counts.
        const Sale note = sell(100, "Efectivo");
        const Sale boleta = sell(200, "Tarjeta");
        const Sale factura = sell(400, "Transferencia");
        // Two ways for a sale to have an electronic document: this one has its own key, ending in
        // the kind 03, while the next is only an entry in the company's queue, whose clave ends in
        // 01. The first sale has neither and counts as nv.
        exec("INSERT INTO local_prefs (key, value) VALUES (?, '{}')", {"cpe_" + boleta.id + "_03"});
        const std::string queue = nlohmann::json::array({{{"clave", ("v:" + factura.id + ":01").toStdString()}}}).dump();
        exec("INSERT INTO local_prefs (key, value) VALUES ('fact_cola_c1', ?)", {QString::fromStdString(queue)});
        const CashSummary x = runTask(repo.summary(session.id));
        // The order of the lines is part of the check: nv, 03, 01.
        QCOMPARE(x.byDocument, (QList<CashSummary::Line>{{"nv", 1, Cents::fromCents(100)},
                                                         {"03", 1, Cents::fromCents(200)},
                                                         {"01", 1, Cents::fromCents(400)}}));
        QCOMPARE(note.total, 1.0);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed, and the event loop is there
// for the QProcess test. The moc file is included below because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestCashSessions)
#include "test_cash_sessions.moc"
