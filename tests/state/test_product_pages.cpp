#include "core/fire_and_forget.h"
#include "data/app_database.h"
#include "state/product_pages.h"
#include "support/busy_read_lane.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QString company = QStringLiteral("c1");

// count products "Producto 000" ... of company c1, every tenth inactive.
void seed(int count)
{
    auto work = [count](SqlExecutor& ex) {
        ex.exec("INSERT INTO companies (id, name, updated_at) VALUES ('c1', 'Bodega', 0)");
        for (int i = 0; i < count; ++i)
            ex.exec("INSERT INTO products (id, company_id, name, barcode, active, updated_at) VALUES (?, 'c1', ?, ?, ?, 0)",
                    {QString("p%1").arg(i), QString("Producto %1").arg(i, 3, 10, QChar('0')),
                     QString("B%1").arg(i), i % 10 == 9 ? 0 : 1});
    };
    runTask(testDatabase().transaction(std::move(work)));
}

ProductFilter query(const QString& text)
{
    ProductFilter f;
    f.query = text;
    f.activeOnly = true;
    return f;
}

QCoro::Task<void> loadInto(ProductPages* pages, ProductFilter filter, QList<int>* results)
{
    const bool shown = co_await pages->load(std::move(filter));
    results->append(shown ? 1 : 0);
}

} // namespace

class TestProductPages : public QObject {
    Q_OBJECT
private slots:
    // A burst of reloads reads the running one and the latest only: the
    // ones in between end without a read, the running one's answer is
    // dropped, and the model shows the latest once.
    void aBurstOfLoadsShowsOnlyTheLatest()
    {
        OpenDatabase db;
        seed(30);
        ProductPages pages(ProductRepo(testDatabase(), company, QString()));
        QSignalSpy shown(&pages, &ProductPages::pageShown);
        QList<int> results;
        {
            BusyReadLane busy;
            for (const char* text : {"", "01", "02", "03", "Producto 00"})
                fireAndForget(loadInto(&pages, query(QString::fromLatin1(text)), &results));
            QVERIFY(pages.isLoading());
        }
        QTRY_COMPARE(results.size(), 5);
        // In the order they ended: the three waiting ones, the running one,
        // then the latest.
        QCOMPARE(results, (QList<int>{0, 0, 0, 0, 1}));
        QCOMPARE(shown.count(), 1);
        QVERIFY(!pages.isLoading());
        QCOMPARE(pages.filter().query, QStringLiteral("Producto 00"));
        QCOMPARE(pages.rowCount(), 9); // 000 to 009, without the inactive 009
    }

    // The model holds one page; the view's fetchMore brings the others
    // until every active product is there, in order.
    void fetchMoreReachesEveryProduct()
    {
        OpenDatabase db;
        seed(150);
        ProductPages pages(ProductRepo(testDatabase(), company, QString()));
        QVERIFY(runTask(pages.load(query({}))));
        QCOMPARE(pages.rowCount(), ProductPages::pageSize);
        QVERIFY(pages.canFetchMore({}));
        while (pages.canFetchMore({})) {
            const int before = pages.rowCount();
            pages.fetchMore({});
            QTRY_VERIFY(pages.rowCount() > before || pages.isComplete());
        }
        QCOMPARE(pages.rowCount(), 135);
        QVERIFY(pages.isComplete());
        for (int row = 1; row < pages.rowCount(); ++row)
            QVERIFY(pages.productAt(row - 1).name < pages.productAt(row).name);
    }

    // A next page that lands after the list was replaced is dropped.
    void aNextPageOfAReplacedListIsDropped()
    {
        OpenDatabase db;
        seed(150);
        ProductPages pages(ProductRepo(testDatabase(), company, QString()));
        QVERIFY(runTask(pages.load(query({}))));
        {
            BusyReadLane busy;
            pages.fetchMore({});
            fireAndForget([](ProductPages* p) -> QCoro::Task<void> {
                co_await p->load(query(QStringLiteral("Producto 01")));
            }(&pages));
        }
        // The lane answers in order, and so does this thread: the old list's
        // page came back before the new list, and was dropped.
        QTRY_VERIFY(!pages.isLoading());
        QCOMPARE(pages.filter().query, QStringLiteral("Producto 01"));
        QCOMPARE(pages.rowCount(), 11); // 001, 010 to 018 and 101: no page of the old list
    }
};

QTEST_GUILESS_MAIN(TestProductPages)
#include "test_product_pages.moc"
