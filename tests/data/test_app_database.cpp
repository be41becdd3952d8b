#include "core/fire_and_forget.h"
#include "data/app_database.h"
#include "data/read_lane.h"
#include "data/records/row_fields.h"
#include "platform/instance_lock.h"
#include "support/file_rights.h"
#include "support/legacy_database.h"
#include "support/test_env.h"

#include <QDate>
#include <QHostInfo>
#include <sys/stat.h>
#include <unistd.h>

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
    runTask(testDatabase().init());
    runTask(testDatabase().run([](SqlExecutor& ex) {
        ex.exec("INSERT INTO companies (id, name, updated_at) VALUES ('c1', 'Bodega Lima', 1)");
        ex.exec("INSERT INTO users (id, company_id, name, username, password_hash, salt, updated_at) "
                "VALUES ('u1', 'c1', 'Ana', 'ana', 'h', 's', 1)");
    }));
    runTask(testDatabase().close());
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

void setCheckDay(const QString& day)
{
    runTask(testDatabase().init());
    runTask(testDatabase().setPref(AppDatabase::integrityCheckPref(), day));
    runTask(testDatabase().close());
}

DatabaseOpenError::Cause causeOfInit()
{
    try {
        runTask(testDatabase().init());
    } catch (const DatabaseOpenError& e) {
        return e.cause();
    }
    return DatabaseOpenError::Cause(-1);
}

std::optional<DatabaseOpenError> errorOfInit()
{
    try {
        runTask(testDatabase().init());
    } catch (const DatabaseOpenError& e) {
        return e;
    }
    return std::nullopt;
}

void setUserVersion(const QString& path, int version)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    const QByteArray sql = QStringLiteral("PRAGMA user_version = %1").arg(version).toUtf8();
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

QByteArray firstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine().trimmed();
}

// The pages of the file hold everything (the -wal folded in), so that
// damage written into the file is what SQLite reads next.
void foldInTheWal()
{
    auto fold = [](SqlExecutor& ex) { ex.select(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); };
    runTask(testDatabase().run(fold));
}

} // namespace

class TestAppDatabase : public QObject {
    Q_OBJECT
private slots:
    // File modes must count here as they do for the shop's user.
    void initTestCase()
    {
        QString reason;
        QVERIFY2(FileRights::dropOverride(&reason), qPrintable(reason));
    }

    void operationsBeforeInitFail()
    {
        TempDataFolder folder;
        QVERIFY(!testDatabase().isOpen());
        try {
            runTask(testDatabase().getPref(QStringLiteral("x")));
            QFAIL("expected a state error");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("La base de datos no ha sido inicializada."));
        }
    }

    void firstStartCreatesTheCurrentVersionWithoutBackup()
    {
        OpenDatabase db;
        QVERIFY(QFile::exists(db.file(QStringLiteral("kalmora.db"))));
        QVERIFY(!QFile::exists(db.file(QStringLiteral("backups"))));
        const int version = runTask(testDatabase().run(
            [](SqlExecutor& ex) { return ex.scalar(QStringLiteral("PRAGMA user_version")).toInt(); }));
        QCOMPARE(version, AppDatabase::schemaVersion);
        const auto pragmas = runTask(testDatabase().run([](SqlExecutor& ex) {
            return QStringList{ex.scalar(QStringLiteral("PRAGMA foreign_keys")).toString(),
                               ex.scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
                               ex.scalar(QStringLiteral("PRAGMA synchronous")).toString()};
        }));
        QCOMPARE(pragmas, (QStringList{"1", "wal", "2"}));
    }

    void preferences()
    {
        OpenDatabase db;
        auto& d = testDatabase();
        QCOMPARE(runTask(d.getPref(QStringLiteral("missing"))), std::nullopt);
        runTask(d.setPref(QStringLiteral("k"), QStringLiteral("one")));
        runTask(d.setPref(QStringLiteral("k"), QStringLiteral("two")));
        QCOMPARE(runTask(d.getPref(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("two")));
        runTask(d.removePref(QStringLiteral("k")));
        runTask(d.removePref(QStringLiteral("never-there")));
        QCOMPARE(runTask(d.getPref(QStringLiteral("k"))), std::nullopt);
    }

    void enqueueSyncKeepsOneRowAtItsLatestPlace()
    {
        OpenDatabase db;
        const auto seqs = runTask(testDatabase().transaction([](SqlExecutor& ex) {
            AppDatabase::enqueueSync(ex, "c1", "products", "p1");
            AppDatabase::enqueueSync(ex, "c1", "products", "p2");
            AppDatabase::enqueueSync(ex, "c2", "products", "p1");
            return ex.select(QStringLiteral("SELECT seq, company_id, entity_id FROM sync_queue ORDER BY seq"));
        }));
        QCOMPARE(seqs.size(), 2);
        QCOMPARE(seqs[0].value("entity_id").toString(), QStringLiteral("p2"));
        QCOMPARE(seqs[1].value("entity_id").toString(), QStringLiteral("p1"));
        QCOMPARE(seqs[1].value("company_id").toString(), QStringLiteral("c2"));
        QVERIFY(seqs[1].value("seq").toLongLong() > seqs[0].value("seq").toLongLong());
    }

    void failedTransactionLeavesNothing()
    {
        OpenDatabase db;
        auto& d = testDatabase();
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
        const auto result = runTask(testDatabase().run([](SqlExecutor& ex) {
            const QString sql =
                QStringLiteral("SELECT 1 AS a, 'x' AS b, NULL AS c, 0 AS d, 7 AS d UNION ALL SELECT 2, 'y', 3.5, 0, 8");
            QStringList visited;
            bool thrown = false;
            try {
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
        QCOMPARE(visited, (QStringList{"1 x -1 7", "2 y 3.5 8"}));
        QCOMPARE(selected.size(), 2);
        QCOMPARE(selected[0].keys(), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(selected[0].value(QStringLiteral("a")), QVariant(qlonglong(1)));
        QCOMPARE(selected[0].value(QStringLiteral("b")), QVariant(QStringLiteral("x")));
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
        const auto result = runTask(testDatabase().run([](SqlExecutor& ex) {
            ex.execScript(QStringLiteral("CREATE TABLE t (a INTEGER, b TEXT, c REAL);"
                                         "INSERT INTO t VALUES (1, 'uno', 1.5), (2, 'dos', 2.5), (3, 'tres', 3.5)"));
            const QString sql = QStringLiteral("SELECT * FROM t ORDER BY a");
            auto read = [&ex, &sql] {
                QStringList rows;
                ex.eachRow(sql, {}, [&rows, &ex](const ColumnRow& row) {
                    const qint64 a = RowFields::whole(row, QStringLiteral("a"), -1);
                    // Every other row asks for c before b, and one more statement runs.
                    QString line;
                    if (a % 2 == 0) {
                        const double c = RowFields::real(row, QStringLiteral("c"), -1.0);
                        line = QStringLiteral("%1 %2 %3").arg(a).arg(RowFields::text(row, QStringLiteral("b"), "?")).arg(c);
                    } else {
                        const QString b = RowFields::text(row, QStringLiteral("b"), QStringLiteral("?"));
                        line = QStringLiteral("%1 %2 %3").arg(a).arg(b).arg(RowFields::real(row, QStringLiteral("c"), -1.0));
                    }
                    line += QStringLiteral(" %1 n%2")
                                .arg(RowFields::text(row, QStringLiteral("missing"), QStringLiteral("-")))
                                .arg(ex.scalar(QStringLiteral("SELECT count(*) FROM t WHERE a <= ?"), {a}).toInt());
                    rows << line;
                });
                return rows;
            };
            const QStringList before = read();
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
        const QStringList got = runTask(testDatabase().run([](SqlExecutor& ex) {
            QStringList texts;
            ex.eachRow(QStringLiteral("SELECT column1 AS t FROM (VALUES (''), ('a'), ('a'), (''), (NULL), ('b'), ('a'), ('ñandú'), ('ñandú'))"),
                       {}, [&texts](const ColumnRow& row) {
                           const QString t = RowFields::text(row, QStringLiteral("t"), QStringLiteral("<null>"));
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
            QCoro::Task<QString> first = testDatabase().run(std::move(slow));
            QCoro::Task<QString> second = testDatabase().run(std::move(quick));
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
        QTest::addColumn<QString>("kind");
        QTest::newRow("another program's SQLite file") << "sqlite";
        QTest::newRow("another program's SQLite file with a user_version") << "sqlite-versioned";
        // Not "made by a newer version": what the file is comes first.
        QTest::newRow("another program's SQLite file with user_version 53") << "sqlite-53";
        // No Kalmora build writes it: neither upgraded nor backed up.
        QTest::newRow("Kalmora's tables with a negative user_version") << "negative";
        QTest::newRow("not a SQLite file at all") << "text";
    }

    void filesOfOtherProgramsAreLeftAlone()
    {
        QFETCH(QString, kind);
        TempDataFolder folder;
        if (kind == "text") {
            QFile file(dbFile(folder));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("Lista de precios\nArroz 4.50\n").repeated(300));
        } else if (kind == "negative") {
            currentFile(folder);
            setUserVersion(dbFile(folder), -1);
        } else {
            otherProgramsFile(dbFile(folder), kind == "sqlite" ? 0 : kind == "sqlite-53" ? 53 : 3);
        }
        const QByteArray bytes = DatabaseFile::hash(dbFile(folder));
        try {
            runTask(testDatabase().init());
            QFAIL("the file was opened");
        } catch (const DatabaseOpenError& e) {
            QCOMPARE(e.cause(), DatabaseOpenError::Cause::NotKalmora);
            QVERIFY2(e.text().startsWith(QStringLiteral("El archivo %1 no es una base de datos de Kalmora.")
                                             .arg(dbFile(folder))),
                     qPrintable(e.text()));
        }
        QVERIFY(!testDatabase().isOpen());
        QCOMPARE(DatabaseFile::hash(dbFile(folder)), bytes);
        QVERIFY(!QFile::exists(folder.file("backups")));
        QVERIFY(!QFile::exists(dbFile(folder) + "-wal"));
        QVERIFY(!QFile::exists(dbFile(folder) + "-shm"));
        // The lock went with the refused start.
        QVERIFY(!QFile::exists(folder.file(InstanceLock::fileName())));
    }

    void emptyFileBecomesANewDatabase()
    {
        TempDataFolder folder;
        QFile(dbFile(folder)).open(QIODevice::WriteOnly);
        QCOMPARE(QFileInfo(dbFile(folder)).size(), 0);
        runTask(testDatabase().init());
        runTask(testDatabase().close());
        QCOMPARE(DatabaseFile::userVersion(dbFile(folder)), AppDatabase::schemaVersion);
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
            LegacyDatabase older(folder.file("old.db"), 7);
        }
        QVERIFY(QDir().mkpath(folder.file("backups")));
        QVERIFY(QFile::copy(folder.file("old.db"), folder.file("backups/kalmora_v6.db")));
        QVERIFY(QFile::copy(folder.file("old.db"), folder.file("backups/kalmora_v7.db")));
        {
            QFile older(folder.file("backups/kalmora_v6.db"));
            QVERIFY(older.open(QIODevice::ReadWrite));
            QVERIFY(older.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
        }
        if (killedRun)
            lockOfAKilledRun(folder);
        else
            setCheckDay(QStringLiteral("2001-01-01"));
        DatabaseFile::damageTable(dbFile(folder), table);
        const QByteArray bytes = DatabaseFile::hash(dbFile(folder));

        try {
            runTask(testDatabase().init());
            QFAIL("the damaged file was opened");
        } catch (const DatabaseOpenError& e) {
            QCOMPARE(e.cause(), DatabaseOpenError::Cause::Damaged);
            QVERIFY2(e.text().startsWith(QStringLiteral("La base de datos %1 está dañada.").arg(dbFile(folder))),
                     qPrintable(e.text()));
            QVERIFY2(e.text().contains(folder.file("backups/kalmora_v7.db")), qPrintable(e.text()));
            QVERIFY(!e.text().contains("malformed"));
            QVERIFY(e.detail().contains("quick_check"));
        }
        QVERIFY(!testDatabase().isOpen());
        QCOMPARE(DatabaseFile::hash(dbFile(folder)), bytes);
    }

    // Another copy of the program holds the data folder: nothing is opened,
    // nothing created.
    void folderHeldByAnotherCopy()
    {
        TempDataFolder folder;
        InstanceLock other(folder.path());
        QCOMPARE(other.acquire(), InstanceLock::Result::Acquired);
        QCOMPARE(causeOfInit(), DatabaseOpenError::Cause::AlreadyOpen);
        QVERIFY(!QFile::exists(dbFile(folder)));
        other.release();
        runTask(testDatabase().init());
        QVERIFY(testDatabase().isOpen());
    }
    // A lock file that no running process holds is taken over whatever it
    // says: a power cut right after its creation leaves it empty, and the
    // number of a holder that is gone may belong to another running program
    // by now (this very test program, for one, which holds no lock on it).
    void lockFilesNobodyHoldsAreTakenOver_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray rest = "\n" + QCoreApplication::applicationName().toUtf8() + "\n"
            + QHostInfo::localHostName().toUtf8() + "\n";
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a newline") << QByteArray("\n");
        QTest::newRow("half a number") << QByteArray("12");
        QTest::newRow("a number now used by this running program")
            << QByteArray::number(QCoreApplication::applicationPid()) + rest;
        QTest::newRow("the number of the parent process") << QByteArray::number(qint64(::getppid())) + rest;
    }

    void lockFilesNobodyHoldsAreTakenOver()
    {
        QFETCH(QByteArray, content);
        TempDataFolder folder;
        currentFile(folder);
        const QString lockFile = folder.file(InstanceLock::fileName());
        writeFile(lockFile, content);
        {
            InstanceLock lock(folder.path());
            QCOMPARE(lock.acquire(), InstanceLock::Result::TookOver);
            lock.release(true);
        }
        writeFile(lockFile, content);
        runTask(testDatabase().init());
        QVERIFY(testDatabase().isOpen());
        QCOMPARE(firstLine(lockFile), QByteArray::number(QCoreApplication::applicationPid()));
        QCOMPARE(DatabaseFile::mode(lockFile), QStringLiteral("600"));
        runTask(testDatabase().close());
        QVERIFY(!QFile::exists(lockFile));
    }

    // kalmora.db reached from a second data folder through a link is the
    // same file: a copy working in either folder keeps the other out, and
    // the one kept out writes nothing beside it.
    void linkedDatabaseIsOpenedOnce_data()
    {
        QTest::addColumn<bool>("symbolic");
        QTest::newRow("symbolic link") << true;
        QTest::newRow("hard link") << false;
    }

    void linkedDatabaseIsOpenedOnce()
    {
        QFETCH(bool, symbolic);
        TempDataFolder folder;
        currentFile(folder);
        QTemporaryDir second;
        const QString linked = second.filePath("kalmora.db");
        if (symbolic)
            QVERIFY(QFile::link(dbFile(folder), linked));
        else
            QCOMPARE(::link(QFile::encodeName(dbFile(folder)).constData(), QFile::encodeName(linked).constData()),
                     0);

        // Another copy works in the second folder.
        const QByteArray bytes = DatabaseFile::hash(dbFile(folder));
        {
            InstanceLock other(second.path());
            QCOMPARE(other.acquire(), InstanceLock::Result::Acquired);
            QCOMPARE(other.holdFile(linked), InstanceLock::Result::Acquired);
            QCOMPARE(causeOfInit(), DatabaseOpenError::Cause::AlreadyOpen);
            QVERIFY(!testDatabase().isOpen());
            QVERIFY(!QFile::exists(dbFile(folder) + "-wal"));
            QVERIFY(!QFile::exists(folder.file(InstanceLock::fileName())));
            QCOMPARE(DatabaseFile::hash(dbFile(folder)), bytes);
        }
        // This one works in the first: the other is kept out.
        runTask(testDatabase().init());
        InstanceLock other(second.path());
        QCOMPARE(other.acquire(), InstanceLock::Result::Acquired);
        QCOMPARE(other.holdFile(linked), InstanceLock::Result::HeldElsewhere);
    }

    // A database file left read-only, or companions that an earlier look
    // created read-only beside it, or files an earlier build left readable
    // by everyone: each start after that opens and writes, and leaves every
    // file private and writable.
    void readOnlyFilesThenNormalStarts_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("kalmora.db read-only") << "read-only";
        QTest::newRow("-shm made read-only by an earlier read-only look") << "companions";
        QTest::newRow("files readable by everyone") << "open";
    }

    void readOnlyFilesThenNormalStarts()
    {
        QFETCH(QString, state);
        TempDataFolder folder;
        currentFile(folder);
        const QString file = dbFile(folder);
        if (state == "read-only") {
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
        } else if (state == "companions") {
            // A look through a read-only connection at the read-only file
            // creates -wal and -shm with the file's mode and cannot remove
            // them; then the file alone was made writable again.
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                     SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "SELECT count(*) FROM companies", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
            QCOMPARE(DatabaseFile::mode(file + "-shm"), QStringLiteral("400"));
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        } else {
            QVERIFY(QDir().mkpath(folder.file("backups")));
            writeFile(folder.file("backups/kalmora_v7.db"), "copia");
            writeFile(folder.file("kalmora.log"), "linea\n");
            writeFile(folder.file("secret.key"), QByteArray(32, 'k'));
            for (const QString& name : {QStringLiteral("kalmora.db"), QStringLiteral("kalmora.log"),
                                        QStringLiteral("secret.key"), QStringLiteral("backups/kalmora_v7.db")})
                QVERIFY(::chmod(QFile::encodeName(folder.file(name)).constData(), 0644) == 0);
            QVERIFY(::chmod(QFile::encodeName(folder.file("backups")).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0755) == 0);
        }
        for (int start = 0; start < 2; ++start) {
            try {
                runTask(testDatabase().init());
            } catch (const std::exception& e) {
                QFAIL(qPrintable(QStringLiteral("start %1: %2").arg(start).arg(errorText(e))));
            }
            const QString value = QStringLiteral("arranque %1").arg(start);
            runTask(testDatabase().setPref(QStringLiteral("prueba"), value));
            QCOMPARE(runTask(testDatabase().getPref(QStringLiteral("prueba"))), std::optional(value));
            for (const char* suffix : {"", "-wal", "-shm"})
                QCOMPARE(DatabaseFile::mode(file + suffix), QStringLiteral("600"));
            runTask(testDatabase().close());
        }
        QCOMPARE(DatabaseFile::mode(folder.path()), QStringLiteral("700"));
        if (state == "open") {
            QCOMPARE(DatabaseFile::mode(folder.file("backups")), QStringLiteral("700"));
            for (const char* name : {"kalmora.log", "secret.key", "backups/kalmora_v7.db"})
                QCOMPARE(DatabaseFile::mode(folder.file(name)), QStringLiteral("600"));
        }
    }

    // A file of a newer build is refused before anything else reads it:
    // not the day's check (it is damaged and the last run was killed),
    // not a read-write connection; nothing is created beside it.
    void newerFileIsRefusedBeforeAnythingReadsIt()
    {
        TempDataFolder folder;
        const QString file = dbFile(folder);
        {
            LegacyDatabase newer(file, 7, LegacyDatabase::Wal);
            newer.exec(QStringLiteral("PRAGMA user_version = %1").arg(AppDatabase::schemaVersion + 1));
        }
        DatabaseFile::damageTable(file, QStringLiteral("sale_items"));
        // The helper's own read-only look leaves an empty -wal and -shm.
        for (const char* suffix : {"-wal", "-shm"}) {
            QFile::remove(file + suffix);
            QVERIFY(!QFile::exists(file + suffix));
        }
        lockOfAKilledRun(folder);
        const QByteArray bytes = DatabaseFile::hash(file);

        QCOMPARE(causeOfInit(), DatabaseOpenError::Cause::Newer);
        QVERIFY(!testDatabase().isOpen());
        QCOMPARE(DatabaseFile::hash(file), bytes);
        for (const char* beside : {"kalmora.db-wal", "kalmora.db-shm", "kalmora.db-journal", "backups"})
            QVERIFY2(!QFile::exists(folder.file(beside)), beside);
    }

    // A 0-byte (or missing) kalmora.db with the shop's data beside it is not
    // taken for a first start: the page names what is there, and the -wal
    // that holds the last commits is kept byte for byte.
    void emptyFileBesideTheShopsDataIsRefused_data()
    {
        QTest::addColumn<QString>("beside");
        QTest::addColumn<bool>("missing");
        QTest::newRow("0 bytes, a backup") << "backup" << false;
        QTest::newRow("0 bytes, a -wal with commits") << "wal" << false;
        QTest::newRow("no file, a -wal with commits") << "wal" << true;
    }

    void emptyFileBesideTheShopsDataIsRefused()
    {
        QFETCH(QString, beside);
        QFETCH(bool, missing);
        TempDataFolder folder;
        const QString file = dbFile(folder);
        const QString wal = file + "-wal";
        if (beside == "backup") {
            QVERIFY(QDir().mkpath(folder.file("backups")));
            LegacyDatabase(folder.file("backups/kalmora_v7.db"), 7).close();
        } else {
            // The -wal of a database whose file was emptied while its last
            // commits still sat in the -wal.
            QTemporaryDir elsewhere;
            LegacyDatabase shop(elsewhere.filePath("kalmora.db"), 7, LegacyDatabase::Wal);
            shop.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
            shop.exec(QStringLiteral("INSERT INTO local_prefs (key, value) VALUES ('ultima', 'venta')"));
            QVERIFY(QFile::copy(elsewhere.filePath("kalmora.db-wal"), wal));
        }
        if (!missing)
            writeFile(file, {});
        const QByteArray walBytes = DatabaseFile::hash(wal);

        const std::optional<DatabaseOpenError> error = errorOfInit();
        QVERIFY(error);
        QCOMPARE(error->cause(), DatabaseOpenError::Cause::Emptied);
        QVERIFY(!testDatabase().isOpen());
        const QString start = missing
            ? QStringLiteral("No se encuentra la base de datos %1, pero junto a ella hay datos de Kalmora:\n").arg(file)
            : QStringLiteral("La base de datos %1 está vacía (0 bytes), pero junto a ella hay datos de Kalmora:\n")
                  .arg(file);
        QVERIFY2(error->text().startsWith(start), qPrintable(error->text()));
        if (beside == "backup") {
            QVERIFY2(error->text().contains(folder.file("backups/kalmora_v7.db")), qPrintable(error->text()));
        } else {
            QVERIFY2(error->text().contains(QStringLiteral("No borre %1").arg(wal)), qPrintable(error->text()));
            QCOMPARE(DatabaseFile::hash(wal), walBytes);
        }
        QCOMPARE(QFileInfo::exists(file), !missing);
        QCOMPARE(QFileInfo(file).size(), 0);
        QVERIFY(!QFile::exists(file + "-shm"));
        QVERIFY(!QFile::exists(folder.file(InstanceLock::fileName())));
    }

    // SQLite reports the damage of a page while the program works: from
    // then on nothing is written, the damaged file's page is asked for once,
    // and the next start checks the file (and refuses it).
    void damageFoundWhileRunningStopsWriting()
    {
        TempDataFolder folder;
        currentFile(folder);
        runTask(testDatabase().init());
        std::vector<DatabaseOpenError> pages;
        testDatabase().onDamage([&pages](const DatabaseOpenError& e) { pages.push_back(e); });
        foldInTheWal();
        DatabaseFile::damageTable(dbFile(folder), QStringLiteral("users"));

        auto readUsers = [](SqlExecutor& ex) { return ex.select(QStringLiteral("SELECT * FROM users")).size(); };
        // The screen that asked sees the damage, not a generic failure.
        try {
            runTask(testDatabase().run(readUsers));
            QFAIL("the damaged table was read");
        } catch (const SqlError& e) {
            QCOMPARE(e.text(), QStringLiteral("La base de datos está dañada: Kalmora ya no escribe en ella."));
        }
        QVERIFY(testDatabase().damageFound());
        const QByteArray bytes = DatabaseFile::hash(dbFile(folder));
        try {
            runTask(testDatabase().setPref(QStringLiteral("venta"), QStringLiteral("nueva")));
            QFAIL("a write ran on the damaged file");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("La base de datos está dañada: Kalmora ya no escribe en ella."));
        }
        QTRY_COMPARE(pages.size(), size_t(1));
        QCOMPARE(pages.front().cause(), DatabaseOpenError::Cause::Damaged);
        QVERIFY2(pages.front().text().startsWith(QStringLiteral("La base de datos %1 está dañada.\n\nKalmora lo ha "
                                                                "notado mientras trabajaba")
                                                     .arg(dbFile(folder))),
                 qPrintable(pages.front().text()));
        QVERIFY(!pages.front().text().contains("malformed"));
        QCOMPARE(DatabaseFile::hash(dbFile(folder)), bytes);
        testDatabase().onDamage({});

        runTask(testDatabase().close());
        QVERIFY(QFile::exists(folder.file(InstanceLock::fileName())));
        QCOMPARE(causeOfInit(), DatabaseOpenError::Cause::Damaged);
        QCOMPARE(DatabaseFile::hash(dbFile(folder)), bytes);
    }

    // The first start of the day with the check beside the window: the file
    // opens at once with writes held; the check reports a rising progress,
    // and once it passes the day is recorded and the held write goes on.
    void startupCheckBesideHoldsWritesUntilItPasses()
    {
        TempDataFolder folder;
        runTask(testDatabase().init());
        // Some pages to check: the progress has steps before its end.
        runTask(testDatabase().transaction([](SqlExecutor& ex) {
            for (int i = 0; i < 4000; ++i)
                ex.exec("INSERT INTO local_prefs (key, value) VALUES (?, ?)",
                        {QString("relleno_%1").arg(i), QString(300, QChar('x'))});
        }));
        runTask(testDatabase().close());
        setCheckDay(QStringLiteral("2001-01-01"));

        testDatabase().setStartupCheckBeside(true);
        runTask(testDatabase().init());
        testDatabase().setStartupCheckBeside(false);
        QVERIFY(testDatabase().startupCheckDue());
        bool written = false;
        fireAndForget([](bool* done) -> QCoro::Task<void> {
            co_await testDatabase().setPref(QStringLiteral("venta"), QStringLiteral("nueva"));
            *done = true;
        }(&written));
        // Reads go on meanwhile; the write has not run.
        auto read = [](SqlExecutor& ex) {
            return ex.scalar("SELECT count(*) FROM local_prefs WHERE key = 'venta'").toInt();
        };
        QCOMPARE(runTask(testDatabase().run(read)), 0);
        QVERIFY(!written);

        QList<int> progress;
        std::function<void(int)> report = [&progress](int percent) { progress << percent; };
        QVERIFY(runTask(testDatabase().runStartupCheck(report)));
        QVERIFY(!testDatabase().startupCheckDue());
        QVERIFY2(progress.size() > 2, qPrintable(QString::number(progress.size())));
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QVERIFY(progress.front() < 100);
        QCOMPARE(progress.back(), 100);
        QCOMPARE(progress.count(100), 1);
        QTRY_VERIFY(written);
        QCOMPARE(runTask(testDatabase().run(read)), 1);
        const std::optional<QString> today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(runTask(testDatabase().getPref(AppDatabase::integrityCheckPref())), today);
        runTask(testDatabase().close());
    }

    // A damaged file found by the check beside the window is refused as the
    // opening refuses it: the held write fails, the page says nothing was
    // written, the file is as it was, and the next start checks again.
    void startupCheckBesideRefusesADamagedFile()
    {
        TempDataFolder folder;
        currentFile(folder);
        setCheckDay(QStringLiteral("2001-01-01"));
        DatabaseFile::damageTable(dbFile(folder), QStringLiteral("products"));
        const QByteArray bytes = DatabaseFile::hash(dbFile(folder));

        testDatabase().setStartupCheckBeside(true);
        runTask(testDatabase().init());
        testDatabase().setStartupCheckBeside(false);
        std::vector<DatabaseOpenError> pages;
        testDatabase().onDamage([&pages](const DatabaseOpenError& e) { pages.push_back(e); });
        QString refused;
        fireAndForget([](QString* text) -> QCoro::Task<void> {
            try {
                auto write = [](SqlExecutor& ex) { ex.exec("UPDATE companies SET name = 'Otra'"); };
                co_await testDatabase().transaction(std::move(write));
                *text = QStringLiteral("written");
            } catch (const StateError& e) {
                *text = e.text();
            }
        }(&refused));

        QVERIFY(!runTask(testDatabase().runStartupCheck()));
        QTRY_COMPARE(refused, QStringLiteral("La base de datos está dañada: Kalmora ya no escribe en ella."));
        QTRY_COMPARE(pages.size(), size_t(1));
        QCOMPARE(pages.front().cause(), DatabaseOpenError::Cause::Damaged);
        QVERIFY2(pages.front().text().startsWith(QStringLiteral("La base de datos %1 está dañada.\n\nKalmora no la "
                                                                "ha abierto ni ha escrito en ella")
                                                     .arg(dbFile(folder))),
                 qPrintable(pages.front().text()));
        QVERIFY(pages.front().detail().contains("quick_check"));
        testDatabase().onDamage({});
        runTask(testDatabase().close());
        QCOMPARE(DatabaseFile::hash(dbFile(folder)), bytes);
        QCOMPARE(causeOfInit(), DatabaseOpenError::Cause::Damaged);
    }

    // The day's check while the program stays open: at a quiet moment on a
    // new day, a sound file gets the day recorded.
    void dayCheckWhileOpenRecordsTheDay()
    {
        AppDatabase::setIntegrityTiming(std::chrono::milliseconds(20), std::chrono::milliseconds(0));
        TempDataFolder folder;
        runTask(testDatabase().init());
        runTask(testDatabase().setPref(AppDatabase::integrityCheckPref(), QStringLiteral("2001-01-01")));
        const std::optional<QString> today = QDate::currentDate().toString(Qt::ISODate);
        QTRY_COMPARE(runTask(testDatabase().getPref(AppDatabase::integrityCheckPref())), today);
        QVERIFY(!testDatabase().damageFound());
        runTask(testDatabase().close());
        AppDatabase::setIntegrityTiming(std::chrono::minutes(10), std::chrono::minutes(2));
    }

    // The long reads' connection is read-only for SQLite itself, not only
    // by query_only: turning that off does not let a write through.
    void readConnectionCannotWrite()
    {
        OpenDatabase folder;
        auto insert = [](SqlExecutor& ex) {
            ex.exec(QStringLiteral("INSERT INTO local_prefs (key, value) VALUES ('lectura', 'escrita')"));
        };
        QVERIFY_THROWS_EXCEPTION(SqlError, runTask(testDatabase().reads().run(insert)));
        auto unlockAndInsert = [](SqlExecutor& ex) {
            ex.exec(QStringLiteral("PRAGMA query_only = OFF"));
            ex.exec(QStringLiteral("INSERT INTO local_prefs (key, value) VALUES ('lectura', 'escrita')"));
        };
        QVERIFY_THROWS_EXCEPTION(SqlError, runTask(testDatabase().reads().run(unlockAndInsert)));
        QCOMPARE(runTask(testDatabase().getPref(QStringLiteral("lectura"))), std::nullopt);
    }
};

// The tests need an application object but no windows. The moc include that follows is there
// because a class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestAppDatabase)
#include "test_app_database.moc"
