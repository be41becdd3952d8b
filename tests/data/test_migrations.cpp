#include "data/app_database.h"
#include "data/auth_repo.h"
#include "data/records/branch.h"
#include "data/records/company.h"
#include "support/legacy_database.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <sqlite3.h>

namespace {

// Tests put the old file under this name before init() runs, so it has to be the name AppDatabase
// opens; under another name init() would not meet the prepared rows.
QString dbFile(const TempDataFolder& folder)
{
    return folder.file(QStringLiteral("kalmora.db"));
}

// The version is the one the file had before the upgrade: upgrading a version 5 file leaves
// backups/kalmora_v5.db.
QString backupFile(const TempDataFolder& folder, int version)
{
    return folder.file(QStringLiteral("backups/kalmora_v%1.db").arg(version));
}

// The schema of a file made from nothing by this build.
QStringList freshSchema()
{
    TempDataFolder folder;
    runTask(testDatabase().init());
    runTask(testDatabase().close());
    return DatabaseFile::schema(dbFile(folder));
}

// Reads the schema from a file that AppDatabase has not opened, so a backup compared with it is
// held against the old layout itself and not against something the upgrade touched.
QStringList legacySchema(int version)
{
    QTemporaryDir dir;
    LegacyDatabase(dir.filePath("legacy.db"), version).close();
    return DatabaseFile::schema(dir.filePath("legacy.db"));
}

void closeDatabase()
{
    runTask(testDatabase().close());
}

} // namespace

class TestMigrations : public QObject {
    Q_OBJECT
private slots:
    // The rows follow schemaVersion, so raising it adds a case without an edit here: with a
    // schemaVersion of 4 the rows would be 1, 2 and 3.
    void upgradesEveryOldVersion_data()
    {
        QTest::addColumn<int>("version");
        for (int v = 1; v < AppDatabase::schemaVersion; ++v)
            QTest::addRow("version %d", v) << v;
    }

    void upgradesEveryOldVersion()
    {
        QFETCH(int, version);
        const QStringList expectedSchema = freshSchema();
        TempDataFolder folder;
        LegacyDatabase(dbFile(folder), version).close();
        const QStringList before = DatabaseFile::content(dbFile(folder));

        runTask(testDatabase().init());
        closeDatabase();

        const QString file = dbFile(folder);
        QCOMPARE(DatabaseFile::userVersion(file), AppDatabase::schemaVersion);
        QCOMPARE(DatabaseFile::schema(file), expectedSchema);

        // The backup is the old file, rows and all.
        const QString backup = backupFile(folder, version);
        QVERIFY(QFile::exists(backup));
        QCOMPARE(DatabaseFile::userVersion(backup), version);
        QCOMPARE(DatabaseFile::schema(backup), legacySchema(version));
        QCOMPARE(DatabaseFile::content(backup), before);
        QCOMPARE(QDir(folder.file("backups")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("kalmora_v%1.db").arg(version)});

        // Nothing was lost on the way.
        QCOMPARE(DatabaseFile::rows(file, "SELECT id FROM companies ORDER BY id"), (QStringList{"c1", "c2"}));
        QCOMPARE(DatabaseFile::rows(file, "SELECT id, stock, deleted FROM products ORDER BY id"),
                 (QStringList{"p1|5.0|0", "p2|2.5|1", "p3|7.0|0"}));
        QCOMPARE(DatabaseFile::rows(file, "SELECT id, total FROM sales ORDER BY id"),
                 (QStringList{"s1|9.0", "s2|18.0"}));
        QCOMPARE(DatabaseFile::rows(file, "SELECT value FROM local_prefs WHERE key = 'session_company'"),
                 QStringList{"c1"});
        // Nothing is queued for sync but the main branches step 3 made.
        const QStringList queued{"products|p1", "branches|" + Branch::mainBranchIdOf("c1"),
                                 "branches|" + Branch::mainBranchIdOf("c2")};
        QCOMPARE(DatabaseFile::rows(file, "SELECT entity, entity_id FROM sync_queue ORDER BY seq"), queued);

        // Added columns hold their defaults, and the records read them so.
        QCOMPARE(DatabaseFile::rows(file, "SELECT logo, price_type, wholesale_price, is_wholesale FROM companies, "
                                          "sales, products, customers WHERE companies.id = 'c1' AND sales.id = 's1' "
                                          "AND products.id = 'p1'"),
                 QStringList{"|publico|0.0|0"});
        QCOMPARE(DatabaseFile::rows(file, "SELECT supplier_id FROM products WHERE id = 'p1'"), QStringList{"NULL"});
        QCOMPARE(DatabaseFile::rows(file, "SELECT scale_prefixes, scale_code_digits, scale_carries, scale_code, "
                                          "sold_by_weight FROM companies, products WHERE companies.id = 'c1' AND "
                                          "products.id = 'p1'"),
                 QStringList{"|5|peso||0"});
        // Opening the drawer without a sale is the owner's to grant, and
        // the openings' log starts empty.
        QCOMPARE(DatabaseFile::rows(file, "SELECT perm_seller_open_drawer FROM companies WHERE id = 'c1'"),
                 QStringList{"0"});
        QCOMPARE(DatabaseFile::rows(file, "SELECT count(*) FROM drawer_openings"), QStringList{"0"});
        const QStringList permissions = DatabaseFile::rows(
            file, "SELECT perm_seller_adjust_stock, perm_seller_view_cost, perm_seller_view_wholesale, "
                  "perm_seller_wholesale_sales, perm_seller_manage_products, perm_seller_create_products, "
                  "perm_seller_create_categories FROM companies ORDER BY id");
        QCOMPARE(permissions, (QStringList{"0|0|1|1|0|0|0", "0|0|1|1|0|0|0"}));
        // An upgraded file's sellers keep what they could do: any discount,
        // voids, everyone's sales; products keep their stock and the
        // company's tax; the word index holds folded names.
        QCOMPARE(DatabaseFile::rows(file, "SELECT perm_seller_max_discount, perm_seller_void_sales, "
                                          "perm_seller_view_others_sales FROM companies ORDER BY id"),
                 (QStringList{"100.0|1|1", "100.0|1|1"}));
        QCOMPARE(DatabaseFile::rows(file, "SELECT tax_type, stock_control FROM products WHERE id = 'p1'"),
                 QStringList{"|1"});
        // An older line has no discount of its own: its total stands.
        QCOMPARE(DatabaseFile::rows(file, "SELECT discount, total FROM sale_items WHERE id = 'si1'"),
                 QStringList{"0.0|9.0"});
        auto readCompany = [](SqlExecutor& ex) {
            return Company::fromMap(*ex.selectOne(QStringLiteral("SELECT * FROM companies WHERE id = 'c1'")));
        };
        runTask(testDatabase().init());
        const Company company = runTask(testDatabase().run(readCompany));
        closeDatabase();
        QVERIFY(company.permSellerViewWholesale && company.permSellerWholesaleSales);
        QVERIFY(!company.permSellerAdjustStock && !company.permSellerViewCost && !company.permSellerManageProducts
                && !company.permSellerCreateProducts && !company.permSellerCreateCategories);
        QCOMPARE(company.address, QStringLiteral("Av. Lima 123"));
    }

    // The openings of the drawer a computer recorded before they synchronised
    // go up with the next push, dated when they happened.
    void drawerOpeningsRecordedBeforeAreQueued()
    {
        TempDataFolder folder;
        {
            LegacyDatabase legacy(dbFile(folder), 18);
            legacy.exec(QStringLiteral("INSERT INTO drawer_openings (id, company_id, branch_id, user_id, user_name, "
                                       "opened_at) VALUES ('o1', 'c1', 'b1', 'u1', 'Ana', 1767000000000)"));
        }
        runTask(testDatabase().init());
        closeDatabase();
        const QString file = dbFile(folder);
        QCOMPARE(DatabaseFile::rows(file, "SELECT id, updated_at, deleted, synced FROM drawer_openings"),
                 QStringList{"o1|1767000000000|0|0"});
        QCOMPARE(DatabaseFile::rows(file, "SELECT company_id, entity_id FROM sync_queue WHERE entity = 'drawer_openings'"),
                 QStringList{"c1|o1"});
    }

    // From any version below 3 (and for the files that went through that step
    // before), each company has one main branch holding its products' stock.
    void mainBranchPerCompany_data()
    {
        // Versions 1 and 2 have their branches made during this upgrade; the version 3 file goes
        // through the later steps only. All three must give the same result.
        QTest::addColumn<int>("version");
        QTest::newRow("upgraded from version 1") << 1;
        QTest::newRow("upgraded from version 2") << 2;
        QTest::newRow("branches made by version 3") << 3;
    }

    void mainBranchPerCompany()
    {
        QFETCH(int, version);
        TempDataFolder folder;
        LegacyDatabase(dbFile(folder), version).close();
        runTask(testDatabase().init());
        closeDatabase();
        const QString file = dbFile(folder);

        const QStringList branches = DatabaseFile::rows(
            file, "SELECT company_id, name, code, address, phone, is_main, deleted, synced FROM branches "
                  "ORDER BY company_id");
        QCOMPARE(branches, (QStringList{"c1|Sucursal Principal|S01|Av. Lima 123|999111222|1|0|0",
                                        "c2|Sucursal Principal|S01|||1|0|0"}));
        // Every computer that upgrades a file of the company makes the same
        // main branch.
        QCOMPARE(DatabaseFile::rows(file, "SELECT id FROM branches ORDER BY company_id"),
                 (QStringList{Branch::mainBranchIdOf("c1"), Branch::mainBranchIdOf("c2")}));
        QVERIFY(Branch::mainBranchIdOf("c1") != Branch::mainBranchIdOf("c2"));
        QVERIFY(!QUuid::fromString(Branch::mainBranchIdOf("c1")).isNull());
        QCOMPARE(DatabaseFile::rows(file, "SELECT DISTINCT updated_at FROM branches").size(), 1);

        // Deleted products get their stock row too.
        const QStringList stocks = DatabaseFile::rows(
            file, "SELECT s.id = s.product_id || ':' || b.id, s.company_id, s.product_id, s.stock, s.deleted, s.synced, "
                  "s.updated_at = b.updated_at FROM product_stocks s JOIN branches b ON b.id = s.branch_id "
                  "AND b.company_id = s.company_id ORDER BY s.product_id");
        QCOMPARE(stocks, (QStringList{"1|c1|p1|5.0|0|0|1", "1|c1|p2|2.5|0|0|1", "1|c2|p3|7.0|0|0|1"}));

        QCOMPARE(DatabaseFile::rows(file, "SELECT s.id, s.branch_name FROM sales s JOIN branches b "
                                          "ON b.id = s.branch_id AND b.company_id = s.company_id ORDER BY s.id"),
                 (QStringList{"s1|", "s2|"}));
        QCOMPARE(DatabaseFile::rows(file, "SELECT m.id FROM inventory_movements m JOIN branches b "
                                          "ON b.id = m.branch_id AND b.company_id = m.company_id ORDER BY m.id"),
                 (QStringList{"m1", "m2"}));
    }

    // Sales recorded before they kept their tax rule take their company's
    // rule as it stands at the upgrade; nothing is queued for sync.
    void salesTakeTheirCompanysTaxRule()
    {
        TempDataFolder folder;
        {
            LegacyDatabase legacy(dbFile(folder), 10);
            legacy.exec("UPDATE companies SET tax_rate = 10.5, prices_include_tax = 0 WHERE id = 'c1'");
        }
        const QStringList queuedBefore = DatabaseFile::rows(dbFile(folder), "SELECT entity, entity_id FROM sync_queue");
        runTask(testDatabase().init());
        closeDatabase();
        const QString file = dbFile(folder);
        QCOMPARE(DatabaseFile::rows(file, "SELECT id, tax_rate, prices_include_tax FROM sales ORDER BY id"),
                 (QStringList{"s1|10.5|0", "s2|18.0|1"}));
        QCOMPARE(DatabaseFile::rows(file, "SELECT entity, entity_id FROM sync_queue"), queuedBefore);
    }

    // Lines sold before sales kept their cost stay without one (their
    // margin takes today's cost); nothing is queued for sync.
    void olderSaleLinesKeepNoCost()
    {
        TempDataFolder folder;
        LegacyDatabase(dbFile(folder), 21).close();
        const QStringList queuedBefore = DatabaseFile::rows(dbFile(folder), "SELECT entity, entity_id FROM sync_queue");
        runTask(testDatabase().init());
        closeDatabase();
        const QString file = dbFile(folder);
        const QStringList lines = DatabaseFile::rows(file, "SELECT unit_cost IS NULL FROM sale_items");
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines, QStringList(lines.size(), QStringLiteral("1")));
        QCOMPARE(DatabaseFile::rows(file, "SELECT entity, entity_id FROM sync_queue"), queuedBefore);
    }

    // After the upgrade the word index follows writes of its own columns
    // only: the synced mark of a push touches no index entry, while a rename,
    // an upsert of the whole record and a pulled replacement keep it right.
    void searchIndexFollowsOnlyItsColumns()
    {
        TempDataFolder folder;
        LegacyDatabase(dbFile(folder), 12).close();
        runTask(testDatabase().init());
        auto work = [](SqlExecutor& ex) {
            QStringList out;
            const auto changesOf = [&](const QString& sql) {
                const qint64 before = ex.selectOne(QStringLiteral("SELECT total_changes() AS n"))->value("n").toLongLong();
                ex.exec(sql);
                return ex.selectOne(QStringLiteral("SELECT total_changes() AS n"))->value("n").toLongLong() - before;
            };
            const auto found = [&](const QString& word) {
                QStringList ids;
                for (const auto& row : ex.select(QStringLiteral("SELECT p.id FROM products_fts f JOIN products p ON "
                                                                "p.rowid = f.rowid WHERE products_fts MATCH ? ORDER BY p.id"),
                                                 {word}))
                    ids << row.value("id").toString();
                return ids.join(QLatin1Char(','));
            };
            out << QString::number(changesOf(QStringLiteral("UPDATE products SET synced = 1 WHERE id = 'p1'")));
            out << QString::number(changesOf(QStringLiteral("UPDATE products SET stock = 9, synced = 0 WHERE id = 'p1'")));
            ex.exec(QStringLiteral("UPDATE products SET name = 'Azúcar rubia' WHERE id = 'p1'"));
            out << found(QStringLiteral("azu"));
            ex.exec(QStringLiteral("INSERT INTO products (id, company_id, name, barcode, sku, updated_at) VALUES "
                                   "('p1', 'c1', 'Azúcar rubia', '', '', 7) ON CONFLICT(id) DO UPDATE SET "
                                   "name = excluded.name, barcode = excluded.barcode, sku = excluded.sku, "
                                   "updated_at = excluded.updated_at"));
            out << found(QStringLiteral("azu"));
            ex.exec(QStringLiteral("INSERT OR REPLACE INTO products (id, company_id, name, barcode, updated_at) VALUES "
                                   "('p3', 'c2', 'Azucar blanca', '7750123', 8)"));
            out << found(QStringLiteral("azu")) << found(QStringLiteral("012"));
            out << ex.selectOne(QStringLiteral("SELECT (SELECT count(*) FROM products_fts) = "
                                               "(SELECT count(*) FROM products) AS same"))
                       ->value("same")
                       .toString();
            return out;
        };
        const QStringList seen = runTask(testDatabase().run(work));
        closeDatabase();
        QCOMPARE(seen, (QStringList{"1", "1", "p1,p2", "p1,p2", "p1,p2,p3", "p3", "1"}));
    }

    // The computer that used an older file keeps its series, counter and
    // printer as its own: a company row pulled later changes none of them.
    void upgradedFileKeepsItsReceiptSeriesCounterAndPrinter()
    {
        TempDataFolder folder;
        {
            // Version 9: the last before the series became this computer's.
            LegacyDatabase legacy(dbFile(folder), 9);
            legacy.exec("UPDATE companies SET receipt_series = 'B003', receipt_next_number = 57, "
                        "printer_name = 'Caja-1' WHERE id = 'c1'");
        }
        runTask(testDatabase().init());
        auto pulledRow = [](SqlExecutor& ex) {
            ex.exec(QStringLiteral("UPDATE companies SET receipt_series = 'NV09', receipt_next_number = 3, "
                                   "printer_name = 'Otra' WHERE id = 'c1'"));
        };
        runTask(testDatabase().run(pulledRow));
        const std::optional<Company> company = runTask(AuthRepo(testDatabase()).companyById(QStringLiteral("c1")));
        closeDatabase();
        QVERIFY(company);
        QCOMPARE(company->receiptSeries, QStringLiteral("B003"));
        QCOMPARE(company->receiptNextNumber, 57);
        QCOMPARE(company->printerName, QStringLiteral("Caja-1"));
        QCOMPARE(DatabaseFile::rows(dbFile(folder), "SELECT key, value FROM local_prefs WHERE key LIKE 'device_%c2' "
                                                    "ORDER BY key"),
                 (QStringList{"device_printer_name_c2|", "device_receipt_next_c2|1", "device_receipt_series_c2|NV01"}));
    }

    // A step that fails rolls the whole upgrade back: here steps 3 and 4 of
    // a version 2 file succeed and step 5 fails on its last column.
    void failingStepChangesNothing()
    {
        TempDataFolder folder;
        {
            LegacyDatabase legacy(dbFile(folder), 2);
            legacy.exec("ALTER TABLE customers ADD COLUMN is_wholesale INTEGER NOT NULL DEFAULT 0");
        }
        const QByteArray bytes = DatabaseFile::hash(dbFile(folder));
        const QStringList content = DatabaseFile::content(dbFile(folder));
        const QStringList schema = DatabaseFile::schema(dbFile(folder));

        try {
            runTask(testDatabase().init());
            QFAIL("the failing upgrade was reported as done");
        } catch (const DatabaseOpenError& e) {
            // The page says what happened and where the copy is; SQLite's
            // own text goes to the technical log only.
            QVERIFY2(e.text().startsWith("No se pudo actualizar la base de datos " + dbFile(folder)),
                     qPrintable(e.text()));
            QVERIFY(e.text().contains(backupFile(folder, 2)));
            QVERIFY(!e.text().contains("duplicate column"));
            QVERIFY(e.detail().contains("duplicate column"));
        }
        QVERIFY(!testDatabase().isOpen());
        QFile log(folder.file("kalmora.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("duplicate column"));

        QCOMPARE(DatabaseFile::userVersion(dbFile(folder)), 2);
        QCOMPARE(DatabaseFile::schema(dbFile(folder)), schema);
        QCOMPARE(DatabaseFile::content(dbFile(folder)), content);
        QCOMPARE(DatabaseFile::hash(dbFile(folder)), bytes);
        // The backup was made before the attempt.
        QCOMPARE(DatabaseFile::userVersion(backupFile(folder, 2)), 2);
    }

    void currentFileMakesNoBackup()
    {
        TempDataFolder folder;
        runTask(testDatabase().init());
        closeDatabase();
        QVERIFY(!QFile::exists(folder.file("backups")));
        const QStringList schema = DatabaseFile::schema(dbFile(folder));

        runTask(testDatabase().init());
        closeDatabase();
        QVERIFY(!QFile::exists(folder.file("backups")));
        QCOMPARE(DatabaseFile::userVersion(dbFile(folder)), AppDatabase::schemaVersion);
        QCOMPARE(DatabaseFile::schema(dbFile(folder)), schema);
    }

    // Both journal modes are tried because reading a WAL database can create side files where the
    // rollback mode does not.
    void newerFileIsLeftAlone_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::newRow("rollback journal") << false;
        QTest::newRow("wal") << true;
    }

    void newerFileIsLeftAlone()
    {
        QFETCH(bool, wal);
        TempDataFolder folder;
        {
            // A file of a later build: some schema of its own, a higher version.
            LegacyDatabase newer(dbFile(folder), 7, wal ? LegacyDatabase::Wal : LegacyDatabase::RollbackJournal);
            newer.exec("CREATE TABLE future_things (id TEXT PRIMARY KEY)");
            newer.exec(QStringLiteral("PRAGMA user_version = %1").arg(AppDatabase::schemaVersion + 1));
        }
        QVERIFY(!QFile::exists(dbFile(folder) + "-wal"));
        const QByteArray bytes = DatabaseFile::hash(dbFile(folder));

        try {
            runTask(testDatabase().init());
            QFAIL("a file of a newer build was opened");
        } catch (const NewerDatabaseError& e) {
            QCOMPARE(e.text(), QStringLiteral("La base de datos %1 fue creada por una versión más nueva de Kalmora.\n\n"
                                              "Instale la versión más reciente de Kalmora para abrirla. Esta versión "
                                              "no la modifica.")
                                   .arg(dbFile(folder)));
        }
        QVERIFY(!testDatabase().isOpen());
        QCOMPARE(DatabaseFile::hash(dbFile(folder)), bytes);
        QVERIFY(!QFile::exists(folder.file("backups")));
        // Looking at a WAL file read-only may leave an empty -wal beside it,
        // which changes nothing.
        QCOMPARE(QFileInfo(dbFile(folder) + "-wal").size(), 0);
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(testDatabase().getPref("session_company")));
    }

    // A commit that still sits in the -wal file (the writer is still open)
    // is part of the backup: a copy of the main file alone would lose it.
    void backupIncludesCommitsInTheWal()
    {
        TempDataFolder folder;
        QDir().mkpath(folder.file("backups"));
        {
            QFile stale(backupFile(folder, 5));
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("an older backup of version 5");
        }
        LegacyDatabase legacy(dbFile(folder), 5, LegacyDatabase::Wal);
        legacy.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        legacy.exec("INSERT INTO companies (id, name, updated_at) VALUES ('c3', 'Libreria Norte', 2000)");
        QVERIFY(QFileInfo(dbFile(folder) + "-wal").size() > 0);

        QTemporaryDir plain;
        QVERIFY(QFile::copy(dbFile(folder), plain.filePath("copy.db")));
        QCOMPARE(DatabaseFile::rows(plain.filePath("copy.db"), "SELECT count(*) FROM companies WHERE id = 'c3'"),
                 QStringList{"0"});

        runTask(testDatabase().init());
        closeDatabase();
        legacy.close();

        const QString backup = backupFile(folder, 5);
        QCOMPARE(DatabaseFile::userVersion(backup), 5);
        QCOMPARE(DatabaseFile::rows(backup, "SELECT id FROM companies ORDER BY id"),
                 (QStringList{"c1", "c2", "c3"}));
        QCOMPARE(DatabaseFile::rows(backup, "PRAGMA quick_check"), QStringList{"ok"});
        QCOMPARE(QDir(folder.file("backups")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"kalmora_v5.db"});
        QCOMPARE(DatabaseFile::userVersion(dbFile(folder)), AppDatabase::schemaVersion);
        QCOMPARE(DatabaseFile::rows(dbFile(folder), "SELECT id FROM companies ORDER BY id"),
                 (QStringList{"c1", "c2", "c3"}));
    }

    // A build that stopped mid-write left a hot journal: the file's pages
    // hold half a transaction. The journal is rolled back before the copy,
    // so the backup is the file's last commit, checked, and the upgrade
    // runs on that.
    void hotJournalIsRolledBackBeforeTheBackup()
    {
        TempDataFolder folder;
        QTemporaryDir elsewhere;
        const QString original = elsewhere.filePath("kalmora.db");
        LegacyDatabase(original, 5).close();
        const QStringList before = DatabaseFile::content(original);
        const QByteArray committed = DatabaseFile::hash(original);

        sqlite3* writer = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(original).constData(), &writer), SQLITE_OK);
        const char* halfWrite =
            "PRAGMA cache_size = 4; BEGIN; UPDATE companies SET name = 'a medio escribir'; "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO products (id, company_id, name, description, updated_at) "
            "SELECT 'half' || i, 'c1', 'Producto ' || i, hex(randomblob(300)), 1000 FROM n;";
        QCOMPARE(sqlite3_exec(writer, halfWrite, nullptr, nullptr, nullptr), SQLITE_OK);
        // What the disk holds at this moment, as a crash would leave it.
        QVERIFY(QFile::copy(original, dbFile(folder)));
        QVERIFY(QFile::copy(original + "-journal", dbFile(folder) + "-journal"));
        sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
        QVERIFY2(DatabaseFile::hash(dbFile(folder)) != committed, "the pages of the half write reached the file");
        QVERIFY(QFileInfo(dbFile(folder) + "-journal").size() > 0);

        runTask(testDatabase().init());
        closeDatabase();

        const QString backup = backupFile(folder, 5);
        QCOMPARE(DatabaseFile::userVersion(backup), 5);
        QCOMPARE(DatabaseFile::content(backup), before);
        QCOMPARE(DatabaseFile::rows(backup, "PRAGMA quick_check"), QStringList{"ok"});
        QCOMPARE(DatabaseFile::userVersion(dbFile(folder)), AppDatabase::schemaVersion);
        QCOMPARE(DatabaseFile::rows(dbFile(folder), "SELECT name FROM companies ORDER BY id"),
                 (QStringList{"Bodega Lima", "Ferreteria Sur"}));
        QCOMPARE(DatabaseFile::rows(dbFile(folder), "SELECT count(*) FROM products"), QStringList{"3"});
        QVERIFY(!QFile::exists(dbFile(folder) + "-journal"));
    }

    // An older backup of another version stays; one of the same version is
    // replaced by the newer copy.
    void backupsOfOtherVersionsStay()
    {
        TempDataFolder folder;
        QDir().mkpath(folder.file("backups"));
        {
            QFile older(backupFile(folder, 3));
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("a backup of version 3");
        }
        LegacyDatabase(dbFile(folder), 6).close();
        runTask(testDatabase().init());
        closeDatabase();
        QVERIFY(QFile::exists(backupFile(folder, 3)));
        QCOMPARE(DatabaseFile::userVersion(backupFile(folder, 6)), 6);
    }
};

// Starts the slots under a QCoreApplication, without a GUI. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMigrations)
#include "test_migrations.moc"
