/*
 * Runs the sync service and its client against a fake server and checks what was sent, what was
 * stored and which error text came out. Around each TestSyncService slot a database, a server and
 * the settings that point at it are built and taken down again. A test queues rows or sets a
 * canned answer, runs the service, then looks at the requests, the rows, the queue and the stored
 * pull mark. A run pushes the queue first and pulls afterwards, so an unmoved mark shows that the
 * pull was not completed. TestSyncApiClient checks addresses, headers and the health check without
 * that fixture.
 */
#include "data/app_database.h"
#include "data/sync_store.h"
#include "services/sync/sync_api_client.h"
#include "services/sync/sync_service.h"
#include "support/fake_invoicing_server.h"
#include "support/fake_sync_server.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QtTest>

using Json = nlohmann::ordered_json;
using namespace SyncRows;

namespace {

// The tests also write this id out, as "c1" and in "last_pull_c1", so it cannot be changed here
// alone.
const QString company = QStringLiteral("c1");

SyncTimeouts quick()
{
    // Generous: only the time-out tests rely on a deadline running out.
    return SyncTimeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(15000)};
}

// Runs one whole synchronization and waits for its end. An exception of the run comes out through
// runTask, which failureOf relies on. Of the company only the id is filled in.
void synchronize(SyncService& service)
{
    Company c;
    c.id = company;
    runTask(service.synchronize(c));
}

// Turns the failure into its text. A run that succeeds gives a marker instead of an empty string,
// so that a test expecting an error shows clearly what happened.
QString failureOf(SyncService& service)
{
    try {
        synchronize(service);
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QStringLiteral("(no failure)");
}

// The stored mark, or -1 when there is none, which keeps "never pulled" apart from a stored 0.
qint64 pullMark()
{
    const auto v = runTask(testDatabase().getPref(QStringLiteral("last_pull_") + company));
    return v ? v->toLongLong() : -1;
}

// A pull answer the server gives instead of its own. Sent as a type the
// fake server does not compress: Qt refuses on its own an answer that
// inflates a thousandfold (a long text of one letter), and the sizes here
// are to be met by this program's limits.
void answerPull(FakeSyncServer& server, const Json& answer)
{
    FakeSyncServer::Answer a{200, answer.dump()};
    a.contentType = "application/octet-stream";
    // The answer stays in force for later pulls as well; moreWithoutProgressEndsThePulls gets the
    // same page twice that way.
    server.setAnswer("/sync/pull", a);
}

// A product change as the server would send it, with the id both beside the data and inside it.
// Columns such as sale_price are left out, which mergeRules uses to see the defaults come in.
Json productChange(const QString& id, const QString& name, qint64 updatedAt)
{
    return Json{{"entity", "products"},
                {"id", id.toStdString()},
                {"data",
                 {{"id", id.toStdString()},
                  {"company_id", company.toStdString()},
                  {"name", name.toStdString()},
                  {"updated_at", updatedAt}}}};
}

} // namespace

class TestSyncService : public QObject {
    Q_OBJECT

private:
    // Declared in the order init fills them, so that destruction also runs in reverse: the
    // settings go before the server they were built from, and the database goes last.
    std::unique_ptr<OpenDatabase> m_db;
    std::unique_ptr<FakeSyncServer> m_server;
    std::unique_ptr<SyncServerSettings> m_settings;

    FakeSyncServer& server() { return *m_server; }

private slots:
    // Qt Test calls this before each test and again for each data row, so queue, pull mark and
    // recorded requests start afresh every time.
    void init()
    {
        m_db = std::make_unique<OpenDatabase>();
        m_server = std::make_unique<FakeSyncServer>();
        m_settings = std::make_unique<SyncServerSettings>(*m_server);
        addCompany(company);
    }

    void cleanup()
    {
        // Reverse order of init: the settings were made from the server, so they go first.
        m_settings.reset();
        m_server.reset();
        m_db.reset();
    }

    void emptyQueueSendsNoPushAndStillPulls()
    {
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);
        // An empty queue must not cost a request with an empty list of changes.
        QVERIFY(server().requests("/sync/push").empty());
        const auto pulls = server().requests("/sync/pull");
        QCOMPARE(pulls.size(), size_t(1));
        QCOMPARE(pulls[0].query.at("company_id"), std::string("c1"));
        // No mark is stored yet, so the pull asks for everything since 0.
        QCOMPARE(pulls[0].query.at("since"), std::string("0"));
        QCOMPARE(pulls[0].apiKey, server().apiKey());
        QCOMPARE(pulls[0].contentType, std::string("application/json"));
        // The new mark is the server's clock, not the time of this machine.
        QCOMPARE(pullMark(), server().clock());
    }

    void pushGoesInBatchesInQueueOrder_data()
    {
        QTest::addColumn<int>("queued");
        QTest::addColumn<QList<int>>("batches");
        // A batch holds at most 200 changes: 450 rows go as 200 + 200 + 50. Exactly 200 rows make
        // one batch, with no empty one after it.
        QTest::newRow("450") << 450 << QList<int>{200, 200, 50};
        QTest::newRow("exactly 200") << 200 << QList<int>{200};
        QTest::newRow("one") << 1 << QList<int>{1};
    }

    void pushGoesInBatchesInQueueOrder()
    {
        QFETCH(int, queued);
        QFETCH(QList<int>, batches);
        addProducts(company, QStringLiteral("p"), queued);
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);

        const auto pushes = server().requests("/sync/push");
        QList<int> sizes;
        // Counts on across the batches, so that a row lost, repeated or swapped where one batch
        // ends and the next begins is noticed.
        int expected = 0;
        for (const auto& push : pushes) {
            const Json body = push.json();
            QCOMPARE(body["company_id"].get<std::string>(), std::string("c1"));
            // Also in the address, for the key check before the body is read.
            QCOMPARE(push.query.at("company_id"), std::string("c1"));
            sizes << int(body["changes"].size());
            for (const auto& change : body["changes"]) {
                // Ids are "p" and four digits: 450 rows run from p0000 to p0449.
                const std::string id = "p" + QString::number(expected++).rightJustified(4, '0').toStdString();
                QCOMPARE(change["entity"].get<std::string>(), std::string("products"));
                QCOMPARE(change["id"].get<std::string>(), id);
                // The synced column is local bookkeeping and stays out of what is sent.
                QVERIFY(!change["data"].contains("synced"));
                QCOMPARE(change["data"]["name"].get<std::string>(), "Producto " + id);
                QCOMPARE(change["data"]["sale_price"].get<double>(), 0.0);
                // An empty column travels as null and is not left out of the data.
                QVERIFY(change["data"]["category_id"].is_null());
            }
        }
        QCOMPARE(sizes, batches);
        QCOMPARE(queueCount(company), 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM products WHERE synced = 1").toInt(), queued);
        // One pull after the last batch, not one for each batch.
        QCOMPARE(server().requests("/sync/pull").size(), size_t(1));
    }

    void pushCarriesColumnValuesWithTheirTypes()
    {
        addProduct(company, "p1", "Azucar", 1234);
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);
        const Json data = server().requests("/sync/push").at(0).json()["changes"][0]["data"];
        // The type is checked apart from the value because get() converts between number types: an
        // integer sent as 1234.0 would still compare equal to 1234.
        QVERIFY(data["updated_at"].is_number_integer());
        QCOMPARE(data["updated_at"].get<qint64>(), qint64(1234));
        QVERIFY(data["sale_price"].is_number_float());
        QCOMPARE(data["sale_price"].get<double>(), 2.5);
        QCOMPARE(data["company_id"].get<std::string>(), std::string("c1"));
        QCOMPARE(data["deleted"].get<int>(), 0);
    }

    // A queue entry is only a table name and an id. When the row no longer exists, or the table is
    // not one that is synchronized, there is nothing to send, and the entry has to leave the queue
    // or it would count as pending for good.
    void vanishedAndForeignEntriesAreDequeuedUnsent()
    {
        // Queued without a row behind it: no product "gone" was ever added.
        enqueue(company, "products", "gone");
        enqueue(company, "not_a_table", "x");
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);
        QVERIFY(server().requests("/sync/push").empty());
        QCOMPARE(queueCount(company), 0);

        // Mixed with a real row, only the real row goes.
        addProduct(company, "p1", "Arroz", 10);
        enqueue(company, "products", "gone2");
        synchronize(service);
        const auto pushes = server().requests("/sync/push");
        // The list covers both runs. The first one sent no push, so this one belongs to the
        // second.
        QCOMPARE(pushes.size(), size_t(1));
        QCOMPARE(pushes[0].json()["changes"].size(), size_t(1));
        QCOMPARE(pushes[0].json()["changes"][0]["id"].get<std::string>(), std::string("p1"));
        QCOMPARE(queueCount(company), 0);
    }

    void rowsOfSeveralTablesGoInQueueOrderAndAllAreMarked()
    {
        // Tables interleaved in the queue, a vanished row between them, and
        // a row queued again (its entry moves to the end of the queue).
        addProduct(company, "p1", "Arroz", 10);
        // A plain insert does not queue the row, so its entry is added by the next line;
        // addProduct does both.
        exec("INSERT INTO customers (id, company_id, name, updated_at) VALUES ('k1', 'c1', 'Ana', 10)");
        enqueue(company, "customers", "k1");
        enqueue(company, "products", "gone");
        addProduct(company, "p2", "Azucar", 10);
        enqueue(company, "products", "p1");
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);

        const auto pushes = server().requests("/sync/push");
        QCOMPARE(pushes.size(), size_t(1));
        QStringList sent;
        const Json body = pushes[0].json();
        for (const auto& change : body["changes"]) {
            sent << QString::fromStdString(change["entity"].get<std::string>() + ":" + change["id"].get<std::string>());
            // The id inside the data has to match the one beside it.
            QCOMPARE(change["data"]["id"], change["id"]);
            QVERIFY(!change["data"].contains("synced"));
        }
        // The queue was p1, k1, gone, p2, and queuing p1 again moved it to the end: k1, gone, p2,
        // p1. Without the vanished row, these three remain, and p1 is sent once.
        QCOMPARE(sent, (QStringList{"customers:k1", "products:p2", "products:p1"}));
        QCOMPARE(queueCount(company), 0);
        // Marking has to reach the rows of both tables, although they went in one mixed batch.
        QCOMPARE(scalar("SELECT COUNT(*) FROM products WHERE synced = 1").toInt(), 2);
        QCOMPARE(scalar("SELECT synced FROM customers WHERE id = 'k1'").toInt(), 1);
    }

    void otherCompaniesQueueStaysBehind()
    {
        // A second company in the same database, with a row of its own waiting in the queue.
        addCompany("c2");
        addProduct("c2", "other", "Otro", 10);
        addProduct(company, "mine", "Mio", 10);
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);
        // A run for c1 must neither send nor mark what belongs to c2, whose entry is still
        // pending.
        QCOMPARE(queueCount("c2"), 1);
        QCOMPARE(product("other").value("synced").toInt(), 0);
        QCOMPARE(runTask(service.pendingCount("c2")), 1);
        QCOMPARE(runTask(service.pendingCount(company)), 0);
    }

    // A push that fails leaves the row and its queue entry as they were, so that the next run
    // sends it again. The run ends there and does not go on to the pull.
    void failedPushMarksNothingAndDoesNotPull()
    {
        addProduct(company, "p1", "Arroz", 10);
        // "boom" is not a JSON answer, so the error shows a general text for the status and not
        // the body.
        server().setAnswer("/sync/push", {500, "boom"});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        QCOMPARE(failureOf(service),
                 QStringLiteral("Servidor respondió 500: no disponible por ahora; se reintentará más tarde."));
        QCOMPARE(queueCount(company), 1);
        QCOMPARE(product("p1").value("synced").toInt(), 0);
        QVERIFY(server().requests("/sync/pull").empty());
        // -1: no mark was written at all.
        QCOMPARE(pullMark(), qint64(-1));
    }

    void timedOutPushFailsWithinItsDeadline()
    {
        addProduct(company, "p1", "Arroz", 10);
        server().setDelay("/sync/push", 5000);
        SyncService service{testDatabase()};
        service.timeouts = {std::chrono::milliseconds(200), std::chrono::milliseconds(300)};
        // The server would answer after 5 s: only the deadline gives this text.
        QCOMPARE(failureOf(service), QStringLiteral("El servidor de sincronización no respondió a tiempo."));
        // Without an answer the upload counts as not done, so the entry waits for the next run.
        QCOMPARE(queueCount(company), 1);
        QVERIFY(server().requests("/sync/pull").empty());
    }

    void unreachableServerFailsWithThePlatformText()
    {
        // Started only to obtain an address and destroyed at once, so that nothing answers there
        // any more.
        FakeSyncServer* gone = new FakeSyncServer();
        const QString url = gone->baseUrl();
        delete gone;
        // Takes the place of the fixture's settings until the end of this test.
        SyncServerSettings settings(url, "k");
        SyncService service{testDatabase()};
        service.timeouts = quick();
        const QString text = failureOf(service);
        // The wording comes from the platform and may differ, so the test asks only that there is
        // a text, and that it is not the one for a server that did answer.
        QVERIFY2(!text.isEmpty() && text != "(no failure)", qPrintable(text));
        QVERIFY(!text.startsWith("Servidor respondió"));
    }

    // Push and pull are recorded separately. What the server accepted stays marked when the pull
    // after it fails; otherwise the same rows would be sent again on the next run.
    void failedPullAfterPushKeepsPushMarkedAndMarkUnmoved()
    {
        addProduct(company, "p1", "Arroz", 10);
        server().setAnswer("/sync/pull", {503, "{\"error\":\"En mantenimiento.\"}"});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        QCOMPARE(failureOf(service), QStringLiteral("Servidor respondió 503: En mantenimiento."));
        QCOMPARE(queueCount(company), 0);
        QCOMPARE(product("p1").value("synced").toInt(), 1);
        // The failed pull wrote no mark, so the next one asks from the same point again.
        QCOMPARE(pullMark(), qint64(-1));
    }

    void garbagePullAnswerFailsAndKeepsTheMark()
    {
        // A known mark beforehand shows that a failure leaves the old value and does not reset it.
        runTask(testDatabase().setPref("last_pull_c1", "77"));
        server().setAnswer("/sync/pull", {200, "<html>no json</html>"});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        QCOMPARE(failureOf(service), QStringLiteral("El servidor de sincronización envió una respuesta no válida."));
        QCOMPARE(pullMark(), qint64(77));
        // This answer is valid JSON with a usable server_time, but its changes are a text and not
        // a list. The 90 must not be stored either.
        answerPull(server(), Json{{"server_time", 90}, {"changes", "no es lista"}});
        QVERIFY(failureOf(service) != "(no failure)");
        QCOMPARE(pullMark(), qint64(77));
    }

    void pullMarkIsSentAndAdvances_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("since");
        // A null QString stands for "no mark stored"; the test then skips writing the preference.
        QTest::newRow("missing") << QString() << "0";
        QTest::newRow("number") << "12345" << "12345";
        // The stored text must be a whole number from end to end. "12x" is not read as 12: the
        // pull starts from 0, which brings rows again but misses none.
        QTest::newRow("not a number") << "12x" << "0";
        QTest::newRow("fraction") << "12.5" << "0";
    }

    void pullMarkIsSentAndAdvances()
    {
        QFETCH(QString, stored);
        QFETCH(QString, since);
        if (!stored.isNull())
            runTask(testDatabase().setPref("last_pull_c1", stored));
        answerPull(server(), Json{{"server_time", 99999}, {"changes", Json::array()}});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);
        QCOMPARE(QString::fromStdString(server().requests("/sync/pull").at(0).query.at("since")), since);
        // Whatever was stored before, even an unreadable text, is replaced by the server's time.
        QCOMPARE(pullMark(), qint64(99999));
    }

    // The mark is the server's; a fraction of it is taken down, so that the
    // next pull asks again for a change stamped within that unit.
    void aServerTimeWithAFractionIsTakenDown_data()
    {
        QTest::addColumn<double>("serverTime");
        // Rounding to the nearest would turn this row and the next into 100000, and rounding up
        // would do so with all three. Only cutting the fraction gives 99999 each time.
        QTest::newRow("just below the next") << 99999.9;
        QTest::newRow("half") << 99999.5;
        QTest::newRow("just above") << 99999.01;
    }

    void aServerTimeWithAFractionIsTakenDown()
    {
        QFETCH(double, serverTime);
        answerPull(server(), Json{{"server_time", serverTime}, {"changes", Json::array()}});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);
        QCOMPARE(pullMark(), qint64(99999));
    }

    // The mark does move here, from none to 500, and the server still promises more. A page
    // without changes has to end the run all the same, or such a server would keep it asking.
    void moreWithoutAnyChangeEndsTheRun()
    {
        answerPull(server(), Json{{"server_time", 500}, {"changes", Json::array()}, {"more", true}});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);
        QCOMPARE(server().requests("/sync/pull").size(), size_t(1));
        QCOMPARE(pullMark(), qint64(500));
    }

    void missingServerTimeStoresTheLocalTime()
    {
        // There is no server_time in this answer, so the service has to take its own clock for the
        // mark.
        answerPull(server(), Json{{"changes", Json::array({productChange("p9", "Nuevo", 5)})}});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        synchronize(service);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        // The exact moment is not known to the test, so the mark is held between the times read
        // just before and just after the run.
        QVERIFY(pullMark() >= before && pullMark() <= after);
        QCOMPARE(product("p9").value("name").toString(), QStringLiteral("Nuevo"));
    }

    void moreWithoutProgressEndsThePulls()
    {
        // A server that always says "more" with the same page: the second
        // answer moves the mark nowhere and the run ends there, applied.
        answerPull(server(), Json{{"server_time", 77},
                                  {"changes", Json::array({productChange("p7", "Pagina", 5)})},
                                  {"more", true}});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);
        // The first answer takes the mark from none to 77 and is followed by another pull; the
        // second brings 77 again and is the last.
        QCOMPARE(server().requests("/sync/pull").size(), size_t(2));
        QCOMPARE(pullMark(), 77);
        QCOMPARE(product("p7").value("name").toString(), QStringLiteral("Pagina"));
    }

    void missingChangesAppliesNothingAndAdvancesTheMark()
    {
        // Marked as uploaded and kept out of the queue, so that the run has nothing to push and
        // the pull alone decides the outcome.
        addProduct(company, "p1", "Arroz", 10, 1, false);
        answerPull(server(), Json{{"server_time", 4242}, {"other", 1}});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);
        // An answer without "changes" counts as one with no changes, not as a broken one: the mark
        // still advances.
        QCOMPARE(pullMark(), qint64(4242));
        QCOMPARE(product("p1").value("name").toString(), QStringLiteral("Arroz"));
    }

    // Who wins when both sides have the row. A local row not yet uploaded gives way only to a
    // strictly newer change, so equal times keep the local one. A row already uploaded has nothing
    // to lose and takes the server's version even when its time is lower, as with 5000 against 10.
    void mergeRules_data()
    {
        QTest::addColumn<int>("localSynced");
        QTest::addColumn<qint64>("localUpdated");
        QTest::addColumn<qint64>("serverUpdated");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unsynced, server older") << 0 << qint64(1000) << qint64(999) << "Local";
        QTest::newRow("unsynced, server same") << 0 << qint64(1000) << qint64(1000) << "Local";
        QTest::newRow("unsynced, server newer") << 0 << qint64(1000) << qint64(1001) << "Servidor";
        QTest::newRow("uploaded, server older") << 1 << qint64(5000) << qint64(10) << "Servidor";
    }

    void mergeRules()
    {
        QFETCH(int, localSynced);
        QFETCH(qint64, localUpdated);
        QFETCH(qint64, serverUpdated);
        QFETCH(QString, expected);
        // Kept out of the queue even when unsynced: a push before the pull would mark the row as
        // uploaded, and the other rule would then apply.
        addProduct(company, "p1", "Local", localUpdated, localSynced, false);
        answerPull(server(), Json{{"server_time", 50}, {"changes", Json::array({productChange("p1", "Servidor", serverUpdated)})}});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);
        const QVariantMap row = product("p1");
        QCOMPARE(row.value("name").toString(), expected);
        if (expected == "Servidor") {
            // A row taken from the server is already known there, so it counts as synced and is
            // not sent back.
            QCOMPARE(row.value("synced").toInt(), 1);
            QCOMPARE(row.value("updated_at").toLongLong(), serverUpdated);
            // Columns the change did not carry take their defaults.
            QCOMPARE(row.value("sale_price").toDouble(), 0.0);
        } else {
            // The local version stays unsynced: the server does not have it yet.
            QCOMPARE(row.value("synced").toInt(), 0);
        }
        // The mark advances even when the change was passed over for the local row.
        QCOMPARE(pullMark(), qint64(50));
    }

    // A deletion is an ordinary change with deleted set to 1. The row stays in the table with its
    // flag.
    void deletionArrivesAsARow()
    {
        addProduct(company, "p1", "Arroz", 10, 1, false);
        Json change = productChange("p1", "Arroz", 20);
        change["data"]["deleted"] = 1;
        answerPull(server(), Json{{"server_time", 60}, {"changes", Json::array({change})}});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);
        QCOMPARE(product("p1").value("deleted").toInt(), 1);
    }

    // The item names its sale by sale_id, yet stands before it in the answer. The service has to
    // sort the changes by table, so that the sale is there when its item is written.
    void saleItemsAreAppliedAfterSalesWhateverTheirOrder()
    {
        // The data holds no id; the row gets the one beside it. The amounts agree with the sale: 2
        // x 4.5 = 9.0, and 7.63 + 1.37 = 9.0. Neither the product p1 nor the user u1 exists
        // locally, and both rows are taken nevertheless.
        const Json item{{"entity", "sale_items"},
                        {"id", "i1"},
                        {"data",
                         {{"company_id", "c1"}, {"sale_id", "s1"}, {"product_id", "p1"}, {"product_name", "Arroz"},
                          {"quantity", 2}, {"unit_price", 4.5}, {"total", 9.0}, {"updated_at", 7}}}};
        const Json sale{{"entity", "sales"},
                        {"id", "s1"},
                        {"data",
                         {{"company_id", "c1"}, {"user_id", "u1"}, {"series", "NV01"}, {"number", 1}, {"date", 7},
                          {"subtotal", 7.63}, {"tax", 1.37}, {"total", 9.0}, {"updated_at", 7}}}};
        // A table that is not synchronized is passed over and the rest is applied, unlike an
        // unknown column in a known table, which fails the whole pull.
        const Json unknown{{"entity", "secret_table"}, {"id", "z"}, {"data", {{"x", 1}}}};
        answerPull(server(), Json{{"server_time", 70}, {"changes", Json::array({item, unknown, sale})}});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);
        QCOMPARE(scalar("SELECT total FROM sales WHERE id = 's1'").toDouble(), 9.0);
        QCOMPARE(scalar("SELECT sale_id FROM sale_items WHERE id = 'i1'").toString(), QStringLiteral("s1"));
        QCOMPARE(scalar("SELECT synced FROM sale_items WHERE id = 'i1'").toInt(), 1);
    }

    // Each row holds one change that must not be accepted, as JSON text, since a QByteArray column
    // needs no registration with Qt Test. Most start from the same good product and differ from it
    // in one point, so that a failure can only come from that point.
    void misfittingChangeFailsTheWholePull_data()
    {
        QTest::addColumn<QByteArray>("change");
        auto product = [](Json data) {
            return Json{{"entity", "products"}, {"id", "p2"}, {"data", std::move(data)}};
        };
        // Acceptable as it stands: the columns a product cannot do without, tied to the synced
        // company.
        const Json good{{"company_id", "c1"}, {"name", "x"}, {"updated_at", 1}};
        // Copies the good data and sets one key in the copy, adding it or replacing its value; the
        // good data itself stays unchanged for the next row.
        auto with = [&](const char* key, Json value) {
            Json data = good;
            data[key] = std::move(value);
            return product(data);
        };
        auto row = [](const Json& change) { return QByteArray::fromStdString(change.dump()); };
        // Column names cannot be bound as SQL parameters, so a name from the server has to match a
        // column of the table before it gets into a statement.
        QTest::newRow("crafted column") << row(with("name\") VALUES ('a','b'); DROP TABLE products; --", 1));
        QTest::newRow("unknown column") << row(with("color", "rojo"));
        Json numericId = product(good);
        numericId["id"] = 2;
        QTest::newRow("id not text") << row(numericId);
        Json noId = product(good);
        noId.erase("id");
        QTest::newRow("missing id") << row(noId);
        QTest::newRow("data not object") << row(product(Json::array({1, 2})));
        QTest::newRow("value is object") << row(with("name", Json{{"a", 1}}));
        // A flag is expected as a number; true is refused although 1 would be taken.
        QTest::newRow("value is boolean") << row(with("active", true));
        // The name has no default to fall back on. Leaving out sale_price is fine, as mergeRules
        // shows.
        Json noName = good;
        noName.erase("name");
        QTest::newRow("required column missing") << row(product(noName));

        // Rows tied to the synced company.
        QTest::newRow("product of another company") << row(with("company_id", "c2"));
        Json noCompany = good;
        noCompany.erase("company_id");
        QTest::newRow("row without company") << row(product(noCompany));
        QTest::newRow("company id not text") << row(with("company_id", 1));
        // The table is a synchronized one and the row is complete; what rules it out is the
        // company it names.
        QTest::newRow("administrator of another company")
            << row(Json{{"entity", "users"},
                        {"id", "u-intruso"},
                        {"data",
                         {{"company_id", "c2"}, {"name", "Intruso"}, {"username", "intruso"}, {"password_hash", "h"},
                          {"salt", "s"}, {"role", "admin"}, {"updated_at", 1}}}});
        // A company row carries no company_id: its own id tells whether it is the synced company.
        QTest::newRow("another company")
            << row(Json{{"entity", "companies"}, {"id", "c2"}, {"data", {{"name", "Robada"}, {"updated_at", 1}}}});
        // The data claims c1, but the id is that of a row of c2 which the test adds. The change
        // alone looks right; only the row already stored shows whose it is.
        Json takeOver = product(good);
        takeOver["id"] = "p-c2";
        QTest::newRow("takes over a row of another company") << row(takeOver);

        // Values checked against the column's declared type.
        QTest::newRow("text in a real column") << row(with("sale_price", "gratis"));
        QTest::newRow("text in an integer column") << row(with("active", "si"));
        QTest::newRow("number in a text column") << row(with("name", 5));
        // It is the fraction that is refused, not the way of writing:
        // valuesThatFitTheirColumnsAreTaken passes 1.0 to an integer column.
        QTest::newRow("fraction in an integer column") << row(with("updated_at", 1.5));
        // Far beyond 64 bits, where converting a double to an integer is undefined in C++; the
        // range has to be checked first.
        QTest::newRow("integer column out of range") << row(with("deleted", 1e300));
        QTest::newRow("null in a required column") << row(with("name", nullptr));
        // An explicit null is not the same as a missing column: missing takes the default, null is
        // refused.
        QTest::newRow("null in a required column with a default") << row(with("sale_price", nullptr));

        // Texts within the limits of the columns.
        QTest::newRow("name of 20 MB") << row(with("name", std::string(20 * 1000 * 1000, 'x')));
        // One character more than the longest name taken; valuesThatFitTheirColumnsAreTaken covers
        // exactly 200 and, for the description, exactly 1,000.
        QTest::newRow("name above 200 characters") << row(with("name", std::string(201, 'x')));
        QTest::newRow("description above 1,000 characters") << row(with("description", std::string(1001, 'x')));
    }

    // A pull is applied as a whole or not at all. If a part stayed behind, the tables would hold
    // half an answer; if the mark moved, the rest would not be asked for again.
    void misfittingChangeFailsTheWholePull()
    {
        QFETCH(QByteArray, change);
        runTask(testDatabase().setPref("last_pull_c1", "5"));
        addProduct(company, "p1", "Arroz", 10, 1, false);
        addCompany("c2", "Otra empresa");
        // The row that the "takes over" case tries to claim by its id.
        addProduct("c2", "p-c2", "De la otra", 10, 1, false);
        // A good category (applied before products) and a good product
        // update come in the same answer; neither may remain.
        const Json category{{"entity", "categories"},
                            {"id", "cat1"},
                            {"data", {{"company_id", "c1"}, {"name", "Abarrotes"}, {"updated_at", 3}}}};
        // The misfitting change comes last, after two good ones that would have been written by
        // then.
        Json changes = Json::array({category, productChange("p1", "Cambiado", 20), Json::parse(change.toStdString())});
        answerPull(server(), Json{{"server_time", 80}, {"changes", changes}});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        const QString failure = failureOf(service);
        QVERIFY2(failure != "(no failure)", qPrintable(failure));
        QCOMPARE(scalar("SELECT COUNT(*) FROM categories").toInt(), 0);
        QCOMPARE(product("p1").value("name").toString(), QStringLiteral("Arroz"));
        // p1 and p-c2 from above; the p2 of the changes must not have come in.
        QCOMPARE(scalar("SELECT COUNT(*) FROM products").toInt(), 2);
        QCOMPARE(scalar("SELECT company_id || ':' || name FROM products WHERE id = 'p-c2'").toString(),
                 QStringLiteral("c2:De la otra"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM users").toInt(), 0);
        QCOMPARE(scalar("SELECT name FROM companies WHERE id = 'c2'").toString(), QStringLiteral("Otra empresa"));
        // SQLite keeps a value that does not fit a column's declared type as it is, so a text
        // could sit in a real column unnoticed. typeof shows what was really stored.
        QCOMPARE(scalar("SELECT COUNT(*) FROM products WHERE typeof(sale_price) <> 'real' "
                        "OR typeof(active) <> 'integer' OR typeof(name) <> 'text'")
                     .toInt(),
                 0);
        // Still the 5 from the start and not the 80 of the answer.
        QCOMPARE(pullMark(), qint64(5));
    }

    void valuesThatFitTheirColumnsAreTaken()
    {
        // The edges of what is allowed: texts of exactly the maximum length, a whole number for a
        // real column, a 1.0 for an integer column and a null where the column may be empty.
        Json data{{"company_id", "c1"},
                  {"name", std::string(200, 'n')},
                  {"description", std::string(1000, 'd')},
                  {"stock", 3},
                  {"active", 1.0},
                  {"category_id", nullptr},
                  {"updated_at", 20}};
        // A company row is accepted when it is the synced company itself.
        const Json itself{{"entity", "companies"}, {"id", "c1"}, {"data", {{"name", "Mi tienda"}, {"updated_at", 9}}}};
        answerPull(server(), Json{{"server_time", 90},
                                  {"changes", Json::array({Json{{"entity", "products"}, {"id", "p5"}, {"data", data}},
                                                           itself})}});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        synchronize(service);
        // Read in one string: stock became "real", active "integer", and the texts kept 200 and
        // 1000 characters.
        QCOMPARE(scalar("SELECT typeof(stock) || typeof(active) || length(name) || ':' || length(description) "
                        "FROM products WHERE id = 'p5'")
                     .toString(),
                 QStringLiteral("realinteger200:1000"));
        QCOMPARE(scalar("SELECT name FROM companies WHERE id = 'c1'").toString(), QStringLiteral("Mi tienda"));
        QCOMPARE(pullMark(), qint64(90));
    }

    // The API key goes only to the configured origin: a redirect to another
    // host is not followed, for the pull nor for the push.
    void theApiKeyNeverFollowsARedirectToAnotherOrigin()
    {
        // Counts the requests that reach the other host; the last check wants none.
        FakeInvoicingServer other(otherLoopbackHost);
        // A good answer: if the redirect were followed, the run would succeed and store 1 as the
        // mark.
        other.setAnswer(FakeAnswer::json({{"server_time", 1}, {"changes", Json::array()}}));
        FakeSyncServer::Answer away;
        // 307 keeps method and body, so a push that followed it would send the changes as well as
        // the key to the other host.
        away.status = 307;
        away.location = (other.url() + "/sync/pull?company_id=c1&since=0").toStdString();
        server().setAnswer("/sync/pull", away);
        SyncService service{testDatabase()};
        service.timeouts = quick();
        const QString text = QStringLiteral("El servidor redirigió la solicitud a otra dirección; por seguridad no se "
                                            "siguió.");
        // The queue is still empty here, so the run goes past the push and meets the redirect on
        // the pull.
        QCOMPARE(failureOf(service), text);
        QCOMPARE(pullMark(), qint64(-1));

        // With a row in the queue the push comes first and meets its own redirect.
        addProduct(company, "p1", "Arroz", 10);
        away.location = (other.url() + "/sync/push").toStdString();
        server().setAnswer("/sync/push", away);
        QCOMPARE(failureOf(service), text);
        QCOMPARE(queueCount(company), 1);
        QCOMPARE(other.count(), size_t(0));
    }

    void pullAnswersAreBounded()
    {
        runTask(testDatabase().setPref("last_pull_c1", "5"));
        SyncService service{testDatabase()};
        service.timeouts = quick();
        // 400,000 levels: no crash, an answer that is not read.
        const std::string deep = std::string(400000, '[') + std::string(400000, ']');
        const std::string head = "{\"server_time\":9,\"changes\":[";
        // Properly closed and valid JSON, so the depth alone is the reason to refuse it.
        server().setAnswer("/sync/pull", {200, head + deep + "]}"});
        QCOMPARE(failureOf(service), QStringLiteral("El servidor de sincronización envió una respuesta no válida."));
        // Above 64 MiB the answer is not read at all (sent as a type the
        // fake server does not compress, so that it arrives as it is).
        FakeSyncServer::Answer big{200, head + "],\"relleno\":\"" + std::string(65 * 1024 * 1024, 'x') + "\"}"};
        big.contentType = "application/octet-stream";
        // Also valid JSON, but 65 MiB of filler put it above the limit. The text names that limit,
        // so it cannot be taken for a broken answer.
        server().setAnswer("/sync/pull", big);
        QCOMPARE(failureOf(service), QStringLiteral("La respuesta del servidor de sincronización supera el límite de "
                                                    "64 MiB y no se leyó."));
        // Both answers carried server_time 9, and neither got as far as the mark.
        QCOMPARE(pullMark(), qint64(5));
    }

    // The server's own words are flattened and cut; a body that is not its
    // JSON answer is never shown, whatever the status.
    void serverTextsInErrorsAreCutAndOtherBodiesNeverShown()
    {
        server().setAnswer("/sync/pull", {500, nlohmann::json{{"error", "Fallo\n\n" + std::string(5000, 'x')}}.dump()});
        SyncService service{testDatabase()};
        service.timeouts = quick();
        const QString text = failureOf(service);
        // The two line breaks have become a single space, so the error stays on one line.
        QVERIFY2(text.startsWith(QStringLiteral("Servidor respondió 500: Fallo xxx")), qPrintable(text));
        // Of the 5,007 characters sent, exactly 301 are left after the prefix.
        QCOMPARE(text.size(), QStringLiteral("Servidor respondió 500: ").size() + 301);

        // The text expected after the status. The first four bodies have no usable error text
        // (HTML, plain text, nothing, a number where a text belongs), so the wording depends on
        // the status. The last is the server's JSON answer and its own words are shown.
        const struct {
            int status;
            const char* body;
            const char* shown;
        } cases[] = {
            {502, "<html><h1>Bad Gateway</h1></html>", "no disponible por ahora; se reintentará más tarde."},
            {401, "Unauthorized", "no aceptó la clave de este equipo."},
            {413, "", "los cambios enviados superan lo que acepta."},
            {418, "{\"error\": 7}", "respuesta no esperada."},
            {400, "{\"error\":\"Cambio 0: falta la columna id.\"}", "Cambio 0: falta la columna id."},
        };
        for (const auto& c : cases) {
            server().setAnswer("/sync/pull", {c.status, c.body});
            QCOMPARE(failureOf(service),
                     QStringLiteral("Servidor respondió %1: %2").arg(c.status).arg(QString::fromUtf8(c.shown)));
        }
    }

    // The upload sends the version of time 1000 while the user saves one of time 2000. When the
    // answer arrives, marking the row as synced would lose the edit, so the service has to notice
    // that the row changed in between.
    void rowWrittenDuringItsUploadStaysQueuedAndWins()
    {
        addProduct(company, "p1", "Antes", 1000);
        // Holds back the answer long enough for the edit to fall between request and answer.
        server().setDelay("/sync/push", 600);
        SyncService service{testDatabase()};
        service.timeouts = quick();
        Company c;
        c.id = company;
        // Not awaited yet: a QCoro task starts at once and runs to its first wait, and the event
        // loop carries it on from there.
        QCoro::Task<void> running = service.synchronize(c);
        // Lets the event loop run until the request has arrived, and so makes sure that the old
        // version was sent before the edit.
        QTRY_VERIFY(server().received("/sync/push"));
        // The cashier edits the product while the upload is on the way.
        editProduct(company, "p1", "Después", 2000);
        // Takes over the task and waits for the rest of the run, including the pull.
        runTask(std::move(running));

        // The server sent back the older uploaded version; the newer local
        // edit survives and waits for the next push.
        const QVariantMap row = product("p1");
        QCOMPARE(row.value("name").toString(), QStringLiteral("Después"));
        QCOMPARE(row.value("synced").toInt(), 0);
        // The entry made by the edit must not be removed along with the one that was uploaded.
        QCOMPARE(queueCount(company), 1);
        server().setDelay("/sync/push", 0);
        synchronize(service);
        // The second run brought the newer version to the server, and only then is the row marked.
        QCOMPARE(server().row("c1", "products", "p1").value()["name"].get<std::string>(), std::string("Después"));
        QCOMPARE(product("p1").value("synced").toInt(), 1);
    }

    void withoutAServerTheRunRefuses()
    {
        // Empty settings cover those of the fixture for this test, although its server is running.
        SyncServerSettings none{QString(), QString()};
        addProduct(company, "p1", "Arroz", 10);
        SyncService service{testDatabase()};
        QCOMPARE(failureOf(service), QStringLiteral("No hay servidor de sincronización configurado."));
        // No request of any kind: the run refuses before it touches the network or the queue.
        QVERIFY(server().requests().empty());
        QCOMPARE(queueCount(company), 1);
    }

    void plainHttpToAnotherHostIsRefused()
    {
        SyncServerSettings remote("http://sync.example.com", "k");
        SyncService service{testDatabase()};
        service.timeouts = quick();
        // The address alone decides this, so the test does not depend on the host being reachable.
        QCOMPARE(failureOf(service), QStringLiteral("La dirección del servidor de sincronización debe usar https."));
    }

    void serviceNeedsAnOpenDatabase()
    {
        // Closes the database that init opened. The reset in cleanup then finds an empty pointer
        // and does nothing.
        m_db.reset();
        TempDataFolder closed;
        try {
            SyncService service{testDatabase()};
            // Reached only when nothing was thrown; without it the test would pass in that case.
            QFAIL("constructed without a database");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("La base de datos no ha sido inicializada."));
        }
    }
};

// Needs no database or shared server: the address test makes no request, and the health check
// starts a server of its own.
class TestSyncApiClient : public QObject {
    Q_OBJECT

private slots:
    void addressesWithAndWithoutTrailingSlashAgree()
    {
        const SyncApiClient plain("https://sync.example.com/api", "k");
        const SyncApiClient slash("https://sync.example.com/api/", "k");
        QCOMPARE(plain._uri("/health"), slash._uri("/health"));
        QCOMPARE(plain._uri("/health").toString(), QStringLiteral("https://sync.example.com/api/health"));
        // A space and an ampersand in a value have to be escaped as %20 and %26; a bare & would
        // end company_id and begin another parameter.
        const SyncApiClient::Query q{{"company_id", "c 1&x"}, {"since", "12"}};
        QCOMPARE(slash._uri("/sync/pull", q), plain._uri("/sync/pull", q));
        QCOMPARE(plain._uri("/sync/pull", q).toString(QUrl::FullyEncoded),
                 QStringLiteral("https://sync.example.com/api/sync/pull?company_id=c%201%26x&since=12"));
        const auto headers = plain._headers();
        QCOMPARE(headers.size(), 3);
        QCOMPARE(headers[0], (QPair<QByteArray, QByteArray>("Content-Type", "application/json")));
        QCOMPARE(headers[1], (QPair<QByteArray, QByteArray>("x-api-key", "k")));
        // Follows the constant, so a new schema version needs no change here.
        QCOMPARE(headers[2], (QPair<QByteArray, QByteArray>("x-kalmora-schema",
                                                             QByteArray::number(AppDatabase::schemaVersion))));
    }

    // The check answers yes or no: a wrong key, an error status, a late answer and an unusable
    // address all give false and throw nothing.
    void healthCheck()
    {
        FakeSyncServer server;
        const SyncTimeouts t{std::chrono::milliseconds(3000), std::chrono::milliseconds(3000)};
        const SyncTimeouts shortWait{std::chrono::milliseconds(300), std::chrono::milliseconds(300)};
        const QString key = QString::fromStdString(server.apiKey());
        // The slash at the end of the address must not matter here either.
        QVERIFY(runTask(SyncApiClient(server.baseUrl() + "/", key, t).healthCheck()));
        QCOMPARE(server.requests("/health").size(), size_t(1));
        QCOMPARE(server.requests("/health")[0].apiKey, server.apiKey());

        // Comes before the canned answers, while the server still judges the key itself.
        QVERIFY(!runTask(SyncApiClient(server.baseUrl(), "wrong", t).healthCheck()));
        server.setAnswer("/health", {500, "down"});
        QVERIFY(!runTask(SyncApiClient(server.baseUrl(), key, t).healthCheck()));
        // The answer would be a good one, but it comes after 2 s and the client waits 300 ms.
        server.setAnswer("/health", {200, "{}", 2000});
        QVERIFY(!runTask(SyncApiClient(server.baseUrl(), key, shortWait).healthCheck()));
        QVERIFY(!runTask(SyncApiClient("no es una dirección", key, t).healthCheck()));
    }
};

// Written out because the QTEST macros run a single class. The application object comes first, as
// both classes need its event loop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestSyncApiClient client;
        // qExec gives 0 when all tests passed. Joining the results with |= keeps a failure here
        // from being covered by a later success.
        status |= QTest::qExec(&client, argc, argv);
    }
    {
        TestSyncService service;
        status |= QTest::qExec(&service, argc, argv);
    }
    return status;
}

#include "test_sync_service.moc"
