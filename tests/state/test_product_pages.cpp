#include "core/fire_and_forget.h"
#include "data/app_database.h"
#include "state/product_pages.h"
#include "support/busy_read_lane.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QString company = QStringLiteral("c1");

// count products "Producto 000" ... (digits wide) of company c1, every tenth
// inactive.
void seed(int count, int digits = 3)
{
    auto work = [count, digits](SqlExecutor& ex) {
        ex.exec("INSERT INTO companies (id, name, updated_at) VALUES ('c1', 'Bodega', 0)");
        for (int i = 0; i < count; ++i)
            ex.exec("INSERT INTO products (id, company_id, name, barcode, active, updated_at) VALUES (?, 'c1', ?, ?, ?, 0)",
                    {QString("p%1").arg(i), QString("Producto %1").arg(i, digits, 10, QChar('0')),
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

// Fetches every page of the list, as a view scrolled to its end does.
void fetchAll(ProductPages& pages)
{
    while (pages.canFetchMore({})) {
        const int before = pages.rowCount();
        pages.fetchMore({});
        QTRY_VERIFY(pages.rowCount() > before || pages.isComplete());
    }
}

// The active products' names in list order, as the seed writes them.
QString activeName(int row)
{
    const int product = row + row / 9; // every tenth is inactive
    return QString("Producto %1").arg(product, 4, 10, QChar('0'));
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

    // Scrolled to the end, the model keeps only the latest pages; a row of
    // an earlier page is read again when asked for, and shows its product.
    void earlierPagesAreReadAgainWhenScrolledBack()
    {
        OpenDatabase db;
        seed(2000, 4); // 1,800 active: 30 pages
        ProductPages pages(ProductRepo(testDatabase(), company, QString()));
        QVERIFY(runTask(pages.load(query({}))));
        fetchAll(pages);
        QCOMPARE(pages.rowCount(), 1800);
        QCOMPARE(pages.residentPageCount(), ProductPages::residentPages);
        QVERIFY(!pages.isResident(0));
        QCOMPARE(pages.productAt(1799).name, activeName(1799));

        QSignalSpy changed(&pages, &QAbstractItemModel::dataChanged);
        QVERIFY(pages.productAt(61).id.isEmpty()); // blank until read
        QVERIFY(!pages.data(pages.index(61), Qt::DisplayRole).isValid());
        QTRY_VERIFY(pages.isResident(61));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 60);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 119);
        for (int row = 60; row < 120; ++row)
            QCOMPARE(pages.productAt(row).name, activeName(row));
        QCOMPARE(pages.data(pages.index(61), Qt::DisplayRole).toString(), activeName(61));
        QCOMPARE(pages.residentPageCount(), ProductPages::residentPages);
        QCOMPARE(pages.rowCount(), 1800);

        // Asked for every row (a view's keyboard search walks them all), only
        // the pages asked for last are read, and the window keeps its size.
        for (int row = 0; row < pages.rowCount(); row += 7)
            (void)pages.productAt(row);
        QTRY_COMPARE(changed.count(), 1 + ProductPages::residentPages);
        QCOMPARE(pages.residentPageCount(), ProductPages::residentPages);
        QVERIFY(!pages.isResident(6 * 60 + 59));
        QVERIFY(pages.isResident(7 * 60));
        QVERIFY(pages.isResident(18 * 60 + 59));
        QCOMPARE(pages.productAt(7 * 60).name, activeName(7 * 60));
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 1 + ProductPages::residentPages);
    }

    // A page read again after products were removed keeps its place in the
    // list: the missing rows stay blank and are not read over and over; a
    // page of a list replaced meanwhile is dropped.
    void aPageReadAgainKeepsItsPlace()
    {
        OpenDatabase db;
        seed(1000, 4); // 900 active: 15 pages
        ProductPages pages(ProductRepo(testDatabase(), company, QString()));
        QVERIFY(runTask(pages.load(query({}))));
        fetchAll(pages);
        // Eleven active products of the second page are gone: read again, it
        // starts after the first page as before, with the products after.
        runTask(testDatabase().transaction([](SqlExecutor& ex) {
            ex.exec("UPDATE products SET deleted = 1 WHERE name >= 'Producto 0066' AND name < 'Producto 0078'");
        }));
        (void)pages.productAt(60);
        QTRY_VERIFY(pages.isResident(60));
        for (int row = 60; row < 120; ++row)
            QCOMPARE(pages.productAt(row).name, activeName(row + 11));
        QCOMPARE(pages.rowCount(), 900);

        // The last page, read again nine rows shorter, leaves its end blank.
        runTask(testDatabase().transaction([](SqlExecutor& ex) {
            ex.exec("UPDATE products SET deleted = 1 WHERE name >= 'Producto 0990'");
        }));
        for (int row = 120; row < 120 + ProductPages::residentPages * ProductPages::pageSize; ++row)
            (void)pages.productAt(row); // the pages before it push it out
        QTRY_VERIFY(!pages.isResident(899));
        QSignalSpy changed(&pages, &QAbstractItemModel::dataChanged);
        (void)pages.productAt(899);
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(pages.isResident(890));
        QCOMPARE(pages.productAt(890).name, activeName(890));
        QVERIFY(!pages.isResident(891));
        QVERIFY(pages.productAt(899).id.isEmpty());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 1);

        {
            // The new list's read, then page 0's of the old one, behind it.
            BusyReadLane busy;
            fireAndForget([](ProductPages* p) -> QCoro::Task<void> {
                co_await p->load(query(QStringLiteral("Producto 0005")));
            }(&pages));
            (void)pages.productAt(0);
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(!pages.isLoading());
        QCoreApplication::processEvents();
        QCOMPARE(pages.rowCount(), 1);
        QCOMPARE(pages.residentPageCount(), 1);
        QCOMPARE(pages.productAt(0).name, QStringLiteral("Producto 0005"));
        QCOMPARE(changed.count(), 1); // the old list's page came back and was dropped
    }
};

QTEST_GUILESS_MAIN(TestProductPages)
#include "test_product_pages.moc"
