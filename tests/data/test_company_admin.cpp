/*
 * Saves users, a company and a branch through the repositories on a seeded database and checks
 * what was written and what was refused. A test creates its SeededDatabase first, because
 * stored(), extraAdmin() and the repositories all work on testDatabase(). It then notes or empties
 * sync_queue, saves, and compares the rows read back and the queue with the state before. Refused
 * saves must leave both as they were, so the queue has to be counted after the setup and before
 * the save under test.
 */
#include "core/errors.h"
#include "data/app_database.h"
#include "data/auth_repo.h"
#include "data/branch_repo.h"
#include "data/password_hash.h"
#include "support/seeded_database.h"

#include <QtTest>

// The rules the administration screens rely on in the data layer: the last
// active administrator of a company stays, and the receipt counter is set
// only on purpose.
class TestCompanyAdmin : public QObject {
    Q_OBJECT

    static User stored(const QString& id)
    {
        // Reads the user back through the repository's list for the company instead of keeping the
        // object that was saved, so comparisons see the database.
        const QList<User> users = runTask(AuthRepo(testDatabase()).usersOf(SeededDatabase::companyId));
        for (const User& u : users)
            if (u.id == id)
                return u;
        // An id that is not in the list gives a default-built User and no error, so a test that
        // needs the row has to compare one of its fields.
        return {};
    }

    // Saves a second administrator next to the seeded one. The username is built from the first
    // four characters of the id, so an id starting with 5555 gives otra5555. The save may add to
    // sync_queue, so callers count the queue after this call.
    static User extraAdmin(SeededDatabase& db, const QString& id, bool active, bool deleted = false)
    {
        User u;
        u.id = id;
        u.companyId = SeededDatabase::companyId;
        u.name = QStringLiteral("Otra Admin");
        u.username = QStringLiteral("otra") + id.left(4);
        u.role = QStringLiteral("admin");
        u.active = active;
        runTask(AuthRepo(testDatabase()).saveUser(u, QStringLiteral("clave-segura")));
        // The flag is set with plain SQL after the save, so the repository has no part in the
        // deletion and the row stays in the table.
        if (deleted)
            db.scalar(QStringLiteral("UPDATE users SET deleted = 1 WHERE id = ?"), {id});
        return u;
    }

private slots:
    // A save is judged by the state it would leave. Renaming the only administrator passes because
    // an active one remains, while deactivating that user or making them a seller passes only when
    // another active administrator exists.
    void lastActiveAdministrator_data()
    {
        QTest::addColumn<QString>("otherAdmin"); // "", "active", "inactive", "deleted"
        QTest::addColumn<QString>("change");     // "deactivate", "seller", "rename"
        QTest::addColumn<bool>("allowed");
        QTest::newRow("alone, deactivated") << "" << "deactivate" << false;
        QTest::newRow("alone, made a seller") << "" << "seller" << false;
        QTest::newRow("alone, renamed") << "" << "rename" << true;
        QTest::newRow("other admin inactive, deactivated") << "inactive" << "deactivate" << false;
        QTest::newRow("other admin deleted, made a seller") << "deleted" << "seller" << false;
        QTest::newRow("other admin active, deactivated") << "active" << "deactivate" << true;
        QTest::newRow("other admin active, made a seller") << "active" << "seller" << true;
    }
    void lastActiveAdministrator()
    {
        QFETCH(QString, otherAdmin);
        QFETCH(QString, change);
        QFETCH(bool, allowed);
        SeededDatabase db;
        // The empty text is the case without a second administrator, so nothing is added and the
        // seeded one stands alone.
        if (!otherAdmin.isEmpty())
            extraAdmin(db, QStringLiteral("55555555-5555-4555-8555-555555555555"), otherAdmin == "active",
                       otherAdmin == "deleted");
        // Counted after extraAdmin(), so a later difference comes from the save under test alone.
        const qlonglong queued = db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue")).toLongLong();

        User admin = stored(SeededDatabase::adminId);
        // Precondition of every row: if the seeded user were not an active administrator, the save
        // would take nothing away and a refusal could not be expected.
        QVERIFY(admin.isAdmin() && admin.active);
        if (change == "deactivate")
            admin.active = false;
        else if (change == "seller")
            admin.role = QStringLiteral("vendedor");
        // The name changes in every row, also where the role or the active flag does. A refused
        // save that still wrote part of the user would show here.
        admin.name = QStringLiteral("Ana Cambiada");

        bool refused = false;
        // Only LastAdminError counts as a refusal. Another exception leaves the test function and
        // fails the test, even in rows where the save must not pass.
        try {
            runTask(AuthRepo(testDatabase()).saveUser(admin, QStringLiteral("otra-clave")));
        } catch (const LastAdminError& e) {
            refused = true;
            QVERIFY(e.text().contains(QStringLiteral("al menos un administrador activo")));
        }
        QCOMPARE(!refused, allowed);
        const User after = stored(SeededDatabase::adminId);
        const qlonglong queuedAfter = db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue")).toLongLong();
        if (allowed) {
            QCOMPARE(after.name, QStringLiteral("Ana Cambiada"));
            QCOMPARE(queuedAfter, queued + 1);
        } else {
            // Nothing at all was written: name, hash, flags and the queue.
            QCOMPARE(after.name, QStringLiteral("Ana Admin"));
            QVERIFY(after.isAdmin() && after.active);
            // Hashing the seeded password with the salt now stored gives the stored hash only if
            // the new password passed to saveUser replaced neither of them.
            QCOMPARE(after.passwordHash, hashPassword(QStringLiteral("admin123"), after.salt));
            QCOMPARE(queuedAfter, queued);
        }
    }

    // The rule holds back only a save that would remove the last active administrator. A seller
    // can be deactivated, and a new user can be inactive from the start.
    void sellersAndNewUsersAreNotHeldBack()
    {
        SeededDatabase db;
        User seller = stored(SeededDatabase::sellerId);
        seller.active = false;
        runTask(AuthRepo(testDatabase()).saveUser(seller));
        QVERIFY(!stored(SeededDatabase::sellerId).active);

        // No row has this id yet, so the save has to insert it. The role is left at the default of
        // User.
        User fresh;
        fresh.id = QStringLiteral("66666666-6666-4666-8666-666666666666");
        fresh.companyId = SeededDatabase::companyId;
        fresh.name = QStringLiteral("Nueva");
        fresh.username = QStringLiteral("nueva");
        fresh.active = false;
        runTask(AuthRepo(testDatabase()).saveUser(fresh, QStringLiteral("12345678")));
        QCOMPARE(stored(fresh.id).name, QStringLiteral("Nueva"));
    }

    // saveCompanyChanges takes the company as it was shown and the edited copy. Here they differ
    // in the counter, the series and the footer, and all three must reach the database.
    void receiptNumberIsSetOnPurpose()
    {
        SeededDatabase db;
        const Company shown = *runTask(AuthRepo(testDatabase()).companyById(SeededDatabase::companyId));
        Company company = shown;
        company.receiptNextNumber = 50;
        company.receiptSeries = QStringLiteral("B002");
        company.receiptFooter = QStringLiteral("Vuelva pronto");
        const qlonglong queued = db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue")).toLongLong();
        runTask(AuthRepo(testDatabase()).saveCompanyChanges(shown, company));
        const Company stored = *runTask(AuthRepo(testDatabase()).companyById(SeededDatabase::companyId));
        QCOMPARE(stored.receiptNextNumber, 50);
        QCOMPARE(stored.receiptSeries, QStringLiteral("B002"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT receipt_footer FROM companies")).toString(),
                 QStringLiteral("Vuelva pronto"));
        // A changed row goes back to synced = 0 and also gets a queue entry; the two marks belong
        // together.
        QCOMPARE(db.scalar(QStringLiteral("SELECT synced FROM companies")).toInt(), 0);
        // Three changed fields make one entry for the company. The total checked next grows by the
        // same one, so the save queued nothing for another table.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity = 'companies'")).toLongLong(),
                 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue")).toLongLong(), queued + 1);
    }

    // Only an active administrator of the company saves its settings and
    // its users; the write itself refuses anyone else, with nothing written.
    void onlyAnAdministratorSavesTheSettings_data()
    {
        QTest::addColumn<QString>("acting"); // "admin", "seller", "inactive admin", "stranger"
        QTest::addColumn<bool>("allowed");
        QTest::newRow("the administrator") << "admin" << true;
        QTest::newRow("a seller") << "seller" << false;
        QTest::newRow("an inactive administrator") << "inactive admin" << false;
        QTest::newRow("a user id of no one") << "stranger" << false;
    }
    void onlyAnAdministratorSavesTheSettings()
    {
        QFETCH(QString, acting);
        QFETCH(bool, allowed);
        SeededDatabase db;
        // Both "inactive admin" and "stranger" end up with the last id. They differ only in
        // whether a user with that id is saved below.
        QString actingId = acting == "admin"    ? SeededDatabase::adminId
                           : acting == "seller" ? SeededDatabase::sellerId
                                                : QStringLiteral("99999999-9999-4999-8999-999999999999");
        if (acting == "inactive admin")
            extraAdmin(db, actingId, false);
        const qlonglong queued = db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue")).toLongLong();

        const Company shown = *runTask(AuthRepo(testDatabase()).companyById(SeededDatabase::companyId));
        Company company = shown;
        company.receiptFooter = QStringLiteral("Cambiado por ") + acting;
        // Inverting the shown value guarantees a difference, whatever the seeded setting is.
        company.permSellerAdjustStock = !shown.permSellerAdjustStock;
        // The change makes the seller an administrator. In the "seller" row the acting user is
        // this same person, so that row also covers raising one's own role.
        User seller = stored(SeededDatabase::sellerId);
        const User sellerShown = seller;
        seller.role = QStringLiteral("admin");
        if (allowed) {
            runTask(AuthRepo(testDatabase()).saveCompanyChanges(shown, company, actingId));
            // std::nullopt means that no new password is given; only the role differs from
            // sellerShown.
            runTask(AuthRepo(testDatabase()).saveUser(seller, std::nullopt, sellerShown, actingId));
            QCOMPARE(db.scalar(QStringLiteral("SELECT receipt_footer FROM companies")).toString(), company.receiptFooter);
            QCOMPARE(stored(SeededDatabase::sellerId).role, QStringLiteral("admin"));
            return;
        }
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(AuthRepo(testDatabase()).saveCompanyChanges(shown, company, actingId)));
        // The refused save carries a new password, unlike the allowed one, so that the hash
        // comparison below has something to detect.
        QVERIFY_THROWS_EXCEPTION(StateError,
                                 runTask(AuthRepo(testDatabase()).saveUser(seller, QStringLiteral("nueva-clave"), sellerShown, actingId)));
        QCOMPARE(db.scalar(QStringLiteral("SELECT receipt_footer FROM companies")).toString(), shown.receiptFooter);
        QCOMPARE(db.scalar(QStringLiteral("SELECT perm_seller_adjust_stock FROM companies")).toBool(),
                 shown.permSellerAdjustStock);
        QCOMPARE(stored(SeededDatabase::sellerId).role, QStringLiteral("vendedor"));
        QCOMPARE(stored(SeededDatabase::sellerId).passwordHash, sellerShown.passwordHash);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue")).toLongLong(), queued);
    }

    // Each row has one impossible value beside a valid one: the counters 0 and -3 come with rate
    // 18, the bad rates with counter 7. The refusal can therefore be traced to a single field.
    void impossibleReceiptSettingsWriteNothing_data()
    {
        QTest::addColumn<qint64>("next");
        QTest::addColumn<double>("rate");
        QTest::newRow("next 0") << qint64(0) << 18.0;
        QTest::newRow("next -3") << qint64(-3) << 18.0;
        QTest::newRow("rate 101") << qint64(7) << 101.0;
        QTest::newRow("rate -1") << qint64(7) << -1.0;
        // NaN compares false with every number, so a check that only asks whether the rate is
        // below 0 or above 100 would let it through.
        QTest::newRow("rate NaN") << qint64(7) << std::nan("");
    }
    void impossibleReceiptSettingsWriteNothing()
    {
        QFETCH(qint64, next);
        QFETCH(double, rate);
        SeededDatabase db;
        const Company shown = *runTask(AuthRepo(testDatabase()).companyById(SeededDatabase::companyId));
        Company company = shown;
        company.receiptNextNumber = next;
        company.taxRate = rate;
        // The footer is valid by itself and must still not be saved: one bad field refuses the
        // whole change.
        company.receiptFooter = QStringLiteral("cambiado");
        QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(AuthRepo(testDatabase()).saveCompanyChanges(shown, company)));
        QCOMPARE(runTask(AuthRepo(testDatabase()).companyById(SeededDatabase::companyId))->receiptNextNumber, 1);
        // In LIKE the underscore matches any one character, so this counts at least every key that
        // begins with device_. None may be left behind by the refused counter.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM local_prefs WHERE key LIKE 'device_%'")).toInt(), 0);
        QVERIFY(db.scalar(QStringLiteral("SELECT receipt_footer FROM companies")).toString() != "cambiado");
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity = 'companies'")).toLongLong(),
                 0);
    }

    // A dialog opened before a pull saves only what the person changed in
    // it: the field another computer changed meanwhile stays.
    void staleBranchAndUserSavesKeepPulledFields()
    {
        SeededDatabase db;
        BranchRepo branches(testDatabase(), SeededDatabase::companyId);
        const Branch shownBranch = *runTask(branches.byId(SeededDatabase::branchId));
        const User shownSeller = stored(SeededDatabase::sellerId);
        // Plain SQL plays the part of the pull: the rows change and are marked synced while
        // shownBranch and shownSeller keep the older values.
        db.scalar(QStringLiteral("UPDATE branches SET phone = '01 444 5555', synced = 1"));
        db.scalar(QStringLiteral("UPDATE users SET name = 'Victor Ruiz', synced = 1 WHERE id = ?"),
                  {SeededDatabase::sellerId});
        // Emptied so that the list of entities read below comes from the two saves alone.
        db.scalar(QStringLiteral("DELETE FROM sync_queue"));

        Branch renamed = shownBranch;
        renamed.name = QStringLiteral("Tienda Norte");
        // The copy still holds the old phone, but so does shownBranch. The two differ only in the
        // name, so only the name is written and the pulled phone stays.
        runTask(branches.save(renamed, shownBranch));
        const Branch branch = *runTask(branches.byId(SeededDatabase::branchId));
        QCOMPARE(branch.name, QStringLiteral("Tienda Norte"));
        QCOMPARE(branch.phone, QStringLiteral("01 444 5555"));

        User inactive = shownSeller;
        inactive.active = false;
        runTask(AuthRepo(testDatabase()).saveUser(inactive, std::nullopt, shownSeller));
        const User seller = stored(SeededDatabase::sellerId);
        QVERIFY(!seller.active);
        QCOMPARE(seller.name, QStringLiteral("Victor Ruiz"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT group_concat(entity) FROM sync_queue")).toString(),
                 QStringLiteral("branches,users"));

        // Saved unchanged: nothing written, nothing queued.
        db.scalar(QStringLiteral("DELETE FROM sync_queue"));
        // The earlier save left the branch unsynced. Setting 1 by hand makes an unwanted write
        // visible, since it would turn the mark back to 0.
        db.scalar(QStringLiteral("UPDATE branches SET synced = 1"));
        runTask(branches.save(branch, branch));
        QCOMPARE(db.scalar(QStringLiteral("SELECT synced FROM branches")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_queue")).toInt(), 0);
    }
};

QTEST_MAIN(TestCompanyAdmin)
#include "test_company_admin.moc"
