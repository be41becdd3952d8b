/*
 * Drives a ShellScreen over a seeded session and checks that changes to company data reach its
 * widgets. The changes come by three routes: a save in the settings screen, a sync run against a
 * fake server, and columns written before the shell opens. Tests find widgets by object name, so
 * those names must stay in step with the screens. A shell is built on its session's objects and is
 * deleted while that session still exists.
 */
#include "platform/file_dialogs.h"
#include "support/fake_sync_server.h"
#include "support/remote_company_change.h"
#include "support/sync_fixture.h"
#include "ui/pos_test_fixture.h"
#include "ui/root/kalmora_app.h"
#include "ui/settings/company_tab.h"
#include "ui/settings/settings_screen.h"
#include "ui/shell/company_avatar.h"
#include "ui/shell/shell_screen.h"

#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// "Ajustes" inside the shell: what is saved there shows in the shell at once,
// and a seller's screens follow new permissions without signing out.
class TestSettingsShell : public QObject {
    Q_OBJECT

    static ShellScreen* openShell(PosSession& s)
    {
        // The shell gets no parent, so the caller owns it and deletes it.
        auto* shell = new ShellScreen(*s.auth, *s.cart, *s.sync, *s.queue, s.facturacion);
        shell->resize(1200, 760);
        shell->show();
        return shell;
    }

private slots:
    void initTestCase() { KalmoraApp::configure(); }

    void companySavedInAjustesShowsInTheShell()
    {
        PosSession s(SeededDatabase::Role::Admin);
        ShellScreen* shell = openShell(s);
        const int settings = int(shell->sectionLabels().indexOf(QStringLiteral("Ajustes")));
        // indexOf gives -1 for a missing label, so this rules out both a missing section and one
        // in first place.
        QVERIFY(settings > 0);
        shell->select(settings);
        auto* screen = qobject_cast<SettingsScreen*>(shell->currentScreen());
        QVERIFY(screen);
        auto* avatar = shell->findChild<CompanyAvatar*>(QStringLiteral("companyAvatar"));
        QVERIFY(!avatar->hasLogo());

        QTemporaryDir dir;
        QImage image(600, 300, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(dir.filePath(QStringLiteral("logo.png"))));
        // The answer must be set before the click, because the click is what asks for a file.
        FileDialogs::setNextAnswer(dir.filePath(QStringLiteral("logo.png")));
        screen->findChild<QPushButton*>(QStringLiteral("companyLogoButton"))->click();
        auto* tab = screen->findChild<CompanyTab*>();
        // Waiting for the pending logo first gives the next check its meaning: the avatar is still
        // empty although a logo has been chosen.
        QTRY_VERIFY(!tab->pendingLogo().isEmpty());
        QVERIFY(!avatar->hasLogo()); // not before it is saved
        screen->findChild<QLineEdit*>(QStringLiteral("companyName"))->setText(QStringLiteral("Minimarket Sol"));
        screen->findChild<QPushButton*>(QStringLiteral("companySaveButton"))->click();
        QTRY_VERIFY(avatar->hasLogo());
        QTRY_COMPARE(shell->findChild<QLabel*>(QStringLiteral("shellCompany"))->toolTip(), QStringLiteral("Minimarket Sol"));
        // The settings stay open on the same tab.
        QCOMPARE(shell->currentScreen(), screen);
        delete shell;
    }

    void permissionSwitchedOffElsewhereHidesNewProductForASeller()
    {
        // Declared before the session so that it is destroyed after it, as locals go in reverse
        // order.
        FakeSyncServer server;
        SyncServerSettings settings(server);
        PosSession s(SeededDatabase::Role::Seller);
        s.db.setCompanyColumn(QStringLiteral("perm_seller_create_products"), 1);
        // Writing the column changes only the database; the reload brings the value into the
        // session.
        s.reloadCompany();
        s.auth->followSync(*s.sync);
        ShellScreen* shell = openShell(s);
        QVERIFY(!shell->sectionLabels().contains(QStringLiteral("Ajustes")));
        shell->select(int(shell->sectionLabels().indexOf(QStringLiteral("Productos"))));
        // Seeing the button first proves that its later absence comes from the change.
        QTRY_VERIFY(shell->currentScreen()->findChild<QWidget*>(QStringLiteral("newProductButton")));

        // An administrator at another computer turned the permission off;
        // the change arrives with the next sync run.
        putRemoteCompanyChange(server, SeededDatabase::companyId, "perm_seller_create_products", 0);
        QVERIFY(runTask(s.sync->syncNow(*s.auth->company())));

        QTRY_VERIFY(!s.auth->canCreateProducts());
        // The current screen is fetched again on each poll because it may be replaced meanwhile.
        // The name check keeps a different screen, which would also lack the button, from passing.
        QTRY_VERIFY(shell->currentScreen() &&
                    shell->currentScreen()->objectName() == QStringLiteral("productsScreen") &&
                    !shell->currentScreen()->findChild<QWidget*>(QStringLiteral("newProductButton")));
        QVERIFY(s.auth->signedIn());
        delete shell;
    }

    void electronicDocumentsFollowTheSellersRights()
    {
        // The electronic documents are those of every user, and a note
        // annuls a sale: a seller sees the list only with the right to see
        // others' sales, and the note only with the right to void.
        PosSession s(SeededDatabase::Role::Seller);
        const QString electronic = QStringLiteral("Electrónicos");
        s.db.setCompanyColumn(QStringLiteral("perm_seller_view_others_sales"), 0);
        // The right to void is on here, which shows that it does not open the section by itself.
        s.db.setCompanyColumn(QStringLiteral("perm_seller_void_sales"), 1);
        s.reloadCompany();
        ShellScreen* shell = openShell(s);
        QVERIFY(!shell->sectionLabels().contains(electronic));
        delete shell;

        // Both passes grant the view right and vary only the right to void, with a fresh shell
        // opened after each reload.
        for (const bool mayVoid : {false, true}) {
            s.db.setCompanyColumn(QStringLiteral("perm_seller_view_others_sales"), 1);
            s.db.setCompanyColumn(QStringLiteral("perm_seller_void_sales"), mayVoid ? 1 : 0);
            s.reloadCompany();
            shell = openShell(s);
            QVERIFY(shell->sectionLabels().contains(electronic));
            shell->select(int(shell->sectionLabels().indexOf(electronic)));
            // This button is expected in both passes. Waiting for it ensures the screen is built
            // before the missing note button is taken as a result.
            QTRY_VERIFY(shell->currentScreen() &&
                        shell->currentScreen()->findChild<QWidget*>(QStringLiteral("btnGuia")));
            QCOMPARE(shell->currentScreen()->findChild<QWidget*>(QStringLiteral("btnNota")) != nullptr, mayVoid);
            delete shell;
        }
    }
};

QTEST_MAIN(TestSettingsShell)
#include "test_settings_shell.moc"
