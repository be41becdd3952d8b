/*
 * Checks SyncProvider against a fake server and a test database, which init() builds anew for each
 * test function together with the settings that point at that server. A test constructs a
 * provider, starts a run by syncNow(), runInBackground() or the automatic timer, and then compares
 * what the provider reports (state, error text, pending count, notifications) with what the server
 * received. Delays set on the server hold a run open long enough for a second one to meet it.
 */
#include "data/app_database.h"
#include "state/sync_provider.h"
#include "support/fake_sync_server.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace SyncRows;

namespace {

const QString companyId = QStringLiteral("c1");

Company company()
{
    Company c;
    c.id = companyId;
    c.name = QStringLiteral("Bodega");
    return c;
}

SyncTimeouts quick()
{
    return SyncTimeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(15000)};
}

// The states a provider went through, one per notification.
struct StateLog {
    explicit StateLog(SyncProvider& p)
    {
        // The lambda keeps the address of this log, so the log must stay where it was built and
        // outlive the last notification. With the provider as context, the connection ends when
        // the provider does.
        QObject::connect(&p, &SyncProvider::changed, &p, [this, &p]() { states << p.state(); });
    }
    QList<SyncState> states;
};

} // namespace

class TestSyncProvider : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OpenDatabase> m_db;
    std::unique_ptr<FakeSyncServer> m_server;
    std::unique_ptr<SyncServerSettings> m_settings;

private slots:
    void init()
    {
        m_db = std::make_unique<OpenDatabase>();
        m_server = std::make_unique<FakeSyncServer>();
        m_settings = std::make_unique<SyncServerSettings>(*m_server);
        addCompany(companyId);
    }

    void cleanup()
    {
        // Reverse order of init(): the settings were made from the server, so they go before it.
        m_settings.reset();
        m_server.reset();
        m_db.reset();
    }

    void needsAnOpenDatabase()
    {
        // init() has already opened a database. It must be closed first, or the construction below
        // would succeed and reach QFAIL.
        m_db.reset();
        TempDataFolder closed;
        try {
            SyncProvider provider{testDatabase()};
            QFAIL("constructed without a database");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("La base de datos no ha sido inicializada."));
        }
    }

    void startsIdleWithNothingCounted()
    {
        SyncProvider provider{testDatabase()};
        QCOMPARE(provider.state(), SyncState::idle);
        QVERIFY(!provider.lastError());
        QVERIFY(!provider.lastSync());
        QCOMPARE(provider.pending(), 0);
        QVERIFY(!provider.autoTimer());
    }

    void refreshPendingCountsTheCompanysQueue()
    {
        addProduct(companyId, "p1", "Arroz", 10);
        addProduct(companyId, "p2", "Azucar", 10);
        // The second company's product is in the same queue table but must stay out of the count:
        // three products are added and 2 are expected.
        addCompany("c2");
        addProduct("c2", "p3", "Otro", 10);
        SyncProvider provider{testDatabase()};
        QSignalSpy spy(&provider, &SyncProvider::changed);
        runTask(provider.refreshPending(companyId));
        QCOMPARE(provider.pending(), 2);
        QCOMPARE(spy.count(), 1);
    }

    void successfulRunRecountsAndStampsTheTime()
    {
        addProduct(companyId, "p1", "Arroz", 10);
        SyncProvider provider{testDatabase()};
        provider.service().timeouts = quick();
        // Counted before the log is attached, because refreshPending() notifies too and the log
        // must hold exactly syncing and success.
        runTask(provider.refreshPending(companyId));
        QCOMPARE(provider.pending(), 1);
        StateLog log(provider);
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(runTask(provider.syncNow(company())));
        QCOMPARE(provider.state(), SyncState::success);
        QCOMPARE(provider.pending(), 0);
        // A stamp up to one millisecond earlier than the time taken before the run still passes.
        QVERIFY(provider.lastSync() && *provider.lastSync() >= before.addMSecs(-1));
        QVERIFY(!provider.lastError());
        QCOMPARE(log.states, (QList<SyncState>{SyncState::syncing, SyncState::success}));
        QCOMPARE(m_server->requests("/sync/push").size(), size_t(1));
    }

    void failedRunKeepsItsTextUntilTheNextRun()
    {
        addProduct(companyId, "p1", "Arroz", 10);
        m_server->setAnswer("/sync/push", {500, "boom"});
        SyncProvider provider{testDatabase()};
        provider.service().timeouts = quick();
        StateLog log(provider);
        QVERIFY(!runTask(provider.syncNow(company())));
        QCOMPARE(provider.state(), SyncState::error);
        // The text carries the status code, 500, but not the body "boom" that the server sent with
        // it.
        QCOMPARE(provider.lastError().value_or(""),
                 QStringLiteral("Servidor respondió 500: no disponible por ahora; se reintentará más tarde."));
        // Not recounted after a failure.
        QCOMPARE(provider.pending(), 0);
        QVERIFY(!provider.lastSync());
        QCOMPARE(log.states, (QList<SyncState>{SyncState::syncing, SyncState::error}));

        // The next run clears the error as it starts.
        m_server->clearAnswer("/sync/push");
        m_server->setDelay("/sync/pull", 300);
        // A QCoro task starts at once and runs to its first suspension before the call returns.
        // The state is therefore already syncing, and the old error gone, with no turn of the
        // event loop in between.
        QCoro::Task<bool> next = provider.syncNow(company());
        QCOMPARE(provider.state(), SyncState::syncing);
        QVERIFY(!provider.lastError());
        QVERIFY(runTask(std::move(next)));
        QCOMPARE(provider.state(), SyncState::success);
    }

    void secondRunIsRefusedWhileOneRuns()
    {
        // Keeps the first run waiting for its pull while the second is asked for.
        m_server->setDelay("/sync/pull", 400);
        SyncProvider provider{testDatabase()};
        provider.service().timeouts = quick();
        QCoro::Task<bool> first = provider.syncNow(company());
        QCOMPARE(provider.state(), SyncState::syncing);
        // Attached after the first run has announced syncing, so a count of 0 means that the
        // refused call notified nothing.
        QSignalSpy spy(&provider, &SyncProvider::changed);
        QVERIFY(!runTask(provider.syncNow(company())));
        QCOMPARE(spy.count(), 0);
        QVERIFY(runTask(std::move(first)));
        QCOMPARE(m_server->requests("/sync/pull").size(), size_t(1));
    }

    void withoutAServerManualRunsSayItAndAutomaticOnesDoNothing()
    {
        SyncServerSettings none{QString(), QString()};
        SyncProvider provider{testDatabase()};
        provider.setAutoInterval(std::chrono::milliseconds(20));
        QSignalSpy spy(&provider, &SyncProvider::changed);
        // This call creates the timer. autoTimer() is null before it, so the spy on its ticks can
        // only be attached afterwards.
        provider.configureAuto(company());
        // Several ticks of the automatic timer, and a background run, have
        // come and gone: none of them did anything.
        QSignalSpy ticks(provider.autoTimer(), &QTimer::timeout);
        provider.runInBackground(companyId);
        QTRY_VERIFY(ticks.count() >= 3);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(provider.state(), SyncState::idle);

        QVERIFY(!runTask(provider.syncNow(company())));
        QCOMPARE(provider.state(), SyncState::error);
        QCOMPARE(provider.lastError().value_or(""), QStringLiteral("No hay servidor de sincronización configurado."));
        // The server from init() is still listening, so an empty list shows that neither the ticks
        // nor the manual run reached it.
        QVERIFY(m_server->requests().empty());
    }

    void configureAutoKeepsOneTimerThatRuns()
    {
        SyncProvider provider{testDatabase()};
        QCOMPARE(SyncProvider::defaultAutoInterval, std::chrono::milliseconds(300'000));
        provider.configureAuto(company());
        QCOMPARE(provider.autoTimer()->interval(), 300'000);
        QVERIFY(provider.autoTimer()->isActive());

        provider.service().timeouts = quick();
        provider.setAutoInterval(std::chrono::milliseconds(50));
        // Configuring again must not leave the earlier timer behind. A leftover one would show as
        // a second QTimer child and would go on starting runs at the old interval.
        provider.configureAuto(company());
        QCOMPARE(provider.findChildren<QTimer*>().size(), 1);
        QCOMPARE(provider.autoTimer()->interval(), 50);
        // Nothing runs at once: the first run comes one interval later.
        QCOMPARE(provider.state(), SyncState::idle);
        // A run started by the timer shows its state, unlike one from runInBackground(), which
        // leaves the provider idle when it succeeds.
        QTRY_COMPARE_WITH_TIMEOUT(provider.state(), SyncState::success, 20000);
        QVERIFY(m_server->received("/sync/pull"));

        provider.dispose();
        QVERIFY(!provider.autoTimer());
        // Checked without going back to the event loop, so dispose() has to remove the timer
        // before it returns; one merely given to deleteLater() would still be found here.
        QVERIFY(provider.findChildren<QTimer*>().isEmpty());
    }

    void timerTickDuringAManualRunDoesNothing()
    {
        m_server->setDelay("/sync/pull", 500);
        SyncProvider provider{testDatabase()};
        provider.service().timeouts = quick();
        // With the pull held for 500 ms, a 30 ms interval puts about 16 ticks inside the manual
        // run.
        provider.setAutoInterval(std::chrono::milliseconds(30));
        QCoro::Task<bool> manual = provider.syncNow(company());
        provider.configureAuto(company());
        QVERIFY(runTask(std::move(manual)));
        // Stops the timer as soon as the manual run ends. A later tick would be free to start a
        // run of its own and add a second pull to the count below.
        provider.dispose();
        QCOMPARE(m_server->requests("/sync/pull").size(), size_t(1));
    }

    void backgroundRunIsQuietUnlessItFails()
    {
        addProduct(companyId, "p1", "Arroz", 10);
        SyncProvider provider{testDatabase()};
        provider.service().timeouts = quick();
        QSignalSpy spy(&provider, &SyncProvider::changed);
        provider.runInBackground(companyId);
        QTRY_COMPARE_WITH_TIMEOUT(queueCount(companyId), 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_server->received("/sync/pull"), 20000);
        // The server notes the pull before the run has dealt with its answer, so the state is only
        // final once backgroundRunning() turns false.
        QTRY_VERIFY_WITH_TIMEOUT(!provider.backgroundRunning(), 20000);
        QCOMPARE(provider.state(), SyncState::idle);

        QCOMPARE(spy.count(), 0);

        // A failing one is shown: state error with its text, and a notice.
        m_server->setAnswer("/sync/pull", {500, "boom"});
        // Forgets the pull of the first run, which would otherwise satisfy the check on the
        // failing one.
        m_server->clearRequests();
        provider.runInBackground(companyId);
        // True as soon as the call returns, so the wait below cannot pass before the run has
        // begun.
        QVERIFY(provider.backgroundRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!provider.backgroundRunning(), 20000);
        QVERIFY(m_server->received("/sync/pull"));
        QCOMPARE(provider.state(), SyncState::error);
        QVERIFY(provider.lastError().has_value() && !provider.lastError()->isEmpty());
        // One notification only: the error is announced, but no syncing state before it.
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSyncProvider)
#include "test_sync_provider.moc"
