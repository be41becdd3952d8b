/*
 * Writes catalogue rows straight into the open test database and reads single values or records
 * back. The seed and add functions fill a record, turn it into a map and pass it to insertRow(),
 * which builds the SQL from the map's keys. Stock is held in two places, the product's own column
 * and one row per branch, and addProduct() fills both.
 */
#include "support/products_fixture.h"

#include "data/app_database.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>

namespace ProductsFixture {

// QVariantMap sorts its keys, so columns, marks and values line up: {name, id} becomes
// (id,name,updated_at) with three marks. An updated_at already in the map is overwritten. A row
// that clashes on a unique key is replaced whole, so columns missing from the map go back to their
// defaults. Table and column names go into the SQL as they are; values are bound.
void insertRow(const QString& table, QVariantMap row)
{
    row.insert(QStringLiteral("updated_at"), QDateTime::currentMSecsSinceEpoch());
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    auto work = [sql, values](SqlExecutor& ex) { ex.exec(sql, values); };
    runTask(testDatabase().run(std::move(work)));
}

Company seedCompany(const QString& companyId, const std::function<void(Company&)>& adjust)
{
    Company c;
    c.id = companyId;
    c.name = QStringLiteral("Bodega Central");
    c.ruc = QStringLiteral("20123456789");
    // Runs after the defaults, so it can change any of them, but it must leave the id alone: the
    // branches below are tied to companyId, not to c.id.
    if (adjust)
        adjust(c);
    insertRow(QStringLiteral("companies"), c.toMap());
    Branch main = mainBranch(companyId);
    insertRow(QStringLiteral("branches"), main.toMap());
    Branch north{QStringLiteral("b2"), companyId, QStringLiteral("Norte"), QStringLiteral("S02"), {}, {}, false};
    // All companies share the branches table, so another company needs branch ids of its own: "c2"
    // gets "c2-b2". With a plain "b2" its row would take the place of the first company's.
    if (companyId != QStringLiteral("c1"))
        north.id = companyId + QStringLiteral("-b2");
    insertRow(QStringLiteral("branches"), north.toMap());
    return c;
}

// Only builds the record and stores nothing, so addProduct() can use it to learn the main branch's
// id. seedCompany() inserts it.
Branch mainBranch(const QString& companyId)
{
    Branch b{QStringLiteral("b1"), companyId, QStringLiteral("Principal"), QStringLiteral("S01"), {}, {}, true};
    if (companyId != QStringLiteral("c1"))
        b.id = companyId + QStringLiteral("-b1");
    return b;
}

// Any role other than "admin" gets the name "Victor Vendedor". The username is the id, so two
// users seeded without an id still differ.
User seedUser(const QString& companyId, const QString& role, const QString& id)
{
    User u;
    u.id = id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id;
    u.companyId = companyId;
    u.name = role == QStringLiteral("admin") ? QStringLiteral("Ana Admin") : QStringLiteral("Victor Vendedor");
    u.username = u.id;
    u.passwordHash = QStringLiteral("x");
    u.salt = QStringLiteral("y");
    u.role = role;
    insertRow(QStringLiteral("users"), u.toMap());
    return u;
}

Category addCategory(const QString& name, const QString& companyId)
{
    Category c{QUuid::createUuid().toString(QUuid::WithoutBraces), companyId, name};
    insertRow(QStringLiteral("categories"), c.toMap());
    return c;
}

Supplier addSupplier(const QString& name, const QString& companyId)
{
    Supplier s;
    s.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    s.companyId = companyId;
    s.name = name;
    insertRow(QStringLiteral("suppliers"), s.toMap());
    return s;
}

Product addProduct(const QString& name, const QString& barcode, double salePrice, double stock, double minStock,
                   bool active, std::optional<QString> categoryId, const QString& companyId)
{
    Product p;
    p.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    p.companyId = companyId;
    p.name = name;
    p.barcode = barcode;
    p.salePrice = salePrice;
    // Half the sale price, so a product sold at 10 costs 5.
    p.costPrice = salePrice / 2;
    p.stock = stock;
    p.minStock = minStock;
    p.active = active;
    p.categoryId = categoryId;
    insertRow(QStringLiteral("products"), p.toMap());
    // setStock() writes only the branch row; the product's own stock column got its figure in the
    // insert above.
    if (stock != 0)
        setStock(p.id, mainBranch(companyId).id, stock, companyId);
    return p;
}

void setStock(const QString& productId, const QString& branchId, double stock, const QString& companyId)
{
    // The id is made of product and branch ("p1:b1"), so a second call for the same pair replaces
    // the row: stock 5 and then 3 leaves 3, not 8.
    insertRow(QStringLiteral("product_stocks"), {{QStringLiteral("id"), productId + QLatin1Char(':') + branchId},
                                                 {QStringLiteral("company_id"), companyId},
                                                 {QStringLiteral("product_id"), productId},
                                                 {QStringLiteral("branch_id"), branchId},
                                                 {QStringLiteral("stock"), stock}});
}

// The branch is kept under a key that ends in the company id, such as "branch_c1". Nothing here
// checks that the company, user or branch exists.
void rememberSession(const QString& companyId, const QString& userId, const QString& branchId)
{
    runTask(testDatabase().setPref(QStringLiteral("session_company"), companyId));
    runTask(testDatabase().setPref(QStringLiteral("session_user"), userId));
    runTask(testDatabase().setPref(QStringLiteral("branch_") + companyId, branchId));
}

std::optional<Product> storedProduct(const QString& id)
{
    auto work = [id](SqlExecutor& ex) -> std::optional<Product> {
        auto row = ex.selectOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), {id});
        if (!row)
            return std::nullopt;
        return Product::fromMap(*row);
    };
    return runTask(testDatabase().run(std::move(work)));
}

// A NULL or a text that is not a number reads as 0, so the query should give a number.
int count(const QString& sql, const QVariantList& args)
{
    auto work = [sql, args](SqlExecutor& ex) { return ex.scalar(sql, args).toInt(); };
    return runTask(testDatabase().run(std::move(work)));
}

int queued(const QString& entity, const QString& entityId)
{
    return count(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity = ? AND entity_id = ?"),
                 {entity, entityId});
}

} // namespace ProductsFixture
