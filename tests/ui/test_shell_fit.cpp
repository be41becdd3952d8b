// Every screen at the smallest window a shop's laptop gives: 1024 x 600
// less the taskbar and title bar. The window can be that short, and the
// primary actions are on screen or a scroll away.
#include "pos_test_fixture.h"

#include "ui/auth/login_screen.h"
#include "ui/pos/pos_screen.h"
#include "ui/root/kalmora_app.h"
#include "ui/shell/shell_screen.h"
#include "ui/widgets/status_chip.h"

#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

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
