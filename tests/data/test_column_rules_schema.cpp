#include "core/column_rules.h"
#include "data/app_database.h"
#include "support/legacy_database.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The columns of a synchronised table as the rules give them to a program of
// that version, with synced (which the rules leave out: it never leaves the
// computer) when the table synchronises at that version (it has updated_at;
// a table kept only on the computer before has neither).
QStringList ruleColumns(const QString& entity, int version)
{
    QStringList columns;
    for (const ColumnRules::Rule& rule : ColumnRules::all()) {
        if (QString::fromUtf8(rule.entity.data(), qsizetype(rule.entity.size())) == entity && rule.since <= version)
            columns << QString::fromUtf8(rule.column.data(), qsizetype(rule.column.size()));
    }
    if (columns.contains(QStringLiteral("updated_at")))
        columns << QStringLiteral("synced");
    columns.sort();
    return columns;
}

QStringList fileColumns(const QString& path, const QString& entity)
{
    QStringList columns = DatabaseFile::rows(path, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(entity));
    columns.sort();
    return columns;
}

} // namespace

// The rule table and the schema steps describe the same columns: a step that
// adds a synchronised column without its rule (or with the wrong version)
// fails here.
class TestColumnRulesSchema : public QObject {
    Q_OBJECT
private slots:
    void everyVersionHasTheColumnsOfItsRules_data()
    {
        QTest::addColumn<int>("version");
        for (int v = 1; v <= AppDatabase::schemaVersion; ++v)
            QTest::addRow("version %d", v) << v;
    }

    void everyVersionHasTheColumnsOfItsRules()
    {
        QFETCH(int, version);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("legacy.db"));
        std::optional<TempDataFolder> folder;
        if (version < AppDatabase::schemaVersion) {
            LegacyDatabase(path, version).close();
        } else {
            folder.emplace();
            runTask(testDatabase().init());
            runTask(testDatabase().close());
            path = folder->file(QStringLiteral("kalmora.db"));
        }
        for (const std::string_view e : ColumnRules::entities()) {
            const QString entity = QString::fromUtf8(e.data(), qsizetype(e.size()));
            QCOMPARE(fileColumns(path, entity), ruleColumns(entity, version));
        }
    }

    void noRuleIsNewerThanTheSchema()
    {
        QVERIFY(ColumnRules::newestVersion() <= AppDatabase::schemaVersion);
    }
};

QTEST_GUILESS_MAIN(TestColumnRulesSchema)
#include "test_column_rules_schema.moc"
