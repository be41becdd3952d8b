// What a pulled row may hold: the same column rules as the repositories'
// writes and the server's push. A refused change fails the whole pull and
// leaves nothing.

#include "data/app_database.h"
#include "data/sync_store.h"
#include "support/column_cases.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QtTest>

using nlohmann::ordered_json;

namespace {

const QString company = QStringLiteral("c1");

// Starts from the base row of the entity and overwrites only the column under test, so a refusal
// can be put down to that column. An id case outside companies must hold a string value, since
// get<std::string>() throws on other JSON kinds.
ordered_json changeFor(const ColumnCases::Case& c)
{
    // A case of the id column sets the change's id too.
    const std::string id = c.entity == "companies" ? company.toStdString()
                         : c.column == "id"        ? c.value.get<std::string>()
                                                   : "r1";
    // Built as plain json and turned into ordered_json through its text at the end.
    nlohmann::json data = ColumnCases::baseRow(c.entity, company.toStdString(), id);
    data[c.column] = c.value;
    return ordered_json{{"entity", c.entity}, {"id", id}, {"data", ordered_json::parse(data.dump())}};
}

} // namespace

class TestPullLimits : public QObject {
    Q_OBJECT
private slots:
    // A row carries only its position in the case list. limits() fetches the list again and
    // indexes into it, so cases() must give the same order on every call.
    void limits_data()
    {
        QTest::addColumn<int>("index");
        const auto all = ColumnCases::cases();
        for (int i = 0; i < int(all.size()); ++i)
            QTest::newRow(all[size_t(i)].name.c_str()) << i;
    }

    void limits()
    {
        QFETCH(int, index);
        const ColumnCases::Case c = ColumnCases::cases()[size_t(index)];
        OpenDatabase db;
        SyncRows::addCompany(company);
        const QString table = QString::fromStdString(c.entity);
        const QString id = c.entity == "companies" ? company : QStringLiteral("r1");
        // For companies the row already exists, so this holds a real value and acceptance shows as
        // a changed updated_at. For the other tables there is no r1 yet.
        const QVariant updatedBefore =
            SyncRows::scalar(QStringLiteral("SELECT updated_at FROM %1 WHERE id = ?").arg(table), {id});
        // A good row before it in the same answer: all or nothing.
        ordered_json changes = ordered_json::array();
        changes.push_back(ordered_json{{"entity", "categories"},
                                       {"id", "k1"},
                                       {"data", {{"id", "k1"}, {"company_id", "c1"}, {"name", "Granos"},
                                                 {"updated_at", 5}, {"deleted", 0}}}});
        // The tested change comes second, so the category before it shows whether earlier work was
        // undone: one row after success, none after a refusal.
        changes.push_back(changeFor(c));
        QString error;
        // An empty error text stands for acceptance below, so a refusal has to carry a message. An
        // exception of another type is not caught here and fails the case.
        try {
            runTask(SyncStore(testDatabase()).applyPull(company, changes));
        } catch (const SyncDataError& e) {
            error = e.text();
        }
        const QVariant updatedAfter =
            SyncRows::scalar(QStringLiteral("SELECT updated_at FROM %1 WHERE id = ?").arg(table), {id});
        const int categories = SyncRows::scalar(QStringLiteral("SELECT COUNT(*) FROM categories")).toInt();
        if (c.accepted) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(categories, 1);
            QVERIFY(updatedAfter.isValid() && updatedAfter != updatedBefore);
        } else {
            QVERIFY(!error.isEmpty());
            QCOMPARE(categories, 0);
            QCOMPARE(updatedAfter, updatedBefore);
        }
    }
};

QTEST_GUILESS_MAIN(TestPullLimits)
#include "test_pull_limits.moc"
