/*
 * Runs the dashboard screen against a seeded database and compares what its cards, week chart and
 * stock list show with rows the tests insert themselves. A test first opens a session for a role,
 * then adds its rows, then builds the screen and waits until loading ends. That order matters
 * because the screen takes its figures when it loads, so rows added later appear only after a
 * reload. Some tests host the dashboard in a bare window of a chosen width to check figures and
 * layout, while others open the full shell to check its sections and that nothing overlaps.
 */
#include "data/app_database.h"
#include "data/sale_rows.h"
#include "pos_test_fixture.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/dashboard/week_bar_chart.h"
#include "ui/shell/shell_screen.h"
#include "ui/root/kalmora_app.h"
#include "ui/widgets/stat_card.h"
#include "ui/widgets/status_chip.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include "core/dates.h"

#include <QtTest>
#include <memory>

using DB = SeededDatabase;

namespace {

// Inserts one sale dated at the given moment for the seeded company and branch. The user decides
// whose figures it enters, and the status defaults to one that counts; the first test passes
// "anulada" to get a sale that must stay out of the totals.
void sale(const QDateTime& when, double total, const QString& user, const QString& status = "emitida")
{
    SaleRow r;
    r.companyId = DB::companyId;
    r.branchId = DB::branchId;
    r.userId = user;
    r.date = when;
    r.total = total;
    r.status = status;
    insertSale(r);
}

// Hosts a dashboard in its own window and returns from the constructor once the first load is
// over, so a test can read figures at once. The window owns the screen as its Qt parent, so the
// raw pointer is valid as long as this object lives and must not be deleted separately.
struct Shown {
    std::unique_ptr<QWidget> window;
    DashboardScreen* screen = nullptr;

    Shown(AuthProvider& auth, int width = 1300)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 800);
        screen = new DashboardScreen(auth, window.get());
        screen->resize(width, 800);
        window->show();
        // QTRY_VERIFY spins the event loop, which lets the load finish, and returns from the
        // enclosing function on a timeout. Inside the lambda that return leaves just the lambda:
        // the failure is recorded and the constructor still completes.
        [&] { QTRY_VERIFY(!screen->loading()); }();
    }
    StatCard* card(const char* name) const { return screen->findChild<StatCard*>(name); }
    // Part 0 is the title, 1 the value and any other number the subtitle. The card name must exist
    // on the screen, since the lookup result is used without a null check.
    QString text(const char* card, int part) const
    {
        StatCard* c = this->card(card);
        return part == 0 ? c->title() : part == 1 ? c->value() : c->subtitle();
    }
};

// At 14:20 this gives 13:20, and at 00:40 it gives 00:00:01. The special case is needed because
// QTime wraps at midnight: 00:40 less an hour would be 23:40, which joined to today's date lies in
// the future.
QTime safeNoon()
{
    // Sales "today" an hour before now, but never before midnight.
    const QTime now = QTime::currentTime();
    return now.hour() >= 1 ? now.addSecs(-3600) : QTime(0, 0, 1);
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot ending in _data with the test of the
// same name, running that test once per row.
class TestDashboardScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KalmoraApp::configure(); }

    // Both roles see the same inserted sales, so the rows differ by what each may count: the
    // administrator gets 12.50 + 3.00 = 15.50 from two sales, the seller just their own 3.00.
    void administratorAndSellerSeeTheirOwnFigures_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("today");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("chartTitle");
        QTest::addColumn<QString>("hello");
        QTest::newRow("administrador") << int(DB::Role::Admin)
                                       << QStringList{"Ventas de hoy", "S/ 15.50", "2 comprobantes"} << "Ventas del mes"
                                       << "Ventas de los últimos 7 días" << "Hola, Ana 👋";
        QTest::newRow("vendedor") << int(DB::Role::Seller)
                                  << QStringList{"Mis ventas de hoy", "S/ 3.00", "1 comprobante"}
                                  << "Mis ventas del mes" << "Mis ventas de los últimos 7 días" << "Hola, Victor 👋";
    }
    void administratorAndSellerSeeTheirOwnFigures()
    {
        QFETCH(int, role);
        QFETCH(QStringList, today);
        QFETCH(QString, month);
        QFETCH(QString, chartTitle);
        QFETCH(QString, hello);
        PosSession s(static_cast<DB::Role>(role));
        const QDate day = QDate::currentDate();
        sale(QDateTime(day, safeNoon()), 12.50, DB::adminId);
        sale(QDateTime(day, safeNoon()), 3.00, DB::sellerId);
        // A cancelled sale of the administrator's: if it counted, the administrator's row would
        // read 95.50 and 3 instead of 15.50 and 2.
        sale(QDateTime(day, safeNoon()), 80.00, DB::adminId, "anulada");
        // One queued change is what makes the low stock card's subtitle say "1 cambio por
        // sincronizar" below.
        auto queued = [](SqlExecutor& ex) { AppDatabase::enqueueSync(ex, DB::companyId, "products", "p-1"); };
        runTask(testDatabase().run(std::move(queued)));

        Shown w(*s.auth);
        QCOMPARE(w.screen->findChild<QLabel*>("headerTitle")->text(), hello);
        QCOMPARE((QStringList{w.text("todayCard", 0), w.text("todayCard", 1), w.text("todayCard", 2)}), today);
        QCOMPARE(w.text("monthCard", 0), month);
        QCOMPARE(w.screen->findChild<QLabel*>("chartTitle")->text(), chartTitle);
        // The same for every role.
        QCOMPARE(w.text("productsCard", 0), QStringLiteral("Productos activos"));
        QCOMPARE(w.text("productsCard", 1), QStringLiteral("4"));
        QCOMPARE(w.text("lowStockCard", 1), QStringLiteral("1"));
        QCOMPARE(w.text("lowStockCard", 2), QStringLiteral("1 cambio por sincronizar"));
        // The last bar is today, and its amount must equal the today card's value, so the chart is
        // held to the same role filter as the cards.
        QCOMPARE(w.screen->chart()->amountTexts().last(), today.at(1));
        // Today is the one day with sales, so it is the largest and gets the full bar height of
        // 128 whatever its amount, 15.50 or 3.00.
        QCOMPARE(w.screen->chart()->targetHeights().last(), 128.0);
    }

    void emptyWeekShowsStubsWithoutAmounts()
    {
        PosSession s(DB::Role::Admin);
        // The seed holds one product below its minimum. With minimums at zero it no longer counts
        // as low, which is what brings up the all-good state checked at the end.
        s.db.scalar("UPDATE products SET min_stock = 0");
        Shown w(*s.auth);
        const QList<double> heights = w.screen->chart()->targetHeights();
        // A day without sales keeps a stub 8 high instead of vanishing, and its amount text is
        // empty rather than a zero.
        QCOMPARE(heights, QList<double>(7, 8.0));
        QCOMPARE(w.screen->chart()->amountTexts(), QStringList(7, QString()));
        // The seven bars run from oldest to newest, so today is at index 6.
        QCOMPARE(w.screen->chart()->todayIndex(), 6);
        QCOMPARE(w.screen->chart()->dayTexts().last(), Dates::dayName(QDate::currentDate().startOfDay()));
        for (const QString& day : w.screen->chart()->dayTexts())
            QVERIFY2(QStringList({"Lun", "Mar", "Mié", "Jue", "Vie", "Sáb", "Dom"}).contains(day), qPrintable(day));
        QCOMPARE(w.text("todayCard", 1), QStringLiteral("S/ 0.00"));
        QCOMPARE(w.text("todayCard", 2), QStringLiteral("0 comprobantes"));
        QCOMPARE(w.text("lowStockCard", 1), QStringLiteral("0"));
        QCOMPARE(w.text("lowStockCard", 2), QStringLiteral("Todo sincronizado"));
        QVERIFY(w.screen->findChild<QWidget*>("stockAllGood")->isVisible());
        QVERIFY(!w.screen->findChild<StatusChip*>("lowStockChip")->isVisible());
        QVERIFY(!w.screen->lowStockList()->isVisible());
    }

    void barsScaleToTheLargestDayAndTheButtonReloads()
    {
        PosSession s(DB::Role::Admin);
        Shown w(*s.auth);
        // Baseline before the sales exist: the screen has loaded and today's bar is still a stub,
        // so the heights below can come only from the reload.
        QCOMPARE(w.screen->chart()->targetHeights().last(), 8.0);
        const QDate day = QDate::currentDate();
        sale(QDateTime(day, safeNoon()), 10.00, DB::adminId);
        // The last minute of yesterday tests the day boundary: this sale must land in bar 5 and
        // leave today's total at 10.00.
        sale(QDateTime(day.addDays(-1), QTime(23, 59)), 5.00, DB::adminId);
        // Figures change only when asked.
        QSignalSpy loads(w.screen, &DashboardScreen::loaded);
        w.screen->findChild<QToolButton*>("refreshButton")->click();
        QTRY_VERIFY(!loads.isEmpty());
        const QList<double> heights = w.screen->chart()->targetHeights();
        QCOMPARE(heights.at(6), 128.0);
        // Bars grow from the stub of 8 to 128, so half of the largest day gives 8 + 5/10 × 120 =
        // 68, not half of 128.
        QCOMPARE(heights.at(5), 68.0);
        QCOMPARE(heights.at(0), 8.0);
        QCOMPARE(w.screen->chart()->amountTexts().at(5), QStringLiteral("S/ 5.00"));
        QCOMPARE(w.text("todayCard", 1), QStringLiteral("S/ 10.00"));
    }

    void nineLowStockProductsListSix()
    {
        // The eight added products hold 0, 1, 2, 3, 0, 1, 2, 3 in stock against a minimum of 5.
        // Sorted with Leche's 3 that is 0, 0, 1, 1, 2, 2, 3, 3, 3, so the six listed rows start at
        // 0 and end at 2, while the chip and the card still count all nine.
        PosSession s(DB::Role::Admin);
        // Leche (3 of minimum 5) and eight more, the lowest first.
        for (int i = 0; i < 8; ++i)
            s.db.addProduct({QStringLiteral("Bajo %1").arg(i), QStringLiteral("88%1").arg(i), 1.0, double(i % 4), 0, 0,
                             5});
        Shown w(*s.auth);
        auto* chip = w.screen->findChild<StatusChip*>("lowStockChip");
        QVERIFY(chip->isVisible());
        QCOMPARE(chip->label(), QStringLiteral("9"));
        QCOMPARE(w.text("lowStockCard", 1), QStringLiteral("9"));
        QAbstractItemModel* model = w.screen->lowStockList()->model();
        QCOMPARE(model->rowCount(), 6);
        // The model hands out the stock text under Qt::UserRole + 2, so this role number must stay
        // in step with the list's model.
        QCOMPARE(model->index(0, 0).data(Qt::UserRole + 2).toString(), QStringLiteral("0 / min 5"));
        QCOMPARE(model->index(5, 0).data(Qt::UserRole + 2).toString(), QStringLiteral("2 / min 5"));
        QVERIFY(!w.screen->findChild<QWidget*>("stockAllGood")->isVisible());
    }

    // The shell's sections are these screens, Proveedores for administrators.
    void shellOpensTheScreens_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("screens");
        QTest::newRow("administrador") << int(DB::Role::Admin)
                                       << QStringList{"dashboardScreen", "salesScreen", "customersScreen",
                                                      "suppliersScreen"};
        QTest::newRow("vendedor") << int(DB::Role::Seller)
                                  << QStringList{"dashboardScreen", "salesScreen", "customersScreen"};
    }
    void shellOpensTheScreens()
    {
        QFETCH(int, role);
        QFETCH(QStringList, screens);
        PosSession s(static_cast<DB::Role>(role));
        ShellScreen shell(*s.auth, *s.cart, *s.sync, *s.queue, s.facturacion);
        shell.resize(1300, 800);
        shell.show();
        const QStringList labels{"Inicio", "Ventas", "Clientes", "Proveedores"};
        QStringList shown;
        for (const QString& label : labels) {
            // indexOf gives -1 for a section the role doesn't have, as Proveedores for the seller.
            // Skipping it shortens the shown list, and the final comparison catches a section
            // missing or present for the wrong role.
            const int at = int(shell.sectionLabels().indexOf(label));
            if (at < 0)
                continue;
            shell.select(at);
            shown << shell.currentScreen()->objectName();
        }
        QCOMPARE(shown, screens);
    }

    void cardsShareOneRowOnlyWhenWide()
    {
        PosSession s(DB::Role::Admin);
        Shown wide(*s.auth, 1300);
        // Layouts may settle a little after the window is shown, so the first position check at
        // each width retries; the plain checks after it rely on that.
        QTRY_COMPARE(wide.card("todayCard")->y(), wide.card("lowStockCard")->y());
        QVERIFY(wide.screen->findChild<QWidget*>("chartCard")->y() ==
                wide.screen->findChild<QWidget*>("stockAlerts")->y());
        Shown narrow(*s.auth, 600);
        QTRY_VERIFY(narrow.screen->findChild<QWidget*>("chartCard")->y() <
                    narrow.screen->findChild<QWidget*>("stockAlerts")->y());
        // Two cards a row fill it (600 less the margins), the next row below.
        QTRY_COMPARE(narrow.card("todayCard")->y(), narrow.card("monthCard")->y());
        QVERIFY(narrow.card("todayCard")->y() < narrow.card("productsCard")->y());
        // right() is x + width - 1 in the parent's coordinates, so it can be compared with the
        // parent's width; up to 16 pixels may stay free at the end of the row.
        const int rowEnd = narrow.card("monthCard")->geometry().right();
        QVERIFY2(rowEnd >= narrow.card("monthCard")->parentWidget()->width() - 16, qPrintable(QString::number(rowEnd)));
        Shown phone(*s.auth, 420);
        QTRY_VERIFY(phone.card("todayCard")->y() < phone.card("monthCard")->y());
        // On the narrowest window the cards stack one per row, and a card must be at least 356 of
        // the 420 pixels wide.
        QVERIFY(phone.card("todayCard")->width() >= 420 - 48 - 16);
    }

    // In the shell at a small and a common screen size, with stock alerts
    // and changes waiting for the sync: every card holds its own lines and
    // no card or line lies over another.
    void nothingOverlapsInTheShell_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1024x600") << QSize(1024, 600);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }
    void nothingOverlapsInTheShell()
    {
        QFETCH(QSize, window);
        PosSession s(DB::Role::Admin);
        // Eight products with 1 in stock against a minimum of 5 fill the alerts list, so the stock
        // block is measured with content in it.
        for (int i = 0; i < 8; ++i)
            s.db.addProduct({QStringLiteral("Bajo %1").arg(i), QStringLiteral("77%1").arg(i), 1.0, 1.0, 0, 0, 5});
        sale(QDateTime(QDate::currentDate(), safeNoon()), 1234.5, DB::adminId);
        runTask(testDatabase().run([](SqlExecutor& ex) {
            for (int i = 0; i < 12; ++i)
                ex.exec(QStringLiteral("INSERT INTO sync_queue (company_id, entity, entity_id, created_at) "
                                       "VALUES (?, 'products', ?, 1000)"),
                        {DB::companyId, QStringLiteral("p%1").arg(i)});
        }));
        ShellScreen shell(*s.auth, *s.cart, *s.sync, *s.queue, s.facturacion);
        shell.resize(window);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        auto* screen = shell.findChild<DashboardScreen*>();
        QVERIFY(screen);
        QTRY_VERIFY(!screen->loading());
        auto* low = screen->findChild<StatCard*>("lowStockCard");
        // The subtitle must hold its sync text before anything is measured, because that line
        // takes up room in the card.
        QTRY_VERIFY(low->subtitle().contains(QStringLiteral("por sincronizar")));
        QApplication::processEvents();

        // The widgets have different parents, so their own geometry can't be compared. Mapping to
        // the shell puts the rectangles in one coordinate system.
        auto box = [&](const QWidget* w) { return QRect(w->mapTo(&shell, QPoint(0, 0)), w->size()); };
        QList<const QWidget*> blocks;
        for (const char* name : {"todayCard", "monthCard", "productsCard", "lowStockCard"})
            blocks << screen->findChild<StatCard*>(name);
        blocks << screen->findChild<QWidget*>("chartCard") << screen->findChild<QWidget*>("stockAlerts");
        for (const QWidget* block : blocks) {
            QVERIFY(block->isVisible());
            // Its visible lines and labels inside it, whole.
            for (const QLabel* label : block->findChildren<QLabel*>()) {
                // Hidden labels are skipped, as their geometry needn't match what is on screen.
                if (!label->isVisible())
                    continue;
                QVERIFY2(box(block).contains(box(label)),
                         qPrintable(block->objectName() + " / " + label->objectName() + ": " + label->text()));
                // A squeezed label would still pass the containment check above, so the subtitle
                // must also be at least one text line high.
                if (label->objectName() == QLatin1String("statSubtitle"))
                    QVERIFY2(label->height() >= label->fontMetrics().height(), qPrintable(label->text()));
            }
            for (const QWidget* other : blocks)
                if (other != block)
                    QVERIFY2(!box(block).intersects(box(other)),
                             qPrintable(block->objectName() + " over " + other->objectName()));
        }
    }

    // Cards with and without a subtitle show their values at one height.
    void valuesStandInOneLine()
    {
        PosSession s(DB::Role::Admin);
        Shown wide(*s.auth, 1300);
        // The two cards must share a row first, otherwise their values would differ in height for
        // that reason alone.
        QTRY_COMPARE(wide.card("todayCard")->y(), wide.card("productsCard")->y());
        auto valueTop = [&](const char* card) {
            auto* value = wide.card(card)->findChild<QLabel*>("statValue");
            return value->mapTo(wide.screen, QPoint(0, 0)).y();
        };
        // Exactly one of the two cards may have a subtitle. If both or neither had one, equal
        // heights would prove nothing.
        QVERIFY(wide.card("productsCard")->subtitle().isEmpty() != wide.card("todayCard")->subtitle().isEmpty());
        QCOMPARE(valueTop("productsCard"), valueTop("todayCard"));
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include follows because the
// Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestDashboardScreen)
#include "test_dashboard_screen.moc"
