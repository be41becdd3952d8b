#include "data/app_database.h"
#include "support/legacy_database.h"
#include "support/test_env.h"
#include "ui/root/auth_gate.h"
#include "ui/root/kalmora_root.h"
#include "ui/root/message_page.h"
#include "ui/root/startup.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QtTest>
#include <memory>

namespace {

// A stand-in for the host's window: hidden until the first frame.
struct HostWindow {
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    bool shown = false;
    std::optional<AuthGate::Page> pageAtFirstFrame;

    void start()
    {
        window->resize(1280, 720);
        Startup::begin(window.get(), [this] {
            if (auto* gate = window->findChild<AuthGate*>())
                pageAtFirstFrame = gate->page();
            window->show();
            shown = true;
        });
        QVERIFY(!window->isVisible()); // nothing before the database is open
    }
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void newerDatabaseShowsOnlyTheMessage()
    {
        TempDataFolder folder;
        const QString file = folder.file("kalmora.db");
        {
            LegacyDatabase newer(file, 7);
            newer.exec("PRAGMA user_version = 9");
        }
        const QByteArray bytes = DatabaseFile::hash(file);

        HostWindow host;
        host.start();
        QTRY_VERIFY(host.shown);

        auto* page = qobject_cast<MessagePage*>(host.window->centralWidget());
        QVERIFY(page);
        QCOMPARE(page->findChild<QLabel*>("messageText")->text(),
                 QStringLiteral("Esta base de datos fue creada por una versión más nueva de Kalmora. "
                                "Actualice el programa."));
        QVERIFY(!host.window->findChild<KalmoraRoot*>());
        QVERIFY(!host.window->findChild<AuthGate*>());
        QVERIFY(!AppDatabase::instance().isOpen());
        QCOMPARE(DatabaseFile::hash(file), bytes);
        QVERIFY(!QFile::exists(folder.file("backups")));

        // The page wears the theme: page colour and Roboto.
        const QImage shot = host.window->grab().toImage();
        QCOMPARE(shot.pixelColor(5, 5), Theme::page);
        QCOMPARE(page->findChild<QLabel*>("messageText")->font().family(), QStringLiteral("Roboto"));
    }

    void firstStartCreatesTheDatabaseThenShowsTheRoot()
    {
        TempDataFolder folder;
        HostWindow host;
        host.start();
        QTRY_VERIFY(host.shown);

        QVERIFY(AppDatabase::instance().isOpen());
        const QString file = folder.file("kalmora.db");
        QVERIFY(QFile::exists(file));
        QVERIFY(!QFile::exists(folder.file("backups")));
        auto version = [](SqlExecutor& ex) { return ex.scalar(QStringLiteral("PRAGMA user_version")).toInt(); };
        QCOMPARE(runTask(AppDatabase::instance().run(version)), 8);

        auto* root = qobject_cast<KalmoraRoot*>(host.window->centralWidget());
        QVERIFY(root);
        QCOMPARE(KalmoraRoot::current(), root);
        QVERIFY(!host.window->findChild<MessagePage*>());
        auto* gate = root->findChild<AuthGate*>("authGate");
        QVERIFY(gate);
        // The first frame shows the waiting page while the session is restored.
        QCOMPARE(host.pageAtFirstFrame, std::optional(AuthGate::Page::Waiting));
        QCOMPARE(root->findChildren<AuthGate*>().size(), 1);
        // Nobody has signed in on a new database: the login screen follows.
        QTRY_COMPARE(gate->page(), AuthGate::Page::Login);

        host.window.reset();
        QCOMPARE(KalmoraRoot::current(), nullptr);
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
