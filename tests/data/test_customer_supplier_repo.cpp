/*
 * Saves, searches and deletes customers and suppliers through their repositories and checks the
 * lists found, the rows left and the entries in sync_queue. Apart from the constructor test, a
 * test opens a database, adds the companies c1 and c2 and only then creates repositories, since
 * these refuse a database that is not open. Most work is done as c1; rows of c2 show that one
 * company neither sees nor changes another's customers. The helpers build records and turn results
 * into plain text lists for comparison.
 */
#include "data/app_database.h"
#include "data/customer_repo.h"
#include "data/product_repo.h"
#include "data/supplier_repo.h"
#include "support/test_env.h"

#include "core/errors.h"

#include <QtTest>
#include <functional>

namespace {

// The company the tests act as, and the default owner of the records built by the helpers below.
const QString company = QStringLiteral("c1");

// Needs an open database, so tests call it right after creating OpenDatabase. The second company
// exists for the checks that keep companies apart.
void seedCompanies()
{
    runTask(testDatabase().run([](SqlExecutor& ex) {
        for (const char* id : {"c1", "c2"})
            ex.exec("INSERT INTO companies (id, name, updated_at) VALUES (?, 'Empresa', 0)", {id});
    }));
}

// The document type and the wholesale flag keep their defaults; a test that needs others sets them
// before saving. The company can differ from that of the repository, which the tests on foreign
// customers use.
Customer customer(const QString& id, const QString& name, const QString& doc, const QString& phone,
                  const QString& companyId = company)
{
    Customer c;
    c.id = id;
    c.companyId = companyId;
    c.name = name;
    c.docNumber = doc;
    c.phone = phone;
    return c;
}

Supplier supplier(const QString& id, const QString& name, const QString& ruc, const QString& contact,
                  const QString& phone)
{
    Supplier s;
    s.id = id;
    s.companyId = company;
    s.name = name;
    s.ruc = ruc;
    s.contactName = contact;
    s.phone = phone;
    return s;
}

// Keeps the order of the list, so comparing with an expected list checks the sorting as well as
// the matches.
template <typename T>
QStringList names(const QList<T>& list)
{
    QStringList out;
    for (const T& t : list)
        out << t.name;
    return out;
}

// Gives entries such as "customers/1", sorted by table and id, so the order of the writes does not
// matter. A row queued twice would appear twice.
QStringList queue()
{
    const auto rows = runTask(testDatabase().run([](SqlExecutor& ex) {
        return ex.select("SELECT entity, entity_id FROM sync_queue ORDER BY entity, entity_id");
    }));
    QStringList out;
    for (const QVariantMap& r : rows)
        out << r.value("entity").toString() + "/" + r.value("entity_id").toString();
    return out;
}

} // namespace

// Ids such as "1" and "s1" are reused from test to test, and the expected lists and queues hold
// only because each database starts without rows of an earlier test.
class TestCustomerSupplierRepo : public QObject {
    Q_OBJECT
private slots:
    void constructionNeedsAnOpenDatabase()
    {
        // The database of this folder is not opened here. The constructors themselves must throw,
        // before any query is tried.
        TempDataFolder folder;
        QVERIFY_THROWS_EXCEPTION(StateError, CustomerRepo{folder.db(), company});
        QVERIFY_THROWS_EXCEPTION(StateError, SupplierRepo{folder.db(), company});
    }

    void customerSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        // Spanish order: accents and case ignored, ñ after n.
        QTest::newRow("empty lists all by name")
            << "" << QStringList{"ana Torres", "Bodega Luz", "Carlos Diaz", "Lácteos Niño SAC", "Limpieza Total",
                                 "Nube Azul", "Ñahui Quispe"};
        QTest::newRow("without the accent") << "lacteos" << QStringList{"Lácteos Niño SAC"};
        // Searching treats ñ as n, in both directions, while sorting keeps ñ as a letter of its
        // own after n.
        QTest::newRow("n for ñ, upper case") << "NINO" << QStringList{"Lácteos Niño SAC"};
        QTest::newRow("ñ typed") << "ñahui" << QStringList{"Ñahui Quispe"};
        QTest::newRow("n typed for a leading Ñ") << "nahui" << QStringList{"Ñahui Quispe"};
        // Blanks around the query are dropped. Two other saved customers contain the same word,
        // one deleted and one of c2, and neither may appear.
        QTest::newRow("name, any case") << "  torres " << QStringList{"ana Torres"};
        // Part of a number is enough: 4567 lies in the middle of 12345678, the document of
        // customer 1.
        QTest::newRow("document number") << "4567" << QStringList{"Carlos Diaz"};
        QTest::newRow("phone") << "999" << QStringList{"Bodega Luz"};
        // "ana" occurs in a name and "999" in a phone, but no single field contains the whole text
        // "ana 999", so nothing is found.
        QTest::newRow("whole query, not words") << "ana 999" << QStringList{};
    }

    void customerSearch()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        OpenDatabase db;
        seedCompanies();
        CustomerRepo repo(testDatabase(), company);
        // The customers are not saved in alphabetical order, so the sorted list expected for the
        // empty query has to come from the search.
        runTask(repo.save(customer("1", "Carlos Diaz", "12345678", "011")));
        runTask(repo.save(customer("2", "ana Torres", "87654321", "")));
        // The number has eleven digits, so the type is set to RUC before the save, which checks a
        // document number against its type.
        Customer luz = customer("3", "Bodega Luz", "20555000112", "999888777");
        luz.docType = QStringLiteral("RUC");
        runTask(repo.save(luz));
        runTask(repo.save(customer("6", "Ñahui Quispe", "", "")));
        runTask(repo.save(customer("7", "Limpieza Total", "", "")));
        runTask(repo.save(customer("8", "Lácteos Niño SAC", "", "")));
        runTask(repo.save(customer("9", "Nube Azul", "", "")));
        // Matches "torres" but is deleted at once, so a search that ignored the deleted flag would
        // return it.
        runTask(repo.save(customer("4", "Borrado Torres", "", "")));
        runTask(repo.remove(customer("4", "Borrado Torres", "", "")));
        runTask(CustomerRepo(testDatabase(), "c2").save(customer("5", "Otra Torres", "", "", "c2")));
        QCOMPARE(names(runTask(repo.search(query))), found);
    }

    // A second save with the same id replaces the row, and the queue keeps one entry per row
    // however often it is written: two saves and a delete leave only customers/1.
    void customerSaveReplacesAndQueuesOnce()
    {
        OpenDatabase db;
        seedCompanies();
        CustomerRepo repo(testDatabase(), company);
        Customer c = customer("1", "Carlos", "12345678", "");
        runTask(repo.save(c));
        c.name = "Carlos Diaz";
        c.isWholesale = true;
        runTask(repo.save(c));
        const auto found = runTask(repo.search("carlos"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].name, QStringLiteral("Carlos Diaz"));
        QVERIFY(found[0].isWholesale);
        QCOMPARE(queue(), QStringList{"customers/1"});
        runTask(repo.remove(c));
        QVERIFY(runTask(repo.search()).isEmpty());
        QCOMPARE(queue(), QStringList{"customers/1"});
        // Deleting only sets a flag. The row is read with direct SQL because search() no longer
        // returns it.
        const auto deleted = runTask(testDatabase().run(
            [](SqlExecutor& ex) { return ex.scalar("SELECT deleted FROM customers WHERE id = '1'").toInt(); }));
        QCOMPARE(deleted, 1);
    }

    void supplierSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        // A query made only of blanks counts as empty and lists every supplier that is not
        // deleted, without regard to case in the order.
        QTest::newRow("empty") << " " << QStringList{"Alicorp", "distribuidora Norte"};
        QTest::newRow("ruc") << "20100" << QStringList{"Alicorp"};
        QTest::newRow("contact") << "rosa" << QStringList{"distribuidora Norte"};
        QTest::newRow("phone") << "555" << QStringList{"distribuidora Norte"};
        QTest::newRow("name") << "ALI" << QStringList{"Alicorp"};
        QTest::newRow("contact without the accent") << "sebastian" << QStringList{"Alicorp"};
    }

    void supplierSearch()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        OpenDatabase db;
        seedCompanies();
        SupplierRepo repo(testDatabase(), company);
        runTask(repo.save(supplier("s1", "Alicorp", "20100055237", "Juan Sebastián", "01-111")));
        // The short number 20999 is accepted as the ruc of a supplier, whereas a customer with
        // document type RUC has the number checked.
        runTask(repo.save(supplier("s2", "distribuidora Norte", "20999", "Rosa Quispe", "555-123")));
        // Repeats the texts of the ruc, contact and phone queries, so it would turn up in those
        // rows if deleted suppliers were searched.
        runTask(repo.save(supplier("s3", "Borrado", "20100", "rosa", "555")));
        runTask(repo.remove(supplier("s3", "Borrado", "20100", "rosa", "555")));
        QCOMPARE(names(runTask(repo.search(query))), found);
    }

    // Deleting a supplier must clear the link in its products that still exist, and each product
    // changed that way has to be queued too. Products already deleted or without a supplier stay
    // untouched.
    void deletingASupplierFreesItsProducts()
    {
        OpenDatabase db;
        seedCompanies();
        // ProductRepo is created for a branch, so b1 is added before it.
        runTask(testDatabase().run([](SqlExecutor& ex) {
            ex.exec("INSERT INTO branches (id, company_id, name, updated_at) VALUES ('b1', 'c1', 'Principal', 0)");
        }));
        SupplierRepo suppliers(testDatabase(), company);
        ProductRepo products(testDatabase(), company, "b1");
        const Supplier s = supplier("s1", "Alicorp", "", "", "");
        runTask(suppliers.save(s));
        for (const char* id : {"p1", "p2", "p3"}) {
            Product p;
            p.id = id;
            p.companyId = company;
            p.name = id;
            p.supplierId = s.id;
            runTask(products.save(p, true));
        }
        Product other;
        other.id = "p4";
        other.companyId = company;
        other.name = "sin proveedor";
        runTask(products.save(other, true));
        // Found by name, which equals the id for these products. at(0) needs a hit, so the product
        // has to be saved before this line.
        Product p3 = runTask(products.search("p3")).at(0);
        runTask(products.remove(p3));
        // Three products were linked to s1 and p3 is now deleted, so two are counted.
        QCOMPARE(runTask(suppliers.productCount("s1")), 2);

        // Clears the entries of the setup; what the queue holds afterwards comes from removing the
        // supplier.
        runTask(testDatabase().run([](SqlExecutor& ex) { ex.exec("DELETE FROM sync_queue"); }));
        runTask(suppliers.remove(s));
        QCOMPARE(runTask(suppliers.productCount("s1")), 0);
        QVERIFY(runTask(suppliers.search()).isEmpty());
        QCOMPARE(queue(), (QStringList{"products/p1", "products/p2", "suppliers/s1"}));
        const auto rows = runTask(testDatabase().run([](SqlExecutor& ex) {
            return ex.select("SELECT id, supplier_id, synced FROM products ORDER BY id");
        }));
        // The rows are sorted by id, so indexes 0, 1 and 2 are p1, p2 and p3.
        QVERIFY(rows[0]["supplier_id"].isNull());
        QVERIFY(rows[1]["supplier_id"].isNull());
        QCOMPARE(rows[2]["supplier_id"].toString(), QStringLiteral("s1")); // deleted product left as it was
        QCOMPARE(rows[0]["synced"].toInt(), 0);
    }

    void impossibleValuesAreRefusedBeforeWriting()
    {
        OpenDatabase db;
        seedCompanies();
        // The target of the two cases that reach for another company's customer. It is saved
        // before the queue is noted, so its own entry belongs to the expected state.
        runTask(CustomerRepo(testDatabase(), "c2").save(customer("cu-c2", "Ajena", "", "", "c2")));
        const QStringList before = queue();
        // The write is kept as a function so that the loop below can run it inside its try block
        // and compare the message.
        struct Case {
            const char* name;
            std::function<void()> write;
            QString message;
        };
        // One character over the limit of 1000, with a valid name, so the notes are the only
        // reason to refuse it.
        Supplier noisy = supplier("s1", "Proveedor", "", "", "");
        noisy.notes = QString(1001, 'n');
        // The name is valid, so a refusal can only come from the pair of type and number.
        auto withDocument = [](const QString& type, const QString& number) {
            Customer c = customer("cu1", "Con documento", number, "");
            c.docType = type;
            return c;
        };
        const QList<Case> cases{
            {"customer with DNI 123", [&] { runTask(CustomerRepo(testDatabase(), company).save(withDocument("DNI", "123"))); },
             "El DNI debe tener 8 dígitos."},
            {"customer with a lettered DNI",
             [&] { runTask(CustomerRepo(testDatabase(), company).save(withDocument("DNI", "1234567a"))); },
             "El DNI debe tener 8 dígitos."},
            {"customer RUC with a wrong check digit",
             [&] { runTask(CustomerRepo(testDatabase(), company).save(withDocument("RUC", "20100070971"))); },
             "RUC inválido (revise los dígitos)."},
            {"customer without name", [] { runTask(CustomerRepo(testDatabase(), company).save(customer("cu1", " \t ", "", ""))); },
             "Falta el nombre del cliente."},
            {"customer name too long",
             [] { runTask(CustomerRepo(testDatabase(), company).save(customer("cu1", QString(201, 'c'), "", ""))); },
             "El nombre del cliente no puede tener más de 200 caracteres."},
            {"taking another company's customer",
             [] { runTask(CustomerRepo(testDatabase(), company).save(customer("cu-c2", "Robada", "", ""))); },
             "El cliente no pertenece a esta empresa."},
            {"deleting another company's customer",
             [] { runTask(CustomerRepo(testDatabase(), company).remove(customer("cu-c2", "Ajena", "", "", "c2"))); },
             "El cliente no existe en esta empresa."},
            {"supplier without name", [] { runTask(SupplierRepo(testDatabase(), company).save(supplier("s1", "", "", "", ""))); },
             "Falta el nombre del proveedor."},
            {"supplier notes too long", [noisy] { runTask(SupplierRepo(testDatabase(), company).save(noisy)); },
             "El campo Notas no puede tener más de 1000 caracteres."},
        };
        // If a write throws nothing, message stays empty and differs from the expected text, so a
        // missing refusal fails without a separate flag. Exceptions of other types are not caught
        // here.
        for (const Case& c : cases) {
            QString message;
            try {
                c.write();
            } catch (const ArgumentError& e) {
                message = e.text();
            }
            QVERIFY2(message == c.message, qPrintable(QString(c.name) + ": " + message));
            // The queue is compared after each case, so a refused write that still queued
            // something is reported under its own name.
            QVERIFY2(queue() == before, c.name);
        }
        // None of the refused saves left a customer in c1, and the one of c2 kept its name
        // although one case tried to overwrite it and another to delete it.
        QCOMPARE(runTask(CustomerRepo(testDatabase(), company).search({})).size(), 0);
        QCOMPARE(runTask(CustomerRepo(testDatabase(), "c2").search({})).first().name, QStringLiteral("Ajena"));
    }
};

QTEST_GUILESS_MAIN(TestCustomerSupplierRepo)
#include "test_customer_supplier_repo.moc"
