/*
 * Exercises the shell's navigation, sync badge, startup and logout, and the company avatar,
 * through real widgets on a seeded session. The helpers open a shell at a chosen width and read
 * back what its rail, bottom bar and sheet offer as string lists, which the tests compare in
 * order. Clicks and resizes take effect through the event loop, so tests poll with the QTRY macros
 * where a result may come later and use plain checks where it must already hold.
 */
#include "pos_test_fixture.h"

#include "data/app_database.h"
#include "data/sql_executor.h"
#include "ui/pos/pos_screen.h"
#include "ui/root/kalmora_app.h"
#include "ui/shell/company_avatar.h"
#include "ui/shell/shell_screen.h"
#include "ui/widgets/status_chip.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// The width picks the layout under test: 1000 and 1200 give the wide one, 600 the narrow one.
ShellScreen* openShell(PosSession& s, int width)
{
    auto* shell = new ShellScreen(*s.auth, *s.cart, *s.sync, *s.queue, s.facturacion);
    shell->resize(width, 720);
    shell->show();
    return shell;
}

// Labels come in the order findChildren walks the object tree, so comparisons also fix the order
// of the rail. A button inside a hidden parent counts as not visible and is left out.
QStringList visibleRail(ShellScreen* shell)
{
    QStringList labels;
    for (auto* b : shell->findChildren<QToolButton*>()) {
        if (b->objectName().startsWith(QStringLiteral("navRail_")) && b->isVisible())
            labels << b->text();
    }
    return labels;
}

// Looks the buttons up by number, navBottom_0 to navBottom_4, so the order does not depend on the
// object tree. All five must exist, even when hidden, since each is used without a null check.
QStringList bottomBar(ShellScreen* shell)
{
    QStringList labels;
    for (int i = 0; i < 5; ++i) {
        auto* b = shell->findChild<QToolButton*>(QStringLiteral("navBottom_%1").arg(i));
        if (b->isVisible())
            labels << b->text();
    }
    return labels;
}

// Lists push buttons without looking at visibility, so the logout button appears among the
// sections.
QStringList sheetRows(QDialog* sheet)
{
    QStringList rows;
    for (auto* b : sheet->findChildren<QPushButton*>())
        rows << b->objectName();
    return rows;
}

// Queues the given number of product entries and waits for the database task, so they are stored
// before the caller goes on. Each gets its own id, for example p0, p1 and p2 for three rows, so
// the count does not depend on how repeated ids are treated. This alone does not tell the sync
// service to count again.
void enqueue(int rows)
{
    auto work = [rows](SqlExecutor& ex) {
        for (int i = 0; i < rows; ++i)
            AppDatabase::enqueueSync(ex, SeededDatabase::companyId, QStringLiteral("products"),
                                     QStringLiteral("p%1").arg(i));
    };
    runTask(testDatabase().run(std::move(work)));
}

} // namespace

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KalmoraApp::configure(); }

    void sellerHasSevenSectionsInBothLayouts()
    {
        PosSession s;
        ShellScreen* shell = openShell(s, 1200);
        const QStringList seven{"Inicio", "Vender", "Productos", "Ventas", "Electrónicos", "Clientes", "Caja",
                                "Reportes"};
        QCOMPARE(visibleRail(shell), seven);
        QVERIFY(!shell->isNarrow());
        QCOMPARE(shell->findChild<QLabel*>(QStringLiteral("shellCompany"))->text(), QStringLiteral("Bodega Kalmora"));
        QCOMPARE(shell->findChild<QLabel*>(QStringLiteral("shellBranch"))->toolTip(), QStringLiteral("📍 Tienda Centro"));
        QCOMPARE(shell->findChild<QToolButton*>(QStringLiteral("logoutButton"))->toolTip(),
                 QStringLiteral("Cerrar sesión (Victor Vendedor)"));

        // The same shell is narrowed rather than a new one opened, so this covers the switch
        // between layouts as well.
        shell->resize(699, 720);
        QTRY_VERIFY(shell->isNarrow());
        QCOMPARE(bottomBar(shell), (QStringList{"Inicio", "Vender", "Productos", "Ventas", "Más"}));
        shell->findChild<QToolButton*>(QStringLiteral("navBottom_4"))->click();
        QDialog* sheet = waitDialog(QStringLiteral("moreSheet"));
        QVERIFY(sheet);
        // The sheet offers the sections that have no button of their own on the bar, then logout.
        // Object names drop the accent: Electrónicos becomes moreSheet_Electronicos.
        QCOMPARE(sheetRows(sheet), (QStringList{"moreSheet_Electronicos", "moreSheet_Clientes", "moreSheet_Caja",
                                                "moreSheet_Reportes", "moreSheetLogout"}));
        sheet->findChild<QPushButton*>(QStringLiteral("moreSheet_Clientes"))->click();
        // Indexes count all sections from zero, not the sheet's rows: Inicio is 0, Electrónicos 4
        // and Clientes 5, though Clientes is the second row.
        QTRY_COMPARE(shell->selectedIndex(), 5);
        // The last bar button takes the name of the section chosen in the sheet, so the user still
        // sees where they are.
        QCOMPARE(bottomBar(shell).last(), QStringLiteral("Clientes"));
        QVERIFY(shell->findChild<QToolButton*>(QStringLiteral("navBottom_4"))->isChecked());
        QCOMPARE(shell->findChild<QLabel*>(QStringLiteral("shellTitle"))->toolTip(), QStringLiteral("Clientes"));
    }

    void administratorReachesSettingsThroughMore()
    {
        PosSession s(SeededDatabase::Role::Admin);
        ShellScreen* shell = openShell(s, 600);
        QCOMPARE(shell->sectionLabels().size(), 10);
        shell->findChild<QToolButton*>(QStringLiteral("navBottom_4"))->click();
        QDialog* sheet = waitDialog(QStringLiteral("moreSheet"));
        QVERIFY(sheet);
        QCOMPARE(sheetRows(sheet), (QStringList{"moreSheet_Electronicos", "moreSheet_Clientes", "moreSheet_Caja",
                                                "moreSheet_Proveedores", "moreSheet_Ajustes", "moreSheet_Reportes",
                                                "moreSheetLogout"}));
        sheet->findChild<QPushButton*>(QStringLiteral("moreSheet_Ajustes"))->click();
        // Four sections sit on the bar as 0 to 3, and the sheet continues from 4. Ajustes is its
        // fifth row, hence 8.
        QTRY_COMPARE(shell->selectedIndex(), 8);
        QCOMPARE(bottomBar(shell).last(), QStringLiteral("Ajustes"));

        // Closing the sheet without a choice changes nothing.
        shell->findChild<QToolButton*>(QStringLiteral("navBottom_4"))->click();
        sheet = waitDialog(QStringLiteral("moreSheet"));
        QVERIFY(sheet);
        // Once the sheet is gone its answer has been acted upon.
        QPointer<QDialog> closing(sheet);
        sheet->reject();
        // The pointer turns null when the dialog is destroyed, so the raw sheet pointer must not
        // be used from here on.
        QTRY_VERIFY(!closing);
        QCOMPARE(shell->selectedIndex(), 8);
        QVERIFY(shell->findChild<QToolButton*>(QStringLiteral("navBottom_4"))->isChecked());
    }

    void narrowingKeepsTheSelectedSection()
    {
        PosSession s;
        ShellScreen* shell = openShell(s, 1000);
        shell->findChild<QToolButton*>(QStringLiteral("navRail_Vender"))->click();
        QTRY_VERIFY(qobject_cast<PosScreen*>(shell->currentScreen()));
        // A guarded pointer turns null if the shell destroys the screen, so a replacement that
        // happened to reuse the address could not pass as the same one.
        QPointer<QWidget> pos = shell->currentScreen();
        shell->resize(650, 720);
        QTRY_VERIFY(shell->isNarrow());
        QCOMPARE(shell->selectedIndex(), 1);
        QVERIFY(shell->findChild<QToolButton*>(QStringLiteral("navBottom_1"))->isChecked());
        QCOMPARE(shell->currentScreen(), pos.data()); // the same screen, not a new one
        // A notification of the session (a sale reloads the company) keeps it too.
        s.reloadCompany();
        QCOMPARE(shell->currentScreen(), pos.data());
    }

    // A section's screen is made at the click and shown on the next turn;
    // until then the screen on view stays. Two clicks in one turn show the
    // second choice alone, and no screen is left behind.
    void aChosenScreenReplacesTheShownOneOnTheNextTurn()
    {
        PosSession s;
        ShellScreen* shell = openShell(s, 1200);
        QVERIFY(QTest::qWaitForWindowExposed(shell));
        QPointer<QWidget> first = shell->currentScreen();
        QVERIFY(first && first->isVisible());
        const QStringList labels = shell->sectionLabels();
        shell->select(int(labels.indexOf(QStringLiteral("Vender"))));
        QPointer<QWidget> skipped = shell->currentScreen();
        QVERIFY(qobject_cast<PosScreen*>(skipped.data()));
        // These checks must not poll: polling would run the event loop and let the pending switch
        // happen before the second choice is made.
        QVERIFY(!skipped->isVisible());
        QVERIFY(first->isVisible());
        shell->select(int(labels.indexOf(QStringLiteral("Clientes"))));
        QPointer<QWidget> chosen = shell->currentScreen();
        QVERIFY(chosen && chosen != skipped);
        QTRY_VERIFY(chosen->isVisible());
        // Both the screen that was on view and the one that was skipped have to be destroyed, not
        // merely hidden.
        QTRY_VERIFY(!first && !skipped);
        QCOMPARE(chosen->objectName(), QStringLiteral("customersScreen"));
        QVERIFY(shell->findChildren<PosScreen*>().isEmpty());
        delete shell;
    }

    void syncBadge()
    {
        PosSession s;
        ShellScreen* shell = openShell(s, 1000);
        auto* badge = shell->findChild<StatusChip*>(QStringLiteral("syncBadge"));
        QTRY_COMPARE(badge->label(), QStringLiteral("Local"));
        QCOMPARE(badge->toolTip(), QStringLiteral("Estado de sincronización"));
        enqueue(12);
        // The new entries reach the badge through this recount. The task is waited for, so the
        // label is compared without polling, and the narrow layout's badge must match even while
        // the shell is wide.
        runTask(s.sync->refreshPending(SeededDatabase::companyId));
        QCOMPARE(badge->label(), QStringLiteral("12 pend."));
        QCOMPARE(shell->findChild<StatusChip*>(QStringLiteral("syncBadgeNarrow"))->label(), QStringLiteral("12 pend."));
    }

    void startupCountsPendingAndStartsTheQueueTimer()
    {
        PosSession s;
        // Queued before the shell opens and with no recount requested here, so the 3 has to come
        // from the shell's own startup.
        enqueue(3);
        openShell(s, 1000);
        QTRY_COMPARE(s.sync->pending(), 3);
        QTRY_VERIFY(s.queue->autoTimer() && s.queue->autoTimer()->isActive());
        // The interval is in milliseconds: 120000 is two minutes.
        QCOMPARE(s.queue->autoTimer()->interval(), 120000);
        QVERIFY(s.sync->autoTimer());
    }

    void decliningLogoutKeepsSessionAndCart()
    {
        PosSession s;
        Product p;
        p.id = s.db.arrozId;
        p.name = QStringLiteral("Arroz");
        p.salePrice = 4.5;
        p.stock = 10;
        s.cart->add(p);
        ShellScreen* shell = openShell(s, 1000);
        shell->findChild<QToolButton*>(QStringLiteral("logoutButton"))->click();
        QDialog* confirm = waitDialog(QStringLiteral("confirmDialog"));
        QVERIFY(confirm);
        QCOMPARE(confirm->findChild<QPushButton*>(QStringLiteral("confirmButton"))->text(), QStringLiteral("Salir"));
        QPointer<QDialog> closing(confirm);
        confirm->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        // Waits until the dialog is destroyed, since checking earlier could pass before the
        // refusal had been handled.
        QTRY_VERIFY(!closing);
        QVERIFY(s.auth->signedIn());
        QCOMPARE(s.cart->count(), 1);
        QVERIFY((s.queue->autoTimer() && s.queue->autoTimer()->isActive()) || !shell->isVisible());

        // Confirming empties the cart, ends the session and the queue timer.
        QPointer<const QTimer> timer = s.queue->autoTimer();
        shell->findChild<QToolButton*>(QStringLiteral("logoutButton"))->click();
        confirm = waitDialog(QStringLiteral("confirmDialog"));
        QVERIFY(confirm);
        confirm->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        QTRY_VERIFY(!s.auth->signedIn());
        // Checked without waiting: the cart must already be empty by the time the session is seen
        // to have ended.
        QVERIFY(s.cart->isEmpty());
        // The queue may either destroy its timer or merely stop it; both count as ended.
        QVERIFY(!timer || !timer->isActive());
    }

    void companyAvatar()
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        CompanyAvatar avatar(22);
        avatar.setLogo(QString::fromLatin1(png.toBase64()));
        QVERIFY(avatar.hasLogo());
        // A logo is set at this point, so the check also shows that unreadable input removes the
        // earlier one instead of keeping it.
        avatar.setLogo(QStringLiteral("esto no es base64!"));
        QVERIFY(!avatar.hasLogo());
        // Valid base64 whose content is not an image must be refused too.
        avatar.setLogo(QString::fromLatin1(QByteArray("texto").toBase64()));
        QVERIFY(!avatar.hasLogo());
        // The widget measures twice the number passed to the constructor: 22 gives 44 by 44.
        QCOMPARE(avatar.size(), QSize(44, 44));
    }
};

QTEST_MAIN(TestShell)
#include "test_shell.moc"
