/*
 * Drives the real sync tab against a fake server in the same process and reads back what a user
 * sees: label texts, button states, icon names and snacks. Each test builds its own Fixture, which
 * signs in, waits for the auth provider, then creates the sync provider and finally the tab on top
 * of both. A test first sets the fake server's answer or delay, then clicks, then waits for the
 * visible result. Checks right after a click cover the running state, and the QTRY checks cover
 * the end of the run.
 */
#include "services/net/network_access.h"
#include "core/dates.h"
#include "state/auth_provider.h"
#include "state/sync_provider.h"
#include "support/fake_sync_server.h"
#include "support/seeded_database.h"
#include "support/sync_fixture.h"
#include "ui/root/kalmora_app.h"
#include "ui/settings/sync_tab.h"
#include "ui/widgets/snack.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>
#include <nlohmann/json.hpp>

using namespace SyncRows;

namespace {

// A signed-in administrator with the tab shown in its own window.
struct Fixture {
    // Declaration order matters: the settings are made from the server, so the server comes before
    // them and outlives them.
    SeededDatabase db;
    FakeSyncServer server;
    SyncServerSettings settings{server};
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<SyncProvider> sync;
    std::unique_ptr<SyncTab> tab;

    Fixture()
    {
        // Sign in before the AuthProvider is created, because the checks below expect it to find a
        // company once it has loaded.
        db.signIn(SeededDatabase::Role::Admin);
        auth = std::make_unique<AuthProvider>(testDatabase());
        QTRY_VERIFY(!auth->loading());
        QVERIFY(auth->company());
        sync = std::make_unique<SyncProvider>(testDatabase());
        // The 300 and 400 ms delays used by the tests stay below both of these limits, so a
        // delayed answer still counts as an answer.
        sync->service().timeouts = SyncTimeouts{std::chrono::milliseconds(1000), std::chrono::milliseconds(3000)};
        tab = std::make_unique<SyncTab>(*auth, *sync);
        tab->resize(760, 420);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    }

    ~Fixture()
    {
        // The tab was built on both providers, so it goes first. All three are gone before the
        // settings, the server and the database are destroyed.
        tab.reset();
        sync.reset();
        auth.reset();
    }

    // Looks the label up on each call, so a QTRY check that repeats this expression sees the text
    // change.
    QString status() const { return tab->findChild<QLabel*>("syncStatusText")->text(); }
    QPushButton* button(const char* name) const { return tab->findChild<QPushButton*>(name); }
    // Text and kind in one string: an error snack gets " (error)" appended, so a single comparison
    // also proves whether it was shown as an error. Empty when no snack is up.
    QString snack() const
    {
        Snack* s = Snack::current(tab.get());
        return s ? s->text() + (s->isError() ? " (error)" : "") : QString();
    }
};

} // namespace

class TestSyncTab : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { KalmoraApp::configure(); }

    void showsTheExplanationAndThePendingCount()
    {
        Fixture f;
        QCOMPARE(f.tab->findChild<QLabel*>("syncExplanation")->text(),
                 QStringLiteral("La app funciona 100% sin internet. Los cambios locales se suben automáticamente a "
                                "nuestro servidor cada 5 minutos, y se comparten con las demás computadoras de esta "
                                "empresa según su sucursal."));
        QCOMPARE(f.status(), QStringLiteral("0 cambios pendientes de subir"));
        QCOMPARE(f.tab->statusIconName(), QStringLiteral("cloud_queue"));
        QCOMPARE(f.button("syncTestButton")->text(), QStringLiteral("Probar conexión"));
        QCOMPARE(f.button("syncNowButton")->text(), QStringLiteral("Sincronizar ahora"));
        QVERIFY(f.button("syncNowButton")->isEnabled());

        addProduct(SeededDatabase::companyId, "p-new", "Nuevo", 10);
        // The label follows the provider's count, which is refreshed here by hand. The result is
        // also the singular form, "1 cambio" against "0 cambios" above.
        runTask(f.sync->refreshPending(SeededDatabase::companyId));
        QCOMPARE(f.status(), QStringLiteral("1 cambio pendiente de subir"));

        // Saves a picture only on request; the variable's value is the path of the image file.
        if (qEnvironmentVariableIsSet("KALMORA_SYNC_TAB_SHOT"))
            f.tab->grab().save(qEnvironmentVariable("KALMORA_SYNC_TAB_SHOT"));
    }

    // Without a server the tab promises no upload: it says the changes stay
    // on this computer, and the count says where they are.
    void withoutAServerTheChangesStayHere()
    {
        Fixture f;
        // Declared after the fixture, so it replaces the fixture's server settings and is undone
        // before them.
        const SyncServerSettings none{QString(), QString()};
        addProduct(SeededDatabase::companyId, "p-new", "Nuevo", 10);
        runTask(f.sync->refreshPending(SeededDatabase::companyId));
        // A second tab, because the fixture's own one was built while the fake server was still
        // configured.
        SyncTab tab(*f.auth, *f.sync);
        const QString explanation = tab.findChild<QLabel*>("syncExplanation")->text();
        QVERIFY2(!explanation.contains(QStringLiteral("automáticamente")), qPrintable(explanation));
        QVERIFY(explanation.contains(QStringLiteral("no tiene un servidor de sincronización configurado")));
        QCOMPARE(tab.findChild<QLabel*>("syncStatusText")->text(), QStringLiteral("1 cambio guardado solo en este equipo"));
    }

    void manualRunShowsProgressThenTheTime()
    {
        Fixture f;
        addProduct(SeededDatabase::companyId, "p-new", "Nuevo", 10);
        // Holds the run open for 400 ms, so that the checks after the click meet it while it is
        // still going.
        f.server.setDelay("/sync/push", 400);
        QTest::mouseClick(f.button("syncNowButton"), Qt::LeftButton);
        // Checked without waiting: the click itself must switch the state and disable the button,
        // or a second click could get in.
        QCOMPARE(f.sync->state(), SyncState::syncing);
        QVERIFY(!f.button("syncNowButton")->isEnabled());
        QCOMPARE(f.tab->statusIconName(), QStringLiteral("sync"));
        // Still 0 although a product was just added, since nothing has refreshed the count yet.
        QCOMPARE(f.status(), QStringLiteral("0 cambios pendientes de subir"));

        // The snack is the signal that the run is over. What follows is checked at once, so state,
        // button, icon and time must be in place when it appears.
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("Sincronización completada"), 20000);
        QCOMPARE(f.sync->state(), SyncState::success);
        QVERIFY(f.button("syncNowButton")->isEnabled());
        QCOMPARE(f.tab->statusIconName(), QStringLiteral("cloud_done"));
        QCOMPARE(f.status(), QStringLiteral("Última sincronización: ") + Dates::full(*f.sync->lastSync()));
        QCOMPARE(queueCount(SeededDatabase::companyId), 0);
    }

    void failedRunShowsTheError()
    {
        Fixture f;
        // "boom" is not JSON, so the status shows the fixed sentence for a 500 and not the body.
        f.server.setAnswer("/sync/pull", {500, "boom"});
        QTest::mouseClick(f.button("syncNowButton"), Qt::LeftButton);
        QTRY_COMPARE(f.sync->state(), SyncState::error);
        QCOMPARE(f.status(),
                 QStringLiteral("Error: Servidor respondió 500: no disponible por ahora; se reintentará más tarde."));
        QCOMPARE(f.tab->statusIconName(), QStringLiteral("sync_problem"));
        QTRY_COMPARE(f.snack(), QStringLiteral("Falló la sincronización (error)"));

        if (qEnvironmentVariableIsSet("KALMORA_SYNC_TAB_ERROR_SHOT"))
            f.tab->grab().save(qEnvironmentVariable("KALMORA_SYNC_TAB_ERROR_SHOT"));
    }

    // A server's words (the "error" of its JSON answer) are shown as they
    // are written, never as rich text, and cut to a few lines; a page of
    // another kind (a proxy's HTML) is never shown at all.
    void serverTextIsShownPlainAndCut()
    {
        Fixture f;
        // The tag and its space are 21 characters, so the message has 5021. With the 31 characters
        // of "Error: Servidor respondió 500: " an uncut status would have 5052, far over the 410
        // allowed below.
        const std::string words = "<b>Mantenimiento</b> " + std::string(5000, 'x');
        f.server.setAnswer("/sync/pull", {500, nlohmann::json{{"error", words}}.dump()});
        QTest::mouseClick(f.button("syncNowButton"), Qt::LeftButton);
        QTRY_COMPARE(f.sync->state(), SyncState::error);
        auto* label = f.tab->findChild<QLabel*>("syncStatusText");
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(f.status().startsWith(QStringLiteral("Error: Servidor respondió 500: <b>Mantenimiento</b> xx")));
        QVERIFY2(f.status().size() <= 410, qPrintable(QString::number(f.status().size())));
        // The ellipsis character shows that the text was shortened.
        QVERIFY(f.status().endsWith(QChar(0x2026)));

        const std::string page = "<html><body><h1>503 Service Unavailable</h1>No server is available</body></html>";
        f.server.setAnswer("/sync/pull", {503, page});
        QTest::mouseClick(f.button("syncNowButton"), Qt::LeftButton);
        // Waits for the text and not the state, because the first run already ended in the error
        // state; only the 503 tells the two apart.
        QTRY_COMPARE(f.status(),
                     QStringLiteral("Error: Servidor respondió 503: no disponible por ahora; se reintentará más tarde."));
        QTRY_COMPARE(f.snack(), QStringLiteral("Falló la sincronización (error)"));
    }

    void withoutAServerTheManualRunSaysSo()
    {
        Fixture f;
        // Set after the tab exists, so this passes only if the run looks up the server when it
        // starts.
        SyncServerSettings none{QString(), QString()};
        QTest::mouseClick(f.button("syncNowButton"), Qt::LeftButton);
        QTRY_COMPARE(f.status(), QStringLiteral("Error: No hay servidor de sincronización configurado."));
        QTRY_COMPARE(f.snack(), QStringLiteral("Falló la sincronización (error)"));
    }

    void connectionTest()
    {
        Fixture f;
        // Leaves 300 ms in which the button can be seen disabled with its "Probando..." text.
        f.server.setDelay("/health", 300);
        QPushButton* test = f.button("syncTestButton");
        QTest::mouseClick(test, Qt::LeftButton);
        QVERIFY(f.tab->testing());
        QCOMPARE(test->text(), QStringLiteral("Probando..."));
        QVERIFY(!test->isEnabled());
        QTRY_COMPARE(f.snack(), QStringLiteral("Conexión exitosa con el servidor"));
        QCOMPARE(test->text(), QStringLiteral("Probar conexión"));
        QVERIFY(test->isEnabled());
        // A connection test is no sync run, so the provider's state stays idle.
        QCOMPARE(f.sync->state(), SyncState::idle);

        f.server.setAnswer("/health", {503, "down"});
        QTest::mouseClick(test, Qt::LeftButton);
        QTRY_COMPARE(f.snack(), QStringLiteral("No se pudo conectar. (error)"));
        QVERIFY(!f.tab->testing());
    }

    void closingTheTabDuringATestIsHarmless()
    {
        Fixture f;
        f.server.setDelay("/health", 300);
        // The tab's list of computers asks too: only the health answer counts.
        int answered = 0;
        // Context object of the connection. It is destroyed before the counter it was declared
        // after, so the lambda cannot write to a counter that is gone.
        QObject guard;
        QObject::connect(&networkAccess(), &QNetworkAccessManager::finished, &guard, [&answered](QNetworkReply* r) {
            answered += r->url().path() == QLatin1String("/health");
        });
        QTest::mouseClick(f.button("syncTestButton"), Qt::LeftButton);
        // Destroys the tab with its request still under way. The fixture's destructor later resets
        // an empty pointer, which does nothing.
        f.tab.reset();
        // The answer arrives after the tab has gone, and nothing breaks.
        QTRY_COMPARE_WITH_TIMEOUT(answered, 1, 10000);
        QVERIFY(f.server.received("/health"));
        // Delivers calls still queued at this point, so one aimed at the destroyed tab would show
        // up inside this test.
        QCoreApplication::sendPostedEvents();
    }
};

QTEST_MAIN(TestSyncTab)
#include "test_sync_tab.moc"
