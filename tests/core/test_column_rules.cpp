/*
 * Checks the column rules with a table of values and the fault each must give, then the versions
 * in which columns exist and the wording of the messages. QTest runs limits() once for each row of
 * limits_data(): the row's QVariant becomes a ColumnRules::Value through valueOf(), and check()
 * judges it against the rule that find() returns. Rows with Fault::none matter as much as the
 * others, since they show that a limit itself is still accepted.
 */
#include "core/column_rules.h"

#include <QtTest>
#include <limits>
#include <string>

using namespace ColumnRules;

// Lets a Fault be stored in the data table and fetched again as a typed column.
Q_DECLARE_METATYPE(ColumnRules::Fault)

namespace {

// Turns a table cell into the Value that check() takes. The caller owns keep, because a text is
// handed over as a view into it; a string local to this function would leave that view dangling.
Value valueOf(const QVariant& v, std::string& keep)
{
    // Only a cell without a value counts as null. In Qt 6 a QVariant holding QString() is not
    // null, so it goes on to the default branch as an empty text, which is how "empty series" gets
    // Fault::empty and not Fault::null.
    if (!v.isValid() || v.isNull())
        return Value::null();
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return Value::of(std::int64_t(v.toLongLong()));
    // Kept unsigned: 2^64-1 passed as a signed number would turn into -1 and be reported as too
    // small.
    case QMetaType::ULongLong:
        return Value::ofUnsigned(v.toULongLong());
    case QMetaType::Double:
        return Value::of(v.toDouble());
    default:
        keep = v.toString().toStdString();
        return Value::of(std::string_view(keep));
    }
}

} // namespace

class TestColumnRules : public QObject {
    Q_OBJECT
private slots:
    // Values at, below and above the limits of one column of each kind.
    void limits_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<ColumnRules::Fault>("fault");
        // Names are Latin-1 literals and the value is taken as a QVariant, so a single table can
        // mix texts, integers, reals and nulls.
        const auto row = [](const char* name, const char* e, const char* c, QVariant v, Fault f) {
            QTest::newRow(name) << QString::fromLatin1(e) << QString::fromLatin1(c) << v << f;
        };
        row("name at 200", "customers", "name", QString(200, QLatin1Char('a')), Fault::none);
        row("name at 201", "customers", "name", QString(201, QLatin1Char('a')), Fault::tooLong);
        // This row and the next settle the unit of length. 200 accented letters take 400 bytes in
        // UTF-8 and pass, so bytes are not counted; 101 emoji are 101 code points but 202 UTF-16
        // units and fail, so units are.
        row("name of 200 accents", "customers", "name", QString(200, QChar(0xE9)), Fault::none);
        row("name of 101 emoji (202 units)", "customers", "name",
            QString::fromUtf8("\xF0\x9F\x98\x80").repeated(101), Fault::tooLong);
        row("walk-in name at 201", "sales", "customer_name", QString(201, QLatin1Char('a')), Fault::tooLong);
        row("required name blank", "products", "name", QStringLiteral("   "), Fault::empty);
        row("optional text empty", "products", "barcode", QString(), Fault::none);
        // The explicit length of 9 keeps the NUL and the text after it; without it the string
        // would end at "Pan".
        row("NUL inside a name", "products", "name", QString::fromUtf8("Pan\0dulce", 9), Fault::nul);
        row("name null", "products", "name", QVariant(), Fault::null);
        row("nullable reference null", "products", "category_id", QVariant(), Fault::none);
        row("name given a number", "products", "name", QVariant(qint64(5)), Fault::notText);
        row("address at 1000", "customers", "address", QString(1000, QLatin1Char('a')), Fault::none);
        row("address at 1001", "customers", "address", QString(1001, QLatin1Char('a')), Fault::tooLong);
        row("logo at 8 MiB", "companies", "logo", QString(8 * 1024 * 1024, QLatin1Char('A')), Fault::none);
        row("logo above 8 MiB", "companies", "logo", QString(8 * 1024 * 1024 + 1, QLatin1Char('A')),
            Fault::tooLong);
        row("empty series", "companies", "receipt_series", QString(), Fault::empty);
        row("role admin", "users", "role", QStringLiteral("admin"), Fault::none);
        row("role root", "users", "role", QStringLiteral("root"), Fault::notAllowed);
        row("status anulada", "sales", "status", QStringLiteral("anulada"), Fault::none);
        row("status borrador", "sales", "status", QStringLiteral("borrador"), Fault::notAllowed);
        row("payment Plin", "sales", "payment_method", QStringLiteral("Plin"), Fault::none);
        // Allowed values are compared with their exact case.
        row("payment in lower case", "sales", "payment_method", QStringLiteral("efectivo"), Fault::notAllowed);
        row("movement anulacion", "inventory_movements", "type", QStringLiteral("anulacion"), Fault::none);
        row("movement robo", "inventory_movements", "type", QStringLiteral("robo"), Fault::notAllowed);
        row("price type mayorista", "sales", "price_type", QStringLiteral("mayorista"), Fault::none);

        row("money in cents", "sales", "total", QVariant(12.34), Fault::none);
        row("money as integer", "sales", "total", QVariant(qint64(12)), Fault::none);
        row("money below a cent", "sales", "total", QVariant(12.345), Fault::notCents);
        row("money negative", "sales", "discount", QVariant(-0.01), Fault::tooSmall);
        row("money at the maximum", "products", "sale_price", QVariant(10'000'000'000.0), Fault::none);
        // One whole cent over the limit, so that the range and not the cents rule is what fails.
        row("money above the maximum", "products", "sale_price", QVariant(10'000'000'000.01), Fault::tooLarge);
        // Infinity is refused as no number at all, not as one that is too large.
        row("money not finite", "products", "sale_price", QVariant(std::numeric_limits<double>::infinity()),
            Fault::notNumber);
        row("money given a text", "products", "sale_price", QStringLiteral("12"), Fault::notNumber);

        row("quantity at a thousandth", "sale_items", "quantity", QVariant(0.001), Fault::none);
        // Below the smallest quantity and also finer than a thousandth: tooSmall is the fault
        // expected. The next row is within the range, so only its fourth decimal can fail it.
        row("quantity of 1e-9", "sale_items", "quantity", QVariant(1e-9), Fault::tooSmall);
        row("quantity of 1.0005", "sale_items", "quantity", QVariant(1.0005), Fault::tooFine);
        row("quantity zero", "sale_items", "quantity", QVariant(0.0), Fault::tooSmall);
        row("quantity at 1e9", "sale_items", "quantity", QVariant(1e9), Fault::none);
        row("quantity above 1e9", "sale_items", "quantity", QVariant(1e9 + 1), Fault::tooLarge);
        // Movements and stocks may be negative, unlike the quantity of a sale item.
        row("movement quantity negative", "inventory_movements", "quantity", QVariant(-3.5), Fault::none);
        row("stock negative", "product_stocks", "stock", QVariant(-1.25), Fault::none);
        // The sum is 0.30000000000000004, so the stock rule must not insist on exact thousandths.
        row("stock with float noise", "product_stocks", "stock", QVariant(0.1 + 0.2), Fault::none);
        row("minimum stock negative", "products", "min_stock", QVariant(-1.0), Fault::tooSmall);

        row("flag 1", "products", "active", QVariant(qint64(1)), Fault::none);
        // A flag is held to the range 0 to 1, so a wrong one gives a range fault and not
        // notAllowed.
        row("flag 2", "products", "active", QVariant(qint64(2)), Fault::tooLarge);
        row("flag -1", "products", "deleted", QVariant(qint64(-1)), Fault::tooSmall);
        row("tax rate 100", "companies", "tax_rate", QVariant(100.0), Fault::none);
        row("tax rate 100.5", "companies", "tax_rate", QVariant(100.5), Fault::tooLarge);
        row("time at int64 max", "sales", "updated_at", QVariant(qint64(std::numeric_limits<qint64>::max())),
            Fault::none);
        row("time 2^64-1", "sales", "updated_at", QVariant(quint64(18446744073709551615ULL)), Fault::tooLarge);
        // 1e19 lies above the int64 maximum of about 9.22e18, so it has to be refused as a real,
        // before any conversion to an integer.
        row("time as a large real", "sales", "updated_at", QVariant(1e19), Fault::tooLarge);
        row("time with a fraction", "sales", "updated_at", QVariant(1.5), Fault::notWhole);
        row("time negative", "sales", "date", QVariant(qint64(-1)), Fault::tooSmall);
        row("receipt number 0", "sales", "number", QVariant(qint64(0)), Fault::tooSmall);
        row("receipt number at the maximum", "sales", "number", QVariant(qint64(99'999'999)), Fault::none);
    }

    void limits()
    {
        QFETCH(QString, entity);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(ColumnRules::Fault, fault);
        // The newest version is asked for, so that no row fails just because its column came
        // later.
        const Rule* rule = ColumnRules::find(entity.toStdString(), column.toStdString(), newestVersion());
        QVERIFY(rule);
        // Declared outside the call so that the text lives until check() has returned.
        std::string keep;
        QCOMPARE(check(*rule, valueOf(value, keep)), fault);
        // A fault without a text would leave the user with an empty message.
        if (fault != Fault::none)
            QVERIFY(!faultText(*rule, fault).empty());
    }

    void columnsExistFromTheirVersion()
    {
        // The logo column starts at version 4, so version 3 must not find it. An unknown column or
        // table gives a null pointer too, which callers have to test before using the rule.
        QVERIFY(ColumnRules::find("companies", "logo", 4));
        QVERIFY(!ColumnRules::find("companies", "logo", 3));
        QVERIFY(!ColumnRules::find("customers", "nueva_columna", newestVersion()));
        QVERIFY(!ColumnRules::find("customers", "synced", newestVersion()));
        QVERIFY(!ColumnRules::find("no_table", "id", newestVersion()));
    }

    void messagesNameTheField()
    {
        const Rule* rule = ColumnRules::find("sales", "customer_name", newestVersion());
        // Whole sentences are compared, so a change to the field's name, its limit or the wording
        // shows up here.
        QCOMPARE(QString::fromStdString(faultText(*rule, Fault::tooLong)),
                 QStringLiteral("El nombre del cliente no puede tener más de 200 caracteres."));
        // The allowed values appear in the message in a fixed order; reordering them in the rule
        // breaks this comparison.
        QCOMPARE(QString::fromStdString(faultText(*ColumnRules::find("users", "role", 9), Fault::notAllowed)),
                 QStringLiteral("El rol debe ser uno de: admin, vendedor."));
    }
};

// Runs without a GUI application, so no display is needed. The moc include below must stay,
// because a Q_OBJECT class defined in a .cpp needs its generated code in the same file.
QTEST_GUILESS_MAIN(TestColumnRules)
#include "test_column_rules.moc"
