// Every repository write keeps to the column rules, so that nothing is
// stored that another computer's pull refuses: values at, below and above
// each limit, each refused with nothing written or accepted.

#include "core/errors.h"
#include "data/app_database.h"
#include "data/auth_repo.h"
#include "data/customer_repo.h"
#include "data/product_repo.h"
#include "data/records/branch.h"
#include "data/records/cart_line.h"
#include "data/sale_repo.h"
#include "data/sql_executor.h"
#include "support/seeded_database.h"

#include <QtTest>
#include <functional>

namespace {

using Write = std::function<void(SeededDatabase&)>;

// 10,485,760 characters, more than the 8,388,608 of the largest logo the rows accept. QString
// shares its data between copies, so the rows can reuse this one text cheaply.
const QString big = QString(10 * 1024 * 1024, QLatin1Char('x'));

// Rows this connection changed so far: a refused write adds none.
qint64 changes()
{
    // SQLite's total_changes() runs on from the moment the connection opened, so the number means
    // something only as a difference between two calls.
    auto work = [](SqlExecutor& ex) { return ex.scalar(QStringLiteral("SELECT total_changes()")).toLongLong(); };
    return runTask(testDatabase().run(std::move(work)));
}

// Everything but the name and stock is fixed to acceptable values, so a refusal can be traced to
// the one value a row varies. The fresh UUID keeps products from colliding.
Product newProduct(const QString& name, double stock = 0)
{
    Product p;
    p.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    p.companyId = SeededDatabase::companyId;
    p.name = name;
    p.salePrice = 2.5;
    p.stock = stock;
    return p;
}

void saveProduct(const Product& p, bool isNew = true)
{
    runTask(ProductRepo(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId).save(p, isNew));
}

Product arroz(SeededDatabase&)
{
    const std::optional<Product> p = runTask(
        ProductRepo(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId).byBarcode(QStringLiteral("7750001000011")));
    // A runtime_error is not an ArgumentError, so limits() can't mistake a missing seed row for a
    // refused write.
    if (!p)
        throw std::runtime_error("the seeded product is missing");
    return *p;
}

// Sells one line of the seeded product through SaleRepo. With the defaults the sale is acceptable,
// so each row spoils only the customer, the quantity or the line's name.
void sell(SeededDatabase& db, std::optional<Customer> customer, double quantity = 1, QString lineName = {})
{
    Branch branch;
    branch.id = SeededDatabase::branchId;
    branch.companyId = SeededDatabase::companyId;
    branch.name = QStringLiteral("Tienda Centro");
    CartLine line;
    line.product = arroz(db);
    // Only the cart's copy of the product is renamed; the stored product keeps its name, so the
    // refusal has to come from checking the line itself.
    if (!lineName.isEmpty())
        line.product.name = lineName;
    line.quantity = quantity;
    line.unitPrice = 4.5;
    User seller;
    seller.id = SeededDatabase::sellerId;
    seller.companyId = SeededDatabase::companyId;
    seller.name = QStringLiteral("Victor Vendedor");
    runTask(SaleRepo(testDatabase(), SeededDatabase::companyId)
                .createSale(branch, std::move(customer), {line}, QStringLiteral("Efectivo"),
                            QStringLiteral("publico"), 100, 0, 18, true, seller));
}

// The id stays unset. The row that saves a customer of 200 characters fills one in first, while
// sell() passes the customer on without it.
Customer walkIn(const QString& name)
{
    Customer c;
    c.companyId = SeededDatabase::companyId;
    c.name = name;
    return c;
}

void updateCompany(const std::function<void(Company&)>& change)
{
    // The seed must hold this company, as the result is dereferenced at once. The untouched copy
    // goes to saveCompanyChanges beside the edited one, so the two differ only in what the row
    // changed.
    const Company shown = *runTask(AuthRepo(testDatabase()).companyById(SeededDatabase::companyId));
    Company edited = shown;
    change(edited);
    runTask(AuthRepo(testDatabase()).saveCompanyChanges(shown, edited));
}

User newUser(const QString& role)
{
    User u;
    u.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    u.companyId = SeededDatabase::companyId;
    u.name = QStringLiteral("Nuevo");
    // An id starting 3f2a gives the username nuevo3f2a.
    u.username = QStringLiteral("nuevo") + u.id.left(4);
    u.role = role;
    return u;
}

} // namespace

// Lets QtTest carry a std::function in a data column; addColumn and QFETCH need the type
// registered. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Write)

class TestWriteLimits : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before limits() and then runs limits() once for each row. The lambdas are
    // only stored here; they run later, when their database exists.
    void limits_data()
    {
        QTest::addColumn<Write>("write");
        QTest::addColumn<bool>("refused");
        // Taking a Write parameter converts each lambda to the exact column type, which a lambda
        // streamed directly would not match.
        const auto row = [](const char* name, Write w, bool refused) { QTest::newRow(name) << w << refused; };

        row("product name of 200", [](SeededDatabase&) { saveProduct(newProduct(QString(200, 'a'))); }, false);
        row("product name of 201", [](SeededDatabase&) { saveProduct(newProduct(QString(201, 'a'))); }, true);
        // The length of 9 counts the NUL. Without it fromUtf8 would stop there and the row would
        // test the plain name "Pan".
        row("NUL inside a product name",
            [](SeededDatabase&) { saveProduct(newProduct(QString::fromUtf8("Pan\0dulce", 9))); }, true);
        row("initial stock of 2.5", [](SeededDatabase&) { saveProduct(newProduct("Fideos", 2.5)); }, false);
        row("initial stock of -5", [](SeededDatabase&) { saveProduct(newProduct("Fideos", -5)); }, true);
        row("initial stock of 1e-9", [](SeededDatabase&) { saveProduct(newProduct("Fideos", 1e-9)); }, true);
        // Name and initial stock are fine here, so only the minimum stock can cause the refusal.
        row("minimum stock of 0.0001", [](SeededDatabase&) {
            Product p = newProduct("Fideos");
            p.minStock = 0.0001;
            saveProduct(p);
        }, true);
        row("stock change of 1e-9", [](SeededDatabase& db) {
            runTask(ProductRepo(testDatabase(), SeededDatabase::companyId, SeededDatabase::branchId).adjustStock(arroz(db), {}, 1e-9));
        }, true);
        row("customer name of 10 MB", [](SeededDatabase&) {
            runTask(CustomerRepo(testDatabase(), SeededDatabase::companyId).save(walkIn(big)));
        }, true);
        row("customer name of 200", [](SeededDatabase&) {
            Customer c = walkIn(QString(200, 'a'));
            c.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            runTask(CustomerRepo(testDatabase(), SeededDatabase::companyId).save(c));
        }, false);
        row("logo of 10 MB", [](SeededDatabase&) { updateCompany([](Company& c) { c.logo = big; }); }, true);
        // With the 10 MB row this brackets the logo's ceiling: 8,388,608 characters pass and
        // 10,485,760 do not. The exact limit in between is not pinned.
        row("logo of 8 MiB", [](SeededDatabase&) {
            updateCompany([](Company& c) { c.logo = QString(8 * 1024 * 1024, 'A'); });
        }, false);
        // Two spaces, not an empty string: a series of nothing but blanks counts as empty.
        row("empty receipt series", [](SeededDatabase&) {
            updateCompany([](Company& c) { c.receiptSeries = QStringLiteral("  "); });
        }, true);
        row("role vendedor", [](SeededDatabase&) {
            runTask(AuthRepo(testDatabase()).saveUser(newUser("vendedor"), QStringLiteral("clave123")));
        }, false);
        row("role root", [](SeededDatabase&) {
            runTask(AuthRepo(testDatabase()).saveUser(newUser("root"), QStringLiteral("clave123")));
        }, true);
        // The role is one that the row above gets accepted, leaving the password as the only
        // fault.
        row("new user with an empty password", [](SeededDatabase&) {
            runTask(AuthRepo(testDatabase()).saveUser(newUser("vendedor"), QString()));
        }, true);
        row("new company with an empty password", [](SeededDatabase&) {
            runTask(AuthRepo(testDatabase()).registerCompany("Otra", {}, {}, {}, "Ana", "ana", QString()));
        }, true);
        row("walk-in name of 200", [](SeededDatabase& db) { sell(db, walkIn(QString(200, 'a'))); }, false);
        row("walk-in name of 201", [](SeededDatabase& db) { sell(db, walkIn(QString(201, 'a'))); }, true);
        row("walk-in name of 10 MB", [](SeededDatabase& db) { sell(db, walkIn(big)); }, true);
        // At the unit price of 4.5 this line is worth 0.0045, less than a cent, and the sale must
        // still go through.
        row("quantity of 0.001", [](SeededDatabase& db) { sell(db, std::nullopt, 0.001); }, false);
        row("quantity of 1e-9", [](SeededDatabase& db) { sell(db, std::nullopt, 1e-9); }, true);
        row("line name of 10 MB", [](SeededDatabase& db) { sell(db, std::nullopt, 1, big); }, true);
    }

    // Runs one row against its own SeededDatabase. Both counts are taken after seeding, so the
    // seed's rows don't count as the write's.
    void limits()
    {
        QFETCH(Write, write);
        QFETCH(bool, refused);
        SeededDatabase db;
        const qint64 before = changes();
        const qint64 queued = db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue")).toLongLong();
        QString error;
        // Only ArgumentError counts as a refusal. Any other exception leaves the test and fails
        // it, even in a row that expects to be refused.
        try {
            write(db);
        } catch (const ArgumentError& e) {
            error = e.text();
        }
        if (refused) {
            // Empty text stands for "no refusal", so a refusal has to carry a message as well.
            QVERIFY2(!error.isEmpty(), "accepted");
            QCOMPARE(changes(), before);
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue")).toLongLong(), queued);
        } else {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // Not throwing isn't enough: an accepted write must change at least one row, or a save
            // that silently did nothing would pass.
            QVERIFY(changes() > before);
        }
    }

    void walkInNameMessage()
    {
        SeededDatabase db;
        try {
            sell(db, walkIn(QString(201, 'a')));
            QFAIL("accepted");
        } catch (const ArgumentError& e) {
            // Compared whole, so changing the wording or the limit of 200 breaks this test, while
            // the rows above only need some message.
            QCOMPARE(e.text(), QStringLiteral("El nombre del cliente no puede tener más de 200 caracteres."));
        }
    }
};

QTEST_GUILESS_MAIN(TestWriteLimits)
#include "test_write_limits.moc"
