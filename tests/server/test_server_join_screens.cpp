// The join as a shop owner does it, against the real server: "Agregar
// equipo" on the first computer's sync tab, the code typed on the second
// computer's welcome page, the login with the company that came, and the
// first computer revoking the second from "Equipos".

#include "server_fixture.h"
#include "server_schema.h"

#include "data/app_database.h"
#include "services/sync/sync_service.h"
#include "state/auth_provider.h"
#include "state/sync_provider.h"
#include "support/test_env.h"
#include "ui/auth/join_screen.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/register_screen.h"
#include "ui/root/kalmora_app.h"
#include "ui/settings/devices_card.h"
#include "ui/settings/sync_tab.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Drives the real screens with simulated clicks and keys against a server process started on a
// temporary Postgres database. Both computers live in this one process: each is a temporary
// folder, and the shared test database is closed and reopened on whichever folder is in use.
// Providers and screens are therefore built inside blocks that end before the next switch. State
// passes from one computer to the other through the server, except the join code and the company,
// which the test carries in local variables. The server and its database are shared by both tests.
const QByteArray secret = "screens-test-enrolment-secret";

// Closes the shared database before moving the data directory and opening it in the folder.
// Calling it again with an earlier folder brings that computer's data back, which is how the first
// computer returns to do the revoking.
void useComputer(const QTemporaryDir& folder)
{
    runTask(testDatabase().close());
    qputenv("KALMORA_DATA_DIR", folder.path().toUtf8());
    runTask(testDatabase().initAt(folder.path()));
}

// Searches all descendants by object name and type, and gives null when there is no match. Some
// checks rely on that null to prove that a button is absent.
template <typename T = QWidget>
T* child(QWidget* parent, const QString& name)
{
    return parent->findChild<T*>(name);
}

// The first computer signed in as its administrator, with its sync tab.
struct FirstComputer {
    // Declared before the tab, which is built on a reference to it: members are destroyed in
    // reverse order, so the tab goes first.
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<SyncTab> tab;
    DevicesCard* card = nullptr;

    // Needs the company to be in the database that is open now, so useComputer must have run for
    // the first computer's folder. The login waits until the provider has finished loading.
    explicit FirstComputer(const Company& company)
    {
        auth = std::make_unique<AuthProvider>(testDatabase());
        QTRY_VERIFY(!auth->loading());
        QVERIFY(runTask(auth->login(company, "duena", "clave-1234")));
        SyncProvider* sync = new SyncProvider(testDatabase(), auth.get());
        tab = std::make_unique<SyncTab>(*auth, *sync);
        tab->resize(800, 700);
        tab->show();
        card = child<DevicesCard>(tab.get(), "devicesCard");
        QVERIFY(card);
    }
};

} // namespace

class TestServerJoinScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPostgres> m_db;
    std::unique_ptr<ServerProcess> m_server;
    QTemporaryDir m_dir;

private slots:
    // The same secret reaches the server through a file and the app through the environment. The
    // file is closed before the server starts, so its content is flushed by then, and the sync URL
    // can only be set once the server is running.
    void initTestCase()
    {
        KalmoraApp::configure();
        try {
            m_db = std::make_unique<TempPostgres>();
            const QString file = m_dir.filePath("secret");
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(secret);
            f.close();
            m_server = std::make_unique<ServerProcess>(*m_db, QStringList{"--enrol-secret-file", file});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        qputenv("KALMORA_SYNC_URL", m_server->url().toUtf8());
        qputenv("KALMORA_SYNC_ENROL_SECRET", secret);
        // Removes a key inherited from the shell, so the tests begin without one in the
        // environment.
        qunsetenv("KALMORA_SYNC_API_KEY");
    }

    void ownerAddsATillThatJoinsSignsInAndIsRevoked()
    {
        QTemporaryDir first, second;
        useComputer(first);
        Company company;
        {
            AuthProvider auth{testDatabase()};
            QTRY_VERIFY(!auth.loading());
            company = runTask(auth.registerCompany("Bodega Sur", {}, {}, {}, "Rosa", "duena", "clave-1234"));
        }
        SyncService service{testDatabase()};
        // Puts the company on the server before its sync tab is opened. The second computer can
        // only receive the company and its users from there.
        runTask(service.synchronizeCompany(company.id));

        QString code;
        {
            FirstComputer a(company);
            QTRY_COMPARE(a.card->devices().size(), 1);
            QVERIFY(a.card->devices()[0].current);
            QTest::mouseClick(child<QPushButton>(a.card, "addDeviceButton"), Qt::LeftButton);
            QDialog* dialog = nullptr;
            // The macro evaluates its expression again until it holds, so the assignment inside
            // keeps looking for the dialog until it has appeared.
            QTRY_VERIFY((dialog = child<QDialog>(a.tab.get(), "joinCodeDialog")));
            code = child<QLabel>(dialog, "joinCodeText")->text();
            // Two groups of four with a hyphen between them, the shape of ZZZZ-2222: 4 + 1 + 4 =
            // 9.
            QCOMPARE(code.size(), 9);
            QVERIFY(child<QLabel>(dialog, "joinCodeExpiry")->text().contains("15 minutos"));
            QTest::mouseClick(child<QPushButton>(dialog, "joinCodeDone"), Qt::LeftButton);
        }

        useComputer(second);
        {
            AuthProvider auth{testDatabase()};
            QTRY_VERIFY(!auth.loading());
            SyncProvider sync{testDatabase()};
            LoginScreen login(auth, sync);
            login.resize(1000, 700);
            login.show();
            QTRY_COMPARE(login.content(), LoginScreen::Content::Welcome);
            QTest::mouseClick(child<QPushButton>(&login, "joinCompanyButton"), Qt::LeftButton);
            JoinScreen* join = login.joinScreen();
            QVERIFY(join);
            QCOMPARE(child<QLineEdit>(join, "joinServerEdit")->text(), m_server->url());

            // A mistyped code: said so, nothing stored, still the join page.
            QTest::keyClicks(child<QLineEdit>(join, "joinCodeEdit"), "ZZZZ-2222");
            QTest::mouseClick(child<QPushButton>(join, "joinButton"), Qt::LeftButton);
            QTRY_VERIFY(join->errorText().contains("no es válido"));
            QVERIFY(!join->busy());
            QCOMPARE(runTask(auth.companies()).size(), 0);

            // Key clicks add to the text already there, so without this the field would hold the
            // mistyped code as well as the real one.
            child<QLineEdit>(join, "joinCodeEdit")->clear();
            QTest::keyClicks(child<QLineEdit>(join, "joinCodeEdit"), code);
            QTest::mouseClick(child<QPushButton>(join, "joinButton"), Qt::LeftButton);
            QTRY_COMPARE(login.content(), LoginScreen::Content::Form);
            QVERIFY(!login.joinScreen());
            QCOMPARE(login.selectedCompany()->id, company.id);
            // Its users came with it, with their passwords.
            QVERIFY(runTask(auth.login(*login.selectedCompany(), "duena", "clave-1234")));
        }

        useComputer(first);
        {
            FirstComputer a(company);
            QTRY_COMPARE(a.card->devices().size(), 2);
            // Kept as text before the click, because the same id is needed afterwards to check
            // that the button has gone.
            const QString id = QString::number(a.card->devices()[1].id);
            // The first entry, this computer itself, must offer no way to revoke it.
            QVERIFY(!child<QToolButton>(a.card, "deviceRevoke_" + QString::number(a.card->devices()[0].id)));
            QTest::mouseClick(child<QToolButton>(a.card, "deviceRevoke_" + id), Qt::LeftButton);
            QDialog* confirm = nullptr;
            QTRY_VERIFY((confirm = child<QDialog>(a.tab.get(), "confirmDialog")));
            QTest::mouseClick(child<QPushButton>(confirm, "confirmButton"), Qt::LeftButton);
            // Revoking marks the device but leaves it in the list, so the size stays at 2.
            QTRY_VERIFY(a.card->devices().size() == 2 && a.card->devices()[1].revoked);
            QVERIFY(!child<QToolButton>(a.card, "deviceRevoke_" + id));
        }
    }

    // Registers through the form alone, with no explicit synchronisation as in the test above,
    // then looks for the result on both sides: one device row on the server and the receipt series
    // in the local preferences.
    void aCompanyRegisteredOnScreenIsEnrolledAtOnce()
    {
        QTemporaryDir folder;
        useComputer(folder);
        AuthProvider auth{testDatabase()};
        QTRY_VERIFY(!auth.loading());
        SyncProvider sync{testDatabase()};
        LoginScreen login(auth, sync);
        login.resize(1000, 700);
        login.show();
        QTRY_COMPARE(login.content(), LoginScreen::Content::Welcome);
        login.openRegistration();
        RegisterScreen* form = login.registerScreen();
        const QList<QPair<const char*, QString>> fields{{"companyNameEdit", "Minimarket Lupe"},
                                                        {"adminNameEdit", "Lupe"},
                                                        {"usernameEdit", "lupe"},
                                                        {"passwordEdit", "clave-5678"},
                                                        {"passwordRepeatEdit", "clave-5678"}};
        for (const auto& [name, text] : fields)
            QTest::keyClicks(child<QLineEdit>(form, name), text);
        QTest::mouseClick(child<QPushButton>(form, "createCompanyButton"), Qt::LeftButton);
        QTRY_COMPARE(login.content(), LoginScreen::Content::Form);
        const QString id = login.selectedCompany()->id;
        auto conn = m_db->connect();
        // Filtered by company because the other test's devices are in the same table. The query
        // runs again on each try until the row arrives.
        QTRY_COMPARE(conn->exec("SELECT count(*) FROM devices WHERE company_id = $1", {id.toStdString()}).integer(0, 0),
                     1LL);
        // The preference is read once, without retrying, so the background work has to be over
        // first.
        QTRY_VERIFY(!sync.backgroundRunning());
        // A missing preference becomes an empty string, which fails the comparison and shows both
        // values.
        QCOMPARE(runTask(testDatabase().getPref("device_receipt_series_" + id)).value_or(QString()),
                 QStringLiteral("NV01"));
    }

    void cleanupTestCase()
    {
        // Taken down from the user inwards: the local database, then the server, then the Postgres
        // database the server runs on.
        runTask(testDatabase().close());
        m_server.reset();
        m_db.reset();
    }
};

// Creates the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestServerJoinScreens)
#include "test_server_join_screens.moc"
