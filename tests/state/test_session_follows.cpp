#include "core/errors.h"
#include "data/auth_repo.h"
#include "state/auth_provider.h"
#include "state/sync_provider.h"
#include "support/fake_sync_server.h"
#include "support/seeded_database.h"
#include "support/remote_company_change.h"
#include "support/sync_fixture.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

// The session follows what the administration screens save, and what a
// sync run brings from the company's other computers, without signing out.
class TestSessionFollows : public QObject {
    Q_OBJECT

    static std::unique_ptr<AuthProvider> signedIn(SeededDatabase& db, SeededDatabase::Role role)
    {
        db.signIn(role);
        auto auth = std::make_unique<AuthProvider>(testDatabase());
        if (!QTest::qWaitFor([&]() { return !auth->loading(); }, TestWaits::eventWaitMs) || !auth->signedIn())
            qFatal("the seeded session was not restored");
        return auth;
    }

private slots:
    void savedCompanyIsTheStoredRow()
    {
        SeededDatabase db;
        auto auth = signedIn(db, SeededDatabase::Role::Admin);
        QVERIFY(!auth->company()->permSellerCreateProducts);
        QSignalSpy changed(auth.get(), &AuthProvider::changed);

        const Company shown = *auth->company();
        Company company = shown;
        company.permSellerCreateProducts = true;
        company.permSellerViewWholesale = false;
        company.receiptNextNumber = 50;
        runTask(auth->saveCompany(shown, company));
        QCOMPARE(changed.count(), 1);
        // The session's company is the saved row at once.
        QVERIFY(auth->company()->permSellerCreateProducts);
        QVERIFY(!auth->company()->permSellerViewWholesale);
        QCOMPARE(auth->company()->receiptNextNumber, 50);
        QCOMPARE(db.scalar(QStringLiteral("SELECT value FROM local_prefs WHERE key = ?"),
                           {QStringLiteral("device_receipt_next_") + SeededDatabase::companyId})
                     .toLongLong(),
                 50);
        QCOMPARE(db.scalar(QStringLiteral("SELECT perm_seller_create_products FROM companies")).toInt(), 1);
    }

    // A seller's session cannot save the company's settings: the write
    // refuses it, whatever screen asked.
    void aSellersSaveIsRefused()
    {
        SeededDatabase db;
        auto auth = signedIn(db, SeededDatabase::Role::Seller);
        const Company shown = *auth->company();
        Company company = shown;
        company.permSellerCreateProducts = true;
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(auth->saveCompany(shown, company)));
        QVERIFY(!auth->canCreateProducts());
        QCOMPARE(db.scalar(QStringLiteral("SELECT perm_seller_create_products FROM companies")).toInt(), 0);
    }

    void savingTheSignedInUserUpdatesTheSession()
    {
        SeededDatabase db;
        auto auth = signedIn(db, SeededDatabase::Role::Admin);
        // A second administrator, so that the first may step down.
        User other;
        other.id = QStringLiteral("77777777-7777-4777-8777-777777777777");
        other.companyId = SeededDatabase::companyId;
        other.name = QStringLiteral("Beto Admin");
        other.username = QStringLiteral("beto");
        other.role = QStringLiteral("admin");
        runTask(auth->saveUser(other, QStringLiteral("beto-clave")));
        QCOMPARE(auth->user()->name, QStringLiteral("Ana Admin"));

        User me = *auth->user();
        me.name = QStringLiteral("Ana Vendedora");
        me.role = QStringLiteral("vendedor");
        QSignalSpy changed(auth.get(), &AuthProvider::changed);
        runTask(auth->saveUser(me, QString()));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(auth->user()->name, QStringLiteral("Ana Vendedora"));
        QVERIFY(!auth->user()->isAdmin());
        // Sellers may not create products in the seeded company, as the first test checks, so the
        // new role alone takes the right away.
        QVERIFY(!auth->canCreateProducts());
    }

    void syncRunBringsNewPermissions()
    {
        SeededDatabase db;
        FakeSyncServer server;
        SyncServerSettings settings(server);
        auto auth = signedIn(db, SeededDatabase::Role::Seller);
        db.setCompanyColumn(QStringLiteral("perm_seller_create_products"), 1);
        runTask(auth->reloadCompany());
        QVERIFY(auth->canCreateProducts());
        SyncProvider sync{testDatabase()};
        auth->followSync(sync);

        // An administrator on another computer switched the permission off.
        putRemoteCompanyChange(server, SeededDatabase::companyId, "perm_seller_create_products", 0);

        QVERIFY(runTask(sync.syncNow(*auth->company())));
        QTRY_VERIFY(!auth->canCreateProducts());
        QVERIFY(auth->signedIn());
        QCOMPARE(auth->user()->id, SeededDatabase::sellerId);
    }

    // The login screen's background run pulls before anyone signs in, and
    // the automatic runs pull while signed in: the session follows both.
    void backgroundPullsAreFollowed()
    {
        SeededDatabase db;
        FakeSyncServer server;
        SyncServerSettings settings(server);
        SyncProvider sync{testDatabase()};
        const Company listed = *runTask(AuthRepo(testDatabase()).companyById(SeededDatabase::companyId));

        // Before sign-in: the login list's copy is older than the pull.
        putRemoteCompanyChange(server, SeededDatabase::companyId, "receipt_footer", "Pie de la otra caja");
        sync.runInBackground(SeededDatabase::companyId);
        QTRY_VERIFY(!sync.backgroundRunning());
        AuthProvider auth{testDatabase()};
        QTRY_VERIFY(!auth.loading());
        auth.followSync(sync);
        QVERIFY(runTask(auth.login(listed, QStringLiteral("admin"), QStringLiteral("admin123"))));
        QCOMPARE(auth.company()->receiptFooter, QStringLiteral("Pie de la otra caja"));

        // A save from the stale copy (another tab filled before the pull)
        // changes its own field and keeps the pulled one.
        Company edited = listed;
        edited.permSellerAdjustStock = true;
        runTask(auth.saveCompany(listed, edited));
        QCOMPARE(db.scalar(QStringLiteral("SELECT receipt_footer FROM companies")).toString(),
                 QStringLiteral("Pie de la otra caja"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT perm_seller_adjust_stock FROM companies")).toInt(), 1);

        // Signed in: a background run brings a change too (after the save
        // went up).
        sync.runInBackground(SeededDatabase::companyId);
        QTRY_VERIFY(!sync.backgroundRunning());
        putRemoteCompanyChange(server, SeededDatabase::companyId, "tax_name", "IVA");
        sync.runInBackground(SeededDatabase::companyId);
        QTRY_COMPARE(auth.company()->taxName, QStringLiteral("IVA"));
        QVERIFY(auth.company()->permSellerAdjustStock);
    }

    // A changed series is offered to the series claim first; a refusal
    // stores nothing, and a save that keeps the series does not ask.
    void aRefusedSeriesClaimStoresNothing()
    {
        SeededDatabase db;
        auto auth = signedIn(db, SeededDatabase::Role::Admin);
        auto asked = std::make_shared<QStringList>();
        auth->setSeriesClaim([asked](QString companyId, QString series) -> QCoro::Task<void> {
            *asked << companyId + QLatin1Char(':') + series;
            if (series == QStringLiteral("NV02"))
                throw StateError(QStringLiteral("Otro equipo de la empresa ya usa la serie NV02."));
            co_return;
        });
        const Company shown = *auth->company();
        Company edited = shown;
        edited.receiptSeries = QStringLiteral("NV02");
        edited.receiptFooter = QStringLiteral("Pie nuevo");
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(auth->saveCompany(shown, edited)));
        QCOMPARE(auth->company()->receiptSeries, QStringLiteral("NV01"));
        QVERIFY(db.scalar(QStringLiteral("SELECT receipt_footer FROM companies")).toString() != "Pie nuevo");
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM local_prefs WHERE key LIKE 'device_%'")).toInt(), 0);

        edited.receiptSeries = QStringLiteral("NV03");
        runTask(auth->saveCompany(shown, edited));
        QCOMPARE(auth->company()->receiptSeries, QStringLiteral("NV03"));
        const Company now = *auth->company();
        Company footer = now;
        footer.receiptFooter = QStringLiteral("Otro pie");
        runTask(auth->saveCompany(now, footer));
        QCOMPARE(*asked, (QStringList{SeededDatabase::companyId + ":NV02", SeededDatabase::companyId + ":NV03"}));
    }
};

QTEST_MAIN(TestSessionFollows)
#include "test_session_follows.moc"
