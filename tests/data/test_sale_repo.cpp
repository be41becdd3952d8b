#include "data/app_database.h"
#include "data/product_repo.h"
#include "data/sale_repo.h"
#include "support/test_env.h"

#include <QtTest>

namespace {

const QString company = QStringLiteral("c1");

Branch branch(const QString& id, const QString& name)
{
    Branch b;
    b.id = id;
    b.companyId = company;
    b.name = name;
    return b;
}

const Branch mainBranch = branch("b-main", "Principal");
const Branch secondBranch = branch("b-2", "Segunda");

User cashier()
{
    User u;
    u.id = "u1";
    u.companyId = company;
    u.name = "Rosa Cajera";
    u.username = "rosa";
    return u;
}

void seed(qint64 nextNumber = 1)
{
    auto work = [nextNumber](SqlExecutor& ex) {
        ex.exec("INSERT INTO companies (id, name, receipt_series, receipt_next_number, updated_at) "
                "VALUES ('c1', 'Bodega', 'NV01', ?, 0)",
                {nextNumber});
        ex.exec("INSERT INTO branches (id, company_id, name, is_main, updated_at) VALUES ('b-main', 'c1', "
                "'Principal', 1, 0), ('b-2', 'c1', 'Segunda', 0, 0)");
        for (const char* id : {"p1", "p2", "p3", "broken"})
            ex.exec("INSERT INTO products (id, company_id, name, updated_at) VALUES (?, 'c1', ?, 0)",
                    {QString(id), QString("Producto ") + id});
        ex.exec("INSERT INTO customers (id, company_id, name, updated_at) VALUES ('cu1', 'c1', 'Ana Torres', 0)");
    };
    runTask(AppDatabase::instance().run(std::move(work)));
}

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

CartLine line(const Product& p, double quantity, double unitPrice)
{
    CartLine l;
    l.product = p;
    l.quantity = quantity;
    l.unitPrice = unitPrice;
    return l;
}

Sale sell(const QList<CartLine>& lines, double paid = 0, double discount = 0, bool includeTax = true,
          std::optional<Customer> customer = std::nullopt, const Branch& at = mainBranch)
{
    return runTask(SaleRepo(company).createSale(at, std::move(customer), lines, "Efectivo", "publico", paid,
                                                discount, 18, includeTax, cashier()));
}

QVariant value(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { return ex.scalar(sql, args); };
    return runTask(AppDatabase::instance().run(std::move(work)));
}

QList<QVariantMap> rows(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { return ex.select(sql, args); };
    return runTask(AppDatabase::instance().run(std::move(work)));
}

double stockOf(const QString& productId, const QString& branchId)
{
    return value("SELECT stock FROM product_stocks WHERE id = ?", {ProductRepo::stockId(productId, branchId)})
        .toDouble();
}

// Every row of the tables a sale writes, as text, to compare before and after.
QStringList snapshot()
{
    QStringList out;
    for (const char* table : {"companies", "sales", "sale_items", "product_stocks", "inventory_movements",
                              "sync_queue"}) {
        for (const QVariantMap& row : rows(QString("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
            QStringList fields;
            for (auto it = row.begin(); it != row.end(); ++it)
                fields << it.key() + "=" + it.value().toString();
            out << QString(table) + ": " + fields.join(",");
        }
    }
    return out;
}

} // namespace

class TestSaleRepo : public QObject {
    Q_OBJECT
private slots:
    void constructionNeedsAnOpenDatabase()
    {
        TempDataFolder folder;
        QVERIFY_THROWS_EXCEPTION(StateError, SaleRepo{company});
    }

    void firstSaleWritesEverythingInOneGo()
    {
        OpenDatabase db;
        seed();
        runTask(ProductRepo(company, mainBranch.id).adjustStock(product("p1", 5), "", 10));
        runTask(AppDatabase::instance().run([](SqlExecutor& ex) { ex.exec("DELETE FROM sync_queue"); }));

        Customer c;
        c.id = "cu1";
        c.companyId = company;
        c.name = "Ana Torres";
        c.docType = "DNI";
        c.docNumber = "12345678";
        const Sale sale = sell({line(product("p1", 5), 2, 5)}, 20, 0, true, c);

        QCOMPARE(sale.number, qint64(1));
        QCOMPARE(sale.receiptNumber(), QStringLiteral("NV01-00000001"));
        QCOMPARE(value("SELECT receipt_next_number FROM companies").toLongLong(), qint64(2));
        QCOMPARE(sale.items.size(), std::size_t(1));

        const QVariantMap row = rows("SELECT * FROM sales").at(0);
        QCOMPARE(row["id"].toString(), sale.id);
        QCOMPARE(row["status"].toString(), QStringLiteral("emitida"));
        QCOMPARE(row["customer_id"].toString(), QStringLiteral("cu1"));
        QCOMPARE(row["customer_name"].toString(), QStringLiteral("Ana Torres"));
        QCOMPARE(row["customer_doc"].toString(), QStringLiteral("DNI 12345678"));
        QCOMPARE(row["branch_id"].toString(), mainBranch.id);
        QCOMPARE(row["branch_name"].toString(), mainBranch.name);
        QCOMPARE(row["user_name"].toString(), QStringLiteral("Rosa Cajera"));
        QCOMPARE(row["total"].toDouble(), 10.0);
        QCOMPARE(row["change_given"].toDouble(), 10.0);
        QCOMPARE(row["synced"].toInt(), 0);
        QCOMPARE(row["date"].toLongLong(), sale.date.toMSecsSinceEpoch());

        const QVariantMap item = rows("SELECT * FROM sale_items").at(0);
        QCOMPARE(item["product_name"].toString(), QStringLiteral("Producto p1"));
        QCOMPARE(item["barcode"].toString(), QStringLiteral("775p1"));
        QCOMPARE(item["total"].toDouble(), 10.0);

        const QVariantMap movement = rows("SELECT * FROM inventory_movements WHERE type = 'venta'").at(0);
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
        QCOMPARE(queue, (QStringList{"companies", "inventory_movements", "product_stocks", "sale_items", "sales"}));
    }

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
        const Sale sale = sell({line(product("p1", gross), 1, gross)}, paid, discount, includeTax);
        const QVariantMap row = rows("SELECT subtotal, tax, total, change_given, discount FROM sales").at(0);
        QCOMPARE(row["subtotal"].toDouble(), subtotal);
        QCOMPARE(row["tax"].toDouble(), tax);
        QCOMPARE(row["total"].toDouble(), total);
        QCOMPARE(row["change_given"].toDouble(), change);
        QCOMPARE(row["discount"].toDouble(), std::min(discount, gross)); // the discount taken
        QCOMPARE(sale.total, total);
    }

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

    void twoLinesOfOneProductEachWithItsOwnStockAfter()
    {
        OpenDatabase db;
        seed();
        runTask(ProductRepo(company, mainBranch.id).adjustStock(product("p1", 2), "", 10));
        const Product p = product("p1", 2);
        const Sale sale = sell({line(p, 2, 2), line(p, 3, 2)});
        QCOMPARE(sale.items.size(), std::size_t(2));
        QCOMPARE(value("SELECT COUNT(*) FROM sale_items").toInt(), 2);
        const auto movements = rows("SELECT quantity, stock_after FROM inventory_movements WHERE type = 'venta' "
                                    "ORDER BY stock_after DESC");
        QCOMPARE(movements.size(), 2);
        QCOMPARE(movements[0]["quantity"].toDouble(), -2.0);
        QCOMPARE(movements[0]["stock_after"].toDouble(), 8.0);
        QCOMPARE(movements[1]["quantity"].toDouble(), -3.0);
        QCOMPARE(movements[1]["stock_after"].toDouble(), 5.0);
        QCOMPARE(stockOf("p1", mainBranch.id), 5.0);
    }

    void sellingWithoutAStockRowGoesNegative()
    {
        OpenDatabase db;
        seed();
        sell({line(product("p1", 2), 3, 2)});
        QCOMPARE(stockOf("p1", mainBranch.id), -3.0);
        QCOMPARE(value("SELECT company_id FROM product_stocks").toString(), company);
    }

    void emptyCartIsRefusedBeforeAnyWrite()
    {
        OpenDatabase db;
        seed();
        const QStringList before = snapshot();
        try {
            sell({});
            QFAIL("expected an argument error");
        } catch (const ArgumentError& e) {
            QCOMPARE(e.text(), QStringLiteral("La venta no tiene productos."));
        }
        QCOMPARE(snapshot(), before);
    }

    void aFailureHalfwayLeavesEverythingAsBefore()
    {
        OpenDatabase db;
        seed(7);
        runTask(ProductRepo(company, mainBranch.id).adjustStock(product("p1", 2), "", 10));
        sell({line(product("p1", 2), 1, 2)});
        // The second item of the next sale cannot be written.
        runTask(AppDatabase::instance().run([](SqlExecutor& ex) {
            ex.execScript("CREATE TRIGGER refuse_item BEFORE INSERT ON sale_items WHEN NEW.product_id = 'broken' "
                          "BEGIN SELECT RAISE(ABORT, 'item refused'); END");
        }));
        const QStringList before = snapshot();
        QVERIFY(before.size() > 6);
        QVERIFY_THROWS_EXCEPTION(SqlError, sell({line(product("p1", 2), 2, 2), line(product("broken", 1), 1, 1),
                                                 line(product("p1", 2), 1, 2)}));
        QCOMPARE(snapshot(), before);
        QCOMPARE(value("SELECT receipt_next_number FROM companies").toLongLong(), qint64(8));
        // The connection is usable and the number was not spent.
        QCOMPARE(sell({line(product("p1", 2), 1, 2)}).number, qint64(8));
    }

    void noCompanyRowFailsWithoutWriting()
    {
        OpenDatabase db;
        QVERIFY_THROWS_EXCEPTION(StateError, sell({line(product("p1", 2), 1, 2)}));
        QCOMPARE(value("SELECT COUNT(*) FROM sync_queue").toInt(), 0);
        QCOMPARE(value("SELECT COUNT(*) FROM product_stocks").toInt(), 0);
    }

    void voidingGivesTheUnitsBackToTheSalesBranch()
    {
        OpenDatabase db;
        seed();
        ProductRepo second(company, secondBranch.id);
        runTask(second.adjustStock(product("p1", 2), "", 10));
        runTask(second.adjustStock(product("p2", 2), "", 4));
        runTask(ProductRepo(company, mainBranch.id).adjustStock(product("p1", 2), "", 50));
        const Sale sale = sell({line(product("p1", 2), 3, 2), line(product("p2", 5), 1, 5)}, 0, 0, true,
                               std::nullopt, secondBranch);
        QCOMPARE(stockOf("p1", secondBranch.id), 7.0);

        SaleRepo repo(company);
        Sale listed = runTask(repo.history()).at(0);
        QVERIFY(listed.items.empty());
        runTask(repo.voidSale(listed));

        QCOMPARE(stockOf("p1", secondBranch.id), 10.0);
        QCOMPARE(stockOf("p2", secondBranch.id), 4.0);
        QCOMPARE(stockOf("p1", mainBranch.id), 50.0);
        const auto back = rows("SELECT product_id, branch_id, quantity, stock_after, reference, note FROM "
                               "inventory_movements WHERE type = 'anulacion' ORDER BY product_id");
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[0]["branch_id"].toString(), secondBranch.id);
        QCOMPARE(back[0]["quantity"].toDouble(), 3.0);
        QCOMPARE(back[0]["stock_after"].toDouble(), 10.0);
        QCOMPARE(back[0]["reference"].toString(), sale.receiptNumber());
        QCOMPARE(back[0]["note"].toString(), QStringLiteral("Anulacion de venta"));
        QCOMPARE(back[1]["quantity"].toDouble(), 1.0);

        const Sale after = runTask(repo.withItems(runTask(repo.history()).at(0)));
        QCOMPARE(after.status, QStringLiteral("anulada"));
        QCOMPARE(after.number, sale.number);
        QCOMPARE(after.total, sale.total);
        QCOMPARE(after.items.size(), std::size_t(2));
        QCOMPARE(value("SELECT receipt_next_number FROM companies").toLongLong(), qint64(2));
        QCOMPARE(sell({line(product("p1", 2), 1, 2)}).number, qint64(2));
    }

    void history()
    {
        OpenDatabase db;
        seed();
        // Sales written directly: 250 on one day, number 12 with another customer the day before.
        const qint64 day = QDateTime(QDate(2024, 5, 10), QTime(0, 0)).toMSecsSinceEpoch();
        auto work = [day](SqlExecutor& ex) {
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
        runTask(AppDatabase::instance().run(std::move(work)));
        SaleRepo repo(company);

        const QList<Sale> ofDay = runTask(repo.history(QDateTime::fromMSecsSinceEpoch(day), {},
                                                       QDateTime::fromMSecsSinceEpoch(day + 86400000LL - 1)));
        QCOMPARE(ofDay.size(), 200);
        QCOMPARE(ofDay.first().number, qint64(549));
        QCOMPARE(ofDay.last().number, qint64(350));

        const auto numbersOf = [&](const QString& search) {
            QList<qint64> out;
            for (const Sale& s : runTask(repo.history(std::nullopt, search)))
                out << s.number;
            return out;
        };
        QCOMPARE(numbersOf("00000012"), QList<qint64>{});
        QCOMPARE(numbersOf("NV01-12"), QList<qint64>{12});
        QCOMPARE(numbersOf(" ana "), QList<qint64>{12});
        QCOMPARE(numbersOf("NV01-3").size(), 100);
        QCOMPARE(numbersOf("NV01-").size(), 200);

        const QList<Sale> before = runTask(repo.history(std::nullopt, {}, QDateTime::fromMSecsSinceEpoch(day - 1)));
        QCOMPARE(before.size(), 1);
        QCOMPARE(before.at(0).status, QStringLiteral("anulada"));
        QVERIFY(runTask(SaleRepo("c2").history()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSaleRepo)
#include "test_sale_repo.moc"
