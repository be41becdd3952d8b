// The kalmora program as a user starts it: the built executable, run
// offscreen, with the application module beside it or without it.

#include "data/app_database.h"
#include "support/legacy_database.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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

    void startsAndCreatesTheDatabase()
    {
        QTemporaryDir data;
        QProcess program;
        program.setProcessEnvironment(environment(data.path()));
        program.start(builtProgram(), {"ñandú"}); // arguments are handed over, never read
        QVERIFY(program.waitForStarted(10000));
        const QString file = data.filePath("kalmora.db");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file) && DatabaseFile::userVersion(file) == AppDatabase::schemaVersion, 20000);
        // Still running: the window is up and waits for the user.
        QTest::qWait(500);
        QCOMPARE(program.state(), QProcess::Running);
        QVERIFY(!QFile::exists(data.filePath("backups")));
        program.kill();
        program.waitForFinished(10000);
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(!errors.contains("Failed"), errors.constData());
    }

    void upgradesAnOldFileAtStart()
    {
        QTemporaryDir data;
        LegacyDatabase(data.filePath("kalmora.db"), 4).close();
        QProcess program;
        program.setProcessEnvironment(environment(data.path()));
        program.start(builtProgram());
        QVERIFY(program.waitForStarted(10000));
        const QString file = data.filePath("kalmora.db");
        QTRY_VERIFY_WITH_TIMEOUT(DatabaseFile::userVersion(file) == AppDatabase::schemaVersion, 20000);
        QCOMPARE(DatabaseFile::userVersion(data.filePath("backups/kalmora_v4.db")), 4);
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished(10000);
    }
};

QTEST_GUILESS_MAIN(TestHost)
#include "test_host.moc"
