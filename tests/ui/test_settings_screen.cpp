/*
 * Works the settings screen through its widgets, found by object name, and checks the result in
 * three places: the message on screen, the signed-in session and the database with its upload
 * queue. Apart from two tests that open dialogs alone, each test builds a Settings, which joins a
 * seeded session, a local lookup server and the screen. A test first shows a tab, because its
 * widgets do not exist before that, then edits, saves and compares. Lookups, loads and saves end
 * later on the event loop, so the QTRY macros wait for them before the plain checks that depend on
 * them.
 */
#include "data/auth_repo.h"
#include "data/branch_repo.h"
#include "data/password_hash.h"
#include "platform/file_dialogs.h"
#include "support/fake_invoicing_server.h"
#include "support/sync_fixture.h"
#include "ui/pos_test_fixture.h"
#include "ui/invoicing/facturacion_tab.h"
#include "ui/root/kalmora_app.h"
#include "ui/settings/branch_dialog.h"
#include "ui/settings/branches_tab.h"
#include "ui/settings/company_tab.h"
#include "ui/settings/labeled_field.h"
#include "ui/settings/permissions_tab.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/toggle_switch.h"
#include "ui/settings/user_dialog.h"
#include "ui/settings/users_tab.h"
#include "ui/settings/logo_image.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/status_chip.h"

#include <QBuffer>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using ojson = nlohmann::ordered_json;

namespace {

// The seeded shop with its administrator signed in and "Ajustes" in a
// window of its own; the public lookup service is a local fake.
struct Settings {
    // The order of these three members matters. They are built from top to bottom, so the server
    // has a URL before the session is made, and they are destroyed from bottom to top, so the
    // server outlives the session that was started with its address.
    FakeInvoicingServer lookup;
    PosSession session;
    std::unique_ptr<SettingsScreen> screen;

    // Passing the role through startLookup puts the server's address into the environment before
    // the PosSession constructor runs; setting it in the body would be too late for anything the
    // session reads while it is built.
    explicit Settings(SeededDatabase::Role role = SeededDatabase::Role::Admin) : session(startLookup(role))
    {
        screen = std::make_unique<SettingsScreen>(*session.auth, *session.sync, session.facturacion);
        screen->resize(1100, 760);
        screen->show();
        // A failed QVERIFY would merely return from this constructor and let the test continue
        // with a window that is not there, so the run is ended instead.
        if (!QTest::qWaitForWindowExposed(screen.get()))
            qFatal("settings window not exposed");
    }
    ~Settings()
    {
        // The screen goes first because it was given objects that the session owns. The
        // environment variable and the prepared file dialog answers belong to the whole process,
        // so they are cleared here or the next test would inherit them.
        screen.reset();
        qunsetenv("KALMORA_LOOKUP_URL");
        FileDialogs::clearAnswers();
    }
    // Hands the role back unchanged so that it can stand inside the initializer list. It runs
    // before the session exists and may therefore touch nothing but the lookup member.
    SeededDatabase::Role startLookup(SeededDatabase::Role role)
    {
        qputenv("KALMORA_LOOKUP_URL", lookup.url().toUtf8());
        return role;
    }

    template <typename T>
    T* tab(SettingsScreen::Tab which)
    {
        // Switches to the tab as well as returning it, so some tests call this just for the
        // switch. The result is null when the page is not a T; QWidget fits where the exact type
        // does not matter.
        return qobject_cast<T*>(screen->showTab(which));
    }
    template <typename T = QWidget>
    T* child(const QString& name) const
    {
        // The search goes through the whole widget tree and gives null when name or type does not
        // match, or when the tab holding the widget has not been made yet.
        return screen->findChild<T*>(name);
    }
    QLineEdit* edit(const QString& name) const { return child<QLineEdit>(name); }
    // The suffix " (error)" lets one string comparison check both the wording and the kind of
    // message. An empty string means that no message is on view.
    QString snack() const
    {
        const Snack* s = Snack::current(screen.get());
        return s ? s->text() + (s->isError() ? QStringLiteral(" (error)") : QString()) : QString();
    }
    SeededDatabase& db() { return session.db; }
    QVariant one(const QString& sql, const QVariantList& args = {}) { return session.db.scalar(sql, args); }
    // Counts the rows waiting for upload for one table name, so a test can tell one queued change
    // from none or from a duplicate.
    int queued(const QString& entity)
    {
        return one(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity = ?"), {entity}).toInt();
    }
};

// Writes a plain one-colour picture and returns its path. The encoder is chosen by the format
// argument and not by the file name, and the file lasts as long as the caller's temporary
// directory.
QString writeImage(const QTemporaryDir& dir, const QString& name, int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x66, 0x99));
    const QString path = dir.filePath(name);
    if (!image.save(path, format))
        qFatal("could not write the test image");
    return path;
}

// Gives the chip labels in the order findChildren meets them, which counts where a test compares
// the whole list. The row must exist: a null pointer would be dereferenced.
QStringList chipsOf(QWidget* row)
{
    QStringList labels;
    for (StatusChip* chip : row->findChildren<StatusChip*>())
        labels << chip->label();
    return labels;
}

} // namespace

class TestSettingsScreen : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the application-wide setup is done before
    // a Settings is built.
    void initTestCase() { KalmoraApp::configure(); }

    void framesNineTabsMadeWhenShown()
    {
        Settings s;
        // The order is part of the contract, since the enum values serve as tab indexes and button
        // names carry the index. Counting from zero, "Impresora" is 4, which is why the
        // narrow-width test clicks settingsTabButton_4 for the printer.
        QCOMPARE(s.screen->tabLabels(),
                 (QStringList{"Empresa", "Sucursales", "Comprobante", "Facturación SUNAT", "Impresora",
                              "Sincronización", "Usuarios", "Permisos", "Balanza", "Caja"}));
        QCOMPARE(s.screen->tabIcons(),
                 (QStringList{"business", "store", "receipt_long", "verified", "print", "cloud_sync", "group",
                              "admin_panel_settings", "label", "point_of_sale"}));
        QCOMPARE(s.child<QLabel>("headerTitle")->text(), QStringLiteral("Configuración"));
        QCOMPARE(s.child<QLabel>("headerSubtitle")->text(),
                 QStringLiteral("Empresa, comprobantes, impresora y sincronización"));
        // Only the first tab is made until another one is shown.
        QVERIFY(s.screen->content(SettingsScreen::company));
        // content() reports a page without making it, so it can prove that the page is absent. The
        // tab() helper would create the page and spoil the check.
        QVERIFY(!s.screen->content(SettingsScreen::users));
        QVERIFY(!s.child("usersTab"));
        // Changing the index directly, without showTab, must build the page too, as happens when
        // the user picks a tab.
        s.screen->tabs()->setCurrentIndex(SettingsScreen::users);
        QVERIFY(s.child("usersTab"));
        QVERIFY(s.tab<FacturacionTab>(SettingsScreen::invoicing));
        QVERIFY(s.tab<QWidget>(SettingsScreen::sync)->objectName() == QStringLiteral("syncTab"));
    }

    // No tab hides behind scroll arrows: at a narrow width the buttons wrap
    // and every one is in sight; a click shows its tab.
    void everyTabIsInSightWhenNarrow()
    {
        Settings s;
        // The two widths are 1024 - 220 = 804 and 560. The second is narrow enough to be the
        // harder case for wrapping.
        for (int width : {1024 - 220, 560}) {
            s.screen->resize(width, 560);
            QTRY_COMPARE(s.screen->width(), width);
            auto* strip = s.child("settingsTabStrip");
            // The strip has no usable height until the layout has run, so button positions are
            // read only after this wait.
            QTRY_VERIFY(strip->height() > 0);
            const QRect inside = s.screen->rect();
            for (int i = 0; i < s.screen->tabs()->count(); ++i) {
                auto* button = s.child<QToolButton>(QStringLiteral("settingsTabButton_%1").arg(i));
                QVERIFY(button->isVisible());
                // A button's own position is relative to its parent, so it is mapped to the screen
                // before being compared with the screen's rectangle. The whole button has to lie
                // inside, not just a corner.
                const QRect at(button->mapTo(s.screen.get(), QPoint(0, 0)), button->size());
                QVERIFY2(inside.contains(at), qPrintable(QStringLiteral("%1 at %2").arg(button->text()).arg(width)));
            }
        }
        s.child<QToolButton>("settingsTabButton_4")->click();
        QCOMPARE(s.screen->tabs()->currentIndex(), int(SettingsScreen::printer));
        QVERIFY(s.child<QToolButton>("settingsTabButton_4")->isChecked());
        QVERIFY(!s.child<QToolButton>("settingsTabButton_0")->isChecked());
        QVERIFY(s.screen->content(SettingsScreen::printer));
    }

    // The invoicing card stands where the other cards stand, as wide.
    void invoicingCardIsAlignedWithTheOthers()
    {
        Settings s;
        s.screen->resize(1280, 720);
        // Both tabs are visited once so that both cards exist. Each left edge is then read while
        // its own tab is on view, since the position of a page that is not shown may be out of
        // date.
        s.tab<QWidget>(SettingsScreen::company);
        auto* company = s.child("companyCard");
        s.tab<QWidget>(SettingsScreen::invoicing);
        auto* invoicing = s.child("factCard");
        // A new card can be visible before the layout has stretched it, so the wait also asks for
        // a plausible width.
        QTRY_VERIFY(invoicing->isVisible() && invoicing->width() > 300);
        s.tab<QWidget>(SettingsScreen::company);
        QTRY_VERIFY(company->isVisible());
        const int companyLeft = company->mapTo(s.screen.get(), QPoint(0, 0)).x();
        s.tab<QWidget>(SettingsScreen::invoicing);
        QTRY_VERIFY(invoicing->isVisible());
        QCOMPARE(invoicing->mapTo(s.screen.get(), QPoint(0, 0)).x(), companyLeft);
        // The company card is hidden by now, but a hidden widget keeps the size of its last
        // layout, so the widths can still be compared.
        QCOMPARE(invoicing->width(), company->width());
    }

    void sellersGetNoTabs()
    {
        Settings s(SeededDatabase::Role::Seller);
        // For a seller tabs() is null, so code that reaches for the tab widget has to check for it
        // first. A notice stands in its place and not even the first tab is made.
        QVERIFY(!s.screen->tabs());
        QVERIFY(s.child("settingsNotAdmin"));
        QVERIFY(!s.child("companyTab"));
    }

    // --- Empresa -------------------------------------------------------

    void rucTypedTwiceLooksUpOnceButTheButtonAlways()
    {
        Settings s;
        s.lookup.setAnswer(FakeAnswer::json(ojson{{"nombre", "COMERCIAL ANDINA S.A.C."},
                                                 {"direccion", "Av. Los Olivos 123"},
                                                 {"estado", "ACTIVO"},
                                                 {"condicion", "HABIDO"}}));
        auto* tab = s.tab<CompanyTab>(SettingsScreen::company);
        QLineEdit* ruc = s.edit("companyRuc");
        ruc->clear();
        // Keys are typed one by one because the lookup starts from typing, at the moment the
        // eleventh digit completes the number.
        QTest::keyClicks(ruc, "2010007097");
        QCOMPARE(s.lookup.count(), size_t(0)); // ten digits: nothing yet
        QTest::keyClicks(ruc, "0");
        QTRY_COMPARE(s.lookup.count(), size_t(1));
        QCOMPARE(s.lookup.last().path, std::string("/v1/ruc"));
        QCOMPARE(s.lookup.last().query, std::string("numero=20100070970"));
        // The server counts a request when it arrives, which is earlier than the moment the tab
        // has handled the answer. Waiting for lookingUp() to end keeps the message check below
        // from running too soon.
        QTRY_VERIFY(!tab->lookingUp());
        QCOMPARE(s.snack(), QStringLiteral("Datos encontrados en SUNAT: COMERCIAL ANDINA S.A.C."));

        // Deleting and retyping the last digit: the same RUC, no new lookup.
        QTest::keyClick(ruc, Qt::Key_Backspace);
        QTest::keyClicks(ruc, "0");
        // Something that must not happen cannot be waited for with QTRY, which would pass at once.
        // The pause gives an unwanted second request time to reach the server.
        QTest::qWait(200);
        QCOMPARE(s.lookup.count(), size_t(1));
        // The search button looks it up again.
        s.child<QToolButton>("companyRucSearch")->click();
        QTRY_COMPARE(s.lookup.count(), size_t(2));
        QTRY_VERIFY(!tab->lookingUp());
        QVERIFY(s.child<QToolButton>("companyRucSearch")->isVisible());
    }

    void foundRucFillsLegalNameAndOnlyEmptyFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("nameAfter");
        QTest::addColumn<QString>("addressAfter");
        QTest::newRow("both kept") << "Bodega Kalmora" << "Jr. Lima 1" << "Bodega Kalmora" << "Jr. Lima 1";
        // Two blanks count as an empty name, so the found name replaces them, just as the found
        // address fills the empty string.
        QTest::newRow("both empty") << "  " << "" << "ACME SAC" << "Av. Lima 1";
    }
    void foundRucFillsLegalNameAndOnlyEmptyFields()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, nameAfter);
        QFETCH(QString, addressAfter);
        Settings s;
        // The name comes with blanks around it and is expected without them in the field.
        s.lookup.setAnswer(FakeAnswer::json(ojson{{"nombre", " ACME SAC "}, {"direccion", "Av. Lima 1"}}));
        auto* tab = s.tab<CompanyTab>(SettingsScreen::company);
        s.edit("companyName")->setText(name);
        s.edit("companyAddress")->setText(address);
        // The legal name is filled in beforehand to show the difference: it is overwritten by the
        // lookup, while name and address keep what the user wrote.
        s.edit("companyLegalName")->setText(QStringLiteral("Razón anterior"));
        s.edit("companyRuc")->setText(QStringLiteral("20100070970"));
        s.child<QToolButton>("companyRucSearch")->click();
        // Setting the text from the program and clicking the button must come to one request in
        // total, not one for each.
        QTRY_COMPARE(s.lookup.count(), size_t(1));
        QTRY_VERIFY(!tab->lookingUp());
        QCOMPARE(s.edit("companyLegalName")->text(), QStringLiteral("ACME SAC"));
        QCOMPARE(s.edit("companyName")->text(), nameAfter);
        QCOMPARE(s.edit("companyAddress")->text(), addressAfter);
    }

    void rucFailuresSpeakOnlyWhenAsked()
    {
        Settings s;
        auto* tab = s.tab<CompanyTab>(SettingsScreen::company);
        QLineEdit* ruc = s.edit("companyRuc");
        // A wrong check digit: silent when typed, a message from the button,
        // and no request either way.
        ruc->clear();
        // The last digit of a RUC is checked with the weights 5 4 3 2 7 6 5 4 3 2. For 2010007097
        // the sum is 89, 89 mod 11 is 1, and 11 - 1 = 10 is written as 0. So 20100070970 holds and
        // the number typed here, ending in 1, does not.
        QTest::keyClicks(ruc, "20100070971");
        QCOMPARE(s.snack(), QString());
        s.child<QToolButton>("companyRucSearch")->click();
        QCOMPARE(s.snack(), QStringLiteral("El RUC no es válido (error)"));
        QCOMPARE(s.lookup.count(), size_t(0));

        // The service is down: a typed RUC stays silent, the button tells.
        s.lookup.setAnswer(FakeAnswer{500, "boom"});
        // The message from the button may still be on view, so silence is checked by identity: the
        // current snack must be the same object as before. If it expires meanwhile, the QPointer
        // turns null and must match having no snack at all. Comparing texts would miss a new
        // message with the same words.
        const QPointer<Snack> earlier = Snack::current(s.screen.get());
        ruc->clear();
        QTest::keyClicks(ruc, "20100070970");
        QTRY_COMPARE(s.lookup.count(), size_t(1));
        QTRY_VERIFY(!tab->lookingUp());
        QCOMPARE(Snack::current(s.screen.get()), earlier.data());
        s.child<QToolButton>("companyRucSearch")->click();
        QTRY_COMPARE(s.lookup.count(), size_t(2));
        QTRY_COMPARE(s.snack(), QStringLiteral("No se pudo consultar ahora (revise su internet) (error)"));

        // Not found is said even for a typed RUC.
        s.lookup.setAnswer(FakeAnswer{404, "{}"});
        ruc->clear();
        // This number also has a valid check digit (sum 23, 23 mod 11 = 1, so 0) and differs from
        // the last one, so typing it does cause a new lookup.
        QTest::keyClicks(ruc, "20100000050");
        QTRY_COMPARE(s.snack(), QStringLiteral("No se encontró el documento (error)"));
    }

    // Without a lookup service on this computer: no message at each RUC,
    // the field's help says it once.
    void rucLookupNotConfiguredIsSaidInTheField()
    {
        Settings s;
        // The screen, with its first tab, is already built when the address is taken away. The
        // helper therefore still shows its usual text below and changes when the first complete
        // number is typed.
        qunsetenv("KALMORA_LOOKUP_URL");
        auto* tab = s.tab<CompanyTab>(SettingsScreen::company);
        auto* helper = s.child<QLabel>("companyRucHelper");
        QCOMPARE(helper->text(), QStringLiteral("Al ingresarlo se completa la razón social"));
        QLineEdit* ruc = s.edit("companyRuc");
        // In the second round the helper already has the new text, so its check passes at once.
        // What that round adds is that another number brings no message either.
        for (const char* typed : {"20100070970", "20100000050"}) {
            ruc->clear();
            QTest::keyClicks(ruc, typed);
            QTRY_COMPARE(helper->text(), QStringLiteral("La consulta de RUC no está configurada en este equipo: "
                                                        "escriba la razón social a mano."));
            QTRY_VERIFY(!tab->lookingUp());
            QCOMPARE(s.snack(), QString());
        }
        // The fake server is still running, so a count of zero means that no request was sent to
        // it, not that one failed to connect.
        QCOMPARE(s.lookup.count(), size_t(0));
    }

    void warnedRucShowsBothMessages()
    {
        Settings s;
        // Either value alone departs from the ACTIVO and HABIDO of an ordinary company. Both are
        // expected in the warning, joined by a slash.
        s.lookup.setAnswer(FakeAnswer::json(ojson{{"nombre", "ACME SAC"}, {"estado", "BAJA DE OFICIO"},
                                                 {"condicion", "NO HABIDO"}}));
        s.tab<CompanyTab>(SettingsScreen::company);
        s.edit("companyRuc")->setText(QStringLiteral("20100070970"));
        s.child<QToolButton>("companyRucSearch")->click();
        // The company was found, yet this message already has the error style because of the
        // warning that follows it.
        QTRY_COMPARE(s.snack(), QStringLiteral("Datos encontrados en SUNAT: ACME SAC (error)"));
        // The warning comes after the first message, so the wait allows the display time of an
        // error message plus two seconds instead of the default timeout.
        QTRY_COMPARE_WITH_TIMEOUT(s.snack(),
                                  QStringLiteral("El RUC figura como BAJA DE OFICIO / NO HABIDO en SUNAT (error)"),
                                  Snack::errorMs + 2000);
    }

    void logoIsScaledToTheTicketAndStoredAsPng_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("storedWidth");
        QTest::addColumn<int>("storedHeight");
        // The picture is reduced to a width of 384 with its proportions kept: 384 / 1000 = 0.384,
        // and 500 * 0.384 = 192.
        QTest::newRow("1000 wide jpeg") << 1000 << 500 << QByteArray("JPG") << 384 << 192;
        // A picture narrower than 384 keeps its size and is not enlarged; just the file format
        // changes.
        QTest::newRow("200 wide bmp") << 200 << 80 << QByteArray("BMP") << 200 << 80;
    }
    void logoIsScaledToTheTicketAndStoredAsPng()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QByteArray, format);
        QFETCH(int, storedWidth);
        QFETCH(int, storedHeight);
        Settings s;
        QTemporaryDir dir;
        const QString path = writeImage(dir, QStringLiteral("logo.") + QString::fromLatin1(format).toLower(), width,
                                        height, format.constData());
        auto* tab = s.tab<CompanyTab>(SettingsScreen::company);
        auto* button = s.child<QPushButton>("companyLogoButton");
        QCOMPARE(button->text(), QStringLiteral("Subir logo"));
        QVERIFY(!s.child<QPushButton>("companyLogoRemove")->isVisible());

        // The answer has to be set before the click, because the picker takes it in place of a
        // choice by the user. Without it there would be no file to return.
        FileDialogs::setNextAnswer(path);
        button->click();
        // The picture is read after the click has returned. Until it is saved it lives in the tab
        // as the pending logo, and the button texts and preview below follow that pending state.
        QTRY_VERIFY(!tab->pendingLogo().isEmpty());
        QCOMPARE(FileDialogs::answeredRequests().last().title, QStringLiteral("Selecciona el logo de la empresa"));
        QCOMPARE(FileDialogs::answeredRequests().last().extensions,
                 (QStringList{"png", "jpg", "jpeg", "bmp", "webp", "gif"}));
        QCOMPARE(s.snack(), QStringLiteral("Logo cargado. Pulsa \"Guardar cambios\" para aplicarlo."));
        QCOMPARE(button->text(), QStringLiteral("Cambiar logo"));
        QVERIFY(s.child<QPushButton>("companyLogoRemove")->isVisible());
        QVERIFY(s.child<QLabel>("companyLogoPreview")->property("hasLogo").toBool());
        // Nothing is stored before "Guardar cambios".
        QCOMPARE(s.one("SELECT logo FROM companies").toString(), QString());

        s.child<QPushButton>("companySaveButton")->click();
        QTRY_COMPARE(s.snack(), QStringLiteral("Datos de la empresa guardados"));
        // The column holds Base64 text, so it is decoded before the bytes are examined. They must
        // begin with the PNG signature whichever format was picked.
        const QByteArray stored = QByteArray::fromBase64(s.one("SELECT logo FROM companies").toString().toLatin1());
        QVERIFY(stored.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage image = QImage::fromData(stored, "PNG");
        QCOMPARE(image.size(), QSize(storedWidth, storedHeight));
        // The session's company must carry the very text that was stored, or screens reading it
        // would go on showing the old logo.
        QCOMPARE(s.session.auth->company()->logo, s.one("SELECT logo FROM companies").toString());
    }

    void badImagesLeaveTheLogoAlone()
    {
        Settings s;
        QTemporaryDir dir;
        auto* tab = s.tab<CompanyTab>(SettingsScreen::company);
        const QString good = writeImage(dir, QStringLiteral("ok.png"), 50, 50, "PNG");
        FileDialogs::setNextAnswer(good);
        s.child<QPushButton>("companyLogoButton")->click();
        QTRY_VERIFY(!tab->pendingLogo().isEmpty());
        // A good logo is loaded first so that a failed read has something to destroy; with an
        // empty start the check could not tell "kept" from "cleared".
        const QString before = tab->pendingLogo();

        // The name ends in .png but the content is no picture, so the failure has to come from
        // reading the data and not from the extension.
        QFile broken(dir.filePath(QStringLiteral("broken.png")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not an image at all");
        // Closing flushes the buffered bytes to disk before the tab opens the same file.
        broken.close();
        FileDialogs::setNextAnswer(broken.fileName());
        s.child<QPushButton>("companyLogoButton")->click();
        QTRY_COMPARE(s.snack(), QStringLiteral("No se pudo leer la imagen (error)"));
        QCOMPARE(tab->pendingLogo(), before);

        // A cancelled picker changes nothing and says nothing new.
        FileDialogs::setNextAnswer(std::nullopt);
        s.child<QPushButton>("companyLogoButton")->click();
        // The answer count falling to zero proves that the picker was really asked. Without this
        // wait the next check could pass before the click had any effect.
        QTRY_COMPARE(FileDialogs::pendingAnswers(), 0);
        QCOMPARE(tab->pendingLogo(), before);

        s.child<QPushButton>("companyLogoRemove")->click();
        // Removing acts on the pending logo straight away, and the button goes back to offering an
        // upload. No save takes place in this test.
        QVERIFY(tab->pendingLogo().isEmpty());
        QCOMPARE(s.child<QPushButton>("companyLogoButton")->text(), QStringLiteral("Subir logo"));
    }

    void savingTheCompanyTrimsAndQueues()
    {
        Settings s;
        s.tab<CompanyTab>(SettingsScreen::company);
        QCOMPARE(s.edit("companyName")->text(), QStringLiteral("Bodega Kalmora"));
        QCOMPARE(s.child<QLabel>("companyLegalNameLabel")->text(), QStringLiteral("Razón social"));
        QCOMPARE(s.child<QLabel>("companyRucHelper")->text(), QStringLiteral("Al ingresarlo se completa la razón social"));
        // A RUC has eleven digits, so the field itself stops longer input.
        QCOMPARE(s.edit("companyRuc")->maxLength(), 11);
        s.edit("companyName")->setText(QStringLiteral("  Minimarket Sol  "));
        s.edit("companyLegalName")->setText(QStringLiteral(" Sol SAC "));
        s.edit("companyPhone")->setText(QStringLiteral(" 01 555 0101 "));
        s.edit("companyAddress")->setText(QStringLiteral(" Av. Sol 5 "));
        s.edit("companyEmail")->setText(QStringLiteral(" caja@sol.pe "));
        // The spy is made after the form is filled and just before the save, so its count covers
        // the save alone.
        QSignalSpy changed(s.session.auth.get(), &AuthProvider::changed);
        s.child<QPushButton>("companySaveButton")->click();
        QTRY_COMPARE(s.snack(), QStringLiteral("Datos de la empresa guardados"));
        QCOMPARE(s.one("SELECT name FROM companies").toString(), QStringLiteral("Minimarket Sol"));
        QCOMPARE(s.one("SELECT legal_name FROM companies").toString(), QStringLiteral("Sol SAC"));
        QCOMPARE(s.one("SELECT phone FROM companies").toString(), QStringLiteral("01 555 0101"));
        QCOMPARE(s.one("SELECT address FROM companies").toString(), QStringLiteral("Av. Sol 5"));
        QCOMPARE(s.one("SELECT email FROM companies").toString(), QStringLiteral("caja@sol.pe"));
        // Five fields change but the company is one row, so one queue entry is expected, not one
        // per field.
        QCOMPARE(s.queued("companies"), 1);
        // The shell's badge counts the change waiting for upload.
        QTRY_COMPARE(s.session.sync->pending(), 1);
        QCOMPARE(s.session.auth->company()->name, QStringLiteral("Minimarket Sol"));
        QCOMPARE(changed.count(), 1);
    }

    // --- Sucursales ----------------------------------------------------

    void branchesListMainFirstWithThisComputersChip()
    {
        Settings s;
        Branch other;
        other.id = QStringLiteral("88888888-8888-4888-8888-888888888888");
        other.companyId = SeededDatabase::companyId;
        other.name = QStringLiteral("Almacén Norte"); // sorts before "Tienda Centro"
        other.code = QStringLiteral("S02");
        other.address = QStringLiteral("Calle 2");
        other.phone = QStringLiteral("999");
        // Saved before the tab is first shown, so the tab's first load finds both branches and
        // needs no refresh.
        runTask(BranchRepo(testDatabase(), SeededDatabase::companyId).save(other));

        auto* tab = s.tab<BranchesTab>(SettingsScreen::branches);
        QTRY_VERIFY(!tab->loading());
        QCOMPARE(s.child<QLabel>("branchCount")->text(), QStringLiteral("2 sucursales"));
        // By name "Almacén Norte" would come first; the main branch is placed ahead of that order.
        QCOMPARE(tab->branches().first().id, SeededDatabase::branchId);
        auto* choice = s.child<QComboBox>("branchChoice");
        QCOMPARE(choice->count(), 2);
        QCOMPARE(choice->currentData().toString(), SeededDatabase::branchId);
        // The selector follows the same order as the list, so index 1 is the other branch. The
        // later setCurrentIndex(1) relies on this.
        QCOMPARE(choice->itemText(1), QStringLiteral("Almacén Norte (S02)"));

        QWidget* mainRow = s.child(QStringLiteral("branchRow_") + SeededDatabase::branchId);
        QWidget* otherRow = s.child(QStringLiteral("branchRow_") + other.id);
        QVERIFY(chipsOf(mainRow).contains(QStringLiteral("Principal")));
        QVERIFY(chipsOf(mainRow).contains(QStringLiteral("Este equipo")));
        QVERIFY(!chipsOf(otherRow).contains(QStringLiteral("Este equipo")));
        QCOMPARE(s.child<QLabel>(QStringLiteral("branchDetails_") + other.id)->text(), QStringLiteral("Calle 2  ·  999"));
        // No delete for the main branch.
        QVERIFY(!s.child(QStringLiteral("branchDelete_") + SeededDatabase::branchId));
        QVERIFY(s.child(QStringLiteral("branchDelete_") + other.id));

        // This computer moves to the other branch.
        choice->setCurrentIndex(1);
        QTRY_COMPARE(s.session.auth->branch()->id, other.id);
        QCOMPARE(s.one("SELECT value FROM local_prefs WHERE key = ?", {QStringLiteral("branch_") + SeededDatabase::companyId})
                     .toString(),
                 other.id);
        QCOMPARE(s.snack(), QStringLiteral("Este equipo ahora pertenece a Almacén Norte. Los datos de las demás "
                                           "pantallas se actualizarán al volver a abrirlas."));
        // The row is looked up again on each try, because the list may be rebuilt after the change
        // and the otherRow pointer from above could then be stale.
        QTRY_VERIFY(chipsOf(s.child(QStringLiteral("branchRow_") + other.id)).contains(QStringLiteral("Este equipo")));

        // Its own branch cannot be deleted.
        s.child<QToolButton>(QStringLiteral("branchDelete_") + other.id)->click();
        // The refusal comes before the confirmation dialog, so the user is not asked about
        // something that cannot be done. The delete button itself is still there, as the row was
        // not the computer's own when the test began.
        QCOMPARE(s.snack(), QStringLiteral("No puedes eliminar la sucursal asignada a este equipo (error)"));
        QVERIFY(!dialogShown(QStringLiteral("confirmDialog")));
        QCOMPARE(s.one("SELECT deleted FROM branches WHERE id = ?", {other.id}).toInt(), 0);
    }

    void newBranchThenSoftDelete()
    {
        Settings s;
        auto* tab = s.tab<BranchesTab>(SettingsScreen::branches);
        QTRY_VERIFY(!tab->loading());
        QCOMPARE(s.child<QLabel>("branchCount")->text(), QStringLiteral("1 sucursal"));
        s.child<QPushButton>("newBranchButton")->click();
        auto* dialog = waitDialog(QStringLiteral("branchDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>("branchDialogTitle")->text(), QStringLiteral("Nueva sucursal"));
        // The dialog opens with a code already proposed for the second branch; the user may
        // replace it, as this test does.
        QCOMPARE(dialog->findChild<QLineEdit*>("branchCode")->text(), QStringLiteral("S02"));
        // A blank name does not close the dialog.
        dialog->findChild<QLineEdit*>("branchName")->setText(QStringLiteral("   "));
        // The name is judged after trimming, so three blanks are as good as nothing and the dialog
        // stays open for another try.
        dialog->findChild<QPushButton*>("branchSave")->click();
        QVERIFY(dialog->isVisible());
        dialog->findChild<QLineEdit*>("branchName")->setText(QStringLiteral(" Tienda Sur "));
        // The code is trimmed and put in capitals, so " s02b " is stored as "S02B". Name and
        // address are just trimmed.
        dialog->findChild<QLineEdit*>("branchCode")->setText(QStringLiteral(" s02b "));
        dialog->findChild<QLineEdit*>("branchAddress")->setText(QStringLiteral(" Av. Sur 9 "));
        dialog->findChild<QPushButton*>("branchSave")->click();
        QTRY_COMPARE(tab->branches().size(), 2);
        QCOMPARE(s.child<QLabel>("branchCount")->text(), QStringLiteral("2 sucursales"));
        // With the main branch kept first, the one just added is the last of the two.
        const Branch added = tab->branches().last();
        QCOMPARE(added.name, QStringLiteral("Tienda Sur"));
        QCOMPARE(added.code, QStringLiteral("S02B"));
        QCOMPARE(added.address, QStringLiteral("Av. Sur 9"));
        QVERIFY(!added.isMain);
        QCOMPARE(added.companyId, SeededDatabase::companyId);
        QCOMPARE(s.queued("branches"), 1);

        s.child<QToolButton>(QStringLiteral("branchDelete_") + added.id)->click();
        auto* confirm = waitDialog(QStringLiteral("confirmDialog"));
        QVERIFY(confirm);
        // The message is searched for among the dialog's labels by its full text, so its place in
        // the layout does not matter.
        bool hasMessage = false;
        for (QLabel* l : confirm->findChildren<QLabel*>())
            hasMessage |= l->text() == QStringLiteral("¿Eliminar \"Tienda Sur\"? Su historial de ventas se conserva.");
        QVERIFY(hasMessage);
        confirm->findChild<QPushButton*>("confirmButton")->click();
        QTRY_COMPARE(tab->branches().size(), 1);
        // Deleting marks the row and keeps it, which lets past sales go on pointing to the branch.
        // The tab's list leaves marked rows out.
        QCOMPARE(s.one("SELECT deleted FROM branches WHERE id = ?", {added.id}).toInt(), 1);
        // Clearing the synced mark tells the upload that the row has changed again.
        QCOMPARE(s.one("SELECT synced FROM branches WHERE id = ?", {added.id}).toInt(), 0);
        // Creating and deleting the same branch before an upload leaves a single queue entry for
        // it, not two.
        QCOMPARE(s.one("SELECT COUNT(*) FROM sync_queue WHERE entity_id = ?", {added.id}).toInt(), 1);
    }

    // A field's note waits until the field was left or "Guardar" pressed,
    // then follows the typing; Enter saves once every field holds.
    void recordDialogsSayWhatIsMissing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("note");
        QTest::newRow("branch name") << "branch" << "branchName" << "  " << "Ingresa el nombre de la sucursal";
        QTest::newRow("user name") << "user" << "userName" << "" << "Ingresa el nombre";
        QTest::newRow("username") << "user" << "userUsername" << "ab" << "El usuario debe tener al menos 3 caracteres";
        QTest::newRow("new password") << "user" << "userPassword" << "1234567"
                                      << "La contraseña debe tener al menos 8 caracteres";
        // When a user is edited the password may stay empty, but one that was started must still
        // reach the full length.
        QTest::newRow("changed password") << "edit" << "userPassword" << "abc"
                                          << "La contraseña debe tener al menos 8 caracteres";
    }
    void recordDialogsSayWhatIsMissing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, field);
        QFETCH(QString, bad);
        QFETCH(QString, note);
        // This user exists only in memory: the dialogs are tested without a database, and its
        // values just fill the edit form.
        User seller;
        seller.id = SeededDatabase::sellerId;
        seller.name = QStringLiteral("Víctor");
        seller.username = QStringLiteral("vendedor");
        std::unique_ptr<QDialog> dialog;
        if (kind == QStringLiteral("branch"))
            dialog.reset(new BranchDialog(std::nullopt, QStringLiteral("S02"), nullptr));
        else
            dialog.reset(new UserDialog(kind == QStringLiteral("edit") ? std::optional<User>(seller) : std::nullopt,
                                        nullptr));
        const QMap<QString, QString> good{{"branchName", "Tienda Sur"}, {"userName", "Carla"},
                                          {"userUsername", "carla"}, {"userPassword", "clave1234"}};
        dialog->show();
        dialog->activateWindow();
        // Focus changes reach a widget only in an active window, and the notes depend on the field
        // being left, so the test cannot go on without this.
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        auto* edit = dialog->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        auto* error = dialog->findChild<QLabel*>(field + QStringLiteral("Error"));
        QVERIFY(error);
        // The other empty fields get valid values so that the field under test is the one reason
        // for a refusal. Fields without an entry in the map, such as the branch address, are left
        // as they are.
        for (QLineEdit* other : dialog->findChildren<QLineEdit*>())
            if (other != edit && good.contains(other->objectName()) && other->text().isEmpty())
                other->setText(good.value(other->objectName()));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Typing a wrong value says nothing yet; leaving the field does.
        edit->clear();
        // For an empty wrong value one letter is typed and deleted again. The field has then
        // really been edited and is empty, which is not the same as never having been touched.
        QTest::keyClicks(edit, bad.isEmpty() ? QStringLiteral("x") : bad);
        if (bad.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(!error->isVisible());
        QTest::keyClick(edit, Qt::Key_Tab);
        QTRY_VERIFY(!edit->hasFocus());
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), note);
        // Typing the right value takes the note away as it is typed.
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Selecting the old text makes the first typed letter replace it; otherwise the right
        // value would be added to the wrong one.
        edit->selectAll();
        QTest::keyClicks(edit, good.value(field));
        QVERIFY(!error->isVisible());
        // Back to the wrong value: "Guardar" keeps the dialog, says why,
        // and puts the cursor there.
        edit->setText(bad);
        // The note now appears without the field being left, because it was left once already and
        // from then on follows each change of the text.
        QVERIFY(error->isVisible());
        // The kind picks the button: "branch" shortens to "bran" and gives branchSave, while
        // "user" and "edit" both use the user dialog and give userSave.
        dialog->findChild<QPushButton*>(kind.left(4) == QStringLiteral("bran") ? "branchSave" : "userSave")->click();
        QVERIFY(dialog->isVisible());
        // Rejected is also the value a dialog starts with, so together with the visible window
        // this shows that nothing was accepted.
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(edit->hasFocus());
        // Enter saves the valid form.
        edit->setText(good.value(field));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    // A note is not shown on a dialog that was only opened, nor after
    // "Guardar" on a form whose every field holds.
    void recordDialogsOpenWithoutNotes()
    {
        BranchDialog branch(std::nullopt, QStringLiteral("S02"), nullptr);
        UserDialog user(std::nullopt, nullptr);
        for (QDialog* dialog : {static_cast<QDialog*>(&branch), static_cast<QDialog*>(&user)}) {
            dialog->show();
            // Note labels are recognised by names ending in "Error"; other labels may be visible.
            // The name is printed on failure to show which note appeared too early.
            for (QLabel* label : dialog->findChildren<QLabel*>())
                QVERIFY2(!label->objectName().endsWith(QStringLiteral("Error")) || !label->isVisible(),
                         qPrintable(label->objectName()));
        }
        // "Guardar" on the empty user form shows every missing field at once.
        user.findChild<QPushButton*>("userSave")->click();
        QVERIFY(user.isVisible());
        for (const char* name : {"userNameError", "userUsernameError", "userPasswordError"})
            QVERIFY2(user.findChild<QLabel*>(name)->isVisible(), name);
    }

    // --- Usuarios ------------------------------------------------------

    void usersListedWithRoleAndInactiveChips()
    {
        Settings s;
        // The change is written straight to the database before the tab is opened, so its first
        // load already sees the seller as inactive.
        s.db().scalar(QStringLiteral("UPDATE users SET active = 0 WHERE id = ?"), {SeededDatabase::sellerId});
        auto* tab = s.tab<UsersTab>(SettingsScreen::users);
        QTRY_VERIFY(!tab->loading());
        QCOMPARE(s.child<QLabel>("userCount")->text(), QStringLiteral("2 usuarios"));
        QCOMPARE(chipsOf(s.child(QStringLiteral("userRow_") + SeededDatabase::adminId)), QStringList{"Admin"});
        // The role chip stands before the state chip, and an active user such as the administrator
        // above has no state chip at all.
        QCOMPARE(chipsOf(s.child(QStringLiteral("userRow_") + SeededDatabase::sellerId)),
                 (QStringList{"Vendedor", "Inactivo"}));
        QCOMPARE(s.child<QLabel>(QStringLiteral("userLogin_") + SeededDatabase::sellerId)->text(),
                 QStringLiteral("@vendedor"));
    }

    void newUserNeedsEightCharacters_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("saved");
        // The two rows stand on either side of the limit: seven characters are refused and eight
        // are enough.
        QTest::newRow("7 characters") << "1234567" << false;
        QTest::newRow("8 characters") << "12345678" << true;
    }
    void newUserNeedsEightCharacters()
    {
        QFETCH(QString, password);
        QFETCH(bool, saved);
        Settings s;
        auto* tab = s.tab<UsersTab>(SettingsScreen::users);
        QTRY_VERIFY(!tab->loading());
        s.child<QPushButton>("newUserButton")->click();
        auto* dialog = waitDialog(QStringLiteral("userDialog"));
        QVERIFY(dialog);
        // A new user starts with the lesser role and switched on, so an administrator is made only
        // by an explicit choice.
        QCOMPARE(dialog->findChild<QComboBox*>("userRole")->currentData().toString(), QStringLiteral("vendedor"));
        QVERIFY(dialog->findChild<ToggleSwitch*>("userActive")->isChecked());
        QCOMPARE(dialog->findChild<QLabel*>("userPasswordLabel")->text(), QStringLiteral("Contraseña"));
        QCOMPARE(dialog->findChild<QLineEdit*>("userPassword")->echoMode(), QLineEdit::Password);
        dialog->findChild<QLineEdit*>("userName")->setText(QStringLiteral(" Carla Caja "));
        // Blanks are removed and capitals lowered, so " Carla " is stored as "carla", the value
        // the query below looks for. The display name keeps its capitals.
        dialog->findChild<QLineEdit*>("userUsername")->setText(QStringLiteral(" Carla "));
        dialog->findChild<QLineEdit*>("userPassword")->setText(password);
        dialog->findChild<QPushButton*>("userSave")->click();
        if (!saved) {
            QVERIFY(dialog->isVisible());
            dialog->findChild<QPushButton*>("userCancel")->click();
            QTRY_VERIFY(!dialogShown(QStringLiteral("userDialog")));
            // The seeded administrator and seller are still the only users, so the refused form
            // left nothing behind.
            QCOMPARE(s.one("SELECT COUNT(*) FROM users").toInt(), 2);
            return;
        }
        QTRY_COMPARE(tab->users().size(), 3);
        QCOMPARE(s.snack(), QStringLiteral("Usuario guardado"));
        const QVariantMap row = SyncRows::select(QStringLiteral("SELECT * FROM users WHERE username = 'carla'")).value(0);
        QCOMPARE(row.value("name").toString(), QStringLiteral("Carla Caja"));
        QCOMPARE(row.value("role").toString(), QStringLiteral("vendedor"));
        // The password is hashed again with the salt stored in the row and must give the stored
        // hash, which ties hash, salt and password together.
        QCOMPARE(row.value("password_hash").toString(), hashPassword(password, row.value("salt").toString()));
        // Signing in with "CARLA" shows that capitals do not matter in the user name at login. The
        // real login routine is used, so the saved row must work with it and not merely look
        // right.
        QVERIFY(runTask(AuthRepo(testDatabase()).login(SeededDatabase::companyId, QStringLiteral("CARLA"), password)));
        QCOMPARE(s.queued("users"), 1);
    }

    void editingWithoutPasswordKeepsIt()
    {
        Settings s;
        // Read before the dialog opens, to be compared at the end: leaving the password field
        // empty must keep the old hash instead of hashing an empty text.
        const QString hash = s.one("SELECT password_hash FROM users WHERE id = ?", {SeededDatabase::sellerId}).toString();
        auto* tab = s.tab<UsersTab>(SettingsScreen::users);
        QTRY_VERIFY(!tab->loading());
        s.child<QToolButton>(QStringLiteral("userEdit_") + SeededDatabase::sellerId)->click();
        auto* dialog = waitDialog(QStringLiteral("userDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>("userDialogTitle")->text(), QStringLiteral("Editar usuario"));
        QCOMPARE(dialog->findChild<QLabel*>("userPasswordLabel")->text(), QStringLiteral("Nueva contraseña (opcional)"));
        QCOMPARE(dialog->findChild<QLineEdit*>("userUsername")->text(), QStringLiteral("vendedor"));
        dialog->findChild<QLineEdit*>("userName")->setText(QStringLiteral("Víctor V."));
        dialog->findChild<ToggleSwitch*>("userActive")->setChecked(false);
        dialog->findChild<QPushButton*>("userSave")->click();
        QTRY_COMPARE(s.snack(), QStringLiteral("Usuario guardado"));
        // The list is refreshed separately from the message, so this waits too. The label is found
        // anew on each try, because its row may have been replaced.
        QTRY_COMPARE(s.child<QLabel>(QStringLiteral("userName_") + SeededDatabase::sellerId)->text(),
                     QStringLiteral("Víctor V."));
        QCOMPARE(s.one("SELECT password_hash FROM users WHERE id = ?", {SeededDatabase::sellerId}).toString(), hash);
        QCOMPARE(s.one("SELECT active FROM users WHERE id = ?", {SeededDatabase::sellerId}).toInt(), 0);
    }

    void duplicateUsernameAndLastAdministratorAreRefused()
    {
        Settings s;
        auto* tab = s.tab<UsersTab>(SettingsScreen::users);
        QTRY_VERIFY(!tab->loading());
        s.child<QPushButton>("newUserButton")->click();
        auto* dialog = waitDialog(QStringLiteral("userDialog"));
        dialog->findChild<QLineEdit*>("userName")->setText(QStringLiteral("Otro"));
        // The seeded seller is "vendedor", so this name differs by a capital only and must still
        // count as taken.
        dialog->findChild<QLineEdit*>("userUsername")->setText(QStringLiteral("Vendedor"));
        dialog->findChild<QLineEdit*>("userPassword")->setText(QStringLiteral("12345678"));
        dialog->findChild<QPushButton*>("userSave")->click();
        QTRY_COMPARE(s.snack(), QStringLiteral("No se pudo guardar (¿usuario duplicado?) (error)"));
        // The form itself was valid; the refusal came while saving, so the row count has to show
        // that no third user was left.
        QCOMPARE(s.one("SELECT COUNT(*) FROM users").toInt(), 2);

        // The only administrator cannot become a seller.
        s.child<QToolButton>(QStringLiteral("userEdit_") + SeededDatabase::adminId)->click();
        dialog = waitDialog(QStringLiteral("userDialog"));
        QVERIFY(dialog);
        // The second entry of the list is the seller role. The form is valid as it stands, so the
        // refusal below comes from the rule about administrators and not from a missing field.
        dialog->findChild<QComboBox*>("userRole")->setCurrentIndex(1);
        dialog->findChild<QPushButton*>("userSave")->click();
        QTRY_VERIFY(s.snack().contains(QStringLiteral("al menos un administrador activo")));
        QVERIFY(s.snack().endsWith(QStringLiteral("(error)")));
        QCOMPARE(s.one("SELECT role FROM users WHERE id = ?", {SeededDatabase::adminId}).toString(),
                 QStringLiteral("admin"));
        // The signed-in user is the one being edited, so the session must not have taken over the
        // refused role either.
        QVERIFY(s.session.auth->user()->isAdmin());
        // Neither refused save may leave an entry waiting, or a change that never took place would
        // be uploaded.
        QCOMPARE(s.queued("users"), 0);
    }

    // --- Permisos ------------------------------------------------------

    void permissionsShowTheirTexts()
    {
        Settings s;
        s.tab<PermissionsTab>(SettingsScreen::permissions);
        // Each permission's key is part of its widget names: createProducts gives
        // permTitle_createProducts and permSubtitle_createProducts, while a switch is named perm_
        // plus the key. Changing a key breaks these lookups.
        QCOMPARE(PermissionsTab::permissions().size(), 11);
        QCOMPARE(s.child<QLabel>("permTitle_createProducts")->text(), QStringLiteral("Crear productos nuevos"));
        QCOMPARE(s.child<QLabel>("permSubtitle_createProducts")->text(),
                 QStringLiteral("Muestra u oculta el botón \"Nuevo producto\"."));
        QCOMPARE(s.child<QLabel>("permTitle_wholesaleSales")->text(), QStringLiteral("Realizar ventas al por mayor"));
        // The seeded company's flags: wholesale on, the rest off.
        QVERIFY(s.child<ToggleSwitch>("perm_viewWholesale")->isChecked());
        QVERIFY(s.child<ToggleSwitch>("perm_wholesaleSales")->isChecked());
        QVERIFY(!s.child<ToggleSwitch>("perm_adjustStock")->isChecked());
    }

    // --- Caja ----------------------------------------------------------

    // The company's choice to sell only with an open till is saved and
    // queued; the seller's right to move cash is one more permission.
    void cashSettingsAreSaved()
    {
        Settings s;
        s.tab<QWidget>(SettingsScreen::cash);
        auto* required = s.child<ToggleSwitch>("cashRequiredSwitch");
        QVERIFY(!required->isChecked()); // the seeded shop predates the setting
        // A real mouse click is used rather than setChecked, so the switch's own handling of the
        // press is tested too.
        QTest::mouseClick(required, Qt::LeftButton);
        s.child<QPushButton>("cashSaveButton")->click();
        QTRY_COMPARE(s.snack(), QStringLiteral("Configuración de caja guardada."));
        QCOMPARE(s.one("SELECT cash_session_required FROM companies").toInt(), 1);
        // The session must know the new rule at once, without a new sign-in, as well as the
        // database.
        QVERIFY(s.session.auth->company()->cashSessionRequired);
        QCOMPARE(s.queued("companies"), 1);

        s.tab<PermissionsTab>(SettingsScreen::permissions);
        QTest::mouseClick(s.child<ToggleSwitch>("perm_cashMovements"), Qt::LeftButton);
        s.child<QPushButton>("permSaveButton")->click();
        QTRY_COMPARE(s.snack(), QStringLiteral("Permisos guardados. Se aplican a todos los vendedores de la empresa."));
        QCOMPARE(s.one("SELECT perm_seller_cash_movements FROM companies").toInt(), 1);
        // Both tabs save into the same company row. Saving the permissions must not write back an
        // older value of the cash setting, so it is read once more here.
        QCOMPARE(s.one("SELECT cash_session_required FROM companies").toInt(), 1);
    }

    void wholesaleSalesFollowWholesalePrices()
    {
        Settings s;
        s.tab<PermissionsTab>(SettingsScreen::permissions);
        auto* view = s.child<ToggleSwitch>("perm_viewWholesale");
        auto* sell = s.child<ToggleSwitch>("perm_wholesaleSales");
        // The right to sell wholesale depends on seeing wholesale prices, so switching the first
        // off also clears the second and locks it.
        QTest::mouseClick(view, Qt::LeftButton);
        QVERIFY(!view->isChecked());
        QVERIFY(!sell->isChecked());
        QVERIFY(!sell->isEnabled());
        QTest::mouseClick(sell, Qt::LeftButton); // does not react
        QVERIFY(!sell->isChecked());
        // This switch has no part in that dependency; it shows that other changes are saved in the
        // same step.
        QTest::mouseClick(s.child<ToggleSwitch>("perm_createCategories"), Qt::LeftButton);
        // Nothing is stored before "Guardar permisos".
        QCOMPARE(s.one("SELECT perm_seller_view_wholesale FROM companies").toInt(), 1);
        s.child<QPushButton>("permSaveButton")->click();
        QTRY_COMPARE(s.snack(), QStringLiteral("Permisos guardados. Se aplican a todos los vendedores de la empresa."));
        QCOMPARE(s.one("SELECT perm_seller_view_wholesale FROM companies").toInt(), 0);
        // The sales right was never clicked off with success; it is stored as 0 because the
        // dependency cleared it.
        QCOMPARE(s.one("SELECT perm_seller_wholesale_sales FROM companies").toInt(), 0);
        QCOMPARE(s.one("SELECT perm_seller_create_categories FROM companies").toInt(), 1);
        // Three permissions changed, but they are columns of one company row and give one queue
        // entry.
        QCOMPARE(s.queued("companies"), 1);
        // The seller's limits, saved with the rest.
        QTest::mouseClick(s.child<ToggleSwitch>("perm_voidSales"), Qt::LeftButton);
        auto* maxDiscount = s.child<QDoubleSpinBox>("permMaxDiscount");
        QCOMPARE(maxDiscount->value(), 100.0); // the seeded file keeps what sellers could do
        maxDiscount->setValue(12.5);
        s.child<QPushButton>("permSaveButton")->click();
        // The wait is on the stored value because the earlier save used the same success message,
        // which may still be on view and would satisfy a check of the text too early.
        QTRY_COMPARE(s.one("SELECT perm_seller_max_discount FROM companies").toDouble(), 12.5);
        QCOMPARE(s.one("SELECT perm_seller_void_sales FROM companies").toInt(), 0);
        // The company's limit is 12.5 now, but it binds sellers; an administrator keeps 100.
        QCOMPARE(s.session.auth->maxDiscountPercent(), 100.0); // the session is the administrator's
        QVERIFY(!s.session.auth->company()->permSellerWholesaleSales);

        // Back on, sales may be switched on again.
        QTest::mouseClick(view, Qt::LeftButton);
        QVERIFY(sell->isEnabled());
        // Seeing prices again merely unlocks this switch. It was still off, so this one click
        // turns it on; had it come back by itself, the click would have switched it off.
        QTest::mouseClick(sell, Qt::LeftButton);
        QVERIFY(sell->isChecked());
    }
};

QTEST_MAIN(TestSettingsScreen)
#include "test_settings_screen.moc"
