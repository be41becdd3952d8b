/*
 * Fills the open test database with one small shop and lets a test sign in as its admin or its
 * seller. The constructor writes the company, branch and users in one transaction, then the
 * products and customers, whose new random ids it keeps in members for the test. The quantity of a
 * product stands in product_stocks alone, where stockOf() reads it. The database must be open
 * before the object is made.
 */
#include "support/seeded_database.h"

#include "data/app_database.h"
#include "data/sql_executor.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUuid>

namespace {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Hex SHA-256 of the salt, "::" and the password as UTF-8: salt "s" and password "abc" hash the
// text "s::abc". The order and the separator must match what the sign-in check computes, or the
// seeded users cannot enter their passwords.
QString passwordHash(const QString& password, const QString& salt)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + QStringLiteral("::") + password).toUtf8(), QCryptographicHash::Sha256)
            .toHex());
}

void insertUser(SqlExecutor& ex, const QString& id, const QString& name, const QString& username,
                const QString& password, const QString& role)
{
    // The same salt has to go into the hash and into the row. A new one for each user makes equal
    // passwords give different hashes.
    const QString salt = newId();
    ex.exec(QStringLiteral("INSERT INTO users (id, company_id, name, username, password_hash, salt, role, active, "
                           "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?)"),
            {id, SeededDatabase::companyId, name, username, passwordHash(password, salt), salt, role, nowMs()});
}

} // namespace

SeededDatabase::SeededDatabase()
{
    // One transaction, so a failed insert leaves no company without its branch or users.
    auto work = [](SqlExecutor& ex) {
        ex.exec(QStringLiteral("INSERT INTO companies (id, name, legal_name, ruc, address, phone, updated_at) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {companyId, QStringLiteral("Bodega Kalmora"), QStringLiteral("Bodega Kalmora S.A.C."),
                 QStringLiteral("20555555556"), QStringLiteral("Jr. Union 456, Lima"), QStringLiteral("014567890"),
                 nowMs()});
        ex.exec(QStringLiteral("INSERT INTO branches (id, company_id, name, code, is_main, updated_at) "
                               "VALUES (?, ?, ?, ?, 1, ?)"),
                {branchId, companyId, QStringLiteral("Tienda Centro"), QStringLiteral("S01"), nowMs()});
        insertUser(ex, adminId, QStringLiteral("Ana Admin"), QStringLiteral("admin"), QStringLiteral("admin123"),
                   QStringLiteral("admin"));
        insertUser(ex, sellerId, QStringLiteral("Victor Vendedor"), QStringLiteral("vendedor"),
                   QStringLiteral("venta123"), QStringLiteral("vendedor"));
    };
    runTask(testDatabase().transaction(std::move(work)));

    arrozId = addProduct({QStringLiteral("Arroz Costeno 1kg"), QStringLiteral("7750001000011"), 4.50, 50});
    azucarId = addProduct({QStringLiteral("Azucar Rubia 1kg"), QStringLiteral("7750001000028"), 3.80, 40, 3.50, 10});
    lecheId = addProduct({QStringLiteral("Leche Evaporada 400g"), QStringLiteral("7750001000035"), 4.20, 3, 0, 0, 5});
    aceiteId = addProduct({QStringLiteral("Aceite Vegetal 1L"), QStringLiteral("7750001000042"), 10.90, 0});

    dniCustomerId = addCustomer({QStringLiteral("Juan Perez"), QStringLiteral("DNI"), QStringLiteral("12345678")});
    rucCustomerId = addCustomer({QStringLiteral("Comercial Andina SAC"), QStringLiteral("RUC"),
                                 QStringLiteral("20100070970"), QStringLiteral("Av. Los Olivos 123")});
    wholesaleCustomerId = addCustomer(
        {QStringLiteral("Distribuidora Lima"), QStringLiteral("RUC"), QStringLiteral("20601234565"), {}, true});
}

// The product and its stock row go in together, so a failure cannot leave one without the other.
// The stock row is written even for a quantity of 0.
QString SeededDatabase::addProduct(const ProductSeed& seed)
{
    const QString id = newId();
    auto work = [id, seed](SqlExecutor& ex) {
        // The stock column gets a literal 0 and the real quantity goes to the branch row below:
        // for a seed with stock 50, products.stock reads 0 and stockOf() gives 50.
        ex.exec(QStringLiteral("INSERT INTO products (id, company_id, barcode, sku, name, sale_price, wholesale_price, "
                               "wholesale_min_qty, stock, min_stock, active, updated_at) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)"),
                {id, companyId, seed.barcode, seed.sku, seed.name, seed.salePrice, seed.wholesalePrice,
                 seed.wholesaleMinQty, seed.minStock, seed.active ? 1 : 0, nowMs()});
        ex.exec(QStringLiteral("INSERT INTO product_stocks (id, company_id, product_id, branch_id, stock, updated_at) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {id + QLatin1Char(':') + branchId, companyId, id, branchId, seed.stock, nowMs()});
    };
    runTask(testDatabase().transaction(std::move(work)));
    return id;
}

// A single insert, so it needs no transaction of its own. Each call makes a new id, so the same
// seed given twice is not merged into one row here.
QString SeededDatabase::addCustomer(const CustomerSeed& seed)
{
    const QString id = newId();
    auto work = [id, seed](SqlExecutor& ex) {
        ex.exec(QStringLiteral("INSERT INTO customers (id, company_id, doc_type, doc_number, is_wholesale, name, "
                               "address, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, companyId, seed.docType, seed.docNumber, seed.isWholesale ? 1 : 0, seed.name, seed.address,
                 nowMs()});
    };
    runTask(testDatabase().run(std::move(work)));
    return id;
}

// Stores the session preferences without checking a password, so whatever reads them when it is
// created must be made after this call. A role other than Admin signs in the seller.
void SeededDatabase::signIn(Role role)
{
    auto& db = testDatabase();
    runTask(db.setPref(QStringLiteral("session_company"), companyId));
    runTask(db.setPref(QStringLiteral("session_user"), role == Role::Admin ? adminId : sellerId));
    runTask(db.setPref(QStringLiteral("branch_") + companyId, branchId));
}

// A column name cannot be bound as a parameter, so it is joined into the SQL and must be a plain
// column name; the value is bound. The statement leaves updated_at as it was, so the row does not
// look newer to code that compares times.
void SeededDatabase::setCompanyColumn(const QString& column, const QVariant& value)
{
    auto work = [column, value](SqlExecutor& ex) {
        ex.exec(QStringLiteral("UPDATE companies SET ") + column + QStringLiteral(" = ? WHERE id = ?"),
                {value, companyId});
    };
    runTask(testDatabase().run(std::move(work)));
}

double SeededDatabase::stockOf(const QString& productId)
{
    // The inner SELECT gives NULL when the branch has no row for the product, and COALESCE turns
    // that into 0. An unknown product therefore reads the same as one that is out of stock.
    return scalar(QStringLiteral("SELECT COALESCE((SELECT stock FROM product_stocks WHERE product_id = ? AND "
                                 "branch_id = ?), 0)"),
                  {productId, branchId})
        .toDouble();
}

QVariant SeededDatabase::scalar(const QString& sql, const QVariantList& args)
{
    // The task holds its own copies of the SQL and arguments, so it does not depend on the
    // caller's objects.
    auto work = [sql, args](SqlExecutor& ex) { return ex.scalar(sql, args); };
    return runTask(testDatabase().run(std::move(work)));
}
