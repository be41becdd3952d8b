/*
 * Starts the program in data folders that are new, too new, damaged, foreign, locked, read-only,
 * full or holding an empty file, and checks what the window ends up showing. Startup::begin gets a
 * window and a first-frame callback, and the callback is what shows the window. From then on the
 * central widget tells the outcome: a KalmoraRoot when work can go on, a MessagePage when it
 * cannot. Where existing data is refused, a hash or size of the database file shows that it was
 * left alone. Each folder must be ready, and a database opened to prepare it closed, before the
 * start reads it.
 */
#include "data/app_database.h"
#include "platform/instance_lock.h"
#include "support/legacy_database.h"
#include "support/small_disk.h"
#include "support/test_env.h"
#include "ui/root/auth_gate.h"
#include "ui/root/kalmora_root.h"
#include "ui/root/message_page.h"
#include "ui/root/startup.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QtTest>
#include <memory>

namespace {

// A stand-in for the host's window: hidden until the first frame.
struct HostWindow {
    // Held by pointer so that a test can destroy the window midway and look at what remains, as
    // the first-start test does.
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    bool shown = false;
    // Stays empty when the window holds no AuthGate at the first frame, so a missing gate is told
    // apart from a gate on the wrong page.
    std::optional<AuthGate::Page> pageAtFirstFrame;

    // The callback keeps a pointer to this struct, so a HostWindow must stay where it is until the
    // first frame has come. A failed check in here is recorded but returns from start() only, not
    // from the test that called it.
    void start()
    {
        window->resize(1280, 720);
        Startup::begin(window.get(), [this] {
            // Read before show(): the gate moves on from the waiting page by itself once events
            // run, and a later look could already find the login.
            if (auto* gate = window->findChild<AuthGate*>())
                pageAtFirstFrame = gate->page();
            window->show();
            shown = true;
        });
        // Runs before the event loop has turned, so it also proves that begin() returned without
        // calling the callback.
        QVERIFY(!window->isVisible()); // nothing before the database is open
    }
};

// The database of the run the window began.
AppDatabase& runDatabase(const HostWindow& host)
{
    // The database is looked up by its window, so this needs a host that has started and still
    // owns that window.
    return *Startup::database(host.window.get());
}

// An empty title means that no message page is on view; the tests that wait for a page poll on
// that.
struct Page {
    QString title;
    QString text;
};

// Starts up against the data folder as it is and returns the message page
// shown, checking that nothing else was.
Page startUpToTheMessage()
{
    // The window lives only for this call, so each call is one complete start and the labels'
    // texts are handed back as copies.
    HostWindow host;
    host.start();
    // QVERIFY cannot be used in a function that returns a value. A failure comes back as a title
    // instead, and the caller's comparison of titles then prints it as the reason.
    if (!QTest::qWaitFor([&host] { return host.shown; }, 20000))
        return {QStringLiteral("no first frame"), {}};
    auto* page = qobject_cast<MessagePage*>(host.window->centralWidget());
    // The page alone is not enough: a KalmoraRoot anywhere in the window, or a database left open
    // behind the page, counts as a failure too.
    if (!page || host.window->findChild<KalmoraRoot*>() || runDatabase(host).isOpen())
        return {QStringLiteral("not the message page"), {}};
    return {page->findChild<QLabel*>("messageTitle")->text(), page->findChild<QLabel*>("messageText")->text()};
}

QString logOf(const QString& folder)
{
    // A log that does not exist reads as empty text, so a caller's search in it simply finds
    // nothing.
    QFile log(folder + QStringLiteral("/kalmora.log"));
    log.open(QIODevice::ReadOnly);
    return QString::fromUtf8(log.readAll());
}

// The title shared by the refusals at opening. A second copy of the program and damage found after
// the root is on view have titles of their own.
const QString cannotOpen = QStringLiteral("Kalmora no puede abrir sus datos");

// The text of the page the window shows, once it shows one.
Page shownPage(QMainWindow* window)
{
    // The cast gives null both for a window without a central widget and for one that shows the
    // root, so this can be called at any moment while waiting.
    auto* page = qobject_cast<MessagePage*>(window->centralWidget());
    if (!page)
        return {};
    return {page->findChild<QLabel*>("messageTitle")->text(), page->findChild<QLabel*>("messageText")->text()};
}

// KALMORA_DATA_DIR pointed elsewhere for one test.
struct DataFolderAt {
    // Member initialisers run before the constructor's body, so the old value is read before the
    // new one replaces it. The variable belongs to the whole process, so the start under test has
    // to happen while this object lives.
    QByteArray previous = qgetenv("KALMORA_DATA_DIR");
    explicit DataFolderAt(const QString& folder) { qputenv("KALMORA_DATA_DIR", folder.toUtf8()); }
    ~DataFolderAt() { qputenv("KALMORA_DATA_DIR", previous); }
};

} // namespace

// The folder or disk is declared before the window in each test that has both, so it is destroyed
// after the window and outlives the database in use there.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void newerDatabaseShowsOnlyTheMessage()
    {
        TempDataFolder folder;
        const QString file = folder.file("kalmora.db");
        {
            LegacyDatabase newer(file, 7);
            // One above the current schema is the lowest version that counts as newer, and it
            // stays so when schemaVersion is raised.
            newer.exec(QStringLiteral("PRAGMA user_version = %1").arg(AppDatabase::schemaVersion + 1));
        }
        // Taken after the block above has closed its connection, so the hash covers the finished
        // file and a later difference can only come from the start.
        const QByteArray bytes = DatabaseFile::hash(file);

        HostWindow host;
        host.start();
        QTRY_VERIFY(host.shown);

        auto* page = qobject_cast<MessagePage*>(host.window->centralWidget());
        QVERIFY(page);
        QCOMPARE(page->findChild<QLabel*>("messageTitle")->text(), cannotOpen);
        QCOMPARE(page->findChild<QLabel*>("messageText")->text(),
                 QStringLiteral("La base de datos %1 fue creada por una versión más nueva de Kalmora.\n\n"
                                "Instale la versión más reciente de Kalmora para abrirla. Esta versión no la "
                                "modifica.")
                     .arg(file));
        QVERIFY(!host.window->findChild<KalmoraRoot*>());
        QVERIFY(!host.window->findChild<AuthGate*>());
        QVERIFY(!runDatabase(host).isOpen());
        QCOMPARE(DatabaseFile::hash(file), bytes);
        // The refusal comes before any backup is made, so not even the folder for them appears.
        QVERIFY(!QFile::exists(folder.file("backups")));

        // The page wears the theme: page colour and Roboto.
        const QImage shot = host.window->grab().toImage();
        // A pixel near the corner lies clear of the page's words and shows the bare background.
        QCOMPARE(shot.pixelColor(5, 5), Theme::page);
        QCOMPARE(page->findChild<QLabel*>("messageText")->font().family(), QStringLiteral("Roboto"));
    }

    void firstStartCreatesTheDatabaseThenShowsTheRoot()
    {
        TempDataFolder folder;
        HostWindow host;
        host.start();
        QTRY_VERIFY(host.shown);

        QVERIFY(runDatabase(host).isOpen());
        const QString file = folder.file("kalmora.db");
        QVERIFY(QFile::exists(file));
        // A new database has nothing to copy, so the first start makes no backup folder.
        QVERIFY(!QFile::exists(folder.file("backups")));
        auto version = [](SqlExecutor& ex) { return ex.scalar(QStringLiteral("PRAGMA user_version")).toInt(); };
        QCOMPARE(runTask(runDatabase(host).run(version)), AppDatabase::schemaVersion);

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

        // Destroying the window takes the root with it, and current() must then be null instead of
        // pointing at a deleted widget.
        host.window.reset();
        QCOMPARE(KalmoraRoot::current(), nullptr);
    }

    void secondCopySaysTheProgramIsOpen()
    {
        TempDataFolder folder;
        // The lock is held by the test itself in place of a first copy, and lasts until the test
        // ends, so the start finds the folder taken.
        InstanceLock first(folder.path());
        QCOMPARE(first.acquire(), InstanceLock::Result::Acquired);
        const Page page = startUpToTheMessage();
        QCOMPARE(page.title, QStringLiteral("Kalmora ya está abierto"));
        QCOMPARE(page.text, QStringLiteral("Kalmora ya está abierto en este equipo.\n\n"
                                           "Use la ventana de Kalmora que ya está abierta y cierre esta. Dos "
                                           "copias del programa no pueden trabajar a la vez con los mismos datos "
                                           "(%1).")
                                .arg(folder.path()));
        // The lock is tried before the database is created, so a refused copy leaves no file
        // behind.
        QVERIFY(!QFile::exists(folder.file("kalmora.db")));
    }

    // SQLite's own words ("database disk image is malformed") go to the
    // technical log; the page names the file, the backup and what to do.
    void damagedFileNamesItsBackup()
    {
        TempDataFolder folder;
        const QString file = folder.file("kalmora.db");
        runTask(testDatabase().init());
        // This pref holds the day of the last check; a day long past makes the check due at the
        // next start.
        runTask(testDatabase().setPref(AppDatabase::integrityCheckPref(), QStringLiteral("2001-01-01")));
        // Closed before the damage is done, so no connection can write to the file afterwards and
        // change its hash.
        runTask(testDatabase().close());
        QVERIFY(QDir().mkpath(folder.file("backups")));
        LegacyDatabase(folder.file("backups/kalmora_v7.db"), 7).close();
        // Damage in this table stops the start before the root is built. Damage in products, used
        // further down, lets the sign-in show first.
        DatabaseFile::damageTable(file, QStringLiteral("local_prefs"));
        // The damaged file is the baseline: the start must neither repair it nor make it worse.
        const QByteArray bytes = DatabaseFile::hash(file);

        const Page page = startUpToTheMessage();
        QCOMPARE(page.title, cannotOpen);
        QCOMPARE(page.text,
                 QStringLiteral("La base de datos %1 está dañada.\n\n"
                                "Kalmora no la ha abierto ni ha escrito en ella, para no empeorar el daño. Cierre "
                                "Kalmora, guarde ese archivo en otra carpeta y ponga en su lugar, con el nombre "
                                "kalmora.db, la copia de seguridad más reciente:\n%2\nLo registrado después de "
                                "esa copia no estará en ella.\n\n"
                                "El detalle técnico está en %3.")
                     .arg(file, folder.file("backups/kalmora_v7.db"), folder.file("kalmora.log")));
        QCOMPARE(DatabaseFile::hash(file), bytes);
        QVERIFY(logOf(folder.path()).contains("database disk image is malformed"));
    }

    void fileOfAnotherProgram()
    {
        TempDataFolder folder;
        {
            QFile file(folder.file("kalmora.db"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // These bytes are not the header of an SQLite file, so the file cannot pass for a
            // database, not even a damaged one.
            file.write("PK\x03\x04 una hoja de cálculo");
        }
        const Page page = startUpToTheMessage();
        QCOMPARE(page.title, cannotOpen);
        QCOMPARE(page.text,
                 QStringLiteral("El archivo %1 no es una base de datos de Kalmora.\n\n"
                                "Kalmora no lo ha abierto ni modificado. Si es un archivo de otro programa, muévalo "
                                "a otra carpeta y vuelva a abrir Kalmora, que creará una base de datos nueva. Si "
                                "era la base de datos de Kalmora: No hay copias de seguridad en %2: no borre el "
                                "archivo y pida ayuda a su soporte técnico.\n\n"
                                "El detalle técnico está en %3.")
                     .arg(folder.file("kalmora.db"), folder.file("backups"), folder.file("kalmora.log")));
    }

    // A data folder on a read-only disk: at the first start and with a file
    // already there. (As root, permissions do not stop writing: a read-only
    // tmpfs stands for the folder without permission.)
    void folderWithoutPermission()
    {
        SmallDisk disk(1024);
        QVERIFY2(disk.mounted(), qPrintable(disk.reason()));
        const QString empty = disk.file("vacia");
        const QString withFile = disk.file("con_archivo");
        QVERIFY(QDir().mkpath(empty));
        // Both folders and the database are made while the disk still takes writes; after the
        // remount nothing could be prepared.
        QVERIFY(QDir().mkpath(withFile));
        {
            TempDataFolder made;
            runTask(testDatabase().initAt(withFile));
            runTask(testDatabase().close());
        }
        const QByteArray bytes = DatabaseFile::hash(withFile + "/kalmora.db");
        QVERIFY(disk.remountReadOnly());
        for (const QString& folder : {empty, withFile}) {
            // Built anew on each turn, so the variable is put back before the next folder is set.
            DataFolderAt at(folder);
            const Page page = startUpToTheMessage();
            QCOMPARE(page.title, cannotOpen);
            QCOMPARE(page.text,
                     QStringLiteral("Kalmora no tiene permiso para escribir en la carpeta %1.\n\n"
                                    "Pida a quien administra este equipo que le dé permiso de escritura en esa "
                                    "carpeta y en sus archivos (o que la saque de un disco de solo lectura), y "
                                    "vuelva a abrir Kalmora.")
                         .arg(folder));
        }
        QVERIFY(!QFile::exists(empty + "/kalmora.db"));
        QCOMPARE(DatabaseFile::hash(withFile + "/kalmora.db"), bytes);
    }

    void fullDiskAtTheFirstStart()
    {
        SmallDisk disk(2048);
        QVERIFY2(disk.mounted(), qPrintable(disk.reason()));
        const QString folder = disk.file("datos");
        QVERIFY(QDir().mkpath(folder));
        // Filled only after the folder exists, since a full disk might refuse to make it.
        QVERIFY(disk.fill());
        DataFolderAt at(folder);
        const Page page = startUpToTheMessage();
        QCOMPARE(page.title, cannotOpen);
        QCOMPARE(page.text,
                 QStringLiteral("No queda espacio libre en el disco donde está %1.\n\n"
                                "Libere espacio en ese disco (borre o mueva archivos que ya no necesite y vacíe la "
                                "papelera) y vuelva a abrir Kalmora. Sus datos no se han modificado.")
                     .arg(folder));
        // No empty database, lock or log is left behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    // Damage written into the file while the program runs (a failing disk)
    // is found by the day's check at a quiet moment: the damaged file's page
    // takes the place of the screens, and nothing more is written.
    void damageWhileRunningIsFoundByTheDaysCheck()
    {
        // Static, so it must be set before the start and put back at the end for the tests that
        // follow. The short times let the check come within the wait below.
        AppDatabase::setIntegrityTiming(std::chrono::milliseconds(20), std::chrono::milliseconds(0));
        TempDataFolder folder;
        const QString file = folder.file("kalmora.db");
        HostWindow host;
        host.start();
        QTRY_VERIFY(host.shown);
        QTRY_VERIFY(host.window->findChild<KalmoraRoot*>());

        // The checkpoint moves what is still in the write-ahead log into kalmora.db and empties
        // the log. Without it the table's pages might be missing from the file about to be
        // damaged, or be read from the log, and the damage would go unnoticed.
        auto fold = [](SqlExecutor& ex) { ex.select(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); };
        runTask(runDatabase(host).run(fold));
        DatabaseFile::damageTable(file, QStringLiteral("sale_items"));
        // The next day comes.
        runTask(runDatabase(host).setPref(AppDatabase::integrityCheckPref(), QStringLiteral("2001-01-01")));

        // The title stays empty as long as the root is the central widget, so this waits for the
        // message page to replace it.
        QTRY_VERIFY_WITH_TIMEOUT(!shownPage(host.window.get()).title.isEmpty(), 20000);
        const Page page = shownPage(host.window.get());
        QCOMPARE(page.title, QStringLiteral("Kalmora no puede seguir con sus datos"));
        QVERIFY2(page.text.startsWith(QStringLiteral("La base de datos %1 está dañada.\n\nKalmora lo ha notado "
                                                     "mientras trabajaba y ha dejado de escribir en ella")
                                          .arg(file)),
                 qPrintable(page.text));
        QVERIFY2(page.text.contains(QStringLiteral("No hay copias de seguridad en %1").arg(folder.file("backups"))),
                 qPrintable(page.text));
        QTRY_VERIFY(!host.window->findChild<KalmoraRoot*>());
        QVERIFY(logOf(folder.path()).contains("quick_check"));
        // Taken only now: the fold, the damage and the changed pref all wrote to the file on
        // purpose. From here on a write must throw and leave the bytes as they are.
        const QByteArray bytes = DatabaseFile::hash(file);
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(runDatabase(host).setPref(QStringLiteral("a"), "b")));
        QCOMPARE(DatabaseFile::hash(file), bytes);
        AppDatabase::setIntegrityTiming(std::chrono::minutes(10), std::chrono::minutes(2));
    }

    // The first start of the day: the sign-in shows at once with the day's
    // check running beside it, its progress in the status bar; a sound file
    // gets the day recorded and the bar goes, a damaged one is refused with
    // the page of the opening and nothing written to it.
    void daysCheckRunsWhileTheSignInShows()
    {
        for (const bool damaged : {false, true}) {
            TempDataFolder folder;
            const QString file = folder.file("kalmora.db");
            runTask(testDatabase().init());
            runTask(testDatabase().setPref(AppDatabase::integrityCheckPref(), QStringLiteral("2001-01-01")));
            runTask(testDatabase().close());
            // The opening does not trip over damage in products, so the root still shows and the
            // check running beside it has to find the damage.
            if (damaged)
                DatabaseFile::damageTable(file, QStringLiteral("products"));
            // Compared only in the damaged case, because a sound file gets the day written into
            // it.
            const QByteArray bytes = DatabaseFile::hash(file);

            QMainWindow window;
            window.resize(1280, 720);
            bool rootAtFirstFrame = false;
            // Stays -1 when there is no bar at the first frame. A value from 0 to 99 proves that
            // the check was under way and not yet finished.
            int barAtFirstFrame = -1;
            Startup::begin(&window, [&] {
                rootAtFirstFrame = window.findChild<KalmoraRoot*>() != nullptr;
                if (auto* bar = window.findChild<QProgressBar*>("startupCheckProgress"))
                    barAtFirstFrame = bar->value();
                window.show();
            });
            QTRY_VERIFY(window.isVisible());
            QVERIFY(rootAtFirstFrame);
            QVERIFY(barAtFirstFrame >= 0 && barAtFirstFrame < 100);
            // The check has to be over before its results are looked at: the bar gone, then the
            // day recorded or the page shown.
            QTRY_VERIFY(!Startup::database(&window)->startupCheckDue());
            QTRY_VERIFY(!window.findChild<QProgressBar*>("startupCheckProgress"));
            if (!damaged) {
                QVERIFY(window.findChild<KalmoraRoot*>());
                QCOMPARE(runTask(Startup::database(&window)->getPref(AppDatabase::integrityCheckPref())),
                         std::optional<QString>(QDate::currentDate().toString(Qt::ISODate)));
            } else {
                QTRY_VERIFY(!shownPage(&window).title.isEmpty());
                const Page page = shownPage(&window);
                QCOMPARE(page.title, QStringLiteral("Kalmora no puede seguir con sus datos"));
                QVERIFY2(page.text.startsWith(QStringLiteral("La base de datos %1 está dañada.\n\nKalmora no la ha "
                                                             "abierto ni ha escrito en ella")
                                                  .arg(file)),
                         qPrintable(page.text));
                QTRY_VERIFY(!window.findChild<KalmoraRoot*>());
                QCOMPARE(DatabaseFile::hash(file), bytes);
            }
            // The damage handler is emptied before closing, so nothing reaches the window while it
            // is being taken down. The close is waited for, so the file is free before its folder
            // goes and the next turn starts.
            Startup::database(&window)->onDamage({});
            runTask(Startup::database(&window)->close());
        }
    }

    // A 0-byte kalmora.db beside a backup: the page names the backup and
    // what to do; no new, empty shop is started.
    void emptyFileBesideABackupShowsWhatToDo()
    {
        TempDataFolder folder;
        QVERIFY(QDir().mkpath(folder.file("backups")));
        LegacyDatabase(folder.file("backups/kalmora_v7.db"), 7).close();
        // The temporary QFile creates the file and closes it at the end of the statement, which
        // leaves it at 0 bytes.
        QFile(folder.file("kalmora.db")).open(QIODevice::WriteOnly);
        const Page page = startUpToTheMessage();
        QCOMPARE(page.title, cannotOpen);
        // The backup's path stands in the text twice, and the one second argument fills both
        // places.
        QCOMPARE(page.text,
                 QStringLiteral("La base de datos %1 está vacía (0 bytes), pero junto a ella hay datos de Kalmora:\n"
                                "- la copia de seguridad %2\n\n"
                                "Kalmora no ha creado una base de datos nueva ni ha tocado esos archivos. Para seguir "
                                "con la copia de seguridad: cierre Kalmora, guarde kalmora.db en otra carpeta y ponga "
                                "en su lugar, con el nombre kalmora.db, la copia %2. Lo registrado después de esa "
                                "copia no estará en ella.\n\n"
                                "Si quiere empezar de cero con una base de datos vacía, mueva a otra carpeta "
                                "kalmora.db y vuelva a abrir Kalmora.\n\n"
                                "El detalle técnico está en %3.")
                     .arg(folder.file("kalmora.db"), folder.file("backups/kalmora_v7.db"),
                          folder.file("kalmora.log")));
        // Still 0 bytes: the start did not turn the empty file into a new database.
        QCOMPARE(QFileInfo(folder.file("kalmora.db")).size(), 0);
    }
};

// Builds the application object that the widgets need, then runs the private slots in the order
// they are declared.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
