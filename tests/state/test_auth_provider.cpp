/*
 * Exercises AuthProvider against a real test database: the session restore at start-up, login, the
 * choice of branch, logout, company edits and the seller permissions. The usual path is to open a
 * database, fill it through the repositories, let the provider finish restoring, act on it, then
 * compare its getters with the stored preferences and the number of changed signals. Tests reach
 * the same database through testDatabase(), so direct SQL can change rows behind the provider's
 * back. Signal counts depend on when the spy is created, because a finished restore also notifies.
 */
#include "data/app_database.h"
#include "data/auth_repo.h"
#include "data/branch_repo.h"
#include "data/password_hash.h"
#include "state/auth_provider.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

// Runs one SQL statement through the database's task interface and waits for it, so the next line
// of a test already sees its effect. The lambda captures copies of the text and arguments, so the
// work does not depend on the caller's references.
void exec(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { ex.exec(sql, args); };
    runTask(testDatabase().run(std::move(work)));
}

// Same path as exec, but hands back the value the query yields. Tests use it to check what is
// stored, apart from what the provider holds in memory.
QVariant scalar(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { return ex.scalar(sql, args); };
    return runTask(testDatabase().run(std::move(work)));
}

// An empty optional means the key is not stored, which is how the tests tell a signed-out computer
// from one with a saved session.
std::optional<QString> pref(const QString& key)
{
    return runTask(testDatabase().getPref(key));
}

// A company "Bodega Sol" with its administrator "admin" / "clave123" and a
// seller "vendedor" / "venta123".
struct Shop {
    Company company;
    User admin;
    User seller;

    // Needs an open database, so tests declare OpenDatabase before Shop. Registration also leaves
    // the company with a main branch, which several tests rely on or remove.
    Shop()
    {
        company = runTask(AuthRepo(testDatabase()).registerCompany(QStringLiteral("Bodega Sol"), {}, QStringLiteral("Jr. Lima 1"),
                                                     QStringLiteral("999"), QStringLiteral("Ana"),
                                                     QStringLiteral("admin"), QStringLiteral("clave123")));
        // The administrator is read before the seller is saved. With both users present, first()
        // would depend on the order of the list.
        admin = runTask(AuthRepo(testDatabase()).usersOf(company.id)).first();
        seller.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        seller.companyId = company.id;
        seller.name = QStringLiteral("Victor");
        seller.username = QStringLiteral("vendedor");
        // The salt must exist before the hash, since the hash is computed from it and login needs
        // the two to match.
        seller.salt = newSalt();
        seller.passwordHash = hashPassword(QStringLiteral("venta123"), seller.salt);
        seller.role = QStringLiteral("vendedor");
        runTask(AuthRepo(testDatabase()).saveUser(seller));
    }
};

// An AuthProvider whose start-up restore has finished.
std::unique_ptr<AuthProvider> restoredProvider()
{
    // The provider starts its restore while it is constructed, and the result arrives later
    // through the event loop.
    auto auth = std::make_unique<AuthProvider>(testDatabase());
    // The wait is skipped when loading has already ended; otherwise it would sit out the full five
    // seconds for a signal that has already been sent.
    if (auth->loading()) {
        QSignalSpy spy(auth.get(), &AuthProvider::changed);
        spy.wait(5000);
    }
    return auth;
}

} // namespace

// Each slot builds its own data and shares no members with the others. Locals are destroyed in
// reverse order, so a provider declared after OpenDatabase goes away before the database does.
class TestAuthProvider : public QObject {
    Q_OBJECT
private slots:
    void constructionNeedsTheDatabase()
    {
        // Gives the test a data folder but opens no database, so the StateError must come from
        // asking for the database or from building the provider on it.
        TempDataFolder folder;
        try {
            AuthProvider auth{testDatabase()};
            QFAIL("expected a state error");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("La base de datos no ha sido inicializada."));
        }
    }

    void loginPicksTheMainBranchAndStoresTheSession()
    {
        OpenDatabase db;
        Shop shop;
        BranchRepo branches(testDatabase(), shop.company.id);
        Branch other;
        other.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        other.companyId = shop.company.id;
        // The name makes this branch first in an alphabetical list, so a login that simply took
        // the first branch would fail the check below.
        other.name = QStringLiteral("Almacen"); // sorts before "Sucursal Principal"
        runTask(branches.save(other));

        AuthProvider auth{testDatabase()};
        QVERIFY(auth.loading());
        // QTRY_VERIFY keeps the event loop turning until the condition holds, which the restore
        // needs in order to finish. With no stored session it ends with no company.
        QTRY_VERIFY(!auth.loading());
        QVERIFY(!auth.company());
        // Created after the restore, so its notification is not counted and the numbers below
        // belong to login alone.
        QSignalSpy spy(&auth, &AuthProvider::changed);

        // A wrong password gives false rather than an exception, sends no signal and leaves both
        // memory and preferences untouched.
        QVERIFY(!runTask(auth.login(shop.company, QStringLiteral("admin"), QStringLiteral("wrong"))));
        QCOMPARE(spy.count(), 0);
        QVERIFY(!auth.company() && !auth.user() && !auth.branch());
        QVERIFY(!pref(QStringLiteral("session_user")));

        // The user is stored as "admin", so this passes only if login ignores surrounding spaces
        // and letter case in the user name.
        QVERIFY(runTask(auth.login(shop.company, QStringLiteral(" Admin "), QStringLiteral("clave123"))));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(auth.user()->id, shop.admin.id);
        QCOMPARE(auth.company()->id, shop.company.id);
        QVERIFY(auth.branch());
        QCOMPARE(auth.branch()->name, QStringLiteral("Sucursal Principal"));
        QVERIFY(auth.branch()->isMain);
        // The branch is remembered under a key that contains the company id, so each company has
        // its own choice on this computer. The session keys hold just one company and one user.
        QCOMPARE(pref(QStringLiteral("branch_") + shop.company.id), auth.branch()->id);
        QCOMPARE(pref(QStringLiteral("session_company")), shop.company.id);
        QCOMPARE(pref(QStringLiteral("session_user")), shop.admin.id);
    }

    void aCompanyWithoutBranchesGetsANewMainBranch()
    {
        OpenDatabase db;
        Shop shop;
        // Marks the branch made by registration as deleted, which leaves login with no usable
        // branch and no stored choice.
        exec(QStringLiteral("UPDATE branches SET deleted = 1"));
        // Empties the queue of what registration put there, so the entry counted below can only
        // come from the login.
        exec(QStringLiteral("DELETE FROM sync_queue"));
        auto auth = restoredProvider();
        QVERIFY(runTask(auth->login(shop.company, QStringLiteral("admin"), QStringLiteral("clave123"))));
        const Branch branch = *auth->branch();
        QCOMPARE(branch.name, QStringLiteral("Sucursal Principal"));
        QCOMPARE(branch.code, QStringLiteral("S01"));
        // The address is the one given to the company in Shop, so the new branch takes it from the
        // company.
        QCOMPARE(branch.address, QStringLiteral("Jr. Lima 1"));
        QVERIFY(branch.isMain);
        QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM branches WHERE id = ?"), {branch.id}).toInt(), 0);
        // The new branch must be queued exactly once under its own id and company, otherwise it
        // would exist on this computer without being announced for syncing.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM sync_queue WHERE entity = 'branches' AND entity_id = ? "
                                       "AND company_id = ?"),
                        {branch.id, shop.company.id})
                     .toInt(),
                 1);
        QCOMPARE(pref(QStringLiteral("branch_") + shop.company.id), branch.id);
    }

    void theStoredBranchWinsEvenWhenDeleted()
    {
        OpenDatabase db;
        Shop shop;
        Branch closed;
        closed.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        closed.companyId = shop.company.id;
        closed.name = QStringLiteral("Cerrada");
        BranchRepo repo(testDatabase(), shop.company.id);
        runTask(repo.save(closed));
        // Removal must leave the row readable by its id, because the login below still finds the
        // branch.
        runTask(repo.remove(closed));
        // Written before login, which looks at this stored choice first and turns to the main
        // branch or the list only without one.
        runTask(testDatabase().setPref(QStringLiteral("branch_") + shop.company.id, closed.id));

        auto auth = restoredProvider();
        QVERIFY(runTask(auth->login(shop.company, QStringLiteral("admin"), QStringLiteral("clave123"))));
        QCOMPARE(auth->branch()->id, closed.id);
    }

    void logoutKeepsThisComputersBranch()
    {
        OpenDatabase db;
        Shop shop;
        auto auth = restoredProvider();
        QVERIFY(runTask(auth->login(shop.company, QStringLiteral("admin"), QStringLiteral("clave123"))));
        Branch second;
        second.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        second.companyId = shop.company.id;
        second.name = QStringLiteral("Segunda");
        runTask(BranchRepo(testDatabase(), shop.company.id).save(second));
        QSignalSpy spy(auth.get(), &AuthProvider::changed);
        runTask(auth->setBranch(second));
        // Changing the branch notifies once, and the logout below adds the second signal.
        QCOMPARE(spy.count(), 1);

        runTask(auth->logout());
        QCOMPARE(spy.count(), 2);
        QVERIFY(!auth->company() && !auth->user() && !auth->branch());
        QVERIFY(!pref(QStringLiteral("session_company")));
        QVERIFY(!pref(QStringLiteral("session_user")));
        // Logout clears the session keys but not this one, because the branch belongs to the
        // computer and not to the person signed in.
        QCOMPARE(pref(QStringLiteral("branch_") + shop.company.id), second.id);

        // Another user of the same company lands in the second branch although a main branch
        // exists, which shows that the stored choice is shared between users.
        QVERIFY(runTask(auth->login(shop.company, QStringLiteral("vendedor"), QStringLiteral("venta123"))));
        QCOMPARE(auth->user()->id, shop.seller.id);
        QCOMPARE(auth->branch()->id, second.id);

        // Without a signed-in company there is no branch to set.
        runTask(auth->logout());
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(auth->setBranch(second)));
    }

    void restoreSession_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("restored");
        // An empty change means that no SQL is run, so the row checks a plain restart.
        QTest::newRow("unchanged") << "" << true;
        QTest::newRow("user made inactive") << "UPDATE users SET active = 0" << false;
        QTest::newRow("user deleted") << "UPDATE users SET deleted = 1" << false;
        // No user has the id 'x', so the stored id leads nowhere. The next row does the same with
        // the company.
        QTest::newRow("unknown user id") << "UPDATE local_prefs SET value = 'x' WHERE key = 'session_user'" << false;
        QTest::newRow("unknown company id") << "UPDATE local_prefs SET value = 'x' WHERE key = 'session_company'"
                                            << false;
    }

    void restoreSession()
    {
        QFETCH(QString, change);
        QFETCH(bool, restored);
        OpenDatabase db;
        Shop shop;
        QString branchId;
        {
            // The first provider stands for the earlier run of the program. Its scope ends before
            // the second one is built, so the session can only pass through the database.
            auto first = restoredProvider();
            QVERIFY(runTask(first->login(shop.company, QStringLiteral("admin"), QStringLiteral("clave123"))));
            branchId = first->branch()->id;
        }
        if (!change.isEmpty())
            exec(change);

        AuthProvider auth{testDatabase()};
        // The spy is still in time: the provider is loading when the constructor returns, and its
        // signal needs the event loop, which first turns in wait().
        QSignalSpy spy(&auth, &AuthProvider::changed);
        QVERIFY(auth.loading());
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.count(), 1);
        QVERIFY(!auth.loading());
        // User and company are restored together or the session counts as not restored. The failed
        // rows end in the same single notification as the good one.
        QCOMPARE(bool(auth.company() && auth.user()), restored);
        if (restored) {
            QCOMPARE(auth.user()->id, shop.admin.id);
            QCOMPARE(auth.branch()->id, branchId);
        }
        // Nothing is removed: the next login overwrites the keys.
        QVERIFY(pref(QStringLiteral("session_user")));
    }

    void aFailingRestoreStillEndsLoading()
    {
        OpenDatabase db;
        Shop shop;
        {
            auto first = restoredProvider();
            QVERIFY(runTask(first->login(shop.company, QStringLiteral("admin"), QStringLiteral("clave123"))));
        }
        // The branch cannot be read any more.
        exec(QStringLiteral("DROP TABLE branches"));
        AuthProvider auth{testDatabase()};
        QSignalSpy spy(&auth, &AuthProvider::changed);
        QVERIFY(spy.wait(5000));
        QVERIFY(!auth.loading());
        // Company and user were readable, yet neither may remain set: a restore that fails halfway
        // must not leave a half signed-in state.
        QVERIFY(!auth.company() && !auth.user() && !auth.branch());
        // Called directly, the failure reaches the caller after the notification.
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(auth.restoreSession()));
        // One signal comes from the restore at construction and one from the direct call, so the
        // notification is sent even when the task ends in an exception.
        QCOMPARE(spy.count(), 2);
    }

    void registerSignsNobodyIn()
    {
        OpenDatabase db;
        auto auth = restoredProvider();
        QSignalSpy spy(auth.get(), &AuthProvider::changed);
        // The three empty arguments show that registration works with just the company name, the
        // person's name, a user name and a password.
        const Company company = runTask(auth->registerCompany(QStringLiteral("Nueva"), {}, {}, {},
                                                              QStringLiteral("Ana"), QStringLiteral("Ana"),
                                                              QStringLiteral("1234")));
        // Registering writes the company but leaves the provider's state alone, so no signal is
        // due and login remains a separate step.
        QCOMPARE(spy.count(), 0);
        QVERIFY(!auth->company());
        const auto companies = runTask(auth->companies());
        QCOMPARE(companies.size(), 1);
        QCOMPARE(companies.first().id, company.id);
    }

    void saveAndReloadCompany()
    {
        OpenDatabase db;
        Shop shop;
        auto auth = restoredProvider();
        QSignalSpy spy(auth.get(), &AuthProvider::changed);
        runTask(auth->reloadCompany()); // nobody signed in: nothing happens
        QCOMPARE(spy.count(), 0);
        QVERIFY(runTask(auth->login(shop.company, QStringLiteral("admin"), QStringLiteral("clave123"))));

        Company edited = *auth->company();
        edited.receiptFooter = QStringLiteral("Vuelva pronto");
        runTask(auth->saveCompany(edited));
        // One signal from login and one from saving. The getter shows the new footer at once,
        // without a reload.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(auth->company()->receiptFooter, QStringLiteral("Vuelva pronto"));

        // A sale advanced this computer's receipt number in the database.
        exec(QStringLiteral("UPDATE local_prefs SET value = '7' WHERE key = ?"),
             {QStringLiteral("device_receipt_next_") + shop.company.id});
        runTask(auth->reloadCompany());
        QCOMPARE(spy.count(), 3);
        QCOMPARE(auth->company()->receiptNextNumber, 7);
        QCOMPARE(auth->company()->receiptFooter, QStringLiteral("Vuelva pronto"));

        // The row has gone.
        exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        exec(QStringLiteral("DELETE FROM companies"));
        runTask(auth->reloadCompany());
        QCOMPARE(spy.count(), 4);
        // A company that can no longer be read is cleared from the provider instead of keeping the
        // old copy, and this is notified too.
        QVERIFY(!auth->company());
    }

    void permissions_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("column"); // the one flag set away from its default, or none
        QTest::addColumn<QList<bool>>("answers");
        // adjust stock, view cost, view wholesale, sell wholesale, manage, create products, create categories
        const QList<bool> defaults{false, false, true, true, false, false, false};
        // With nobody signed in the answers equal a seller's defaults: viewing wholesale prices
        // and selling at them are allowed, the rest is not.
        QTest::newRow("nobody") << "" << "" << defaults;
        QTest::newRow("seller, defaults") << "vendedor" << "" << defaults;
        // The star makes the test switch all seven flags off, so an administrator's rights cannot
        // come from the flags.
        QTest::newRow("admin, every flag off") << "admin" << "*" << QList<bool>{true, true, true, true, true, true, true};
        // One row per flag: a getter that reads another flag answers wrong in one of them.
        const char* columns[] = {"perm_seller_adjust_stock",    "perm_seller_view_cost",
                                 "perm_seller_view_wholesale",  "perm_seller_wholesale_sales",
                                 "perm_seller_manage_products", "perm_seller_create_products",
                                 "perm_seller_create_categories"};
        for (int i = 0; i < 7; ++i) {
            QList<bool> answers = defaults;
            // Flips one answer: index 1 turns view cost from false to true, index 2 turns view
            // wholesale from true to false. The others keep their default, so the manage flag, for
            // instance, must not also grant creating products.
            answers[i] = !answers[i];
            QTest::newRow(qPrintable(QStringLiteral("seller, only %1 changed").arg(QString::fromLatin1(columns[i]))))
                << "vendedor" << QString::fromLatin1(columns[i]) << answers;
        }
    }

    void permissions()
    {
        QFETCH(QString, who);
        QFETCH(QString, column);
        QFETCH(QList<bool>, answers);
        OpenDatabase db;
        Shop shop;
        if (column == QStringLiteral("*")) {
            exec(QStringLiteral("UPDATE companies SET perm_seller_adjust_stock = 0, perm_seller_view_cost = 0, "
                                "perm_seller_view_wholesale = 0, perm_seller_wholesale_sales = 0, "
                                "perm_seller_manage_products = 0, perm_seller_create_products = 0, "
                                "perm_seller_create_categories = 0"));
        } else if (!column.isEmpty()) {
            // The column name comes from the table above, never from outside.
            exec(QStringLiteral("UPDATE companies SET %1 = 1 - %1").arg(column));
        }
        // Read again after the update, because shop.company still holds the flags from
        // registration and login is given this object.
        const Company company = *runTask(AuthRepo(testDatabase()).companyById(shop.company.id));
        auto auth = restoredProvider();
        if (!who.isEmpty()) {
            const QString password = who == QStringLiteral("admin") ? QStringLiteral("clave123")
                                                                     : QStringLiteral("venta123");
            QVERIFY(runTask(auth->login(company, who, password)));
        }
        const QList<bool> got{auth->canAdjustStock(),    auth->canViewCost(),       auth->canViewWholesale(),
                              auth->canSellWholesale(),  auth->canManageProducts(), auth->canCreateProducts(),
                              auth->canCreateCategories()};
        QCOMPARE(got, answers);
    }

    void withoutAMainBranchTheFirstBranchIsTaken()
    {
        OpenDatabase db;
        Shop shop;
        Branch other;
        other.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        other.companyId = shop.company.id;
        other.name = QStringLiteral("Almacen"); // first in the list, before "Sucursal Principal"
        runTask(BranchRepo(testDatabase(), shop.company.id).save(other));
        // Leaves two live branches with neither marked as main, so login has to fall back to the
        // order of the list.
        exec(QStringLiteral("UPDATE branches SET is_main = 0"));
        exec(QStringLiteral("DELETE FROM sync_queue"));

        auto auth = restoredProvider();
        QVERIFY(runTask(auth->login(shop.company, QStringLiteral("admin"), QStringLiteral("clave123"))));
        QCOMPARE(auth->branch()->id, other.id);
        QCOMPARE(pref(QStringLiteral("branch_") + shop.company.id), other.id);
        // Nothing new was made or queued.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM branches")).toInt(), 2);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM sync_queue")).toInt(), 0);
    }
};

// The tests need an event loop for tasks and signals but no windows, so the main function creates
// a core application without a GUI.
QTEST_GUILESS_MAIN(TestAuthProvider)
#include "test_auth_provider.moc"
