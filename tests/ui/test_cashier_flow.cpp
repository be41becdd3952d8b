// The POS as a cashier works it: a grid that keeps its columns, the tile
// under the pointer sold, the scan field keeping the keyboard through cart
// edits, a quantity typed before the code or into a line.
#include "pos_test_fixture.h"

#include "ui/pos/cart_lines.h"
#include "ui/pos/pos_screen.h"
#include "ui/root/kalmora_app.h"
#include "ui/widgets/barcode_search_field.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>

namespace {

// Enough products for the grid to scroll at every width.
void seedMany(PosSession& s, int count = 24)
{
    for (int i = 0; i < count; ++i)
        s.db.addProduct({QStringLiteral("Galleta surtida %1").arg(i, 2, 10, QLatin1Char('0')),
                         QStringLiteral("880000%1").arg(i, 4, 10, QLatin1Char('0')), 1.5, 20});
}

// The columns of the first row of tiles.
int columns(QListView* grid)
{
    const int top = grid->visualRect(grid->model()->index(0, 0)).top();
    int n = 0;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        if (grid->visualRect(grid->model()->index(row, 0)).top() == top)
            ++n;
    }
    return n;
}

double quantityOf(const CartProvider& cart, const QString& productId)
{
    const auto line = cart.lineOf(productId);
    return line ? line->quantity : 0.0;
}

} // namespace

class TestCashierFlow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KalmoraApp::configure(); }

    // The column count is one value per width however often the grid lays
    // itself out, and the tiles never run under the scrollbar or sideways.
    void gridColumnsSettle_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("640") << 640;
        QTest::newRow("1024") << 1024;
        QTest::newRow("1280") << 1280;
    }
    void gridColumnsSettle()
    {
        QFETCH(int, width);
        PosSession s;
        seedMany(s);
        PosScreen* pos = openPos(s, width, 700);
        auto* grid = pos->findChild<QListView*>(QStringLiteral("posGrid"));
        QTRY_VERIFY(grid->isVisible());
        QTest::qWait(50);
        const int first = columns(grid);
        QVERIFY(first >= 1);
        QVERIFY(grid->verticalScrollBar()->isVisible());
        QVERIFY(!grid->horizontalScrollBar()->isVisible());
        for (int pass = 0; pass < 6; ++pass) {
            pos->resize(width, 700 - (pass % 2)); // a new layout each time
            grid->doItemsLayout();
            QCoreApplication::processEvents();
            QCOMPARE(columns(grid), first);
            QVERIFY(grid->verticalScrollBar()->isVisible());
        }
        const QModelIndex last = grid->model()->index(first - 1, 0);
        QVERIFY(grid->visualRect(last).right() <= grid->viewport()->width());
    }

    // Across a sweep of widths the grid comes to rest: once laid out, its
    // viewport is not resized again by the grid's own scrollbar.
    void gridComesToRestAtEveryWidth()
    {
        PosSession s;
        seedMany(s, 12);
        PosScreen* pos = openPos(s, 1024, 700);
        auto* grid = pos->findChild<QListView*>(QStringLiteral("posGrid"));
        struct Counter : QObject {
            int resizes = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Resize)
                    ++resizes;
                return false;
            }
        } counter;
        grid->viewport()->installEventFilter(&counter);
        QStringList restless;
        for (int width = 600; width <= 1300; width += 7) {
            pos->resize(width, 700);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            counter.resizes = 0;
            QTest::qWait(20);
            if (counter.resizes > 0)
                restless << QString::number(width);
        }
        QVERIFY2(restless.isEmpty(), qPrintable(restless.join(QLatin1Char(' '))));
    }

    // A press sells the tile under the pointer, at the narrow width where
    // the layout used to move between press and release.
    void pressSellsTheTileUnderThePointer()
    {
        PosSession s;
        seedMany(s);
        PosScreen* pos = openPos(s, 640, 700);
        auto* grid = pos->findChild<QListView*>(QStringLiteral("posGrid"));
        QTRY_VERIFY(grid->isVisible());
        QTest::qWait(50);
        for (int row : {5, 8}) {
            const QModelIndex index = grid->model()->index(row, 0);
            const Product chosen = pos->products()[row];
            QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
            QTRY_COMPARE(quantityOf(*s.cart, chosen.id), 1.0);
            QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        }
        QCOMPARE(s.cart->count(), 2);
    }

    // After +, a click on a line, + typed, Supr and a click elsewhere, the
    // next scan still lands.
    void scansLandAfterEveryCartEdit()
    {
        PosSession s;
        PosScreen* pos = openPos(s, 1280, 700);
        auto* lines = pos->findChild<QListView*>(QStringLiteral("posCartLines"));
        scan(pos, QStringLiteral("7750001000011"));
        QTRY_COMPARE(s.cart->count(), 1);

        const QRect row = lines->visualRect(lines->model()->index(0, 0));
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, CartLineDelegate::plusRect(row).center());
        QTRY_COMPARE(quantityOf(*s.cart, s.db.arrozId), 2.0);
        QVERIFY(scanFocused(pos));
        scan(pos, QStringLiteral("7750001000028"));
        QTRY_COMPARE(s.cart->count(), 2);

        // A click on the arroz line (now second) chooses it; the keyboard
        // stays in the scan field, where + and Supr act on that line.
        const QRect arroz = lines->visualRect(lines->model()->index(1, 0));
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, arroz.topLeft() + QPoint(20, 15));
        QVERIFY(scanFocused(pos));
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_Plus, Qt::ShiftModifier); // "+" as typed on many keyboards
        QTRY_COMPARE(quantityOf(*s.cart, s.db.arrozId), 3.0);
        QCOMPARE(pos->scanField()->text(), QString());
        QTest::keyClick(pos->scanField()->lineEdit(), Qt::Key_Delete);
        QTRY_COMPARE(quantityOf(*s.cart, s.db.arrozId), 0.0);
        QVERIFY(scanFocused(pos));
        scan(pos, QStringLiteral("7750001000035"));
        QTRY_COMPARE(quantityOf(*s.cart, s.db.lecheId), 1.0);

        // Focus taken away (a click on the tab, the window itself): the
        // scanner's keys still reach the scan field.
        pos->scanField()->lineEdit()->clearFocus();
        QVERIFY(!scanFocused(pos));
        QTest::keyClicks(pos, QStringLiteral("7750001000011"));
        QTest::keyClick(pos, Qt::Key_Return);
        QTRY_COMPARE(quantityOf(*s.cart, s.db.arrozId), 1.0);
        QVERIFY(scanFocused(pos));
    }

    void quantityTypedBeforeTheCodeOrIntoTheLine()
    {
        PosSession s;
        PosScreen* pos = openPos(s, 1280, 700);
        scan(pos, QStringLiteral("3*7750001000011"));
        QTRY_COMPARE(quantityOf(*s.cart, s.db.arrozId), 3.0);
        scan(pos, QStringLiteral("2*7750001000011"));
        QTRY_COMPARE(quantityOf(*s.cart, s.db.arrozId), 5.0);
        // More than the stock (leche has 3): refused, nothing added.
        scan(pos, QStringLiteral("4*7750001000035"));
        QTRY_VERIFY(snackText(pos).startsWith(QStringLiteral("Stock insuficiente")));
        QCOMPARE(quantityOf(*s.cart, s.db.lecheId), 0.0);

        // Double-click on the line: the quantity is typed.
        auto* lines = pos->findChild<QListView*>(QStringLiteral("posCartLines"));
        const QRect row = lines->visualRect(lines->model()->index(0, 0));
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(20, 15));
        QTest::mouseDClick(lines->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(20, 15));
        auto* dialog = waitDialog(QStringLiteral("posQuantityDialog"));
        QVERIFY(dialog);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("posQuantityField"));
        QCOMPARE(field->text(), QStringLiteral("5"));
        field->setText(QStringLiteral("12"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(quantityOf(*s.cart, s.db.arrozId), 12.0);
        QTRY_VERIFY(scanFocused(pos));

        // A click on the quantity opens it too; letters change nothing.
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, CartLineDelegate::quantityRect(row).center());
        dialog = waitDialog(QStringLiteral("posQuantityDialog"));
        QVERIFY(dialog);
        field = dialog->findChild<QLineEdit*>(QStringLiteral("posQuantityField"));
        field->setText(QStringLiteral("abc"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(!dialogShown(QStringLiteral("posQuantityDialog")));
        QCOMPARE(quantityOf(*s.cart, s.db.arrozId), 12.0);
    }

    // An unknown code leaves the field empty and the grid on the whole
    // catalogue, not on "Sin resultados".
    void unknownCodeBringsTheCatalogueBack()
    {
        PosSession s;
        PosScreen* pos = openPos(s, 1280, 700);
        const int all = int(pos->products().size());
        QVERIFY(all >= 4);
        scan(pos, QStringLiteral("000999"));
        QTRY_VERIFY(snackText(pos).startsWith(QStringLiteral("No se encontr")));
        QTRY_COMPARE(int(pos->products().size()), all);
        QVERIFY(!pos->findChild<QWidget*>(QStringLiteral("posEmpty"))->isVisible());
    }

    // A line that changes far down a long cart is brought into view and
    // chosen, so +, - and Supr act on it.
    void theChangedLineComesIntoView()
    {
        PosSession s;
        seedMany(s, 14);
        PosScreen* pos = openPos(s, 1280, 700);
        pos->resize(1280, 560);
        for (int i = 0; i < 14; ++i)
            scan(pos, QStringLiteral("880000%1").arg(i, 4, 10, QLatin1Char('0')));
        QTRY_COMPARE(s.cart->count(), 14);
        auto* lines = pos->findChild<QListView*>(QStringLiteral("posCartLines"));
        QTest::qWait(30);
        // The first product scanned is the last line, out of sight.
        const QModelIndex last = lines->model()->index(13, 0);
        QVERIFY(!lines->viewport()->rect().contains(lines->visualRect(last)));
        scan(pos, QStringLiteral("2*8800000000"));
        QTRY_COMPARE(s.cart->lines().last().quantity, 3.0);
        QTRY_VERIFY(lines->viewport()->rect().contains(lines->visualRect(last)));
        QCOMPARE(lines->currentIndex().row(), 13);
    }

    // Narrow and back: every cart line fits its list again, no sideways
    // scrolling.
    void cartLinesFitAfterGoingNarrowAndBack()
    {
        PosSession s;
        PosScreen* pos = openPos(s, 1280, 700);
        scan(pos, QStringLiteral("7750001000011"));
        QTRY_COMPARE(s.cart->count(), 1);
        auto* lines = pos->findChild<QListView*>(QStringLiteral("posCartLines"));
        for (int width : {640, 1280, 660, 1024}) {
            pos->resize(width, 700);
            QTest::qWait(30);
            if (!lines->isVisible())
                continue;
            const QRect row = lines->visualRect(lines->model()->index(0, 0));
            QVERIFY2(row.right() <= lines->viewport()->width(), qPrintable(QString::number(width)));
            QVERIFY(!lines->horizontalScrollBar()->isVisible());
        }
    }
};

QTEST_MAIN(TestCashierFlow)
#include "test_cashier_flow.moc"
