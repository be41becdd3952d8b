/*
 * Exercises the account, company and branch storage through its public calls and then checks the
 * tables behind it. A database test opens its own OpenDatabase first, builds repositories on
 * testDatabase(), and unwraps their tasks with runTask. Results are checked twice over: through
 * what the repositories return, and through raw SQL in row() and queue(), which shows columns the
 * calls might hide, such as synced and deleted. The recurring rules are that input is normalised
 * before storing, that a change to a synchronised row also lands in sync_queue, and that a refused
 * write leaves no trace.
 */
#include "data/app_database.h"
#include "data/auth_repo.h"
#include "data/branch_repo.h"
#include "data/password_hash.h"
#include "support/test_env.h"

#include "core/errors.h"
#include "data/sql_executor.h"

#include <functional>

#include <QRegularExpression>
#include <QtTest>

namespace {

// Returns the pending sync entries oldest first. Because of the ORDER BY seq, index positions
// follow the order of writes and last() is the newest entry; several tests depend on both.
QList<QVariantMap> queue()
{
    return runTask(testDatabase().run([](SqlExecutor& ex) {
        return ex.select(QStringLiteral("SELECT company_id, entity, entity_id FROM sync_queue ORDER BY seq"));
    }));
}

// Reads one stored row as a column-to-value map, bypassing the repositories. A missing id gives an
// empty map and no error, so isEmpty() on the result is how tests show that nothing was inserted.
QVariantMap row(const QString& table, const QString& id)
{
    // Captured by value, so the callable owns its strings once it is moved into run().
    auto work = [table, id](SqlExecutor& ex) {
        // The table name is pasted in with arg() because a ? placeholder can stand only for a
        // value, not for an identifier. The id is bound normally.
        return ex.selectOne(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id}).value_or(QVariantMap());
    };
    return runTask(testDatabase().run(std::move(work)));
}

// Runs raw SQL around the repositories. Tests use it to create states directly, such as a deleted
// company, a row already marked synced, or an emptied queue.
void exec(const QString& sql, const QVariantList& args = {})
{
    auto work = [sql, args](SqlExecutor& ex) { ex.exec(sql, args); };
    runTask(testDatabase().run(std::move(work)));
}

// Registers the company most tests start from. The default credentials, admin and clave123, are
// the ones the sign-in tests expect to work, so changing them here changes those tests. The RUC
// has to carry a valid check digit: the weights 5,4,3,2,7,6,5,4,3,2 over 2012345678 give 148, 148
// mod 11 is 5, and 11 - 5 = 6, the last digit.
Company registerShop(const QString& username = QStringLiteral("admin"),
                     const QString& password = QStringLiteral("clave123"))
{
    return runTask(AuthRepo(testDatabase()).registerCompany(QStringLiteral("Bodega Sol"), QStringLiteral("20123456786"),
                                              QStringLiteral("Jr. Lima 1"), QStringLiteral("999888777"),
                                              QStringLiteral("Ana Admin"), username, password));
}

// Builds a seller in memory only; nothing is stored until saveUser is called. Username and name
// are passed through untouched, so tests can hand in blanks or capitals and see what saveUser
// makes of them. The active flag keeps its default.
User newUser(const Company& company, const QString& username, const QString& name)
{
    User user;
    user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    user.companyId = company.id;
    user.name = name;
    user.username = username;
    user.salt = newSalt();
    // The hash is computed here with the user's own salt, so saveUser without a new password
    // stores a user who can sign in with venta123.
    user.passwordHash = hashPassword(QStringLiteral("venta123"), user.salt);
    user.role = QStringLiteral("vendedor");
    return user;
}

// Builds a branch in memory for BranchRepo::save. The company id is a parameter of its own so that
// it can be chosen separately from the repository's company.
Branch branch(const QString& companyId, const QString& name, bool isMain)
{
    Branch b;
    b.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    b.companyId = companyId;
    b.name = name;
    // The code is the first three characters in capitals: "Barranco" gives "BAR". Names that start
    // alike share a code, as "Ñaña" and "Ñaño" both give "ÑAÑ", and the branch listing test saves
    // both.
    b.code = name.left(3).toUpper();
    b.isMain = isMain;
    return b;
}

} // namespace

// Qt Test runs the private slots as separate tests, and a slot whose name ends in _data supplies
// the rows for its namesake. The class has no fields, so a test cannot lean on objects left by an
// earlier one and has to set up its own database.
class TestAuthRepo : public QObject {
    Q_OBJECT
private slots:
    // Pins the stored hash format with fixed expected values. Passwords already saved can be
    // checked only by computing the same hash again, so a change to the separator, the order of
    // salt and password, or the text encoding would lock existing users out.
    void hashPasswordIsTheSaltedSha256()
    {
        const QString salt = QStringLiteral("0f8d3c1e-2a4b-4c6d-8e9f-0a1b2c3d4e5f");
        const QString hash = hashPassword(QStringLiteral("clave123"), salt);
        // sha256("<salt>::clave123") computed independently.
        QCOMPARE(hash, QStringLiteral("d4aafffa0f70957f319e08dc1daeddc52f567c91507c978c81fc4e7b4ecc849e"));
        QCOMPARE(hashPassword(QStringLiteral("clave123"), salt), hash);
        // SHA-256 gives 256 bits, which is 64 hex digits. Lower case matters because hashes are
        // compared as text.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(hash).hasMatch());
        // A different salt must change the hash, so two users with the same password do not share
        // one.
        QVERIFY(hashPassword(QStringLiteral("clave123"), newSalt()) != hash);
        // Swapping the arguments must not give the same result. Both are plain strings, so the
        // compiler would accept a call with them reversed.
        QVERIFY(hashPassword(salt, QStringLiteral("clave123")) != hash);
        // A trailing blank counts as part of the password; hashing must not trim.
        QVERIFY(hashPassword(QStringLiteral("clave123 "), salt) != hash);
        // UTF-8 text.
        QCOMPARE(hashPassword(QString::fromUtf8("contraseña ñ"), QStringLiteral("s")),
                 QStringLiteral("a1eec34d5ea6702c084d5233e33f62916416dded6242714b0aad873fc76f94c7"));
        // 36 characters is the length of a UUID written without braces: 32 hex digits and 4
        // hyphens.
        QCOMPARE(newSalt().size(), 36);
    }

    // Checks that creating a repository fails at once while the database is closed, before a query
    // is attempted.
    void repositoriesNeedAnOpenDatabase()
    {
        // Only a data folder is set up here. Adding an OpenDatabase would open the database and
        // defeat the test.
        TempDataFolder folder;
        // The first pass tries AuthRepo and the second BranchRepo, so both must report the same
        // state error with the same text.
        for (int i = 0; i < 2; ++i) {
            try {
                if (i == 0)
                    AuthRepo repo{testDatabase()};
                else
                    BranchRepo repo(testDatabase(), QStringLiteral("c"));
                // Reached only when construction did not throw. QFAIL records the failure and
                // leaves the slot.
                QFAIL("expected a state error");
            } catch (const StateError& e) {
                QCOMPARE(e.text(), QStringLiteral("La base de datos no ha sido inicializada."));
            }
        }
    }

    // Registers with blanks around all the values and capitals in the username, then follows the
    // result into companies, users, branches and the queue. One registration has to create the
    // company, its administrator and its main branch together.
    void registerCompanyTrimsAndQueuesThreeRows()
    {
        OpenDatabase db;
        const Company company = runTask(AuthRepo(testDatabase()).registerCompany(
            QStringLiteral("  Bodega Sol  "), QStringLiteral(" 20123456786 "), QStringLiteral(" Jr. Lima 1 "),
            QStringLiteral(" 999888777 "), QStringLiteral("  Ana Admin "), QStringLiteral("  AnA.Admin "),
            QStringLiteral(" clave ")));

        // The returned company must already hold the trimmed text, not the text that was passed
        // in. The legal name is not asked for at registration and starts as a copy of the trimmed
        // name.
        QCOMPARE(company.name, QStringLiteral("Bodega Sol"));
        QCOMPARE(company.legalName, QStringLiteral("Bodega Sol"));
        const QVariantMap stored = row(QStringLiteral("companies"), company.id);
        QCOMPARE(stored.value("name").toString(), QStringLiteral("Bodega Sol"));
        QCOMPARE(stored.value("legal_name").toString(), QStringLiteral("Bodega Sol"));
        QCOMPARE(stored.value("ruc").toString(), QStringLiteral("20123456786"));
        // From here on the values were not supplied by the caller; they are the defaults a new
        // company starts with.
        QCOMPARE(stored.value("receipt_footer").toString(), QStringLiteral("Gracias por su compra"));
        QCOMPARE(stored.value("receipt_series").toString(), QStringLiteral("NV01"));
        QCOMPARE(stored.value("perm_seller_view_wholesale").toInt(), 1);
        QCOMPARE(stored.value("perm_seller_adjust_stock").toInt(), 0);
        // A new company's sellers give no discount, void nothing and see
        // only their own sales until the owner allows it.
        QCOMPARE(stored.value("perm_seller_max_discount").toDouble(), 0.0);
        QCOMPARE(stored.value("perm_seller_void_sales").toInt(), 0);
        QCOMPARE(stored.value("perm_seller_view_others_sales").toInt(), 0);
        // A new row starts unsynced and carries a modification time.
        QCOMPARE(stored.value("synced").toInt(), 0);
        QVERIFY(stored.value("updated_at").toLongLong() > 0);

        const auto users = runTask(AuthRepo(testDatabase()).usersOf(company.id));
        QCOMPARE(users.size(), 1);
        const User admin = users.first();
        // The username is trimmed and also put in lower case: "  AnA.Admin " becomes "ana.admin".
        // The display name is only trimmed.
        QCOMPARE(admin.username, QStringLiteral("ana.admin"));
        QCOMPARE(admin.name, QStringLiteral("Ana Admin"));
        QCOMPARE(admin.role, QStringLiteral("admin"));
        QCOMPARE(admin.salt.size(), 36);
        // The password is kept exactly as typed, blanks included.
        QCOMPARE(admin.passwordHash, hashPassword(QStringLiteral(" clave "), admin.salt));

        // The address and phone given for the company are also used for its main branch, trimmed
        // in the same way.
        const auto branches = runTask(BranchRepo(testDatabase(), company.id).all());
        QCOMPARE(branches.size(), 1);
        QCOMPARE(branches.first().name, QStringLiteral("Sucursal Principal"));
        QCOMPARE(branches.first().code, QStringLiteral("S01"));
        QCOMPARE(branches.first().address, QStringLiteral("Jr. Lima 1"));
        QCOMPARE(branches.first().phone, QStringLiteral("999888777"));
        QVERIFY(branches.first().isMain);

        const auto queued = queue();
        QCOMPARE(queued.size(), 3);
        const QStringList entities{queued[0].value("entity").toString(), queued[1].value("entity").toString(),
                                   queued[2].value("entity").toString()};
        // The order is part of the check: the company is queued ahead of the user and the branch
        // that refer to it by id.
        QCOMPARE(entities, (QStringList{"companies", "users", "branches"}));
        QCOMPARE(queued[1].value("entity_id").toString(), admin.id);
        for (const QVariantMap& q : queued)
            QCOMPARE(q.value("company_id").toString(), company.id);
    }

    // Supplies one row per sign-in attempt. The state column is an SQL assignment applied to the
    // user before signing in, and an empty one leaves the user as registered. In the last two rows
    // the credentials are right, so the refusal can come only from the inactive or deleted flag.
    void loginAnswers_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("exact") << "admin" << "clave123" << "" << true;
        // Blanks and capitals are forgiven in the username, which is normalised to "admin" before
        // the lookup. The next row shows that the password gets no such treatment.
        QTest::newRow("capitals and blanks") << "  ADMIN  " << "clave123" << "" << true;
        QTest::newRow("trailing blank on password") << "admin" << "clave123 " << "" << false;
        QTest::newRow("wrong password") << "admin" << "clave124" << "" << false;
        QTest::newRow("unknown user") << "otro" << "clave123" << "" << false;
        QTest::newRow("empty password") << "admin" << "" << "" << false;
        QTest::newRow("inactive user") << "admin" << "clave123" << "active = 0" << false;
        QTest::newRow("deleted user") << "admin" << "clave123" << "deleted = 1" << false;
    }

    void loginAnswers()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, state);
        QFETCH(bool, signedIn);
        // The slot runs once per data row, and the database is opened again for each run, so a
        // user deactivated in one row is active again in the next.
        OpenDatabase db;
        const Company company = registerShop();
        // Completes the statement with the row's text, for example "UPDATE users SET active = 0".
        // It needs no WHERE because the administrator is the only user at this point.
        if (!state.isEmpty())
            exec(QStringLiteral("UPDATE users SET ") + state);
        const auto user = runTask(AuthRepo(testDatabase()).login(company.id, username, password));
        // A refused sign-in is an empty optional, not an exception, and gives the caller no reason
        // for the refusal.
        QCOMPARE(user.has_value(), signedIn);
        if (signedIn)
            QCOMPARE(user->username, QStringLiteral("admin"));
        // Another company's id never signs in.
        QVERIFY(!runTask(AuthRepo(testDatabase()).login(QStringLiteral("other"), username, password)));
    }

    // Covers the two uses of saveUser: without a password it saves the other fields and keeps the
    // hash; with one it hashes the new text using the salt the user already has.
    void saveUserKeepsOrRehashesWithTheSameSalt()
    {
        OpenDatabase db;
        const Company company = registerShop();
        User admin = runTask(AuthRepo(testDatabase()).usersOf(company.id)).first();
        const QString oldHash = admin.passwordHash;
        const QString salt = admin.salt;

        admin.name = QStringLiteral("Ana Maria");
        // A null QString means "no new password". The call further down that leaves the argument
        // out must behave the same way, so an edit to the name cannot wipe the password.
        runTask(AuthRepo(testDatabase()).saveUser(admin, QString()));
        User stored = runTask(AuthRepo(testDatabase()).usersOf(company.id)).first();
        QCOMPARE(stored.name, QStringLiteral("Ana Maria"));
        QCOMPARE(stored.passwordHash, oldHash);
        runTask(AuthRepo(testDatabase()).saveUser(admin));
        QCOMPARE(runTask(AuthRepo(testDatabase()).usersOf(company.id)).first().passwordHash, oldHash);

        // The admin object still holds the old hash here, so the stored hash must come from the
        // password argument and not from the object's own field.
        runTask(AuthRepo(testDatabase()).saveUser(admin, QStringLiteral("nueva1")));
        stored = runTask(AuthRepo(testDatabase()).usersOf(company.id)).first();
        QCOMPARE(stored.salt, salt);
        QCOMPARE(stored.passwordHash, hashPassword(QStringLiteral("nueva1"), salt));
        // Signing in proves that the hash and salt were stored as a matching pair: the new
        // password works and the old one stops working.
        QVERIFY(runTask(AuthRepo(testDatabase()).login(company.id, QStringLiteral("admin"), QStringLiteral("nueva1"))));
        QVERIFY(!runTask(AuthRepo(testDatabase()).login(company.id, QStringLiteral("admin"), QStringLiteral("clave123"))));

        const auto queued = queue();
        QCOMPARE(queued.last().value("entity").toString(), QStringLiteral("users"));
        QCOMPARE(queued.last().value("entity_id").toString(), admin.id);
        QCOMPARE(row(QStringLiteral("users"), admin.id).value("synced").toInt(), 0);
    }

    // Checks that saveUser normalises usernames itself, as registration does. Sign-in looks up the
    // normalised form, so a name stored as typed could not be found again.
    void savedUsernamesAreStoredInLowerCase()
    {
        OpenDatabase db;
        const Company company = registerShop();
        // Whoever calls, the stored name is the one sign-in looks up.
        const User seller = newUser(company, QStringLiteral("  VicTor "), QStringLiteral("Victor"));
        runTask(AuthRepo(testDatabase()).saveUser(seller));
        QCOMPARE(row(QStringLiteral("users"), seller.id).value("username").toString(), QStringLiteral("victor"));
        QVERIFY(runTask(AuthRepo(testDatabase()).login(company.id, QStringLiteral(" Victor"), QStringLiteral("venta123"))));
        // A duplicate that differs only by case is refused.
        const User twin = newUser(company, QStringLiteral("VICTOR"), QStringLiteral("Otro Victor"));
        // "VICTOR" becomes "victor" before the comparison and so meets the first seller. The
        // refusal is an exception, and the empty map below shows that no row was left behind.
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(AuthRepo(testDatabase()).saveUser(twin)));
        QVERIFY(row(QStringLiteral("users"), twin.id).isEmpty());
    }

    // Tries to take a username that is in use, first with a new user and then by renaming an
    // existing one. In both cases the save must throw and the current holder's row must survive,
    // which rules out a write that settles the clash by replacing that row.
    void duplicateUsernameFailsAndLeavesBothRows()
    {
        OpenDatabase db;
        const Company company = registerShop();
        const User admin = runTask(AuthRepo(testDatabase()).usersOf(company.id)).first();
        // The whole row is kept, so the later comparisons cover all its columns, including
        // updated_at and the password hash.
        const QVariantMap adminRow = row(QStringLiteral("users"), admin.id);
        const int queuedBefore = queue().size();

        // A new user taking the administrator's username.
        const User intruder = newUser(company, QStringLiteral("admin"), QStringLiteral("Otro"));
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(AuthRepo(testDatabase()).saveUser(intruder)));
        QCOMPARE(row(QStringLiteral("users"), admin.id), adminRow);
        QVERIFY(row(QStringLiteral("users"), intruder.id).isEmpty());

        // An existing user renamed to the administrator's username.
        User seller = newUser(company, QStringLiteral("vendedor"), QStringLiteral("Victor"));
        runTask(AuthRepo(testDatabase()).saveUser(seller));
        const QVariantMap sellerRow = row(QStringLiteral("users"), seller.id);
        // Only the object changes here. The stored row still says "vendedor", and sellerRow checks
        // that it stays so after the refused save.
        seller.username = QStringLiteral("admin");
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(AuthRepo(testDatabase()).saveUser(seller)));
        QCOMPARE(row(QStringLiteral("users"), admin.id), adminRow);
        QCOMPARE(row(QStringLiteral("users"), seller.id), sellerRow);
        // Registration queued three entries and the seller's creation adds one, giving four.
        // Neither refused save may add another.
        QCOMPARE(queue().size(), queuedBefore + 1); // only the seller's creation
        QVERIFY(runTask(AuthRepo(testDatabase()).login(company.id, QStringLiteral("admin"), QStringLiteral("clave123"))));
    }

    // Checks which rows the lists show and in what order. Deleted companies and users are hidden
    // from the lists, while an inactive user stays listed.
    void listsAndLookups()
    {
        OpenDatabase db;
        const Company sol = registerShop();
        // RUC, address and phone are left empty, which registration accepts; the names and the
        // username are required.
        const Company zeta = runTask(AuthRepo(testDatabase()).registerCompany(QStringLiteral("zeta"), {}, {}, {},
                                                                QStringLiteral("Z"), QStringLiteral("zzz"),
                                                                QStringLiteral("1234")));
        const Company alfa = runTask(AuthRepo(testDatabase()).registerCompany(QStringLiteral("Alfa"), {}, {}, {},
                                                                QStringLiteral("A"), QStringLiteral("aaa"),
                                                                QStringLiteral("1234")));
        exec(QStringLiteral("UPDATE companies SET deleted = 1 WHERE id = ?"), {alfa.id});
        const auto companies = runTask(AuthRepo(testDatabase()).allCompanies());
        QCOMPARE(companies.size(), 2);
        QCOMPARE(companies[0].name, QStringLiteral("Bodega Sol"));
        QCOMPARE(companies[1].name, QStringLiteral("zeta"));
        // Looking up by id still finds a deleted company, unlike allCompanies. An unknown id gives
        // an empty optional.
        QCOMPARE(runTask(AuthRepo(testDatabase()).companyById(alfa.id))->name, QStringLiteral("Alfa"));
        QVERIFY(!runTask(AuthRepo(testDatabase()).companyById(QStringLiteral("missing"))));

        User beto = newUser(sol, QStringLiteral("beto"), QStringLiteral("beto"));
        // Inactive is not deleted: this user must still appear among the names at the end, so that
        // the account can be found and managed.
        beto.active = false;
        runTask(AuthRepo(testDatabase()).saveUser(beto));
        const User gone = newUser(sol, QStringLiteral("gone"), QStringLiteral("Carla"));
        runTask(AuthRepo(testDatabase()).saveUser(gone));
        exec(QStringLiteral("UPDATE users SET deleted = 1 WHERE id = ?"), {gone.id});
        // Spanish order: accents and case ignored, ñ after n.
        runTask(AuthRepo(testDatabase()).saveUser(newUser(sol, QStringLiteral("nuria"), QStringLiteral("Ñusta"))));
        runTask(AuthRepo(testDatabase()).saveUser(newUser(sol, QStringLiteral("nora"), QStringLiteral("Nora"))));
        runTask(AuthRepo(testDatabase()).saveUser(newUser(sol, QStringLiteral("angel"), QStringLiteral("Ángel"))));
        runTask(AuthRepo(testDatabase()).saveUser(newUser(sol, QStringLiteral("oscar"), QStringLiteral("Oscar"))));
        const auto users = runTask(AuthRepo(testDatabase()).usersOf(sol.id));
        QStringList names;
        for (const User& u : users)
            names << u.name;
        // Plain code point order would give Ana Admin, Nora, Oscar, beto, Ángel, Ñusta, so the
        // list tells a Spanish sort from a simple one. Carla is absent because her row is marked
        // deleted.
        QCOMPARE(names, (QStringList{"Ana Admin", "Ángel", "beto", "Nora", "Ñusta", "Oscar"}));
    }

    // A save writes what the screen changed onto the row as it stands now:
    // columns changed meanwhile by a pull (or left as the screen showed them)
    // keep the stored value.
    void savingWritesOnlyTheChangedFieldsOntoTheStoredRow()
    {
        OpenDatabase db;
        // Stands for the company as the screen loaded it. The save later compares the edited copy
        // with this one to find out which fields the user changed.
        const Company shown = registerShop();
        // Marks the stored row as deleted behind the screen's back. The save must go through and
        // leave the mark alone, which is checked below.
        exec(QStringLiteral("UPDATE companies SET deleted = 1"));
        // Brought by a pull after the screen was filled.
        exec(QStringLiteral("UPDATE companies SET receipt_footer = 'Pie de la otra caja', tax_name = 'IVA', "
                            "synced = 1 WHERE id = ?"),
             {shown.id});
        // Drops the registration entries so that the queue size below counts only the save.
        exec(QStringLiteral("DELETE FROM sync_queue"));
        // Just two fields differ from shown. The footer and tax name are equal in both copies, so
        // they count as untouched and the pulled values win, although the edited copy still holds
        // the old ones.
        Company edited = shown;
        edited.permSellerAdjustStock = true;
        edited.taxRate = 10;
        // The returned company is the merged result, not the edited argument. A caller that went
        // on using edited would show the outdated footer and tax name.
        const Company stored = runTask(AuthRepo(testDatabase()).saveCompanyChanges(shown, edited));
        QCOMPARE(stored.receiptFooter, QStringLiteral("Pie de la otra caja"));
        QCOMPARE(stored.taxName, QStringLiteral("IVA"));
        QVERIFY(stored.permSellerAdjustStock);
        QCOMPARE(stored.taxRate, 10.0);
        const QVariantMap companyRow = row(QStringLiteral("companies"), shown.id);
        QCOMPARE(companyRow.value("receipt_footer").toString(), QStringLiteral("Pie de la otra caja"));
        QCOMPARE(companyRow.value("deleted").toInt(), 1);
        // The UPDATE above had set synced to 1; the save sets it back to 0 so that the row counts
        // as pending again.
        QCOMPARE(companyRow.value("synced").toInt(), 0);
        QCOMPARE(queue().size(), 1);
        QCOMPARE(queue().last().value("entity_id").toString(), shown.id);

        // Nothing changed: nothing written, nothing queued.
        exec(QStringLiteral("UPDATE companies SET synced = 1"));
        exec(QStringLiteral("DELETE FROM sync_queue"));
        // The same object on both sides leaves no difference to write. The row was marked synced
        // and the queue emptied just before, so even a needless write would show up.
        runTask(AuthRepo(testDatabase()).saveCompanyChanges(stored, stored));
        QCOMPARE(row(QStringLiteral("companies"), shown.id).value("synced").toInt(), 1);
        QCOMPARE(queue().size(), 0);
    }

    // The series, counter and printer are this computer's: a save keeps them
    // in its local settings and leaves the synchronised row alone.
    void receiptSeriesCounterAndPrinterStayOnThisComputer()
    {
        OpenDatabase db;
        const Company shown = registerShop();
        exec(QStringLiteral("DELETE FROM sync_queue"));
        Company edited = shown;
        edited.receiptSeries = QStringLiteral("NV02");
        edited.receiptNextNumber = 40;
        edited.printerName = QStringLiteral("Termica-Caja-2");
        // All three edited fields are local ones, so the save has nothing to write to the
        // companies row and nothing to queue. The returned company still shows the new values,
        // because local settings are laid over the row.
        const Company stored = runTask(AuthRepo(testDatabase()).saveCompanyChanges(shown, edited));
        QCOMPARE(stored.receiptSeries, QStringLiteral("NV02"));
        QCOMPARE(stored.receiptNextNumber, 40);
        QCOMPARE(stored.printerName, QStringLiteral("Termica-Caja-2"));
        const QVariantMap companyRow = row(QStringLiteral("companies"), shown.id);
        // The synchronised row keeps its starting values: series NV01, next number 1 and no
        // printer.
        QCOMPARE(companyRow.value("receipt_series").toString(), QStringLiteral("NV01"));
        QCOMPARE(companyRow.value("receipt_next_number").toLongLong(), 1);
        QCOMPARE(companyRow.value("printer_name").toString(), QString());
        QCOMPARE(queue().size(), 0);

        // A series changed without typing a number keeps the counter as it
        // stands now (a sale made after the screen was filled counts).
        exec(QStringLiteral("UPDATE local_prefs SET value = '41' WHERE key = ?"),
             {QStringLiteral("device_receipt_next_") + shown.id});
        // Both copies passed to the save say 40, so the counter counts as unedited and the 41 now
        // in local_prefs is kept. Writing back the 40 from the screen would issue a receipt number
        // twice.
        Company renamed = stored;
        renamed.receiptSeries = QStringLiteral("NV03");
        QCOMPARE(runTask(AuthRepo(testDatabase()).saveCompanyChanges(stored, renamed)).receiptNextNumber, 41);
    }

    // Every refused write leaves the tables and the sync queue as they were.
    void impossibleValuesAreRefusedBeforeWriting()
    {
        OpenDatabase db;
        const Company company = registerShop();
        // Supplies a user space and a main branch belonging to someone else, for the cases that
        // try to cross from one company into another.
        const Company other = runTask(AuthRepo(testDatabase()).registerCompany(QStringLiteral("Otra"), {}, {}, {},
                                                                 QStringLiteral("O"), QStringLiteral("otro"),
                                                                 QStringLiteral("1234")));
        const Branch otherMain = runTask(BranchRepo(testDatabase(), other.id).all()).first();
        const User admin = runTask(AuthRepo(testDatabase()).usersOf(company.id)).first();
        // One character over the limit of 200, so the case fails at the boundary itself.
        const QString huge(201, QLatin1Char('x'));
        // Returns a changed copy and leaves company as it was, so one case cannot spoil the next.
        auto withCompany = [&company](auto change) {
            Company c = company;
            change(c);
            return c;
        };
        // Passes the registered company as the screen's state, so the field altered by the case is
        // the only difference the save has to judge.
        auto save = [&company](const Company& edited) { runTask(AuthRepo(testDatabase()).saveCompanyChanges(company, edited)); };
        // One refused write: a label for failure output, the action to run, and the exact message
        // expected from the ArgumentError.
        struct Case {
            const char* name;
            std::function<void()> write;
            QString message;
        };
        // The actions capture the locals above by reference, which holds because they run within
        // this slot. Numeric cases sit just outside the limits, such as 100.5 for the tax rate and
        // 100'000'000 for a counter that ends at 99999999. NaN has its own case because
        // comparisons with it are false: a check written as "below 0 or above 100" would let it
        // through.
        const QList<Case> cases{
            {"empty company name",
             [&] { save(withCompany([](Company& c) { c.name = QStringLiteral("  "); })); },
             QStringLiteral("Falta el nombre de la empresa.")},
            {"long company name",
             [&] { save(withCompany([&](Company& c) { c.name = huge; })); },
             QStringLiteral("El nombre de la empresa no puede tener más de 200 caracteres.")},
            {"negative tax rate",
             [&] { save(withCompany([](Company& c) { c.taxRate = -100; })); },
             QStringLiteral("La tasa del impuesto debe estar entre 0 y 100.")},
            {"tax rate above 100",
             [&] { save(withCompany([](Company& c) { c.taxRate = 100.5; })); },
             QStringLiteral("La tasa del impuesto debe estar entre 0 y 100.")},
            {"NaN tax rate",
             [&] { save(withCompany([](Company& c) { c.taxRate = qQNaN(); })); },
             QStringLiteral("La tasa del impuesto debe estar entre 0 y 100.")},
            {"long footer",
             [&] {
                 // 1001 characters, one more than the footer allows.
                 save(
                     withCompany([](Company& c) { c.receiptFooter = QString(1001, QLatin1Char('f')); }));
             },
             QStringLiteral("El pie del comprobante no puede tener más de 1000 caracteres.")},
            {"unknown company",
             [&] { save(withCompany([](Company& c) { c.id = QStringLiteral("nada"); })); },
             QStringLiteral("La empresa no existe.")},
            {"counter zero", [&] { save(withCompany([](Company& c) { c.receiptNextNumber = 0; })); },
             QStringLiteral("El próximo número debe estar entre 1 y 99999999.")},
            {"counter of nine digits", [&] { save(withCompany([](Company& c) { c.receiptNextNumber = 100'000'000; })); },
             QStringLiteral("El próximo número debe estar entre 1 y 99999999.")},
            {"empty series", [&] { save(withCompany([](Company& c) { c.receiptSeries = QStringLiteral(" "); })); },
             QStringLiteral("Falta la serie.")},
            {"RUC changed to a wrong check digit",
             [&] { save(withCompany([](Company& c) { c.ruc = QStringLiteral("20123456789"); })); },
             QStringLiteral("RUC inválido (revise los dígitos).")},
            {"register with a wrong check digit",
             [&] {
                 // The check digit is wrong by one: the weighted sum over 2010007097 is 89, 89 mod
                 // 11 is 1, and 11 - 1 = 10 is written as 0, but this number ends in 1.
                 runTask(AuthRepo(testDatabase()).registerCompany(QStringLiteral("Nueva"), QStringLiteral("20100070971"), {}, {},
                                                    QStringLiteral("A"), QStringLiteral("nueva"),
                                                    QStringLiteral("1234")));
             },
             QStringLiteral("RUC inválido (revise los dígitos).")},
            {"register without name",
             [&] {
                 runTask(AuthRepo(testDatabase()).registerCompany(QStringLiteral(" "), {}, {}, {}, QStringLiteral("A"),
                                                    QStringLiteral("a"), QStringLiteral("1")));
             },
             QStringLiteral("Falta el nombre de la empresa.")},
            {"register without username",
             [&] {
                 runTask(AuthRepo(testDatabase()).registerCompany(QStringLiteral("Nueva"), {}, {}, {}, QStringLiteral("A"),
                                                    QStringLiteral("  "), QStringLiteral("1")));
             },
             QStringLiteral("Falta el nombre de usuario.")},
            {"user without name",
             [&] {
                 User u = newUser(company, QStringLiteral("nuevo"), QStringLiteral(" "));
                 runTask(AuthRepo(testDatabase()).saveUser(u));
             },
             QStringLiteral("Falta el nombre del usuario.")},
            {"user taking a username",
             [&] { runTask(AuthRepo(testDatabase()).saveUser(newUser(company, QStringLiteral("admin"), QStringLiteral("Otro")))); },
             QStringLiteral("Ya existe otro usuario con el nombre de usuario «admin».")},
            {"user moved to another company",
             [&] {
                 // Starts from the stored administrator, so the id already exists under the first
                 // company. The unused username keeps a name clash from being the reason for
                 // refusal.
                 User u = admin;
                 u.companyId = other.id;
                 u.username = QStringLiteral("ana2");
                 runTask(AuthRepo(testDatabase()).saveUser(u));
             },
             QStringLiteral("El usuario no pertenece a esta empresa.")},
            {"branch without name",
             [&] { runTask(BranchRepo(testDatabase(), company.id).save(branch(company.id, QStringLiteral("   "), false))); },
             QStringLiteral("Falta el nombre de la sucursal.")},
            {"branch of another company",
             [&] {
                 // The branch keeps its real owner's id while the repository is bound to the first
                 // company. The save must notice the mismatch and not rename the other company's
                 // branch.
                 Branch b = otherMain;
                 b.name = QStringLiteral("Robada");
                 runTask(BranchRepo(testDatabase(), company.id).save(b));
             },
             QStringLiteral("La sucursal no pertenece a esta empresa.")},
            {"remove another company's branch", [&] { runTask(BranchRepo(testDatabase(), company.id).remove(otherMain)); },
             QStringLiteral("La sucursal no existe en esta empresa.")},
        };
        // Turns the five tables into a list of text lines, one per row, so that two states can be
        // compared with ==. The queue and local_prefs are included because a refused write must
        // not leave an entry or a setting there either.
        auto snapshot = [] {
            return runTask(testDatabase().run([](SqlExecutor& ex) {
                QStringList out;
                for (const char* table : {"companies", "users", "branches", "sync_queue", "local_prefs"}) {
                    for (const QVariantMap& r : ex.select(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table))))
                        out << QString::fromLatin1(table) + QLatin1Char(':') + QStringList(r.keys()).join(u',') +
                                   QLatin1Char('=') + [&r] {
                                       // Iterating a QVariantMap visits the values in key order,
                                       // the same order keys() uses, so the two halves of a line
                                       // match up.
                                       QStringList values;
                                       for (const QVariant& v : r)
                                           values << v.toString();
                                       return values.join(u',');
                                   }();
                }
                return out;
            }));
        };
        // Taken once and used for all the cases: since none may change anything, the same picture
        // must hold after the last one as after the first.
        const QStringList before = snapshot();
        for (const Case& c : cases) {
            QString message;
            // A write that is wrongly accepted leaves message empty, which matches none of the
            // expected texts, so it fails in the check below. Only ArgumentError is caught;
            // another kind of exception does not count as a proper refusal.
            try {
                c.write();
            } catch (const ArgumentError& e) {
                message = e.text();
            }
            QVERIFY2(message == c.message, qPrintable(QString::fromUtf8(c.name) + QStringLiteral(": ") + message));
            // Compared after the message, so a write that reports the right error but has already
            // stored something is still caught.
            QVERIFY2(snapshot() == before, c.name);
        }
    }

    // Checks the branch list: the main branch leads whatever its name, the others follow in
    // Spanish order, and a removed branch disappears from the list but not from the table.
    void branchesMainFirstDeletedHidden()
    {
        OpenDatabase db;
        const Company company = registerShop();
        BranchRepo repo(testDatabase(), company.id);
        const Branch main = runTask(repo.all()).first();
        // The main branch renamed so that it sorts last by name.
        Branch renamed = main;
        renamed.name = QStringLiteral("Zona Sur");
        runTask(repo.save(renamed));
        runTask(repo.save(branch(company.id, QStringLiteral("alameda"), false)));
        runTask(repo.save(branch(company.id, QStringLiteral("Barranco"), false)));
        runTask(repo.save(branch(company.id, QStringLiteral("Ñaña"), false)));
        runTask(repo.save(branch(company.id, QStringLiteral("Ñaño"), false)));
        runTask(repo.save(branch(company.id, QStringLiteral("Ate"), false)));
        // Saved first and then removed, so there is a stored row for the removal to mark as
        // deleted.
        const Branch closed = branch(company.id, QStringLiteral("Cerrada"), false);
        runTask(repo.save(closed));
        runTask(repo.remove(closed));

        QStringList names;
        for (const Branch& b : runTask(repo.all()))
            names << b.name;
        // "Zona Sur" leads only because it is the main branch. After it, case is ignored, so
        // "alameda" comes before "Ate" (l before t), and the two names with ñ come last, told
        // apart by their final letter.
        QCOMPARE(names, (QStringList{"Zona Sur", "alameda", "Ate", "Barranco", "Ñaña", "Ñaño"}));
        // byId still finds the removed branch, so records that refer to it can go on showing its
        // name.
        const auto found = runTask(repo.byId(closed.id));
        QVERIFY(found);
        QCOMPARE(found->name, QStringLiteral("Cerrada"));
        QCOMPARE(row(QStringLiteral("branches"), closed.id).value("deleted").toInt(), 1);
        QVERIFY(!runTask(repo.byId(QStringLiteral("missing"))));
        // Saving the same id replaced the row (one main branch, renamed).
        QCOMPARE(runTask(repo.byId(main.id))->name, QStringLiteral("Zona Sur"));
        const auto queued = queue();
        QCOMPARE(queued.last().value("entity_id").toString(), closed.id);
        QCOMPARE(queued.last().value("company_id").toString(), company.id);
    }
};

// Provides a main() with a QCoreApplication and no GUI, so the tests run without a display. The
// .moc include after it is needed because a class with Q_OBJECT is defined in this .cpp and not in
// a header.
QTEST_GUILESS_MAIN(TestAuthRepo)
#include "test_auth_repo.moc"
