/*
 * Checks how database rows become record objects and back. Each data-driven case starts from
 * minimal(), alters columns through with(), and is read twice, once from a QVariantMap and once
 * from the current row of a real SQL statement, so both readers must agree on defaults,
 * conversions and refusals. Records that can write themselves are then stored in their table and
 * read again, which ties toMap to the schema. The last test follows one sale date through storage
 * in a fixed time zone. Every test opens its own database, which the helpers reach through
 * testDatabase().
 */
#include "data/app_database.h"
#include "data/column_row.h"
#include "data/records/branch.h"
#include "data/records/category.h"
#include "data/records/company.h"
#include "data/records/customer.h"
#include "data/records/inventory_movement.h"
#include "data/records/product.h"
#include "data/records/sale.h"
#include "data/records/sale_item.h"
#include "data/records/supplier.h"
#include "data/records/user.h"
#include "support/test_env.h"

#include <QtTest>

namespace {

// The overload is chosen by the row's type, which lets readAs be written once for both readers.
template <typename Record>
Record recordFrom(const QVariantMap& row)
{
    return Record::fromMap(row);
}

template <typename Record>
Record recordFrom(const ColumnRow& row)
{
    return Record::fromRow(row);
}

// The named record read from a row (fromMap of a map, fromRow of a
// statement's row), then the record's fields as a row. SaleItem and
// InventoryMovement have no toMap: their fields are listed here.
template <typename Row>
QVariantMap readAs(const QString& record, const Row& row)
{
    if (record == "Company")
        return recordFrom<Company>(row).toMap();
    if (record == "User") {
        const User u = recordFrom<User>(row);
        QVariantMap m = u.toMap();
        // Computed values go in beside the columns under keys of their own, so that cases can
        // expect them like fields. toMapMatchesTheTable has to remove each of these keys again, so
        // a new one must be added to its lists too.
        m.insert("isAdmin", u.isAdmin());
        return m;
    }
    if (record == "Branch")
        return recordFrom<Branch>(row).toMap();
    if (record == "Category")
        return recordFrom<Category>(row).toMap();
    if (record == "Supplier")
        return recordFrom<Supplier>(row).toMap();
    if (record == "Product")
        return recordFrom<Product>(row).toMap();
    if (record == "Customer")
        return recordFrom<Customer>(row).toMap();
    if (record == "Sale") {
        const Sale s = recordFrom<Sale>(row);
        QVariantMap m = s.toMap();
        m.insert("receiptNumber", s.receiptNumber());
        m.insert("isWholesale", s.isWholesale());
        // The cast gives the variant a plain int whatever size type the container uses.
        m.insert("items", static_cast<int>(s.items.size()));
        return m;
    }
    if (record == "SaleItem") {
        const SaleItem i = recordFrom<SaleItem>(row);
        return {{"id", i.id}, {"company_id", i.companyId}, {"sale_id", i.saleId}, {"product_id", i.productId},
                {"product_name", i.productName}, {"barcode", i.barcode}, {"quantity", i.quantity},
                {"unit_price", i.unitPrice}, {"total", i.total}};
    }
    if (record == "InventoryMovement") {
        const InventoryMovement m = recordFrom<InventoryMovement>(row);
        // The date goes out as milliseconds, the form it has in the row. The movement's id,
        // company and product are not listed, so a case cannot expect them here; wrongKindFails
        // covers some of their refusals instead.
        return {{"type", m.type}, {"quantity", m.quantity}, {"stock_after", m.stockAfter},
                {"reference", m.reference}, {"note", m.note}, {"date", m.date.toMSecsSinceEpoch()}};
    }
    // qFatal ends the program and does not return, so the function needs no value after it.
    qFatal("unknown record %s", qPrintable(record));
}

// The same row as the current row of a statement: each value is selected as
// a bound parameter under its column's name, so it keeps its SQL type.
QVariantMap readThroughStatement(const QString& record, const QVariantMap& row)
{
    // QVariantMap gives keys() and values() in the same key order, so the nth placeholder receives
    // the nth value. A row of id and name becomes SELECT ? AS "id", ? AS "name".
    QStringList columns;
    for (const QString& name : row.keys())
        columns << QStringLiteral("? AS \"%1\"").arg(name);
    const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "));
    const QVariantList values = row.values();
    // The lambda keeps its own copies of the record name, SQL and values, so it does not depend on
    // this function's locals when the task runs.
    auto work = [record, sql, values](SqlExecutor& ex) {
        QVariantMap got;
        // The record is read inside the callback, while the statement still stands on the row. The
        // SELECT has no FROM and so yields exactly one row, which sets got once.
        ex.eachRow(sql, values, [&](const ColumnRow& statementRow) { got = readAs(record, statementRow); });
        return got;
    };
    return runTask(testDatabase().run(std::move(work)));
}

// Takes the base by value, so the caller's map stays as it was. A changed column replaces the one
// in base or is added to it.
QVariantMap with(QVariantMap base, const QVariantMap& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().metaType() == QMetaType::fromType<std::nullptr_t>())
            base.remove(it.key()); // nullptr in a change: leave the column out
        else
            base.insert(it.key(), it.value());
    }
    return base;
}

// Two different kinds of nothing: absent is the marker that makes with() drop the column, while
// null stays in the row as a column whose value is NULL. The cases use both because a reader meets
// them on different paths.
const QVariant absent = QVariant::fromValue(nullptr);
const QVariant null = QVariant(QMetaType(QMetaType::QString));
// Made from local time, so the number depends on the machine's zone. That does no harm, because
// the cases give it as input and expect the same number back. The 345 ms would show a loss of
// precision below a second.
const qint64 someInstant = QDateTime(QDate(2025, 3, 8), QTime(18, 45, 12, 345)).toMSecsSinceEpoch();

// The required columns of each record, and nothing else.
QVariantMap minimal(const QString& record)
{
    if (record == "Company")
        return {{"id", "c1"}, {"name", "Bodega"}};
    if (record == "User")
        return {{"id", "u1"}, {"company_id", "c1"}, {"name", "Ana"}, {"username", "ana"},
                {"password_hash", "h"}, {"salt", "s"}};
    if (record == "Branch" || record == "Category" || record == "Supplier" || record == "Product"
        || record == "Customer")
        return {{"id", "x1"}, {"company_id", "c1"}, {"name", "Nombre"}};
    // Series NV01 and number 25 are what the sale cases see again as receipt number NV01-00000025.
    if (record == "Sale")
        return {{"id", "s1"}, {"company_id", "c1"}, {"user_id", "u1"}, {"series", "NV01"},
                {"number", 25}, {"date", someInstant}};
    if (record == "SaleItem")
        return {{"id", "i1"}, {"company_id", "c1"}, {"sale_id", "s1"}, {"product_id", "p1"},
                {"product_name", "Arroz"}};
    if (record == "InventoryMovement")
        return {{"id", "m1"}, {"company_id", "c1"}, {"product_id", "p1"}, {"type", "ingreso"},
                {"date", someInstant}};
    qFatal("unknown record %s", qPrintable(record));
}

QStringList columnsOf(const QString& table)
{
    auto work = [table](SqlExecutor& ex) {
        QStringList names;
        for (const QVariantMap& c : ex.select(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
            names << c.value("name").toString();
        return names;
    };
    return runTask(testDatabase().run(std::move(work)));
}

void insertRow(const QString& table, QVariantMap row)
{
    // toMap leaves out the sync columns, so updated_at is supplied here. The other two, deleted
    // and synced, are not named in the INSERT when the row comes from toMap, and the table must
    // fill them itself.
    row.insert("updated_at", 1);
    auto work = [table, row](SqlExecutor& ex) {
        // One mark per column, joined with commas: three columns give ?,?,?. Table and column
        // names are put into the SQL as text and only the values are bound, in the same key order
        // as the names.
        QStringList marks(row.size(), QStringLiteral("?"));
        ex.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, row.keys().join(','), marks.join(',')),
                row.values());
    };
    runTask(testDatabase().run(std::move(work)));
}

// The row must exist, because the result of selectOne is dereferenced without a check.
QVariantMap readRow(const QString& table, const QString& id)
{
    auto work = [table, id](SqlExecutor& ex) {
        return *ex.selectOne(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id});
    };
    return runTask(testDatabase().run(std::move(work)));
}

// Every expected field has its value in got; no text comes out null (a null
// QString binds as SQL NULL).
void compareFields(const QVariantMap& got, const QVariantMap& expected)
{
    // Only the expected keys are looked at, so a case may name just the fields it is about. A
    // failed check returns from this helper alone, and the caller has to ask QTest whether to go
    // on.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QVERIFY2(got.contains(it.key()), qPrintable(it.key()));
        const QVariant value = got.value(it.key());
        // An expected null needs a null in got; an empty text or a zero will not do.
        if (it.value().isNull()) {
            QVERIFY2(value.isNull(), qPrintable(it.key()));
            continue;
        }
        // A null QString compares equal to an empty one, so the equality check below would let it
        // pass where "" is expected. This check tells the two apart.
        if (value.typeId() == QMetaType::QString)
            QVERIFY2(!value.toString().isNull(), qPrintable(it.key()));
        // QVariant compares numbers across numeric types, so an expected int 1 matches a qint64 1.
        QVERIFY2(value == it.value(),
                 qPrintable(it.key() + ": " + value.toString() + " != " + it.value().toString()));
    }
}

} // namespace

class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void readsRows_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QVariantMap>("expected");

        // With only id and name given, every value here is a default. Not all flags start at 0:
        // the two wholesale permissions and prices_include_tax start at 1.
        QTest::newRow("company defaults") << "Company" << minimal("Company")
            << QVariantMap{{"legal_name", ""}, {"logo", ""}, {"perm_seller_adjust_stock", 0},
                           {"perm_seller_view_cost", 0}, {"perm_seller_view_wholesale", 1},
                           {"perm_seller_wholesale_sales", 1}, {"perm_seller_manage_products", 0},
                           {"perm_seller_create_products", 0}, {"perm_seller_create_categories", 0},
                           {"currency_symbol", "S/"}, {"tax_rate", 18.0}, {"tax_name", "IGV"},
                           {"prices_include_tax", 1}, {"receipt_series", "NV01"}, {"receipt_next_number", 1},
                           {"receipt_footer", ""}, {"sync_auto", 0}, {"last_pull_at", 0}};
        // A column that is present but NULL gets the same default as a missing one.
        QTest::newRow("company nulls take defaults") << "Company"
            << with(minimal("Company"), {{"perm_seller_view_wholesale", null}, {"tax_rate", null},
                                         {"currency_symbol", null}, {"receipt_footer", null}})
            << QVariantMap{{"perm_seller_view_wholesale", 1}, {"tax_rate", 18.0}, {"currency_symbol", "S/"},
                           {"receipt_footer", ""}};
        // Both flags default to 1, so the 0 can only come from reading the 2 as false. Neither
        // "anything but zero is true" nor a fall back to the default would pass.
        QTest::newRow("flag 2 is false") << "Company"
            << with(minimal("Company"), {{"perm_seller_view_wholesale", 2}, {"prices_include_tax", 2}})
            << QVariantMap{{"perm_seller_view_wholesale", 0}, {"prices_include_tax", 0}};
        QTest::newRow("empty texts stay empty") << "Company"
            << with(minimal("Company"), {{"legal_name", ""}, {"ruc", ""}})
            << QVariantMap{{"legal_name", ""}, {"ruc", ""}};
        // Fractions are cut toward zero: 7.9 gives 7 and -3.7 gives -3, where rounding down would
        // give -4.
        QTest::newRow("whole numbers truncate") << "Company"
            << with(minimal("Company"), {{"receipt_next_number", 7.9}, {"last_pull_at", -3.7}})
            << QVariantMap{{"receipt_next_number", 7}, {"last_pull_at", -3}};
        QTest::newRow("real accepts an integer") << "Company" << with(minimal("Company"), {{"tax_rate", 10}})
            << QVariantMap{{"tax_rate", 10.0}};

        QTest::newRow("user defaults") << "User" << minimal("User")
            << QVariantMap{{"role", "vendedor"}, {"active", 1}, {"isAdmin", false}};
        // The role alone decides isAdmin, so an inactive admin is still reported as one.
        QTest::newRow("user inactive admin") << "User" << with(minimal("User"), {{"active", 0}, {"role", "admin"}})
            << QVariantMap{{"active", 0}, {"isAdmin", true}};
        QTest::newRow("user active null") << "User" << with(minimal("User"), {{"active", null}})
            << QVariantMap{{"active", 1}};
        QTest::newRow("admin is exact") << "User" << with(minimal("User"), {{"role", "Admin"}})
            << QVariantMap{{"isAdmin", false}};

        QTest::newRow("branch defaults") << "Branch" << minimal("Branch")
            << QVariantMap{{"code", ""}, {"address", ""}, {"phone", ""}, {"is_main", 0}};
        QTest::newRow("category") << "Category" << minimal("Category")
            << QVariantMap{{"id", "x1"}, {"company_id", "c1"}, {"name", "Nombre"}};
        QTest::newRow("supplier defaults") << "Supplier" << minimal("Supplier")
            << QVariantMap{{"ruc", ""}, {"contact_name", ""}, {"notes", ""}};
        // Category and supplier are optional and stay null when missing, while a missing barcode
        // becomes an empty text. Code that tells "no category" from an empty one relies on this
        // difference.
        QTest::newRow("product defaults") << "Product" << minimal("Product")
            << QVariantMap{{"category_id", null}, {"supplier_id", null}, {"barcode", ""}, {"cost_price", 0.0},
                           {"wholesale_price", 0.0}, {"wholesale_min_qty", 0.0}, {"stock", 0.0},
                           {"min_stock", 0.0}, {"active", 1}};
        QTest::newRow("product optional texts") << "Product"
            << with(minimal("Product"), {{"category_id", "cat"}, {"supplier_id", null}, {"stock", 2.5}})
            << QVariantMap{{"category_id", "cat"}, {"supplier_id", null}, {"stock", 2.5}};
        QTest::newRow("customer defaults") << "Customer" << minimal("Customer")
            << QVariantMap{{"doc_type", "DNI"}, {"doc_number", ""}, {"is_wholesale", 0}};

        QTest::newRow("sale defaults") << "Sale" << minimal("Sale")
            << QVariantMap{{"customer_id", null}, {"user_name", ""}, {"branch_id", ""}, {"subtotal", 0.0},
                           {"discount", 0.0}, {"price_type", "publico"}, {"payment_method", "Efectivo"},
                           {"status", "emitida"}, {"date", someInstant}, {"receiptNumber", "NV01-00000025"},
                           {"isWholesale", false}, {"items", 0}};
        // isWholesale follows the default that replaced the NULL, so it is false.
        QTest::newRow("sale price type null") << "Sale" << with(minimal("Sale"), {{"price_type", null}})
            << QVariantMap{{"price_type", "publico"}, {"isWholesale", false}};
        QTest::newRow("sale wholesale") << "Sale" << with(minimal("Sale"), {{"price_type", "mayorista"}})
            << QVariantMap{{"isWholesale", true}};
        // The number is padded with zeros to eight digits. Eight digits need no padding, and the
        // nine of the next case are kept whole instead of being cut.
        QTest::newRow("receipt number of 8 digits") << "Sale" << with(minimal("Sale"), {{"number", 12345678}})
            << QVariantMap{{"receiptNumber", "NV01-12345678"}};
        QTest::newRow("receipt number longer than 8") << "Sale"
            << with(minimal("Sale"), {{"series", "B001"}, {"number", 123456789}})
            << QVariantMap{{"receiptNumber", "B001-123456789"}};
        QTest::newRow("receipt number zero") << "Sale" << with(minimal("Sale"), {{"number", 0}})
            << QVariantMap{{"receiptNumber", "NV01-00000000"}};

        QTest::newRow("sale item defaults") << "SaleItem" << minimal("SaleItem")
            << QVariantMap{{"barcode", ""}, {"quantity", 0.0}, {"unit_price", 0.0}, {"total", 0.0}};
        QTest::newRow("movement defaults") << "InventoryMovement" << minimal("InventoryMovement")
            << QVariantMap{{"type", "ingreso"}, {"quantity", 0.0}, {"stock_after", 0.0}, {"reference", ""},
                           {"note", ""}, {"date", someInstant}};
    }

    void readsRows()
    {
        // The same expectation is applied to both readers. The database is needed for the second
        // one, which runs a statement.
        QFETCH(QString, record);
        QFETCH(QVariantMap, row);
        QFETCH(QVariantMap, expected);
        OpenDatabase db;
        for (const QVariantMap& got : {readAs(record, row), readThroughStatement(record, row)}) {
            compareFields(got, expected);
            // Without this the loop would go on to the second reader after a failure in the first,
            // as compareFields can only leave itself.
            if (QTest::currentTestFailed())
                return;
        }
    }

    void wrongKindFails_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QVariantMap>("row");
        // Text is refused even when it spells a valid number; nothing is parsed on the way in.
        QTest::newRow("text in a real column") << "Product" << with(minimal("Product"), {{"sale_price", "12.5"}});
        QTest::newRow("text in a whole column") << "Company"
                                                << with(minimal("Company"), {{"receipt_next_number", "2"}});
        // Flags are stricter than the other numbers: 1.0 is refused here although it equals 1,
        // while a whole-number column takes 7.9 and cuts it.
        QTest::newRow("real in a flag column") << "User" << with(minimal("User"), {{"active", 1.0}});
        QTest::newRow("text in a flag column") << "Customer"
                                               << with(minimal("Customer"), {{"is_wholesale", "1"}});
        QTest::newRow("number in a text column") << "Company" << with(minimal("Company"), {{"ruc", 20123}});
        QTest::newRow("number in an optional text") << "Product"
                                                    << with(minimal("Product"), {{"category_id", 3}});
        QTest::newRow("bytes in a text column") << "Supplier"
                                                << with(minimal("Supplier"), {{"notes", QByteArray("x")}});
        // Dates are accepted as milliseconds only, not as ISO text.
        QTest::newRow("text as a date") << "Sale" << with(minimal("Sale"), {{"date", "2025-03-08"}});
        // Required columns have no default to fall back on, so leaving one out fails just as a
        // NULL in it does.
        QTest::newRow("missing required text") << "Sale" << with(minimal("Sale"), {{"series", absent}});
        QTest::newRow("null required text") << "User" << with(minimal("User"), {{"salt", null}});
        QTest::newRow("missing required number") << "Sale" << with(minimal("Sale"), {{"number", absent}});
        QTest::newRow("missing date") << "InventoryMovement"
                                      << with(minimal("InventoryMovement"), {{"date", absent}});
        // These two movement cases show that the product and company are checked while reading,
        // even though readAs does not return them.
        QTest::newRow("movement id not text") << "InventoryMovement"
                                              << with(minimal("InventoryMovement"), {{"product_id", 7}});
        QTest::newRow("movement without company") << "InventoryMovement"
                                                  << with(minimal("InventoryMovement"), {{"company_id", absent}});
        QTest::newRow("sale item name missing") << "SaleItem"
                                                << with(minimal("SaleItem"), {{"product_name", absent}});
    }

    void wrongKindFails()
    {
        QFETCH(QString, record);
        QFETCH(QVariantMap, row);
        OpenDatabase db;
        // Both readers must refuse the row with the same exception type. In the second line the
        // error is raised inside the database task and has to come out of runTask unchanged.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, readAs(record, row));
        QVERIFY_THROWS_EXCEPTION(ArgumentError, readThroughStatement(record, row));
    }

    // toMap writes exactly the table's columns but the three sync columns,
    // and what it writes is accepted by the table and reads back the same.
    void toMapMatchesTheTable_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("columns");
        // The numbers count the table's columns without updated_at, deleted and synced. A column
        // added to a table therefore needs both an addition to toMap and a higher number here.
        QTest::newRow("Company") << "Company" << "companies" << 36;
        QTest::newRow("User") << "User" << "users" << 8;
        QTest::newRow("Branch") << "Branch" << "branches" << 7;
        QTest::newRow("Category") << "Category" << "categories" << 3;
        QTest::newRow("Supplier") << "Supplier" << "suppliers" << 9;
        QTest::newRow("Product") << "Product" << "products" << 19;
        QTest::newRow("Customer") << "Customer" << "customers" << 10;
        QTest::newRow("Sale") << "Sale" << "sales" << 25;
    }

    void toMapMatchesTheTable()
    {
        QFETCH(QString, record);
        QFETCH(QString, table);
        QFETCH(int, columns);
        OpenDatabase db;
        // The other records belong to company c1, so it is stored first. For companies the row
        // under test is c1 itself, and inserting it beforehand would use the id twice.
        if (table != "companies")
            insertRow("companies", Company::fromMap({{"id", "c1"}, {"name", "Bodega"}}).toMap());

        QVariantMap row = readAs(record, with(minimal(record), {{"company_id", "c1"}}));
        // Takes out what readAs added beside toMap's own fields; removing a key that is not there
        // does nothing.
        row.remove("isAdmin");
        row.remove("receiptNumber");
        row.remove("isWholesale");
        row.remove("items");
        QCOMPARE(row.size(), columns);
        QStringList expected = columnsOf(table);
        expected.removeAll("updated_at");
        expected.removeAll("deleted");
        expected.removeAll("synced");
        // QVariantMap keeps its keys sorted, so the table's names must be sorted as well before
        // the lists can be compared.
        expected.sort();
        QCOMPARE(row.keys(), expected);

        // A record made with its defaults is accepted by the NOT NULL columns.
        insertRow(table, row);
        const QString id = row.value("id").toString();
        // Reads the stored row, sync columns included, so the comparison below also shows that
        // those columns do not leak into the record.
        QVariantMap back = readAs(record, readRow(table, id));
        for (const char* extra : {"isAdmin", "receiptNumber", "isWholesale", "items"})
            back.remove(extra);
        QCOMPARE(back, row);
    }

    void saleDateRoundTripsInLocalTime()
    {
        // Lima is five hours behind UTC, so the expected instant below can be written as a fixed
        // number. The zone is set before the first date of this test is made, and it stays set for
        // the rest of the process.
        qputenv("TZ", "America/Lima");
        OpenDatabase db;
        insertRow("companies", Company::fromMap({{"id", "c1"}, {"name", "Bodega"}}).toMap());
        const QDateTime madeAt(QDate(2024, 12, 31), QTime(23, 59, 58, 123));
        // Fields not named here keep the record's own defaults, which is why status is expected to
        // be emitida at the end. Designated initializers must follow the order in which the struct
        // declares its fields.
        Sale sale{.id = "s1", .companyId = "c1", .userId = "u1", .userName = "Ana", .series = "NV01",
                  .number = 1, .date = madeAt, .subtotal = 10, .tax = 1.8, .total = 11.8,
                  .paymentMethod = "Yape", .amountPaid = 11.8, .items = {}};
        const QVariantMap row = sale.toMap();
        QCOMPARE(row.value("date").toLongLong(), madeAt.toMSecsSinceEpoch());
        // 23:59:58.123 on 31 December in Lima is 04:59:58.123 on 1 January in UTC. A date stored
        // as if local time were UTC would be five hours off and land in the wrong year.
        QCOMPARE(row.value("date").toLongLong(), QDateTime(QDate(2025, 1, 1), QTime(4, 59, 58, 123), Qt::UTC)
                                                     .toMSecsSinceEpoch());
        insertRow("sales", row);
        const Sale back = Sale::fromMap(readRow("sales", "s1"));
        QCOMPARE(back.date, madeAt);
        // Two QDateTime values are equal when they mean the same instant, even in different zones.
        // The comparison above would accept a UTC date, so the local spec and the clock time are
        // checked separately.
        QCOMPARE(back.date.timeSpec(), Qt::LocalTime);
        QCOMPARE(back.date.time(), QTime(23, 59, 58, 123));
        QCOMPARE(back.paymentMethod, QStringLiteral("Yape"));
        // The customer was never set, so it has to travel as NULL and come back as no value, not
        // as an empty id.
        QCOMPARE(back.customerId, std::nullopt);
        QCOMPARE(back.status, QStringLiteral("emitida"));
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
