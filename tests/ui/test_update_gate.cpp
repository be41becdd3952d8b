// The update gate as a user meets it: nothing while there is no update, the
// question once a signed build is ready, and what each answer does.

#include "platform/installer_launch.h"
#include "services/update/update_check.h"
#include "support/fake_update_server.h"
#include "support/test_env.h"
#include "ui/root/update_gate.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

const std::string feedPath = "/update/latest.json";
const std::string installerPath = "/files/Kalmora_Update.deb";

// Finds the question by its object name, shown or not, and gives null when there is none. A closed
// dialog is still found until it is deleted, so the tests poll for its going.
QDialog* openDialog(QWidget& gate)
{
    return gate.findChild<QDialog*>(QStringLiteral("confirmDialog"));
}

} // namespace

class TestUpdateGate : public QObject {
    Q_OBJECT

    QTemporaryDir m_temp;
    // Shared by all the tests: a feed stays up until the next announce, so each test announces its
    // own build first.
    FakeUpdateServer m_server;
    TestSigningKey m_key;
    QByteArray m_installer = QByteArray(1'000'000, 'k');
    // Commands the gate asked to start; they are recorded here and not run.
    std::vector<InstallerLaunch::Command> m_started;

    UpdateSettings settings() const
    {
        UpdateSettings s;
        s.baseUrl = m_server.baseUrl();
        s.publisherKey = m_key.publicKeyHex();
        // Must match the member name that announce writes into the feed.
        s.feedMember = QStringLiteral("linux");
        s.installerPath = m_temp.filePath(QStringLiteral("Kalmora_Update.deb"));
        return s;
    }

    // The build is pasted in as it is, so it must be a valid JSON number: "18" gives
    // {"linux":{"build":18, ...}}. The version text is 1.1.0 whatever the build.
    void announce(const QByteArray& build)
    {
        m_server.put(feedPath, "{\"linux\":{\"build\":" + build + ",\"version\":\"1.1.0\",\"url\":\"/files/Kalmora_Update.deb\"}}");
    }

private slots:
    void initTestCase()
    {
        m_server.put(installerPath, m_installer);
        // The signature sits beside the installer under the same path plus ".sig", made with the
        // key whose public half settings() hands over.
        m_server.put(installerPath + ".sig", m_key.sign(m_installer));
        InstallerLaunch::setStarterForTests([this](const InstallerLaunch::Command& command) {
            m_started.push_back(command);
            return true;
        });
    }

    void init()
    {
        m_started.clear();
    }

    void showingTheGateChecksOnceFromTheDeploymentSettings()
    {
        announce("18");
        // The settings must be in the environment before the gate is shown, because this test
        // never calls checkForUpdate itself. TMPDIR makes the download land in the test's own
        // directory, where it is looked for below.
        qputenv("KALMORA_UPDATE_URL", m_server.baseUrl().toUtf8());
        qputenv("KALMORA_UPDATE_PUBLISHER_KEY", m_key.publicKeyHex().toUtf8());
        qputenv("TMPDIR", m_temp.path().toUtf8());
        UpdateGate gate(new QLabel(QStringLiteral("auth gate")));
        gate.resize(800, 600);
        gate.show();
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(gate), 10000);
        QDialog* dialog = openDialog(gate);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(),
                 QStringLiteral("Actualización disponible"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(),
                 QStringLiteral("Hay una versión nueva de Kalmora (1.1.0). Reinicia para actualizar; tus datos no se borran."));
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), QStringLiteral("Más tarde"));
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->text(),
                 QStringLiteral("Reiniciar y actualizar"));
        // The installer is already on disk while the question is still open: the download comes
        // before the asking.
        QVERIFY(QFile::exists(m_temp.filePath(QStringLiteral("Kalmora_Update.deb"))));
        dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        QTRY_VERIFY(!openDialog(gate));
        QVERIFY(m_started.empty());
        // Removed again, so the gates shown by the later tests do not find them and work from
        // settings() instead.
        qunsetenv("KALMORA_UPDATE_URL");
        qunsetenv("KALMORA_UPDATE_PUBLISHER_KEY");
    }

    void noNewerBuildShowsNothing()
    {
        // Build 17 must bring no question and build 18 must bring one, so the tests expect the
        // running build to be exactly 17. Both numbers have to move when it does.
        announce("17");
        UpdateGate gate(new QLabel(QStringLiteral("auth gate")));
        gate.show();
        // The task runs to its end here, so a dialog that was going to open would have done so
        // before the check.
        runTask(gate.checkForUpdate(settings()));
        QVERIFY(!openDialog(gate));
        QVERIFY(gate.isVisible());
        QVERIFY(m_started.empty());
    }

    void laterKeepsRunningAndTheNextStartAsksAgain()
    {
        announce("18");
        // Each pass builds a new gate, as a new start of the program would. The second pass finds
        // the installer left by the first and must still ask.
        for (int start = 0; start < 2; ++start) {
            UpdateGate gate(new QLabel(QStringLiteral("auth gate")));
            gate.show();
            auto task = gate.checkForUpdate(settings());
            QTRY_VERIFY_WITH_TIMEOUT(openDialog(gate), 10000);
            openDialog(gate)->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
            runTask(std::move(task));
            QTRY_VERIFY(!openDialog(gate));
            QVERIFY(gate.isVisible());
        }
        QVERIFY(m_started.empty());
        QVERIFY(QFile::exists(settings().installerPath));
    }

    void restartStartsTheInstallerAndEndsWithZero()
    {
        announce("18");
        UpdateGate gate(new QLabel(QStringLiteral("auth gate")));
        gate.show();
        auto task = gate.checkForUpdate(settings());
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(gate), 10000);
        QPushButton* restart = openDialog(gate)->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        // The click is posted so that it happens inside exec() below. Ending the program has no
        // effect while no event loop is running, so a direct click here could be lost.
        QTimer::singleShot(0, restart, &QPushButton::click);
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); }); // never hang
        QCOMPARE(QCoreApplication::exec(), 0);

        QCOMPARE(m_started.size(), std::size_t(1));
        const InstallerLaunch::Command& command = m_started.front();
        QCOMPARE(command.program, QStringLiteral("/bin/sh"));
        QCOMPARE(command.arguments.value(0), QStringLiteral("-c"));
        QVERIFY(command.arguments.value(1).contains(QStringLiteral("pkexec apt-get install -y \"$1\"")));
        // After "sh -c script" the next argument, index 2, becomes $0. Index 3 is therefore the
        // "$1" that the script installs, and index 4, the running program's path, is $2.
        QCOMPARE(command.arguments.value(3), settings().installerPath);
        QCOMPARE(command.arguments.value(4), QCoreApplication::applicationFilePath());
    }

    void aFailedStartKeepsTheProgramRunning()
    {
        announce("18");
        // Replaces the recording starter for the rest of the run. This test is declared last and
        // Qt Test runs the slots in order, so a test added after it has to set its own starter.
        InstallerLaunch::setStarterForTests([](const InstallerLaunch::Command&) { return false; });
        UpdateGate gate(new QLabel(QStringLiteral("auth gate")));
        gate.show();
        // The event loop ends with 42 once the check is over, unless the gate
        // ended the program first.
        auto runner = [](UpdateGate* g, UpdateSettings s) -> QCoro::Task<void> {
            // The gate and the settings come in as parameters, which the coroutine keeps in its
            // own frame; captures would live in the lambda object instead.
            co_await g->checkForUpdate(std::move(s));
            QCoreApplication::exit(42);
        };
        auto task = runner(&gate, settings());
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(gate), 10000);
        QPushButton* restart = openDialog(gate)->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        QTimer::singleShot(0, restart, &QPushButton::click);
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); });
        // Three outcomes can be told apart: 42 when the check returned, 0 when the gate ended the
        // program, 99 when nothing happened for 20 s.
        QCOMPARE(QCoreApplication::exec(), 42);
        QVERIFY(gate.isVisible());
    }
};

QTEST_MAIN(TestUpdateGate)
#include "test_update_gate.moc"
