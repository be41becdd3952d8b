// The kalmora program as a user starts it: the built executable, run
// offscreen (or on a virtual X display where a window must be closed), with
// the application module beside it or without it, against prepared files.

#include "data/app_database.h"
#include "support/legacy_database.h"
#include "support/needs_facility.h"
#include "support/small_disk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <xcb/xcb.h>

namespace {

QString builtProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/kalmora");
}

QProcessEnvironment environment(const QString& dataFolder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KALMORA_DATA_DIR", dataFolder);
    return env;
}

// The program has opened the database and waits for the user: the day's
// integrity check is recorded last.
bool opened(const QString& folder)
{
    const QString file = folder + QStringLiteral("/kalmora.db");
    if (!QFile::exists(file) || !QFile::exists(folder + QStringLiteral("/kalmora.lock")))
        return false;
    try {
        return DatabaseFile::userVersion(file) == AppDatabase::schemaVersion
            && !DatabaseFile::rows(file, QStringLiteral("SELECT value FROM local_prefs WHERE key = '%1'")
                                             .arg(AppDatabase::integrityCheckPref()))
                    .isEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

// Standard error of a running program, gathered as it comes.
struct Program {
    QProcess process;
    QByteArray errors;

    explicit Program(const QProcessEnvironment& env)
    {
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { errors += process.readAllStandardError(); });
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    void start(const QStringList& arguments = {}) { process.start(builtProgram(), arguments); }
    QString errorText() const { return QString::fromUtf8(errors); }
};

// A virtual X display of its own, to close the real window as a window
// manager does when the user clicks its close button.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        // A display number of its own, away from the low numbers that
        // people and other tools use on a shared machine.
        for (int attempt = 0; attempt < 20 && m_name.isEmpty(); ++attempt) {
            const int number = 400 + int(QRandomGenerator::global()->bounded(500));
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
                || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            m_server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"),
                                                     QStringLiteral("1"), QStringLiteral("-screen"),
                                                     QStringLiteral("0"), QStringLiteral("1366x768x24"),
                                                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_server.waitForStarted(10000))
                return;
            QElapsedTimer timer;
            timer.start();
            while (!m_server.canReadLine() && m_server.state() == QProcess::Running && timer.elapsed() < 15000)
                m_server.waitForReadyRead(500);
            const QByteArray ready = m_server.readLine().trimmed();
            if (ready == QByteArray::number(number))
                m_name = ":" + ready;
            else
                m_server.waitForFinished(5000);
        }
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
    QByteArray name() const { return m_name; }

    // Sends WM_DELETE_WINDOW to the mapped top-level window of that title.
    bool closeWindow(const QByteArray& title, bool send = true) const
    {
        xcb_connection_t* c = xcb_connect(m_name.constData(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return false;
        }
        auto atom = [c](const char* name) {
            xcb_intern_atom_reply_t* reply =
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
            const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            free(reply);
            return a;
        };
        const xcb_atom_t protocols = atom("WM_PROTOCOLS");
        const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        bool sent = false;
        if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr)) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !sent; ++i) {
                xcb_get_window_attributes_reply_t* attributes =
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
                const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                free(attributes);
                xcb_get_property_reply_t* name = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                    nullptr);
                const QByteArray text = name ? QByteArray(static_cast<const char*>(xcb_get_property_value(name)),
                                                          xcb_get_property_value_length(name))
                                             : QByteArray();
                free(name);
                if (!viewable || text != title)
                    continue;
                if (!send) {
                    sent = true;
                    continue;
                }
                xcb_client_message_event_t event{};
                event.response_type = XCB_CLIENT_MESSAGE;
                event.format = 32;
                event.window = children[i];
                event.type = protocols;
                event.data.data32[0] = deleteWindow;
                event.data.data32[1] = XCB_CURRENT_TIME;
                xcb_send_event(c, 0, children[i], XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
                // A round trip: the server has taken the event before this
                // connection goes.
                free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                sent = true;
            }
            free(tree);
        }
        xcb_disconnect(c);
        return sent;
    }

private:
    QProcess m_server;
    QByteArray m_name;
};

// A version 5 file of some tens of megabytes: its backup takes long enough
// to be stopped half-way.
void bigOldFile(const QString& path)
{
    LegacyDatabase legacy(path, 5);
    legacy.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
        "INSERT INTO products (id, company_id, name, description, updated_at) "
        "SELECT 'big' || i, 'c1', 'Producto ' || i, hex(randomblob(400)), 1000 FROM n"));
}

// The files a running process has open.
QStringList openFiles(qint64 pid)
{
    QStringList files;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        files << fd.symLinkTarget();
    return files;
}

// The process id written in a lock file.
qint64 lockHolder(const QString& lockFile)
{
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readLine().trimmed().toLongLong();
}

QStringList temporaries(const QString& folder)
{
    return QDir(folder + QStringLiteral("/backups"))
        .entryList({QStringLiteral(".kalmora_v*")}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestHost : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(builtProgram()), "build the kalmora and app targets first");
    }

    void withoutTheModuleExitsWithOne()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath("kalmora");
        QVERIFY(QFile::copy(builtProgram(), copy));
        QProcess program;
        program.setProcessEnvironment(environment(dir.filePath("data-folder")));
        program.start(copy, {"--some", "argument"});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(program.readAllStandardError().contains("Failed to create view controller."),
                 "the reason goes to standard error");
        QVERIFY(!QFile::exists(dir.filePath("data-folder/kalmora.db")));
    }

    // A first start in a folder that does not exist yet: the folder is made
    // private, and so are the files in it.
    void firstStartMakesPrivateFiles()
    {
        QTemporaryDir parent;
        const QString data = parent.filePath("datos/kalmora");
        Program program(environment(data));
        program.start({"ñandú"}); // arguments are handed over, never read
        QVERIFY(program.process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(opened(data), 20000);
        // Still running: the window is up and waits for the user.
        QCOMPARE(program.process.state(), QProcess::Running);
        QVERIFY(!QFile::exists(data + "/backups"));
        QCOMPARE(DatabaseFile::mode(data), QStringLiteral("700"));
        QCOMPARE(DatabaseFile::mode(parent.filePath("datos")), QStringLiteral("700"));
        for (const char* name : {"kalmora.db", "kalmora.db-wal", "kalmora.db-shm", "kalmora.lock"})
            QCOMPARE(DatabaseFile::mode(data + "/" + name), QStringLiteral("600"));
        QVERIFY2(!program.errors.contains("Failed"), program.errors.constData());
    }

    // Closing the window as a user does ends the program with 0, the
    // database closed (its -wal folded in and removed) and the lock gone.
    void closingTheWindowEndsWithZero()
    {
        VirtualDisplay display;
        if (display.name().isEmpty())
            KALMORA_NEEDS(QStringLiteral("Xvfb cannot be started here, so no window can be closed as a user closes it"));
        QTemporaryDir data;
        QTemporaryDir runtime;
        QProcessEnvironment env = environment(data.path());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("DISPLAY", QString::fromLatin1(display.name()));
        for (int run = 0; run < 2; ++run) {
            Program program(env);
            program.start();
            QVERIFY(program.process.waitForStarted(10000));
            QTRY_VERIFY_WITH_TIMEOUT(opened(data.path()), 20000);
            // The window is up (it shows once the first page is drawn).
            QTRY_VERIFY_WITH_TIMEOUT(display.closeWindow("Kalmora", false), 20000);
            QVERIFY(display.closeWindow("Kalmora"));
            QVERIFY(program.process.waitForFinished(20000));
            QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.process.exitCode(), 0);
            QVERIFY(!QFile::exists(data.filePath("kalmora.lock")));
            QVERIFY(!QFile::exists(data.filePath("kalmora.db-wal")));
            // Nothing about connections still in use or a failure on the way out.
            QVERIFY2(!program.errors.contains("QSql") && !program.errors.contains("Failed"),
                     program.errors.constData());
        }
    }

    // A second start on the same data folder says so and opens nothing; the
    // first goes on. However long the first has run, its lock holds; once it
    // is gone (killed), the next start takes its lock over.
    void secondStartSaysTheProgramIsOpen()
    {
        QTemporaryDir data;
        Program first(environment(data.path()));
        first.start();
        QVERIFY(first.process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(opened(data.path()), 20000);

        const QString lockFile = data.filePath("kalmora.lock");
        for (bool oldLock : {false, true}) {
            if (oldLock) {
                QFile lock(lockFile);
                QVERIFY(lock.open(QIODevice::ReadWrite));
                const QDateTime longAgo = QDateTime::currentDateTime().addDays(-2);
                QVERIFY(lock.setFileTime(longAgo, QFileDevice::FileModificationTime));
            }
            Program second(environment(data.path()));
            second.start();
            QVERIFY(second.process.waitForStarted(10000));
            QTRY_VERIFY_WITH_TIMEOUT(second.errorText().contains("Kalmora ya está abierto en este equipo."), 20000);
            QCOMPARE(second.process.state(), QProcess::Running); // its window shows the message
            // It never opened the database: no descriptor on any of its files.
            const QStringList files = openFiles(second.process.processId());
            QVERIFY(!files.isEmpty());
            for (const QString& f : files)
                QVERIFY2(!f.contains(QStringLiteral("kalmora.db")), qPrintable(f));
            QCOMPARE(lockHolder(lockFile), first.process.processId());
            second.process.kill();
            second.process.waitForFinished(10000);
            QCOMPARE(first.process.state(), QProcess::Running);
            QVERIFY(QFile::exists(lockFile));
        }

        first.process.kill();
        QVERIFY(first.process.waitForFinished(10000));
        QVERIFY(QFile::exists(lockFile)); // left behind by the killed run
        QFile::remove(data.filePath("kalmora.log"));
        Program next(environment(data.path()));
        next.start();
        QVERIFY(next.process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(lockHolder(lockFile) == next.process.processId(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(opened(data.path()) && openFiles(next.process.processId()).contains(data.filePath("kalmora.db")),
                                 20000);
        QVERIFY2(!next.errorText().contains("abierto"), next.errors.constData());
    }

    void upgradesAnOldFileAtStart()
    {
        QTemporaryDir data;
        LegacyDatabase(data.filePath("kalmora.db"), 4).close();
        Program program(environment(data.path()));
        program.start();
        QVERIFY(program.process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(opened(data.path()), 20000);
        QCOMPARE(DatabaseFile::userVersion(data.filePath("backups/kalmora_v4.db")), 4);
        QCOMPARE(DatabaseFile::mode(data.filePath("backups")), QStringLiteral("700"));
        QCOMPARE(DatabaseFile::mode(data.filePath("backups/kalmora_v4.db")), QStringLiteral("600"));
        QCOMPARE(program.process.state(), QProcess::Running);
    }

    // Killed while it copies the file aside: the older backup of that
    // version is still whole, the file is not upgraded, and the next start
    // removes the half-written copy and makes the backup again.
    void killDuringTheBackupKeepsTheOldBackup()
    {
        QTemporaryDir data;
        const QString file = data.filePath("kalmora.db");
        const QString oldBackup = data.filePath("backups/kalmora_v5.db");
        QVERIFY(QDir().mkpath(data.filePath("backups")));
        LegacyDatabase(oldBackup, 5).close();
        const QByteArray oldBytes = DatabaseFile::hash(oldBackup);
        bigOldFile(file);
        const QByteArray fileBytes = DatabaseFile::hash(file);

        {
            Program program(environment(data.path()));
            program.start();
            QVERIFY(program.process.waitForStarted(10000));
            QElapsedTimer timer;
            timer.start();
            while (temporaries(data.path()).isEmpty() && program.process.state() == QProcess::Running
                   && timer.elapsed() < 30000)
                QThread::usleep(200);
            QVERIFY2(!temporaries(data.path()).isEmpty(), "the backup was not caught half-way");
            ::kill(pid_t(program.process.processId()), SIGKILL);
            QVERIFY(program.process.waitForFinished(10000));
        }
        QCOMPARE(DatabaseFile::hash(oldBackup), oldBytes);
        QCOMPARE(DatabaseFile::userVersion(file), 5);

        Program again(environment(data.path()));
        again.start();
        QVERIFY(again.process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(opened(data.path()), 60000);
        QCOMPARE(temporaries(data.path()), QStringList());
        QCOMPARE(DatabaseFile::userVersion(oldBackup), 5);
        QCOMPARE(DatabaseFile::rows(oldBackup, "SELECT count(*) FROM products"), QStringList{"60003"});
        QCOMPARE(DatabaseFile::rows(oldBackup, "PRAGMA quick_check"), QStringList{"ok"});
        QVERIFY(DatabaseFile::hash(file) != fileBytes);
    }

    // On a full disk a first start says so and leaves no empty file; an old
    // file that cannot be backed up is not upgraded.
    void fullDisk()
    {
        SmallDisk disk(2048);
        if (!disk.mounted())
            KALMORA_NEEDS(disk.reason());
        const QString fresh = disk.file("nueva");
        const QString old = disk.file("antigua");
        QVERIFY(QDir().mkpath(fresh));
        QVERIFY(QDir().mkpath(old));
        LegacyDatabase(old + "/kalmora.db", 5).close();
        const QByteArray oldBytes = DatabaseFile::hash(old + "/kalmora.db");
        QVERIFY(disk.fill());

        for (const QString& data : {fresh, old}) {
            Program program(environment(data));
            program.start();
            QVERIFY(program.process.waitForStarted(10000));
            QTRY_VERIFY_WITH_TIMEOUT(program.errorText().contains("No queda espacio libre en el disco"), 20000);
            QCOMPARE(program.process.state(), QProcess::Running);
        }
        QVERIFY(!QFile::exists(fresh + "/kalmora.db"));
        QCOMPARE(DatabaseFile::hash(old + "/kalmora.db"), oldBytes);
        QCOMPARE(DatabaseFile::userVersion(old + "/kalmora.db"), 5);
        QCOMPARE(temporaries(old), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestHost)
#include "test_host.moc"
