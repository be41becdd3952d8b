// Every screen at the smallest window a shop's laptop gives: 1024 x 600
// less the taskbar and title bar. The window can be that short, and the
// primary actions are on screen or a scroll away.
#include "pos_test_fixture.h"

#include "ui/auth/login_screen.h"
#include "ui/checkout/after_sale_dialog.h"
#include "ui/checkout/checkout_dialog.h"
#include "ui/pos/pos_screen.h"
#include "ui/root/kalmora_app.h"
#include "ui/shell/shell_screen.h"
#include "ui/widgets/status_chip.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <algorithm>

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 600 - 40 - 32; // taskbar and title bar

// The widget is shown and lies inside the window, or inside the viewport of
// the scroll area that holds it once scrolled to.
bool reachable(QWidget* w)
{
    if (!w || !w->isVisible())
        return false;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(w, 0, 0);
            QCoreApplication::processEvents();
            const QRect inView(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
            if (!area->viewport()->rect().contains(inView))
                return false;
            break;
        }
    }
    const QRect inWindow(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    return w->window()->rect().contains(inWindow);
}

// Inside the window with nothing scrolled: the scroll area that holds it,
// if any, has nowhere to scroll.
bool inSightUnscrolled(QWidget* w)
{
    if (!w || !w->isVisible())
        return false;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            if (area->verticalScrollBar()->maximum() > 0)
                return false;
            break;
        }
    }
    const QRect inWindow(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    return w->window()->rect().contains(inWindow);
}

// A dialog's button lies inside the dialog, and the dialog within the height.
bool buttonInDialog(QDialog* dialog, const char* name, int height)
{
    auto* b = dialog->findChild<QPushButton*>(QLatin1String(name));
    if (!b || !b->isVisible() || dialog->height() > height)
        return false;
    return dialog->rect().contains(QRect(b->mapTo(dialog, QPoint(0, 0)), b->size()));
}

ShellScreen* showShell(PosSession& s, QSize size)
{
    auto* shell = new ShellScreen(*s.auth, *s.cart, *s.sync, *s.queue, s.facturacion);
    shell->resize(size);
    shell->show();
    (void)QTest::qWaitForWindowExposed(shell);
    return shell;
}

// Shows the section and waits until its screen is the one on view.
bool showSection(ShellScreen* shell, int index)
{
    shell->select(index);
    return QTest::qWaitFor([shell]() { return shell->currentScreen() && shell->currentScreen()->isVisible(); },
                           TestWaits::eventWaitMs);
}

} // namespace

class TestShellFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KalmoraApp::configure(); }

    void everySectionFitsTheSmallWindow()
    {
        PosSession s(SeededDatabase::Role::Admin);
        auto* shell = new ShellScreen(*s.auth, *s.cart, *s.sync, *s.queue, s.facturacion);
        shell->resize(kWidth, kHeight);
        shell->show();
        const QStringList labels = shell->sectionLabels();
        for (int i = 0; i < labels.size(); ++i) {
            shell->select(i);
            QTest::qWait(30);
            shell->resize(kWidth, kHeight);
            QTest::qWait(30);
            QVERIFY2(shell->minimumSizeHint().height() <= kHeight, qPrintable(labels[i]));
            QCOMPARE(shell->height(), kHeight);
            // The screen itself fits: the body around it has nothing to scroll.
            QTRY_VERIFY2(shell->findChild<QScrollArea*>(QStringLiteral("shellBodyScroll"))->verticalScrollBar()->maximum() == 0,
                         qPrintable(labels[i]));
            QVERIFY2(reachable(shell->findChild<QWidget*>(QStringLiteral("syncBadge"))), qPrintable(labels[i]));
            QVERIFY2(reachable(shell->findChild<QWidget*>(QStringLiteral("logoutButton"))), qPrintable(labels[i]));
        }
        shell->select(1);
        QTRY_VERIFY(qobject_cast<PosScreen*>(shell->currentScreen()));
        shell->resize(kWidth, kHeight);
        QTest::qWait(30);
        for (const char* name : {"posScanField", "posCheckoutButton", "posTotal", "posDiscountButton", "posGrid"})
            QVERIFY2(reachable(shell->findChild<QWidget*>(QLatin1String(name))), name);
    }

    // Without a sync server a manual run fails; the badge keeps telling
    // the local state (with the reason in its tooltip), not "Error".
    void badgeStaysLocalAfterARunWithoutAServer()
    {
        PosSession s;
        QVERIFY(!SyncProvider::serverConfigured());
        auto* shell = new ShellScreen(*s.auth, *s.cart, *s.sync, *s.queue, s.facturacion);
        shell->resize(kWidth, kHeight);
        shell->show();
        auto* badge = shell->findChild<StatusChip*>(QStringLiteral("syncBadge"));
        QTRY_VERIFY(badge->label() == QStringLiteral("Local") || badge->label().endsWith(QStringLiteral(" pend.")));
        QVERIFY(!runTask(s.sync->syncNow(*s.auth->company())));
        QCOMPARE(s.sync->state(), SyncState::error);
        QVERIFY(badge->label() == QStringLiteral("Local") || badge->label().endsWith(QStringLiteral(" pend.")));
        QCOMPARE(badge->toolTip(), *s.sync->lastError());
    }

    // The sheet of further sections closes on a click above it.
    void moreSheetClosesOnAClickOutside()
    {
        PosSession s(SeededDatabase::Role::Admin);
        auto* shell = new ShellScreen(*s.auth, *s.cart, *s.sync, *s.queue, s.facturacion);
        shell->resize(600, kHeight);
        shell->show();
        QTRY_VERIFY(shell->isNarrow());
        shell->findChild<QToolButton*>(QStringLiteral("navBottom_4"))->click();
        QDialog* sheet = waitDialog(QStringLiteral("moreSheet"));
        QVERIFY(sheet);
        QTest::mouseClick(shell->windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(!dialogShown(QStringLiteral("moreSheet")));
        QCOMPARE(shell->selectedIndex(), 0);
        QVERIFY(s.auth->signedIn());
    }

    // Narrow and back: the product rows fit their list again (price, stock
    // and menu at the right end in sight), no sideways scrollbar.
    void productRowsFitAfterGoingNarrowAndBack()
    {
        PosSession s(SeededDatabase::Role::Admin);
        auto* shell = new ShellScreen(*s.auth, *s.cart, *s.sync, *s.queue, s.facturacion);
        shell->resize(1280, kHeight);
        shell->show();
        shell->select(2);
        QListView* list = nullptr;
        QTRY_VERIFY((list = shell->findChild<QListView*>(QStringLiteral("productsList"))) && list->model()->rowCount() > 0);
        for (int width : {1280, 640, 1280, 1024}) {
            shell->resize(width, kHeight);
            QTest::qWait(40);
            const QRect row = list->visualRect(list->model()->index(0, 0));
            QVERIFY2(row.right() <= list->viewport()->width(), qPrintable(QString::number(width)));
            QVERIFY(!list->horizontalScrollBar()->isVisible());
        }
    }

    // Every entry of an administrator's rail (the longest), the sync badge
    // and logout in sight without scrolling, from the shortest laptop window
    // (1024 x 600 less taskbar and title bar) up; the rail gets tighter, its
    // labels stay while there is room for them.
    void theRailNeedsNoScrolling_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("labels");
        QTest::newRow("800x500 window") << QSize(784, 460) << false;
        QTest::newRow("1024x600 with taskbar") << QSize(kWidth, kHeight) << false;
        QTest::newRow("1024x600 window") << QSize(1008, 560) << true;
        QTest::newRow("1366x768 window") << QSize(1350, 720) << true;
        QTest::newRow("1920x1080 window") << QSize(1904, 1000) << true;
    }

    void theRailNeedsNoScrolling()
    {
        QFETCH(QSize, size);
        QFETCH(bool, labels);
        PosSession s(SeededDatabase::Role::Admin);
        ShellScreen* shell = showShell(s, size);
        QList<QToolButton*> rail;
        for (QToolButton* b : shell->findChildren<QToolButton*>())
            if (b->objectName().startsWith(QLatin1String("navRail_")))
                rail << b;
        QCOMPARE(rail.size(), shell->sectionLabels().size());
        QTRY_VERIFY(inSightUnscrolled(rail.last()));
        for (QWidget* w : QList<QWidget*>(rail.begin(), rail.end()) +
                              QList<QWidget*>{shell->findChild<QWidget*>(QStringLiteral("syncBadge")),
                                              shell->findChild<QWidget*>(QStringLiteral("logoutButton"))})
            QVERIFY2(inSightUnscrolled(w), qPrintable(w->objectName()));
        for (QToolButton* b : rail) {
            QCOMPARE(b->toolButtonStyle() == Qt::ToolButtonTextUnderIcon, labels);
            // Without its label the entry says it in its tooltip.
            QVERIFY(labels || !b->toolTip().isEmpty());
        }
        // Made taller again, the rail takes its labels back.
        shell->resize(1904, 1000);
        QTRY_COMPARE(rail.first()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(inSightUnscrolled(rail.last()));
    }

    // Narrow windows on a short screen: no section makes the window taller
    // than it is, and the bottom navigation stays at its foot; the POS fits
    // whole, with nothing to scroll.
    void narrowSectionsKeepTheWindowHeight_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("680x600 window") << QSize(664, 560);
        QTest::newRow("600x600 with taskbar") << QSize(600, kHeight);
    }

    void narrowSectionsKeepTheWindowHeight()
    {
        QFETCH(QSize, size);
        PosSession s(SeededDatabase::Role::Admin);
        ShellScreen* shell = showShell(s, size);
        QTRY_VERIFY(shell->isNarrow());
        auto* bottom = shell->findChild<QWidget*>(QStringLiteral("shellBottomBar"));
        const QStringList labels = shell->sectionLabels();
        for (int i = 0; i < labels.size(); ++i) {
            QVERIFY(showSection(shell, i));
            QVERIFY2(shell->minimumSizeHint().height() <= size.height(),
                     qPrintable(labels[i] + QStringLiteral(": ") +
                                QString::number(shell->minimumSizeHint().height())));
            QCOMPARE(shell->height(), size.height());
            QTRY_COMPARE(bottom->geometry().bottom(), size.height() - 1);
            QVERIFY(bottom->isVisible());
        }
        QVERIFY(showSection(shell, 1));
        auto* pos = qobject_cast<PosScreen*>(shell->currentScreen());
        QTRY_VERIFY(pos && !pos->isLoading());
        scan(pos, QStringLiteral("7750001000011"));
        QTRY_COMPARE(s.cart->count(), 1);
        auto* tabs = pos->findChild<QTabWidget*>(QStringLiteral("posTabs"));
        tabs->setCurrentIndex(1);
        auto* badge = tabs->findChild<QLabel*>(QStringLiteral("posCartBadge"));
        QVERIFY(badge && badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("1"));
        auto* body = shell->findChild<QScrollArea*>(QStringLiteral("shellBodyScroll"));
        QTRY_COMPARE(body->verticalScrollBar()->maximum(), 0);
        for (const char* name : {"posCheckoutButton", "posTotal", "posDiscountButton", "posCustomerRow"})
            QVERIFY2(inSightUnscrolled(shell->findChild<QWidget*>(QLatin1String(name))), name);
    }

    // A whole sale at the small windows: COBRAR, the checkout's confirm and
    // the after-sale buttons are on screen, and the change reads large; from
    // a 1024 x 600 screen's window up, the amount received, its chips and the
    // change show in the checkout without scrolling.
    void aSaleAtTheSmallWindowReachesEveryButton_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("changeInSight");
        QTest::newRow("1024x600 with taskbar") << QSize(kWidth, kHeight) << false;
        QTest::newRow("1024x600 window") << QSize(1008, 560) << true;
    }

    void aSaleAtTheSmallWindowReachesEveryButton()
    {
        QFETCH(QSize, size);
        QFETCH(bool, changeInSight);
        const int height = size.height();
        PosSession s(SeededDatabase::Role::Admin);
        ShellScreen* shell = showShell(s, size);
        QVERIFY(showSection(shell, 1));
        auto* pos = qobject_cast<PosScreen*>(shell->currentScreen());
        QVERIFY(pos);
        QTRY_VERIFY(!pos->isLoading() && pos->requestCounter() > 0);
        scan(pos, QStringLiteral("7750001000011")); // arroz, S/ 4.50
        QTRY_COMPARE(s.cart->count(), 1);
        auto* cobrar = shell->findChild<QPushButton*>(QStringLiteral("posCheckoutButton"));
        QVERIFY(inSightUnscrolled(cobrar));
        QTest::mouseClick(cobrar, Qt::LeftButton);

        auto* checkout = waitDialog<CheckoutDialog>(QStringLiteral("checkoutDialog"));
        QVERIFY(checkout);
        QVERIFY(buttonInDialog(checkout, "checkoutConfirm", height));
        QVERIFY(buttonInDialog(checkout, "checkoutCancel", height));
        if (changeInSight)
            for (const char* name : {"checkoutReceived", "checkoutQuick_3", "checkoutChange"}) {
                QWidget* w = checkout->findChild<QWidget*>(QLatin1String(name));
                QTRY_VERIFY2(inSightUnscrolled(w), name);
            }
        auto* received = checkout->findChild<QLineEdit*>(QStringLiteral("checkoutReceived"));
        received->setText(QStringLiteral("10"));
        QTest::mouseClick(checkout->findChild<QPushButton*>(QStringLiteral("checkoutConfirm")), Qt::LeftButton);

        auto* after = waitDialog<AfterSaleDialog>(QStringLiteral("afterSaleDialog"));
        QVERIFY(after);
        QVERIFY(buttonInDialog(after, "afterSalePrint", height));
        QVERIFY(buttonInDialog(after, "afterSaleClose", height));
        auto* change = after->findChild<QLabel*>(QStringLiteral("afterSaleChange"));
        QVERIFY(change && change->isVisible());
        QCOMPARE(change->text(), QStringLiteral("S/ 5.50"));
        QVERIFY(change->font().pixelSize() >= 2 * after->findChild<QLabel*>(QStringLiteral("afterSaleText"))->font().pixelSize());
        QVERIFY(!after->findChild<QLabel*>(QStringLiteral("afterSaleText"))->text().contains(QStringLiteral("Vuelto")));
        QTest::keyClick(after, Qt::Key_Escape);
        QTRY_VERIFY(!dialogShown(QStringLiteral("afterSaleDialog")));
        // The sale's last step, the grid read again with the new stock, is
        // over before the session's holders go.
        auto soldShown = [pos]() {
            const QList<Product> shown = pos->products();
            return std::any_of(shown.begin(), shown.end(), [](const Product& p) {
                return p.barcode == QStringLiteral("7750001000011") && p.stock == 49;
            });
        };
        QTRY_VERIFY(soldShown());
        QTRY_VERIFY(!pos->isLoading());
    }

    // A short window shrinks the empty cart's notice: its icon gives way
    // before it would cover the words.
    void theEmptyCartNeverCoversItsWords_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800x500 window") << QSize(784, 460);
        QTest::newRow("1024x600 window") << QSize(1008, 560);
        QTest::newRow("1366x768 window") << QSize(1350, 720);
    }

    void theEmptyCartNeverCoversItsWords()
    {
        QFETCH(QSize, size);
        PosSession s(SeededDatabase::Role::Admin);
        ShellScreen* shell = showShell(s, size);
        QVERIFY(showSection(shell, 1));
        auto* empty = shell->findChild<QWidget*>(QStringLiteral("posCartEmpty"));
        QTRY_VERIFY(empty && empty->isVisible());
        auto* icon = empty->findChild<QWidget*>(QStringLiteral("emptyIcon"));
        QList<QWidget*> words{empty->findChild<QWidget*>(QStringLiteral("emptyTitle")),
                              empty->findChild<QWidget*>(QStringLiteral("emptySubtitle"))};
        QTRY_VERIFY(words[0]->height() >= static_cast<QLabel*>(words[0])->heightForWidth(words[0]->width()));
        for (QWidget* w : words) {
            QVERIFY(w->isVisible());
            QVERIFY2(empty->rect().contains(w->geometry()), qPrintable(w->objectName()));
            QVERIFY(w->height() >= static_cast<QLabel*>(w)->heightForWidth(w->width()));
            if (icon->isVisible())
                QVERIFY2(!icon->geometry().intersects(w->geometry()), qPrintable(w->objectName()));
        }
        // Where there is room the icon is there.
        QCOMPARE(icon->isVisible(), size.height() >= 720);
    }

    void loginFitsTheSmallWindow()
    {
        PosSession s;
        runTask(s.auth->logout());
        auto* login = new LoginScreen(*s.auth, *s.sync);
        login->resize(kWidth, kHeight);
        login->show();
        QTRY_COMPARE(login->content(), LoginScreen::Content::Form);
        QVERIFY(login->minimumSizeHint().height() <= kHeight);
        QCOMPARE(login->height(), kHeight);
        QVERIFY(reachable(login->findChild<QPushButton*>(QStringLiteral("loginButton"))));
    }
};

QTEST_MAIN(TestShellFit)
#include "test_shell_fit.moc"
