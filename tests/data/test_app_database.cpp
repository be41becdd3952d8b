#include "data/app_database.h"
#include "support/test_env.h"

#include <QFile>
#include <tuple>
#include <QtTest>

class TestAppDatabase : public QObject {
    Q_OBJECT
private slots:
    void operationsBeforeInitFail()
    {
        TempDataFolder folder;
        QVERIFY(!AppDatabase::instance().isOpen());
        try {
            runTask(AppDatabase::instance().getPref(QStringLiteral("x")));
            QFAIL("expected a state error");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("La base de datos no ha sido inicializada."));
        }
    }

    void firstStartCreatesVersion8WithoutBackup()
    {
        OpenDatabase db;
        QVERIFY(QFile::exists(db.file(QStringLiteral("kalmora.db"))));
        QVERIFY(!QFile::exists(db.file(QStringLiteral("backups"))));
        const int version = runTask(AppDatabase::instance().run(
            [](SqlExecutor& ex) { return ex.scalar(QStringLiteral("PRAGMA user_version")).toInt(); }));
        QCOMPARE(version, 8);
        const auto pragmas = runTask(AppDatabase::instance().run([](SqlExecutor& ex) {
            return QStringList{ex.scalar(QStringLiteral("PRAGMA foreign_keys")).toString(),
                               ex.scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
                               ex.scalar(QStringLiteral("PRAGMA synchronous")).toString()};
        }));
        QCOMPARE(pragmas, (QStringList{"1", "wal", "2"}));
    }

    void preferences()
    {
        OpenDatabase db;
        auto& d = AppDatabase::instance();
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
        const auto seqs = runTask(AppDatabase::instance().transaction([](SqlExecutor& ex) {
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
        auto& d = AppDatabase::instance();
        QVERIFY_THROWS_EXCEPTION(SqlError, runTask(d.transaction([](SqlExecutor& ex) {
            ex.exec(QStringLiteral("INSERT INTO local_prefs (key, value) VALUES ('a', '1')"));
            ex.exec(QStringLiteral("INSERT INTO local_prefs (key, value) VALUES ('b', NULL)"));
        })));
        QCOMPARE(runTask(d.getPref(QStringLiteral("a"))), std::nullopt);
    }

    // Rows share one map inside eachRow: a kept copy must not change with
    // the next row, a later column of the same name wins, and a visitor that
    // throws leaves the statement ready for its next run.
    void rowsKeepTheirValuesAcrossTheReusedMap()
    {
        OpenDatabase db;
        const auto result = runTask(AppDatabase::instance().run([](SqlExecutor& ex) {
            const QString sql =
                QStringLiteral("SELECT 1 AS a, 'x' AS b, NULL AS c, 0 AS d, 7 AS d UNION ALL SELECT 2, 'y', 3.5, 0, 8");
            QList<QVariantMap> kept;
            ex.eachRow(sql, {}, [&kept](const QVariantMap& row) { kept << row; });
            bool thrown = false;
            try {
                ex.eachRow(sql, {}, [](const QVariantMap&) { throw ArgumentError(QStringLiteral("alto")); });
            } catch (const ArgumentError&) {
                thrown = true;
            }
            return std::make_tuple(kept, ex.select(sql), thrown);
        }));
        const auto& [kept, selected, thrown] = result;
        QVERIFY(thrown);
        QCOMPARE(kept, selected);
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
};

QTEST_GUILESS_MAIN(TestAppDatabase)
#include "test_app_database.moc"
