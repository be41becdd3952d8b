/*
 * These tests drive the login screen, the registration page it opens and the gate that swaps login
 * for the shell, by typing and clicking as a user would. Most of them use one fixture: companies
 * are seeded first, then open() builds the providers' screen and waits for its companies to load.
 * Sign-in, registration and loading run in the background, so results are awaited with the QTRY
 * macros, while a plain check right after a click looks at the busy state. Background
 * synchronisation is tested against a fake server, and the login delays against a clock held by
 * the test.
 */
#include "data/app_database.h"
#include "data/auth_repo.h"
#include "state/auth_provider.h"
#include "state/cart_provider.h"
#include "state/invoice_queue_provider.h"
#include "state/sync_provider.h"
#include "support/fact_test_helpers.h"
#include "support/fake_sync_server.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"
#include "ui/auth/brand_panel.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/register_screen.h"
#include "ui/root/auth_gate.h"
#include "ui/root/kalmora_app.h"
#include "ui/widgets/snack.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// Finds a descendant at any depth by object name, as a plain QWidget unless a type is given. The
// result is null when no widget has both that name and that type, and most callers use it without
// checking.
template <typename T = QWidget>
T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// Registers a company with its administrator directly through the repository and waits until it is
// done. It needs an open database, and it must run before the screen loads its companies if the
// screen is to show them.
void seedCompany(const QString& name, const QString& username, const QString& password)
{
    runTask(AuthRepo(testDatabase()).registerCompany(name, {}, {}, {}, QStringLiteral("Admin"), username, password));
}

// Gives an empty string when there is no message, so that it can be polled until one appears.
QString snackText(QWidget* anyWidget)
{
    Snack* snack = Snack::current(anyWidget);
    return snack ? snack->text() : QString();
}

// A fresh database, the state holders and a login screen shown in a window
// of the given width, with its companies loaded.
struct Fixture {
    // The order of these members matters. The database is open before the providers are given it,
    // and since members are destroyed in reverse, the screen goes first, then the providers it was
    // built with, and the database last.
    OpenDatabase db;
    // Empty until open() runs, which lets a test seed or damage the database first. The same holds
    // for the screen.
    std::unique_ptr<AuthProvider> auth;
    SyncProvider sync{testDatabase()};
    std::unique_ptr<LoginScreen> screen;

    // The checks in here return only from open() when they fail, not from the test that called it.
    // The screen may then still be null, and a caller that wants to stop has to ask whether the
    // test has failed.
    void open(int width = 1000)
    {
        auth = std::make_unique<AuthProvider>(testDatabase());
        QTRY_VERIFY(!auth->loading());
        screen = std::make_unique<LoginScreen>(*auth, sync);
        screen->resize(width, 700);
        screen->show();
        // Later checks of visibility, focus and layout depend on the window really being on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        // Any state but Loading ends the wait, so the same call serves tests that expect the form,
        // the welcome or the error page.
        QTRY_VERIFY(screen->content() != LoginScreen::Content::Loading);
    }

    void typeCredentials(const QString& username, const QString& password)
    {
        // The fields are cleared first because key clicks add to what is there, and a failed login
        // keeps its text.
        auto* user = child<QLineEdit>(screen.get(), "usernameEdit");
        auto* pass = child<QLineEdit>(screen.get(), "passwordEdit");
        user->clear();
        pass->clear();
        QTest::keyClicks(user, username);
        QTest::keyClicks(pass, password);
    }
};

} // namespace

class TestLoginScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { KalmoraApp::configure(); }

    void aFreshComputerRegistersThenSignsIn()
    {
        Fixture f;
        f.open();
        // Stops here if open() failed, before the screen is used.
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(f.screen->content(), LoginScreen::Content::Welcome);
        auto* welcome = child<QLabel>(f.screen.get(), "welcomeTitle");
        QVERIFY(welcome->isVisible());
        QCOMPARE(welcome->text(), QStringLiteral("Bienvenido"));
        QVERIFY(!child(f.screen.get(), "loginForm")->isVisible());

        QTest::mouseClick(child<QPushButton>(f.screen.get(), "registerCompanyButton"), Qt::LeftButton);
        RegisterScreen* reg = f.screen->registerScreen();
        QVERIFY(reg);
        QTRY_VERIFY(reg->isVisible());
        auto field = [reg](const char* name) { return child<QLineEdit>(reg, name); };
        auto* create = child<QPushButton>(reg, "createCompanyButton");
        QCOMPARE(create->text(), QStringLiteral("Crear empresa"));

        // Typing alone validates nothing.
        QTest::keyClicks(field("usernameEdit"), QStringLiteral("ab"));
        QCOMPARE(reg->fieldError(QStringLiteral("usernameEdit")), QString());
        QVERIFY(child<QLabel>(reg, "usernameHelper")->isVisible());

        QTest::keyClicks(field("passwordEdit"), QStringLiteral("abc"));
        QTest::keyClicks(field("passwordRepeatEdit"), QStringLiteral("abc"));
        // The first submit judges every field at once, including those not visited yet.
        QTest::mouseClick(create, Qt::LeftButton);
        QCOMPARE(reg->fieldError(QStringLiteral("companyNameEdit")), QStringLiteral("Ingresa el nombre de la empresa"));
        QCOMPARE(reg->fieldError(QStringLiteral("adminNameEdit")), QStringLiteral("Ingresa tu nombre"));
        QCOMPARE(reg->fieldError(QStringLiteral("usernameEdit")), QStringLiteral("Mínimo 3 caracteres"));
        QCOMPARE(reg->fieldError(QStringLiteral("passwordEdit")), QStringLiteral("Mínimo 4 caracteres"));
        // The repetition is compared only with the password, so "abc" twice is no mismatch even
        // though both are too short.
        QCOMPARE(reg->fieldError(QStringLiteral("passwordRepeatEdit")), QString());
        QVERIFY(child<QLabel>(reg, "usernameError")->isVisible());
        // The error takes the place of the helper text, so the two are not shown together.
        QVERIFY(!child<QLabel>(reg, "usernameHelper")->isVisible());
        QVERIFY(runTask(f.auth->companies()).isEmpty());

        // Blanks do not make a name; a repetition differing in one character.
        QTest::keyClicks(field("companyNameEdit"), QStringLiteral("   "));
        QTest::keyClicks(field("adminNameEdit"), QStringLiteral("Ana Admin"));
        // Six characters with the blanks but two without, so the length is judged on the trimmed
        // text and stays below three.
        field("usernameEdit")->setText(QStringLiteral("  ab  "));
        field("passwordEdit")->setText(QStringLiteral("clave123"));
        field("passwordRepeatEdit")->setText(QStringLiteral("clave124"));
        QTest::mouseClick(create, Qt::LeftButton);
        QCOMPARE(reg->fieldError(QStringLiteral("companyNameEdit")), QStringLiteral("Ingresa el nombre de la empresa"));
        QCOMPARE(reg->fieldError(QStringLiteral("adminNameEdit")), QString());
        QCOMPARE(reg->fieldError(QStringLiteral("usernameEdit")), QStringLiteral("Mínimo 3 caracteres"));
        QCOMPARE(reg->fieldError(QStringLiteral("passwordEdit")), QString());
        QCOMPARE(reg->fieldError(QStringLiteral("passwordRepeatEdit")), QStringLiteral("Las contraseñas no coinciden"));

        // The blanks around the name must be gone when it is read back below as "Bodega Sol".
        field("companyNameEdit")->setText(QStringLiteral("  Bodega Sol "));
        field("usernameEdit")->setText(QStringLiteral("AnaAdmin"));
        field("passwordRepeatEdit")->setText(QStringLiteral("clave123"));
        // A QPointer becomes null when its object is destroyed, which is how the test sees the
        // page go away. After that, reg must not be used.
        QPointer<RegisterScreen> page(reg);
        QTest::mouseClick(create, Qt::LeftButton);
        // Checked with no wait in between, because the busy state has to be set by the click
        // itself, before the background work ends.
        QVERIFY(reg->busy());
        QVERIFY(!create->isEnabled());
        QTRY_VERIFY(!page);
        QTRY_COMPARE(snackText(f.screen.get()), QStringLiteral("Empresa registrada. Ya puedes iniciar sesión con tu usuario."));

        // Back on the login form with the new company selected.
        QTRY_COMPARE(f.screen->content(), LoginScreen::Content::Form);
        QVERIFY(child(f.screen.get(), "loginForm")->isVisible());
        QCOMPARE(child<QComboBox>(f.screen.get(), "companyCombo")->currentText(), QStringLiteral("Bodega Sol"));
        QCOMPARE(f.screen->selectedCompany()->name, QStringLiteral("Bodega Sol"));
        QVERIFY(!f.auth->company()); // registering signs nobody in
        // The new administrator's username is filled in, the password asked.
        QCOMPARE(child<QLineEdit>(f.screen.get(), "usernameEdit")->text(), QStringLiteral("anaadmin"));
        QTRY_VERIFY(child<QLineEdit>(f.screen.get(), "passwordEdit")->hasFocus());

        // The username was stored in lower case; capitals sign in.
        f.typeCredentials(QStringLiteral("ANAADMIN"), QStringLiteral("clave123"));
        QTest::mouseClick(child<QPushButton>(f.screen.get(), "loginButton"), Qt::LeftButton);
        QTRY_VERIFY(f.auth->user());
        QCOMPARE(f.auth->user()->username, QStringLiteral("anaadmin"));
        QCOMPARE(f.auth->company()->name, QStringLiteral("Bodega Sol"));
    }

    void wrongCredentialsShowTheMessage()
    {
        Fixture f;
        // Seeded before open(), so the screen finds a company and starts with the form instead of
        // the welcome.
        seedCompany(QStringLiteral("Bodega Sol"), QStringLiteral("admin"), QStringLiteral("clave123"));
        f.open();
        QCOMPARE(f.screen->content(), LoginScreen::Content::Form);
        auto* button = child<QPushButton>(f.screen.get(), "loginButton");
        QCOMPARE(button->text(), QStringLiteral("Ingresar"));

        // One character short of the real password, so a comparison by prefix would be caught.
        f.typeCredentials(QStringLiteral("admin"), QStringLiteral("clave12"));
        QTest::mouseClick(button, Qt::LeftButton);
        // The button is locked while the sign-in runs and must be usable again after the refusal.
        QVERIFY(f.screen->busy());
        QVERIFY(!button->isEnabled());
        QTRY_VERIFY(!f.screen->busy());
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Ingresar"));
        QCOMPARE(snackText(f.screen.get()), QStringLiteral("Usuario o contraseña incorrectos"));
        QVERIFY(Snack::current(f.screen.get())->isError());
        QVERIFY(!f.auth->user());
        // A failed login keeps both fields.
        QCOMPARE(child<QLineEdit>(f.screen.get(), "usernameEdit")->text(), QStringLiteral("admin"));
        QCOMPARE(child<QLineEdit>(f.screen.get(), "passwordEdit")->text(), QStringLiteral("clave12"));
    }

    // Five wrong passwords are answered at once; then each attempt waits a
    // delay that doubles (1, 2, 4 ... 30 s), shown and counted down, and
    // the right password is not even checked until it has passed. The
    // clock is the test's own.
    void repeatedFailuresMakeTheUserWait()
    {
        Fixture f;
        seedCompany(QStringLiteral("Bodega Sol"), QStringLiteral("admin"), QStringLiteral("clave123"));
        f.open();
        qint64 now = 1'000'000;
        // The lambda reads the variable by reference, so adding to now moves the time of the
        // throttle and no real seconds have to pass.
        f.auth->loginThrottle().setClock([&now]() { return now; });
        auto* button = child<QPushButton>(f.screen.get(), "loginButton");
        auto* wait = child<QLabel>(f.screen.get(), "loginWait");
        f.typeCredentials(QStringLiteral("admin"), QStringLiteral("mala"));
        // The notice must still be hidden before each of the five clicks; the fifth failure is the
        // one that starts the wait.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(!wait->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
            // Each attempt has to finish before the next click, since a press during a running
            // sign-in is ignored and would not count as a failure.
            QTRY_VERIFY(!f.screen->busy());
        }
        QTRY_VERIFY(wait->isVisible());
        QCOMPARE(wait->text(), QStringLiteral("Demasiados intentos fallidos. Espera 1 s para volver a intentarlo."));
        QVERIFY(!button->isEnabled());
        // Enter during the wait answers nothing, even with the right password.
        f.typeCredentials(QStringLiteral("admin"), QStringLiteral("clave123"));
        // Enter reaches the login without passing through the disabled button, so this path needs
        // its own check.
        QTest::keyClick(child<QLineEdit>(f.screen.get(), "passwordEdit"), Qt::Key_Return);
        QVERIFY(!f.screen->busy());
        QVERIFY(!f.auth->user());
        // Another username of the same company is not held back.
        QCOMPARE(f.auth->loginWaitMs(f.screen->selectedCompany()->id, QStringLiteral("otro")), qint64(0));
        // Capitals and blanks are the same username.
        QCOMPARE(f.auth->loginWaitMs(f.screen->selectedCompany()->id, QStringLiteral(" ADMIN ")), qint64(1000));

        // This lands exactly on the end of the wait, which must already count as over.
        now += 1000;
        QTRY_VERIFY(!wait->isVisible());
        QVERIFY(button->isEnabled());
        f.typeCredentials(QStringLiteral("admin"), QStringLiteral("mala"));
        // The sixth failure doubles the delay to 2 s; waiting out the first second did not reset
        // the count.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(wait->isVisible());
        QCOMPARE(wait->text(), QStringLiteral("Demasiados intentos fallidos. Espera 2 s para volver a intentarlo."));
        now += 2000;
        QTRY_VERIFY(button->isEnabled());

        // The delays grow to 30 s at most.
        QCOMPARE(LoginThrottle::delayAfter(4), qint64(0));
        QCOMPARE(LoginThrottle::delayAfter(7), qint64(4000));
        QCOMPARE(LoginThrottle::delayAfter(9), qint64(16000));
        QCOMPARE(LoginThrottle::delayAfter(10), qint64(30000));
        // Doubling without a limit would give 2 to the power of 55 seconds here, too much for a
        // qint64 in milliseconds, so a large count must not overflow into a short or negative
        // delay.
        QCOMPARE(LoginThrottle::delayAfter(60), qint64(30000));

        // The right password once the wait is over: signed in, and the red
        // message of the earlier attempt goes with the login screen.
        f.typeCredentials(QStringLiteral("admin"), QStringLiteral("clave123"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(f.auth->user());
        // Both outcomes are accepted: the message may be gone altogether or merely hidden.
        QTRY_VERIFY(!Snack::current(f.screen.get()) || !Snack::current(f.screen.get())->isVisible());
        QCOMPARE(f.auth->loginWaitMs(f.screen->selectedCompany()->id, QStringLiteral("admin")), qint64(0));
    }

    // Enter pressed again while a sign-in runs starts no second one: four
    // attempts leave four failures, below the count that makes the user wait.
    void aSecondPressWhileSigningInDoesNothing()
    {
        Fixture f;
        seedCompany(QStringLiteral("Bodega Sol"), QStringLiteral("admin"), QStringLiteral("clave123"));
        f.open();
        qint64 now = 1'000'000;
        f.auth->loginThrottle().setClock([&now]() { return now; });
        auto* button = child<QPushButton>(f.screen.get(), "loginButton");
        auto* pass = child<QLineEdit>(f.screen.get(), "passwordEdit");
        f.typeCredentials(QStringLiteral("admin"), QStringLiteral("mala"));
        for (int i = 0; i < 4; ++i) {
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(f.screen->busy());
            // Return and the Enter key of the number pad are different key codes, and both are
            // tried while the sign-in runs. If they started attempts of their own, the first two
            // rounds could already reach five failures.
            QTest::keyClick(pass, Qt::Key_Return);
            QTest::keyClick(pass, Qt::Key_Enter);
            QTRY_VERIFY(!f.screen->busy());
        }
        QCOMPARE(f.auth->loginWaitMs(f.screen->selectedCompany()->id, QStringLiteral("admin")), qint64(0));
        // A fifth real failure brings the wait, which shows that the four before it were counted
        // and the 0 above is not just a throttle that counts nothing.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(!f.screen->busy());
        QCOMPARE(f.auth->loginWaitMs(f.screen->selectedCompany()->id, QStringLiteral("admin")), qint64(1000));
    }

    // A database that cannot give the companies shows an error page with a
    // retry, never the welcome that leads to registering the shop again.
    void unreadableCompaniesShowAnErrorPage()
    {
        Fixture f;
        seedCompany(QStringLiteral("Bodega Sol"), QStringLiteral("admin"), QStringLiteral("clave123"));
        // Runs one statement on the database and waits for it, so the table has its new name
        // before the next line.
        auto rename = [](const char* sql) {
            runTask(testDatabase().run([sql](SqlExecutor& ex) { ex.select(QString::fromLatin1(sql)); }));
        };
        // The company has to be seeded while the table still has its name, and the rename must
        // come before open(), which loads the list.
        rename("ALTER TABLE companies RENAME TO companies_aside");
        f.open();
        QCOMPARE(f.screen->content(), LoginScreen::Content::Error);
        QVERIFY(child<QWidget>(f.screen.get(), "loadErrorPage")->isVisible());
        QVERIFY(!child<QLabel>(f.screen.get(), "loadErrorText")->text().isEmpty());
        // With the table back, the retry alone must recover: the same screen loads the companies
        // again and reaches the form.
        rename("ALTER TABLE companies_aside RENAME TO companies");
        QTest::mouseClick(child<QPushButton>(f.screen.get(), "loadErrorRetry"), Qt::LeftButton);
        QTRY_COMPARE(f.screen->content(), LoginScreen::Content::Form);
        QCOMPARE(f.screen->selectedCompany()->name, QStringLiteral("Bodega Sol"));
    }

    void enterInEitherFieldLogsIn()
    {
        Fixture f;
        seedCompany(QStringLiteral("Bodega Sol"), QStringLiteral("admin"), QStringLiteral("clave123"));
        f.open();
        // Enter in the username field with an empty password attempts the login.
        auto* user = child<QLineEdit>(f.screen.get(), "usernameEdit");
        QTest::keyClicks(user, QStringLiteral("admin"));
        QTest::keyClick(user, Qt::Key_Return);
        // An empty password gets the same answer as a wrong one, so the message shows that Enter
        // did attempt the login.
        QTRY_COMPARE(snackText(f.screen.get()), QStringLiteral("Usuario o contraseña incorrectos"));
        QVERIFY(!f.auth->user());

        auto* pass = child<QLineEdit>(f.screen.get(), "passwordEdit");
        // Typed without clearing, as the password field is still empty after the first attempt.
        QTest::keyClicks(pass, QStringLiteral("clave123"));
        QTest::keyClick(pass, Qt::Key_Return);
        QTRY_VERIFY(f.auth->user());
    }

    void theFirstCompanyByNameIsSelected()
    {
        Fixture f;
        // Seeded out of order and with mixed capitals. A comparison by character code would put
        // "Bodega Sol" before "alfa", so the expected order shows that capitals are ignored.
        seedCompany(QStringLiteral("Bodega Sol"), QStringLiteral("sol"), QStringLiteral("1234"));
        seedCompany(QStringLiteral("zeta market"), QStringLiteral("zeta"), QStringLiteral("1234"));
        seedCompany(QStringLiteral("alfa"), QStringLiteral("alfa"), QStringLiteral("1234"));
        f.open();
        auto* combo = child<QComboBox>(f.screen.get(), "companyCombo");
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral("alfa"));
        QCOMPARE(combo->itemText(1), QStringLiteral("Bodega Sol"));
        QCOMPARE(f.screen->selectedCompany()->name, QStringLiteral("alfa"));

        // The chosen company is the one signed in to.
        combo->setCurrentIndex(2);
        QCOMPARE(f.screen->selectedCompany()->name, QStringLiteral("zeta market"));
        // These credentials are right for Bodega Sol but not for the company chosen, so they must
        // be refused: a user belongs to one company.
        f.typeCredentials(QStringLiteral("sol"), QStringLiteral("1234"));
        QTest::mouseClick(child<QPushButton>(f.screen.get(), "loginButton"), Qt::LeftButton);
        QTRY_COMPARE(snackText(f.screen.get()), QStringLiteral("Usuario o contraseña incorrectos"));
        f.typeCredentials(QStringLiteral("zeta"), QStringLiteral("1234"));
        QTest::mouseClick(child<QPushButton>(f.screen.get(), "loginButton"), Qt::LeftButton);
        QTRY_VERIFY(f.auth->company());
        QCOMPARE(f.auth->company()->name, QStringLiteral("zeta market"));
    }

    void onlyTheFirstCompanyIsSynchronisedInTheBackground()
    {
        // The server and its settings are declared before the fixture, so they are in place when
        // the sync provider is built and outlive it when the test ends.
        FakeSyncServer server;
        SyncServerSettings settings(server);
        Fixture f;
        seedCompany(QStringLiteral("Bodega Sol"), QStringLiteral("sol"), QStringLiteral("1234"));
        // Registered second but first by name, so its id tells "first in the list" apart from
        // "first registered".
        seedCompany(QStringLiteral("alfa"), QStringLiteral("alfa"), QStringLiteral("1234"));
        f.open();
        const QString first = f.screen->selectedCompany()->id;
        // The run starts by itself in the background, hence a longer limit than the default of the
        // QTRY macros.
        QTRY_VERIFY_WITH_TIMEOUT(server.received("/sync/pull"), 10000);
        // Pull carries the company in the query and push in the JSON body. A push without one
        // reads as an empty string and fails the comparison.
        for (const FakeSyncServer::Request& request : server.requests()) {
            if (request.path == "/sync/pull")
                QCOMPARE(QString::fromStdString(request.query.at("company_id")), first);
            else if (request.path == "/sync/push")
                QCOMPARE(QString::fromStdString(request.json().value("company_id", std::string())), first);
        }
        // Without this, a run that pushed nothing would pass the loop above unnoticed.
        QVERIFY(!server.requests("/sync/push").empty());
        QVERIFY(!child<QLabel>(f.screen.get(), "loginSyncError")->isVisible());
    }

    // A background run whose pull fails says so under the form (and on the
    // badge, through the provider's state): data that stopped arriving is seen.
    void aFailedBackgroundSyncIsShown()
    {
        FakeSyncServer server;
        SyncServerSettings settings(server);
        // Set before open(), because the background run starts on its own once the screen is up.
        server.setAnswer("/sync/pull", {400, "{\"error\": \"x\"}"});
        Fixture f;
        seedCompany(QStringLiteral("Bodega Sol"), QStringLiteral("sol"), QStringLiteral("1234"));
        f.open();
        auto* line = child<QLabel>(f.screen.get(), "loginSyncError");
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 10000);
        // Only the fixed beginning is compared; the rest of the line depends on the failure.
        QVERIFY(line->text().startsWith(QStringLiteral("No se pudo sincronizar con la nube: ")));
        QCOMPARE(f.sync.state(), SyncState::error);
    }

    void theEyeShowsAndHidesThePassword()
    {
        Fixture f;
        seedCompany(QStringLiteral("Bodega Sol"), QStringLiteral("admin"), QStringLiteral("clave123"));
        f.open();
        auto* pass = child<QLineEdit>(f.screen.get(), "passwordEdit");
        auto* eye = child<QToolButton>(f.screen.get(), "togglePasswordButton");
        QVERIFY(eye);
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
        // The same button works both ways: the first click shows the text and the second hides it
        // again.
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(pass->echoMode(), QLineEdit::Normal);
        QVERIFY(!f.screen->passwordHidden());
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
    }

    void wideAndNarrowLayouts()
    {
        Fixture f;
        seedCompany(QStringLiteral("Bodega Sol"), QStringLiteral("admin"), QStringLiteral("clave123"));
        f.open(900);
        auto* panel = child<BrandPanel>(f.screen.get(), "brandPanel");
        auto* banner = child<BrandPanel>(f.screen.get(), "brandBanner");
        auto* content = child(f.screen.get(), "loginContent");
        QVERIFY(!f.screen->isNarrow());
        QVERIFY(panel->isVisible());
        QVERIFY(!banner->isVisible());
        // The window is split 5 to 4, so the panel gets 900 x 5 / 9 = 500 and the form side the
        // other 400.
        QTRY_COMPARE(panel->width(), 500); // 5 : 4 of 900
        // The content fills its panel up to 380 (400 less the margins here).
        QTRY_COMPARE(content->width(), 352);
        f.screen->resize(1280, 700);
        // At 1280 the form side is about 569 wide, more than the content may use, so its limit of
        // 380 applies.
        QTRY_COMPARE(content->width(), 380);
        f.screen->resize(900, 700);
        QTRY_COMPARE(panel->width(), 500);
        // The content must start to the right of the panel, not under it.
        QVERIFY(content->mapTo(f.screen.get(), QPoint(0, 0)).x() >= 500);
        QStringList features;
        for (QLabel* label : panel->findChildren<QLabel*>(QStringLiteral("brandFeature")))
            features << label->text();
        QCOMPARE(features, (QStringList{"Código de barras", "Notas de venta con QR", "Sincronización en la nube"}));

        // 699 is the widest narrow window: the resize to 700 further down brings the side panel
        // back.
        f.screen->resize(699, 700);
        QTRY_VERIFY(f.screen->isNarrow());
        QVERIFY(!panel->isVisible());
        QVERIFY(banner->isVisible());
        QTRY_COMPARE(banner->width(), 699);
        QCOMPARE(banner->mapTo(f.screen.get(), QPoint(0, 0)).y(), 0);
        // In the narrow layout the banner spans the top, and the content has to begin below it.
        QVERIFY(content->mapTo(f.screen.get(), QPoint(0, 0)).y() >= banner->height());
        // The form keeps what was typed across the change.
        QTest::keyClicks(child<QLineEdit>(f.screen.get(), "usernameEdit"), QStringLiteral("admin"));
        f.screen->resize(700, 700);
        QTRY_VERIFY(!f.screen->isNarrow());
        QVERIFY(panel->isVisible());
        QCOMPARE(child<QLineEdit>(f.screen.get(), "usernameEdit")->text(), QStringLiteral("admin"));
    }

    void registrationJudgesAFieldOnceLeftAndFollowsTheTyping()
    {
        Fixture f;
        f.open();
        // Opens the page directly; the way through the welcome button has its own test.
        f.screen->openRegistration();
        RegisterScreen* reg = f.screen->registerScreen();
        QTRY_VERIFY(reg->isVisible());
        // A field has keyboard focus only in the active window, and the messages under test depend
        // on focus moving between fields.
        f.screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.screen.get()));
        auto field = [reg](const char* name) { return child<QLineEdit>(reg, name); };
        // Leaves a field the way a user does, waiting for each focus change, because it is the
        // loss of focus that makes the page judge the field.
        auto leave = [&](const char* from, const char* to) {
            field(from)->setFocus();
            QTRY_VERIFY(field(from)->hasFocus());
            field(to)->setFocus();
            QTRY_VERIFY(field(to)->hasFocus());
        };

        // A RUC with a wrong check digit: nothing while typing, the message
        // once the field is left, gone as soon as the digits are right.
        field("rucEdit")->setFocus();
        // The last digit of a RUC is a check digit. For 2010007097 the weighted sum is 89, which
        // leaves 1 when divided by 11; 11 - 1 = 10 is written as 0, so the number must end in 0
        // and not in 1.
        QTest::keyClicks(field("rucEdit"), QStringLiteral("20100070971"));
        QCOMPARE(reg->fieldError(QStringLiteral("rucEdit")), QString());
        leave("rucEdit", "phoneEdit");
        QCOMPARE(reg->fieldError(QStringLiteral("rucEdit")), QStringLiteral("RUC inválido (revise los dígitos)"));
        QCOMPARE(reg->fieldError(QStringLiteral("companyNameEdit")), QString()); // never visited
        // Once a field has been judged it is judged again at each change, so the message goes
        // without leaving the field a second time.
        field("rucEdit")->setText(QStringLiteral("20100070970"));
        QCOMPARE(reg->fieldError(QStringLiteral("rucEdit")), QString());

        // After a submit, a filled field loses its message while typing.
        field("rucEdit")->setText(QStringLiteral("20100070971"));
        QTest::mouseClick(child<QPushButton>(reg, "createCompanyButton"), Qt::LeftButton);
        QCOMPARE(reg->fieldError(QStringLiteral("companyNameEdit")), QStringLiteral("Ingresa el nombre de la empresa"));
        QCOMPARE(reg->fieldError(QStringLiteral("rucEdit")), QStringLiteral("RUC inválido (revise los dígitos)"));
        // One letter is enough for a name. The message of the administrator's name must stay,
        // since only the edited field is judged again.
        QTest::keyClicks(field("companyNameEdit"), QStringLiteral("B"));
        QCOMPARE(reg->fieldError(QStringLiteral("companyNameEdit")), QString());
        QCOMPARE(reg->fieldError(QStringLiteral("adminNameEdit")), QStringLiteral("Ingresa tu nombre"));

        // Everything else right: the wrong RUC alone keeps the company out.
        field("adminNameEdit")->setText(QStringLiteral("Ana"));
        field("usernameEdit")->setText(QStringLiteral("ana"));
        field("passwordEdit")->setText(QStringLiteral("1234"));
        field("passwordRepeatEdit")->setText(QStringLiteral("1234"));
        // Enter in the last field submits the form like the button does.
        QTest::keyClick(field("passwordRepeatEdit"), Qt::Key_Return);
        // No background work may start when a field is refused, so the page is not busy even right
        // after the key.
        QVERIFY(!reg->busy());
        QVERIFY(runTask(f.auth->companies()).isEmpty());
    }

    void aFailedRegistrationKeepsThePageOpen()
    {
        Fixture f;
        f.open();
        f.screen->openRegistration();
        RegisterScreen* reg = f.screen->registerScreen();
        child<QLineEdit>(reg, "companyNameEdit")->setText(QStringLiteral("Bodega Sol"));
        child<QLineEdit>(reg, "adminNameEdit")->setText(QStringLiteral("Ana"));
        child<QLineEdit>(reg, "usernameEdit")->setText(QStringLiteral("ana"));
        child<QLineEdit>(reg, "passwordEdit")->setText(QStringLiteral("1234"));
        child<QLineEdit>(reg, "passwordRepeatEdit")->setText(QStringLiteral("1234"));
        // Dropping this table after the page has opened makes the registration fail in the
        // database, with every field valid.
        auto work = [](SqlExecutor& ex) { ex.exec(QStringLiteral("DROP TABLE branches")); };
        runTask(testDatabase().run(std::move(work)));
        QTest::mouseClick(child<QPushButton>(reg, "createCompanyButton"), Qt::LeftButton);
        QTRY_VERIFY(!reg->busy());
        QVERIFY(snackText(f.screen.get()).startsWith(QStringLiteral("No se pudo registrar: ")));
        // The same page object must still be there, so nothing typed is lost and the user can try
        // again.
        QCOMPARE(f.screen->registerScreen(), reg);
        QCOMPARE(child<QLineEdit>(reg, "companyNameEdit")->text(), QStringLiteral("Bodega Sol"));
        // Nothing half written.
        QVERIFY(runTask(f.auth->companies()).isEmpty());

        // Back closes the page without registering and reloads the companies.
        QTest::mouseClick(child<QToolButton>(reg, "backButton"), Qt::LeftButton);
        QTRY_VERIFY(!f.screen->registerScreen());
        // The failed registration left no company, so the reloaded screen shows the welcome and
        // not the form.
        QTRY_COMPARE(f.screen->content(), LoginScreen::Content::Welcome);
    }

    void theGateSwitchesBetweenLoginAndShell()
    {
        // Declared from the database up to the gate, so the gate is destroyed before the objects
        // it was given, and the database last.
        OpenDatabase db;
        seedCompany(QStringLiteral("Bodega Sol"), QStringLiteral("admin"), QStringLiteral("clave123"));
        AuthProvider auth{testDatabase()};
        CartProvider cart;
        SyncProvider sync{testDatabase()};
        InvoiceQueueProvider queue(fs());
        AuthGate gate(auth, cart, sync, queue, fs());
        gate.resize(1000, 700);
        static_cast<QWidget&>(gate).show();
        QTRY_COMPARE(gate.page(), AuthGate::Page::Login);
        auto* screen = gate.findChild<LoginScreen*>();
        // The gate reaches its login page before the companies are loaded, so the form needs a
        // wait of its own before typing.
        QTRY_COMPARE(screen->content(), LoginScreen::Content::Form);
        QTest::keyClicks(child<QLineEdit>(screen, "usernameEdit"), QStringLiteral("admin"));
        QTest::keyClicks(child<QLineEdit>(screen, "passwordEdit"), QStringLiteral("clave123"));
        QTest::keyClick(child<QLineEdit>(screen, "passwordEdit"), Qt::Key_Return);
        QTRY_COMPARE(gate.page(), AuthGate::Page::Shell);
        // Signing in through the gate must also leave a branch chosen.
        QVERIFY(auth.branch());

        runTask(auth.logout());
        QTRY_COMPARE(gate.page(), AuthGate::Page::Login);
        // The screen is searched for again after the logout instead of reusing the earlier
        // pointer, which may no longer be valid.
        auto* fresh = gate.findChild<LoginScreen*>();
        QTRY_COMPARE(fresh->content(), LoginScreen::Content::Form);
        // The next user must not find the name of the previous one in the form.
        QCOMPARE(child<QLineEdit>(fresh, "usernameEdit")->text(), QString());
    }
};

// QTEST_MAIN supplies main() with the application object that widgets need. The .moc include after
// it is required because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestLoginScreen)
#include "test_login_screen.moc"
