/*
 * Exercises the local database on real files in a temporary folder: how init creates, accepts or
 * refuses a file, and how queries, transactions, preferences and the sync queue behave once it is
 * open. Tests about opening take a TempDataFolder, prepare a file in it and call init themselves;
 * the others take an OpenDatabase and go straight to queries. They share the one AppDatabase
 * instance, so a helper that prepares a file closes it again before the test proper calls init.
 * The refusal tests hash the file before and after, to show that init wrote nothing to it.
 */
#include "data/app_database.h"
#include "data/records/row_fields.h"
#include "platform/instance_lock.h"
#include "support/legacy_database.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <tuple>
#include <QtTest>
#include <sqlite3.h>

namespace {

// The path init opens inside the data folder; tests put a file here first to decide what init will
// find.
QString dbFile(const TempDataFolder& folder)
{
    return folder.file(QStringLiteral("kalmora.db"));
}

// A file made by another program with SQLite: its own tables, and maybe a
// user_version of its own.
void otherProgramsFile(const QString& path, int userVersion)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    const QByteArray sql = QStringLiteral("CREATE TABLE notas (id INTEGER PRIMARY KEY, texto TEXT);"
                                          "INSERT INTO notas (texto) VALUES ('comprar pan');"
                                          "PRAGMA user_version = %1;")
                               .arg(userVersion)
                               .toUtf8();
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A current database with a company and its user, closed.
void currentFile(const TempDataFolder& folder)
{
    runTask(AppDatabase::instance().init());
    runTask(AppDatabase::instance().run([](SqlExecutor& ex) {
        ex.exec("INSERT INTO companies (id, name, updated_at) VALUES ('c1', 'Bodega Lima', 1)");
        ex.exec("INSERT INTO users (id, company_id, name, username, password_hash, salt, updated_at) "
                "VALUES ('u1', 'c1', 'Ana', 'ana', 'h', 's', 1)");
    }));
    // Closed so that the next init has to open the file from disk again, which is the step the
    // callers test.
    runTask(AppDatabase::instance().close());
    QVERIFY(QFile::exists(dbFile(folder)));
}

// A lock file as a run that was killed leaves it: the content QLockFile
// writes, with the id of a process that has ended.
void lockOfAKilledRun(const TempDataFolder& folder)
{
    // Takes a real lock to get content in QLockFile's own format, then swaps the process id on its
    // first line. If the lock was written as "812" plus further lines and the ended process was
    // 977, the file ends up as "977" plus the same further lines.
    const QString path = folder.file(InstanceLock::fileName());
    QByteArray content;
    {
        QLockFile lock(path);
        QVERIFY(lock.tryLock(0));
        // Read while the lock is still held, because unlock removes the file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        content = file.readAll();
        lock.unlock();
    }
    // A process that was really started and has ended gives an id that was valid a moment ago,
    // instead of an invented number that might belong to something running.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    QVERIFY(ended.waitForStarted(10000));
    // The id has to be taken before waitForFinished: QProcess reports 0 once the process is over.
    const QByteArray deadPid = QByteArray::number(ended.processId());
    QVERIFY(ended.waitForFinished(10000));
    content = deadPid + content.mid(content.indexOf('\n'));
    // Creates the file again, since unlock removed the first one. It is now a plain file that no
    // QLockFile object owns, so nothing cleans it up before init meets it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Leaves a closed database whose last integrity check is dated the given day. Needs a file that
// init accepts, so it must run before any damage is done to it.
void setCheckDay(const QString& day)
{
    runTask(AppDatabase::instance().init());
    runTask(AppDatabase::instance().setPref(AppDatabase::integrityCheckPref(), day));
    runTask(AppDatabase::instance().close());
}

// Gives the cause when init refuses, or -1 when it succeeds, which equals no cause a test expects.
// Exceptions of other types pass through to the test.
DatabaseOpenError::Cause causeOfInit()
{
    try {
        runTask(AppDatabase::instance().init());
    } catch (const DatabaseOpenError& e) {
        return e.cause();
    }
    return DatabaseOpenError::Cause(-1);
}

} // namespace

// QtTest runs the slots in the order they are declared, and a slot ending in _data supplies the
// rows for the slot of the same name, which then runs once per row.
class TestAppDatabase : public QObject {
    Q_OBJECT
private slots:
    void operationsBeforeInitFail()
    {
        TempDataFolder folder;
        // The instance outlives the single tests, so this first makes sure that it is closed;
        // otherwise the call below would have no reason to fail.
        QVERIFY(!AppDatabase::instance().isOpen());
        try {
            runTask(AppDatabase::instance().getPref(QStringLiteral("x")));
            QFAIL("expected a state error");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("La base de datos no ha sido inicializada."));
        }
    }

    void firstStartCreatesTheCurrentVersionWithoutBackup()
    {
        OpenDatabase db;
        QVERIFY(QFile::exists(db.file(QStringLiteral("kalmora.db"))));
        // There was no earlier file to save, so a first start must not even create the backups
        // folder.
        QVERIFY(!QFile::exists(db.file(QStringLiteral("backups"))));
        const int version = runTask(AppDatabase::instance().run(
            [](SqlExecutor& ex) { return ex.scalar(QStringLiteral("PRAGMA user_version")).toInt(); }));
        QCOMPARE(version, AppDatabase::schemaVersion);
        // foreign_keys and synchronous belong to a connection and not to the file, so they have to
        // be asked through run, on the connection the program itself uses.
        const auto pragmas = runTask(AppDatabase::instance().run([](SqlExecutor& ex) {
            return QStringList{ex.scalar(QStringLiteral("PRAGMA foreign_keys")).toString(),
                               ex.scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
                               ex.scalar(QStringLiteral("PRAGMA synchronous")).toString()};
        }));
        // Foreign keys enforced, write-ahead log, and synchronous at 2, which is FULL in SQLite: a
        // commit is synced to the disk before it counts as done.
        QCOMPARE(pragmas, (QStringList{"1", "wal", "2"}));
    }

    void preferences()
    {
        OpenDatabase db;
        auto& d = AppDatabase::instance();
        QCOMPARE(runTask(d.getPref(QStringLiteral("missing"))), std::nullopt);
        runTask(d.setPref(QStringLiteral("k"), QStringLiteral("one")));
        // Setting a key again replaces its value instead of failing on the duplicate.
        runTask(d.setPref(QStringLiteral("k"), QStringLiteral("two")));
        QCOMPARE(runTask(d.getPref(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("two")));
        runTask(d.removePref(QStringLiteral("k")));
        // Removing a key that was never set is not an error.
        runTask(d.removePref(QStringLiteral("never-there")));
        QCOMPARE(runTask(d.getPref(QStringLiteral("k"))), std::nullopt);
    }

    void enqueueSyncKeepsOneRowAtItsLatestPlace()
    {
        OpenDatabase db;
        const auto seqs = runTask(AppDatabase::instance().transaction([](SqlExecutor& ex) {
            // p1 is queued for c1 and later for c2. The second call takes the place of the first
            // row, so three calls leave two rows: p2, then p1 with company c2. Entity and id
            // identify a queued row; the company does not.
            AppDatabase::enqueueSync(ex, "c1", "products", "p1");
            AppDatabase::enqueueSync(ex, "c1", "products", "p2");
            AppDatabase::enqueueSync(ex, "c2", "products", "p1");
            return ex.select(QStringLiteral("SELECT seq, company_id, entity_id FROM sync_queue ORDER BY seq"));
        }));
        QCOMPARE(seqs.size(), 2);
        QCOMPARE(seqs[0].value("entity_id").toString(), QStringLiteral("p2"));
        QCOMPARE(seqs[1].value("entity_id").toString(), QStringLiteral("p1"));
        QCOMPARE(seqs[1].value("company_id").toString(), QStringLiteral("c2"));
        // The repeated entry got a new, higher seq instead of keeping its old one, so a reader
        // going by seq meets it after p2.
        QVERIFY(seqs[1].value("seq").toLongLong() > seqs[0].value("seq").toLongLong());
    }

    void failedTransactionLeavesNothing()
    {
        OpenDatabase db;
        auto& d = AppDatabase::instance();
        // The first insert is valid and the second breaks on its NULL value. Finding no "a"
        // afterwards shows that the error undid the whole transaction and not just the failing
        // statement.
        QVERIFY_THROWS_EXCEPTION(SqlError, runTask(d.transaction([](SqlExecutor& ex) {
            ex.exec(QStringLiteral("INSERT INTO local_prefs (key, value) VALUES ('a', '1')"));
            ex.exec(QStringLiteral("INSERT INTO local_prefs (key, value) VALUES ('b', NULL)"));
        })));
        QCOMPARE(runTask(d.getPref(QStringLiteral("a"))), std::nullopt);
    }

    // select gives one map per row, each keeping its own values although the
    // maps share their keys; of two columns of the same name the later one
    // wins, in a map and in a visited row alike; a visitor that throws
    // leaves the statement ready for its next run.
    void rowsKeepTheirValues()
    {
        OpenDatabase db;
        const auto result = runTask(AppDatabase::instance().run([](SqlExecutor& ex) {
            const QString sql =
                QStringLiteral("SELECT 1 AS a, 'x' AS b, NULL AS c, 0 AS d, 7 AS d UNION ALL SELECT 2, 'y', 3.5, 0, 8");
            QStringList visited;
            bool thrown = false;
            try {
                // Throws on the first of two rows, with the statement half read. The same SQL text
                // runs twice more below, so a statement left in the middle would show up as a
                // missing first row or an error.
                ex.eachRow(sql, {}, [](const ColumnRow&) { throw ArgumentError(QStringLiteral("alto")); });
            } catch (const ArgumentError&) {
                thrown = true;
            }
            ex.eachRow(sql, {}, [&visited](const ColumnRow& row) {
                visited << QStringLiteral("%1 %2 %3 %4")
                               .arg(RowFields::whole(row, QStringLiteral("a"), -1))
                               .arg(RowFields::text(row, QStringLiteral("b"), QStringLiteral("?")))
                               .arg(RowFields::real(row, QStringLiteral("c"), -1.0))
                               .arg(RowFields::whole(row, QStringLiteral("d"), -1));
            });
            return std::make_tuple(visited, ex.select(sql), thrown);
        }));
        const auto& [visited, selected, thrown] = result;
        QVERIFY(thrown);
        // In the first row c is NULL, so the reader gives its fallback of -1, and d is 7 from the
        // second column of that name, not the 0 of the first.
        QCOMPARE(visited, (QStringList{"1 x -1 7", "2 y 3.5 8"}));
        QCOMPARE(selected.size(), 2);
        // Five columns give four keys, because the two named d share one; QVariantMap keeps its
        // keys sorted.
        QCOMPARE(selected[0].keys(), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(selected[0].value(QStringLiteral("a")), QVariant(qlonglong(1)));
        QCOMPARE(selected[0].value(QStringLiteral("b")), QVariant(QStringLiteral("x")));
        // A NULL arrives as an invalid QVariant under a key that is present, so the key alone
        // doesn't tell whether there is a value.
        QVERIFY(!selected[0].value(QStringLiteral("c")).isValid());
        QCOMPARE(selected[0].value(QStringLiteral("d")), QVariant(qlonglong(7)));
        QCOMPARE(selected[1].value(QStringLiteral("a")), QVariant(qlonglong(2)));
        QCOMPARE(selected[1].value(QStringLiteral("b")), QVariant(QStringLiteral("y")));
        QCOMPARE(selected[1].value(QStringLiteral("c")), QVariant(3.5));
        QCOMPARE(selected[1].value(QStringLiteral("d")), QVariant(qlonglong(8)));
    }

    // A visited row finds its columns by name however the reader asks: in a
    // different order on some rows, for a column the result lacks, while it
    // runs other statements, and after the table was made again with its
    // columns elsewhere (SQLite then prepares the cached statement anew).
    void columnsAreFoundByNameWhateverTheStatementBecomes()
    {
        OpenDatabase db;
        const auto result = runTask(AppDatabase::instance().run([](SqlExecutor& ex) {
            ex.execScript(QStringLiteral("CREATE TABLE t (a INTEGER, b TEXT, c REAL);"
                                         "INSERT INTO t VALUES (1, 'uno', 1.5), (2, 'dos', 2.5), (3, 'tres', 3.5)"));
            const QString sql = QStringLiteral("SELECT * FROM t ORDER BY a");
            // The same lambda, and so the same SQL text, is used before and after the table
            // changes; that is what brings the cached statement back with other columns.
            auto read = [&ex, &sql] {
                QStringList rows;
                ex.eachRow(sql, {}, [&rows, &ex](const ColumnRow& row) {
                    const qint64 a = RowFields::whole(row, QStringLiteral("a"), -1);
                    // Every other row asks for c before b, and one more statement runs.
                    QString line;
                    // Row 2 reads c before b but prints them in the usual order, so a reader that
                    // relied on the order of earlier requests would give a wrong value here.
                    if (a % 2 == 0) {
                        const double c = RowFields::real(row, QStringLiteral("c"), -1.0);
                        line = QStringLiteral("%1 %2 %3").arg(a).arg(RowFields::text(row, QStringLiteral("b"), "?")).arg(c);
                    } else {
                        const QString b = RowFields::text(row, QStringLiteral("b"), QStringLiteral("?"));
                        line = QStringLiteral("%1 %2 %3").arg(a).arg(b).arg(RowFields::real(row, QStringLiteral("c"), -1.0));
                    }
                    // The count is another statement run in the middle of the outer one. It finds
                    // 1, 2 and 3 rows as a goes up, which gives n1, n2 and n3, and the outer loop
                    // must still go on to its next row.
                    line += QStringLiteral(" %1 n%2")
                                .arg(RowFields::text(row, QStringLiteral("missing"), QStringLiteral("-")))
                                .arg(ex.scalar(QStringLiteral("SELECT count(*) FROM t WHERE a <= ?"), {a}).toInt());
                    rows << line;
                });
                return rows;
            };
            const QStringList before = read();
            // The columns change places and "missing" now exists, so positions remembered from the
            // first run would be wrong: the line must read 9, nueve, 9.5 and then "aqui" in place
            // of the fallback.
            ex.execScript(QStringLiteral("DROP TABLE t;"
                                         "CREATE TABLE t (c REAL, missing TEXT, b TEXT, a INTEGER);"
                                         "INSERT INTO t VALUES (9.5, 'aqui', 'nueve', 9)"));
            return std::make_pair(before, read());
        }));
        QCOMPARE(result.first, (QStringList{"1 uno 1.5 - n1", "2 dos 2.5 - n2", "3 tres 3.5 - n3"}));
        QCOMPARE(result.second, (QStringList{"9 nueve 9.5 aqui n1"}));
    }

    // A text repeated from the row before is handed out again; what follows a
    // repeat, an empty text and a NULL still read as stored.
    void repeatedTextsReadAsStored()
    {
        OpenDatabase db;
        const QStringList got = runTask(AppDatabase::instance().run([](SqlExecutor& ex) {
            QStringList texts;
            // The order of the values matters: a repeat, then an empty text after it, a NULL after
            // the empty text, an "a" that comes back after "b", and a repeat with letters that
            // take more than one byte in UTF-8. SQLite names the column of a VALUES list column1.
            ex.eachRow(QStringLiteral("SELECT column1 AS t FROM (VALUES (''), ('a'), ('a'), (''), (NULL), ('b'), ('a'), ('ñandú'), ('ñandú'))"),
                       {}, [&texts](const ColumnRow& row) {
                           const QString t = RowFields::text(row, QStringLiteral("t"), QStringLiteral("<null>"));
                           // QString compares a null string equal to an empty one, so without this
                           // marker the comparison below could not tell them apart.
                           texts << (t.isNull() ? QStringLiteral("<null string>") : t);
                       });
            return texts;
        }));
        QCOMPARE(got, (QStringList{"", "a", "a", "", "<null>", "b", "a", "ñandú", "ñandú"}));
    }

    // Calls awaited side by side each get their own result: a slow one that
    // outlasts the short wait for it on this thread, and a quick one behind it.
    void callsSideBySideGetTheirOwnResults()
    {
        OpenDatabase db;
        auto both = []() -> QCoro::Task<QStringList> {
            auto slow = [](SqlExecutor& ex) {
                QThread::msleep(20);
                return ex.scalar(QStringLiteral("SELECT 'lenta'")).toString();
            };
            auto quick = [](SqlExecutor& ex) { return ex.scalar(QStringLiteral("SELECT 'rapida'")).toString(); };
            // A QCoro task starts running when it is created, so both calls are under way before
            // the first co_await.
            QCoro::Task<QString> first = AppDatabase::instance().run(std::move(slow));
            QCoro::Task<QString> second = AppDatabase::instance().run(std::move(quick));
            // Awaits the later call first, so that results handed out in order of waiting instead
            // of by call would come back swapped.
            const QString quickAnswer = co_await second;
            const QString slowAnswer = co_await first;
            co_return QStringList{slowAnswer, quickAnswer};
        };
        QCOMPARE(runTask(both()), (QStringList{"lenta", "rapida"}));
    }

    // A file that is not a Kalmora database is refused and left as it was;
    // an empty one becomes a new database.
    void filesOfOtherProgramsAreLeftAlone_data()
    {
        // The kind decides which file the test builds; the expected refusal is the same for the
        // three.
        QTest::addColumn<QString>("kind");
        QTest::newRow("another program's SQLite file") << "sqlite";
        QTest::newRow("another program's SQLite file with a user_version") << "sqlite-versioned";
        QTest::newRow("not a SQLite file at all") << "text";
    }

    void filesOfOtherProgramsAreLeftAlone()
    {
        QFETCH(QString, kind);
        TempDataFolder folder;
        if (kind == "text") {
            QFile file(dbFile(folder));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The 28 bytes repeated 300 times make 8400, well past the 100 bytes of a SQLite
            // header, so the file is refused for its content and not for being short.
            file.write(QByteArray("Lista de precios\nArroz 4.50\n").repeated(300));
        } else {
            // 0 is what SQLite reports for a file that never set user_version. With 3 the file
            // looks versioned, and the number alone must not make it pass as a Kalmora database.
            otherProgramsFile(dbFile(folder), kind == "sqlite" ? 0 : 3);
        }
        const QByteArray bytes = DatabaseFile::hash(dbFile(folder));
        try {
            runTask(AppDatabase::instance().init());
            QFAIL("the file was opened");
        } catch (const DatabaseOpenError& e) {
            QCOMPARE(e.cause(), DatabaseOpenError::Cause::NotKalmora);
            QVERIFY2(e.text().startsWith(QStringLiteral("El archivo %1 no es una base de datos de Kalmora.")
                                             .arg(dbFile(folder))),
                     qPrintable(e.text()));
        }
        QVERIFY(!AppDatabase::instance().isOpen());
        QCOMPARE(DatabaseFile::hash(dbFile(folder)), bytes);
        // Neither a backup nor a write-ahead log may appear: the decision has to come before any
        // step that prepares the file for use.
        QVERIFY(!QFile::exists(folder.file("backups")));
        QVERIFY(!QFile::exists(dbFile(folder) + "-wal"));
        // The lock went with the refused start.
        QVERIFY(!QFile::exists(folder.file(InstanceLock::fileName())));
    }

    void emptyFileBecomesANewDatabase()
    {
        TempDataFolder folder;
        QFile(dbFile(folder)).open(QIODevice::WriteOnly);
        // Makes sure the file is there with no bytes in it, so that init meets an existing file
        // and not a missing one.
        QCOMPARE(QFileInfo(dbFile(folder)).size(), 0);
        runTask(AppDatabase::instance().init());
        runTask(AppDatabase::instance().close());
        QCOMPARE(DatabaseFile::userVersion(dbFile(folder)), AppDatabase::schemaVersion);
        // The file was created with default permissions; init has to narrow them to reading and
        // writing by the owner.
        QCOMPARE(DatabaseFile::mode(dbFile(folder)), QStringLiteral("600"));
    }

    // A page of users or sale_items overwritten on the disk: the file is
    // checked when the last run did not end cleanly, or was last checked on
    // another day, and then refused without a byte written to it. The
    // message names the newest backup.
    void damagedFileIsRefused_data()
    {
        // The rows pair a damaged table with the reason the check runs, so both reasons are
        // covered with a different table each.
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("killedRun");
        QTest::newRow("users, last checked on another day") << "users" << false;
        QTest::newRow("sale_items, after a run that was killed") << "sale_items" << true;
    }

    void damagedFileIsRefused()
    {
        QFETCH(QString, table);
        QFETCH(bool, killedRun);
        TempDataFolder folder;
        currentFile(folder);
        {
            // The inner block ends the object's life before the file is copied below.
            LegacyDatabase older(folder.file("old.db"), 7);
        }
        QVERIFY(QDir().mkpath(folder.file("backups")));
        QVERIFY(QFile::copy(folder.file("old.db"), folder.file("backups/kalmora_v6.db")));
        QVERIFY(QFile::copy(folder.file("old.db"), folder.file("backups/kalmora_v7.db")));
        {
            // Dates the v6 backup 30 days back, so v7 is the newest one and the message has to
            // name it. setFileTime works on an open file only.
            QFile older(folder.file("backups/kalmora_v6.db"));
            QVERIFY(older.open(QIODevice::ReadWrite));
            QVERIFY(older.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
        }
        // One reason for the check at a time: either a lock left behind by an ended process, or an
        // old check day after a clean close.
        if (killedRun)
            lockOfAKilledRun(folder);
        else
            setCheckDay(QStringLiteral("2001-01-01"));
        // The damage comes last, because setCheckDay opens the database itself. The hash is taken
        // after it, so the comparison at the end is with the damaged bytes.
        DatabaseFile::damageTable(dbFile(folder), table);
        const QByteArray bytes = DatabaseFile::hash(dbFile(folder));

        try {
            runTask(AppDatabase::instance().init());
            QFAIL("the damaged file was opened");
        } catch (const DatabaseOpenError& e) {
            QCOMPARE(e.cause(), DatabaseOpenError::Cause::Damaged);
            QVERIFY2(e.text().startsWith(QStringLiteral("La base de datos %1 está dañada.").arg(dbFile(folder))),
                     qPrintable(e.text()));
            QVERIFY2(e.text().contains(folder.file("backups/kalmora_v7.db")), qPrintable(e.text()));
            // SQLite's own wording must stay out of the text meant for the user; the technical
            // part goes into detail, which names the check that failed.
            QVERIFY(!e.text().contains("malformed"));
            QVERIFY(e.detail().contains("quick_check"));
        }
        QVERIFY(!AppDatabase::instance().isOpen());
        QCOMPARE(DatabaseFile::hash(dbFile(folder)), bytes);
    }

    // Another copy of the program holds the data folder: nothing is opened,
    // nothing created.
    void folderHeldByAnotherCopy()
    {
        TempDataFolder folder;
        // A second lock object in this same process plays the other copy; holding it is enough for
        // init to give up.
        InstanceLock other(folder.path());
        QCOMPARE(other.acquire(), InstanceLock::Result::Acquired);
        QCOMPARE(causeOfInit(), DatabaseOpenError::Cause::AlreadyOpen);
        QVERIFY(!QFile::exists(dbFile(folder)));
        other.release();
        // The refused attempt must leave the instance able to try again: once the folder is free,
        // the same object opens normally.
        runTask(AppDatabase::instance().init());
        QVERIFY(AppDatabase::instance().isOpen());
    }
};

// The tests need an application object but no windows. The moc include that follows is there
// because a class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestAppDatabase)
#include "test_app_database.moc"
