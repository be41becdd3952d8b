// A second computer joining a company with a code, against the real server:
// the program's own SyncService, DeviceApi and JoinService, each computer on
// a data folder of its own.

#include "server_fixture.h"
#include "server_schema.h"

#include "data/app_database.h"
#include "services/sync/device_api.h"
#include "services/sync/device_credentials.h"
#include "services/sync/join_service.h"
#include "services/sync/sync_service.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace SyncRows;

namespace {

// The tests share one PostgreSQL, emptied before each of them, and start servers of their own on
// it. The local database object and the environment are global to the process: server() publishes
// the URL, useComputer() the data folder, and every local read or sync acts on the folder opened
// last. A server must therefore be started before openShop(), whose sync enrols the company. From
// there a test usually asks for a code with the first computer's key, changes folder, joins, and
// compares rows on both sides.
const QString company = QStringLiteral("c-join");
// Reaches the server through a file and the program through the environment; the two must agree
// for a company to be enrolled.
const QByteArray secret = "join-test-enrolment-secret-42";
const SyncTimeouts quick{std::chrono::milliseconds(3000), std::chrono::milliseconds(20000)};

void useComputer(const QTemporaryDir& folder)
{
    runTask(testDatabase().close());
    // Changed between closing and opening, so no database is open while the variable names another
    // folder.
    qputenv("KALMORA_DATA_DIR", folder.path().toUtf8());
    runTask(testDatabase().initAt(folder.path()));
}

void runSync()
{
    SyncService service{testDatabase()};
    service.timeouts = quick;
    runTask(service.synchronizeCompany(company));
}

// Gives the text of an E, an empty string when nothing is thrown, and "other: " before the text of
// a different exception, so that a check on how the message starts fails for the wrong type.
template <typename E>
QString failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const E& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + errorText(e);
    }
    return {};
}

// Row and queue entry are stored together or not at all, and the sync afterwards sends what was
// queued.
void write(const QString& table, const QString& id, const QString& sql, const QVariantList& args = {})
{
    auto work = [=](SqlExecutor& ex) {
        ex.exec(sql, args);
        AppDatabase::enqueueSync(ex, company, table, id);
    };
    runTask(testDatabase().transaction(std::move(work)));
}

// The first computer's shop: the company and some products, synchronised
// (which enrols the company).
void openShop(int products)
{
    // The company counts as a change too: openShop(12) sends 13 rows and openShop(39) sends 40.
    write("companies", company, "INSERT INTO companies (id, name, updated_at) VALUES (?, 'Bodega Sur', 100)", {company});
    for (int i = 0; i < products; ++i) {
        const QString id = QStringLiteral("p-%1").arg(i);
        write("products", id, "INSERT INTO products (id, company_id, name, sale_price, updated_at) VALUES (?, ?, ?, 1, 100)",
              {id, company, QStringLiteral("Producto %1").arg(i)});
    }
    runSync();
}

// A preference that was never set reads the same as an empty one.
QString pref(const QString& key)
{
    return runTask(testDatabase().getPref(key)).value_or(QString());
}

int rows(const QString& table)
{
    // A table name cannot be bound as a parameter, so it is joined into the text.
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

} // namespace

class TestServerJoin : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPostgres> m_db;
    QTemporaryDir m_dir;
    QString m_secretFile;

    // Each call points the environment at the newest server, so later syncs go there. The caller
    // owns the process and can kill it in the middle of a test.
    std::unique_ptr<ServerProcess> server(QStringList args = {})
    {
        auto s = std::make_unique<ServerProcess>(*m_db, args + QStringList{"--enrol-secret-file", m_secretFile});
        qputenv("KALMORA_SYNC_URL", s->url().toUtf8());
        return s;
    }

    long long serverCount(const char* sql)
    {
        return m_db->connect()->exec(sql).integer(0, 0);
    }

private slots:
    void initTestCase()
    {
        try {
            m_db = std::make_unique<TempPostgres>();
            // Done here because init() empties these tables before the first server has started.
            ServerSchema::upgrade(*m_db->connect());
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        m_secretFile = m_dir.filePath("secret");
        QFile f(m_secretFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(secret);
        // Closing writes out the buffered bytes before a server reads the file.
        f.close();
        qputenv("KALMORA_SYNC_ENROL_SECRET", secret);
        // A key left in the caller's environment must not take part in these tests.
        qunsetenv("KALMORA_SYNC_API_KEY");
    }

    void init()
    {
        auto conn = m_db->connect();
        // Runs before every test, so the series start again at NV01. One statement for all tables,
        // since PostgreSQL refuses to truncate a table that another one left out refers to.
        conn->exec("TRUNCATE changes, company_marks, stock_bases, join_codes, enrolments, device_series, devices, "
                   "api_key_companies, api_keys");
    }

    void secondComputerJoinsWithACodeAndBothSync()
    {
        auto s = server();
        QTemporaryDir first, second;
        useComputer(first);
        openShop(12);
        QCOMPARE(pref(DeviceCredentials::seriesPref(company)), QStringLiteral("NV01"));
        const QString key = runTask(DeviceCredentials::key(testDatabase(), company));
        QVERIFY(QRegularExpression("^[0-9a-f]{48}$").match(key).hasMatch());
        // Kept only in its protected form.
        QVERIFY(!pref(DeviceCredentials::keyPref(company)).contains(key));
        const JoinCode code = runTask(DeviceApi(s->url(), key, quick).createJoinCode(company));
        QCOMPARE(code.code.size(), 8);

        useComputer(second);
        JoinService join{testDatabase()};
        join.timeouts = quick;
        QList<QPair<qint64, qint64>> steps;
        auto progress = [&steps](qint64 received, qint64 total) { steps.append({received, total}); };
        // The code is given in lower case on purpose: typing it that way must work.
        const QString joined = runTask(join.join(s->url(), code.code.toLower(), progress));
        QCOMPARE(joined, company);
        QCOMPARE(rows("companies"), 1);
        QCOMPARE(rows("products"), 12);
        // Twelve products and the company itself.
        QCOMPARE(steps.last(), (QPair<qint64, qint64>(13, 13)));
        QCOMPARE(pref(DeviceCredentials::seriesPref(company)), QStringLiteral("NV02"));
        QVERIFY(!runTask(JoinService::pending(testDatabase())));

        // Its own key works: a product made here reaches the first computer.
        write("products", "p-b", "INSERT INTO products (id, company_id, name, sale_price, updated_at) "
                                 "VALUES ('p-b', ?, 'De la caja 2', 1, 200)", {company});
        runSync();
        // The order matters: the second computer has pushed before the first one pulls.
        useComputer(first);
        runSync();
        QCOMPARE(rows("products"), 13);
        QCOMPARE(serverCount("SELECT count(*) FROM devices"), 2LL);
    }

    void refusedCodesAndAnUnreachableServerLeaveNothing()
    {
        auto s = server();
        QTemporaryDir first, second;
        useComputer(first);
        openShop(2);
        const DeviceApi api(s->url(), runTask(DeviceCredentials::key(testDatabase(), company)), quick);
        const QString used = runTask(api.createJoinCode(company)).code;
        // Spends the code through the bare API, without touching a local database.
        QVERIFY(!runTask(DeviceApi(s->url(), QString(), quick).join(used, "otra")).key.isEmpty());
        const QString expired = runTask(api.createJoinCode(company)).code;
        // The spent code has its used_at set, so only the second one is moved into the past, which
        // saves waiting for it to expire.
        m_db->connect()->exec("UPDATE join_codes SET expires_at = now() - interval '1 second' WHERE used_at IS NULL");
        // Counted after the one join that succeeded; the refused ones must not add to it.
        const long long devices = serverCount("SELECT count(*) FROM devices");

        useComputer(second);
        JoinService join{testDatabase()};
        join.timeouts = quick;
        struct Case {
            // The third code has the right length but was never issued; the last has five
            // characters instead of eight.
            QString code, reason;
        } cases[] = {{used, "used"}, {expired, "expired"}, {"ZZZZ2222", "wrong"}, {"0O1IL", "wrong"}};
        for (const Case& c : cases) {
            // Empty again for each case, so a join that goes through fails the comparison.
            QString reason;
            try {
                runTask(join.join(s->url(), c.code, {}));
            } catch (const JoinRefusedError& e) {
                reason = e.reason();
                QVERIFY(e.text().contains(QStringLiteral("Agregar equipo")));
            }
            QCOMPARE(reason, c.reason);
        }
        const QString down = failureOf<TransportError>([&] { runTask(join.join("http://127.0.0.1:9", used, {})); });
        QVERIFY2(down.startsWith(QStringLiteral("No se pudo conectar con el servidor")), qPrintable(down));

        QCOMPARE(rows("companies"), 0);
        QCOMPARE(rows("products"), 0);
        // Keys with an empty value may remain; what must not is a stored credential, a started
        // join or a pull mark.
        QCOMPARE(scalar("SELECT COUNT(*) FROM local_prefs WHERE value <> '' AND (key LIKE 'device_%' "
                        "OR key LIKE 'join_%' OR key LIKE 'last_pull_%')").toInt(), 0);
        QVERIFY(!runTask(JoinService::pending(testDatabase())));
        QCOMPARE(serverCount("SELECT count(*) FROM devices"), devices);
    }

    void aPullCutHalfwayIsCompletedByTheNextTry()
    {
        // Small pages make the pull long enough to be cut: 40 changes come in four pages of ten.
        auto s = server({"--max-changes", "10"});
        QTemporaryDir first, second;
        useComputer(first);
        openShop(39);
        const QString code = runTask(DeviceApi(s->url(), runTask(DeviceCredentials::key(testDatabase(), company)), quick)
                                         .createJoinCode(company)).code;

        useComputer(second);
        JoinService join{testDatabase()};
        join.timeouts = quick;
        // The server dies once the first page has come.
        auto cut = [&s](qint64 received, qint64) {
            // Killing it from the progress callback places the cut between two pages, so the
            // request for the next one fails.
            if (received >= 10)
                s->kill();
        };
        const QString failure = failureOf<TransportError>([&] { runTask(join.join(s->url(), code, cut)); });
        QVERIFY2(failure.startsWith(QStringLiteral("No se pudo conectar")), qPrintable(failure));
        // The page already received does not show in the tables; only the pending join is
        // remembered.
        QCOMPARE(rows("companies"), 0);
        QCOMPARE(rows("products"), 0);
        QVERIFY(runTask(JoinService::pending(testDatabase())));

        auto again = server({"--max-changes", "10"});
        // Takes no code: the join goes on from what was stored, at the new server's address.
        QCOMPARE(runTask(join.resume(again->url(), {})), company);
        QCOMPARE(rows("companies"), 1);
        QCOMPARE(rows("products"), 39);
        // Equal to the row count above, so a page fetched twice has doubled nothing.
        QCOMPARE(scalar("SELECT COUNT(DISTINCT id) FROM products").toInt(), 39);
        QVERIFY(!runTask(JoinService::pending(testDatabase())));
        runSync();
        QCOMPARE(rows("products"), 39);
    }

    void aRevokedComputerStopsSyncingAndKeepsItsData()
    {
        auto s = server();
        QTemporaryDir first, second;
        useComputer(first);
        openShop(3);
        const DeviceApi owner(s->url(), runTask(DeviceCredentials::key(testDatabase(), company)), quick);
        const QString code = runTask(owner.createJoinCode(company)).code;
        useComputer(second);
        JoinService join{testDatabase()};
        join.timeouts = quick;
        runTask(join.join(s->url(), code, {}));
        useComputer(first);
        const QList<DeviceInfo> devices = runTask(owner.devices(company));
        QCOMPARE(devices.size(), 2);
        // "current" is relative to the key that asks, here the first computer's.
        QVERIFY(devices[0].current && !devices[1].current);
        QCOMPARE(devices[1].receiptSeries, QStringLiteral("NV02"));
        QVERIFY(devices[1].lastSync);
        runTask(owner.revoke(company, devices[1].id));

        useComputer(second);
        const QString message = failureOf<DeviceRevokedError>(runSync);
        QVERIFY2(message.startsWith(QStringLiteral("Este equipo fue retirado de la empresa")), qPrintable(message));
        // Later runs stop at once, without asking the server.
        s->kill();
        QCOMPARE(failureOf<DeviceRevokedError>(runSync), message);
        QCOMPARE(rows("products"), 3);
    }

    void claimingASeriesHeldByAnotherComputerIsRefused()
    {
        auto s = server();
        QTemporaryDir first, second;
        useComputer(first);
        openShop(1);
        const DeviceApi owner(s->url(), runTask(DeviceCredentials::key(testDatabase(), company)), quick);
        // The second device exists only as a key from the API; no folder is opened for it.
        const DeviceAdmission till = runTask(DeviceApi(s->url(), QString(), quick)
                                                 .join(runTask(owner.createJoinCode(company)).code, "Caja 2"));
        const DeviceApi other(s->url(), till.key, quick);
        QVERIFY(!failureOf<SeriesTakenError>([&] { runTask(other.claimSeries(company, "NV01")); }).isEmpty());
        // The leading space and the lower case are normalised before the series is claimed.
        QCOMPARE(runTask(other.claimSeries(company, " nv07")), QStringLiteral("NV07"));
        // The claim the settings make before saving a series: this computer's own key.
        runTask(DeviceCredentials::store(testDatabase(), company, till.key, "NV07"));
        QVERIFY(!failureOf<SeriesTakenError>([&] { runTask(claimSeriesOnServer(testDatabase(), company, "NV01")); }).isEmpty());
        runTask(claimSeriesOnServer(testDatabase(), company, "NV09"));
        s->kill();
        QVERIFY(failureOf<TransportError>([&] { runTask(claimSeriesOnServer(testDatabase(), company, "NV10")); })
                    .startsWith(QStringLiteral("No se pudo consultar")));
    }

    void cleanupTestCase()
    {
        // The last test leaves the local database open.
        runTask(testDatabase().close());
        m_db.reset();
    }
};

QTEST_GUILESS_MAIN(TestServerJoin)
#include "test_server_join.moc"
