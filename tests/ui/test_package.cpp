// The Debian package as a shop installs it: made by CPack from this build,
// checked by lintian, unpacked, and the unpacked program started.

#include "support/legacy_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The exit code starts at -1, so a run that never ended normally cannot be taken for a success.
struct Run {
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end and returns its exit code with both output streams merged in the order
// they arrived. Arguments go as a list without a shell, so paths with spaces need no quoting.
Run run(const QString& program, const QStringList& arguments, int timeoutMs = 240000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    // A program that could not be started also ends up here, because waitForFinished returns false
    // for it as well. The second wait after the kill collects the process before QProcess is
    // destroyed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.output = "did not finish in time";
        return result;
    }
    // A crash has no meaningful exit code, so it is reported as -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAll();
    return result;
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the package built in initTestCase. If that step fails, Qt Test skips the tests that
    // depend on it.
    QString m_deb;

private slots:
    void initTestCase()
    {
        for (const char* tool : {"cpack", "dpkg-deb", "lintian"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing; run scripts/setup").arg(QString::fromLatin1(tool))));
        // The test binary is expected one directory below the build root, where the CPack
        // configuration lies.
        const QString buildDir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
        const Run made = run(QStringLiteral("cpack"),
                             {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                              buildDir + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), m_dir.path()});
        QVERIFY2(made.exitCode == 0, made.output.constData());
        // The pattern also checks the name and the architecture. Requiring exactly one match keeps
        // first() below valid.
        const QStringList debs = QDir(m_dir.path()).entryList({QStringLiteral("kalmora_*_amd64.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        m_deb = m_dir.filePath(debs.first());
    }

    void passesLintianWithoutErrors()
    {
        // Only findings of error level fail the test; lintian's warnings do not.
        const Run checked = run(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"), m_deb});
        QVERIFY2(checked.exitCode == 0, checked.output.constData());
    }

    void declaresWhatTheProgramNeeds()
    {
        const Run info = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_deb, QStringLiteral("Depends")});
        QCOMPARE(info.exitCode, 0);
        // Found from the shared libraries, and the plug-ins loaded at run time.
        for (const char* package : {"libqt6widgets6", "libqt6sql6", "libsodium23", "libzint", "libqt6sql6-sqlite"})
            QVERIFY2(info.output.contains(package), info.output.constData());
    }

    void theUnpackedProgramStarts()
    {
        const QString root = m_dir.filePath(QStringLiteral("root"));
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, root}).exitCode, 0);

        const QFileInfo link(root + QStringLiteral("/usr/bin/kalmora"));
        QVERIFY(link.isSymLink());
        // symLinkTarget gives an absolute path even for a relative link, hence the absolute path
        // on the other side.
        QCOMPARE(link.symLinkTarget(), QFileInfo(root + QStringLiteral("/usr/lib/kalmora/kalmora")).absoluteFilePath());
        QVERIFY(QFile::exists(root + QStringLiteral("/usr/lib/kalmora/data/app.so")));
        QFile desktop(root + QStringLiteral("/usr/share/applications/kalmora.desktop"));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QByteArray entry = desktop.readAll();
        QVERIFY(entry.contains("Exec=kalmora\n"));
        QVERIFY(entry.contains("GenericName=Punto de venta\n"));
        QVERIFY(QFile::exists(root + QStringLiteral("/usr/share/icons/hicolor/scalable/apps/kalmora.svg")));

        // Declared before the process so that it is destroyed after it. The directory is then not
        // removed while the program may still be using it.
        QTemporaryDir data;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program start without a display, and the data directory
        // keeps it away from the data of whoever runs the test.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KALMORA_DATA_DIR"), data.path());
        program.setProcessEnvironment(env);
        program.start(link.absoluteFilePath());
        QVERIFY(program.waitForStarted(10000));
        const QString file = data.filePath(QStringLiteral("kalmora.db"));
        // The file can exist before its schema is written, so the test also waits for a version
        // above zero.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file) && DatabaseFile::userVersion(file) > 0, 20000);
        // Still running after the database is ready means that the start did not end in an early
        // exit.
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished(10000);
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(!errors.contains("Failed") && !errors.contains("Cannot load"), errors.constData());
    }
};

// The test itself shows no widgets, so it needs no display of its own.
QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
