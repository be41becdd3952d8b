/*
 * Decides for each system which release name, download path and command an update uses. start()
 * builds the command with commandFor(), then either passes it to a process-wide test starter or
 * launches it as a detached process, which can outlive the program it is about to replace.
 */
#include "platform/installer_launch.h"

#include "platform/app_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace {

InstallerLaunch::Starter& testStarter()
{
    static InstallerLaunch::Starter starter;
    return starter;
}

} // namespace

QString InstallerLaunch::feedMember()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

QString InstallerLaunch::installerPath()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("Kalmora_Update.exe");
#else
    const QString name = QStringLiteral("Kalmora_Update.deb");
#endif
    return QDir(AppFolders::tempFolder()).filePath(name);
}

InstallerLaunch::Command InstallerLaunch::commandFor(const QString& installerPath)
{
#ifdef Q_OS_WIN
    return {installerPath,
            {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/CLOSEAPPLICATIONS"),
             QStringLiteral("/RESTARTAPPLICATIONS")}};
#else
    // The paths travel as positional parameters of the shell, never inside
    // the script text, so no file name can change what runs.
    const QString script = QStringLiteral("pkexec apt-get install -y \"$1\" && exec \"$2\"");
    // With sh -c the argument after the script becomes $0, so kalmora-update is only a name; the
    // installer path is $1 and this program's own path is $2. The && starts the program again only
    // if the install succeeded.
    return {QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), script, QStringLiteral("kalmora-update"), QDir::cleanPath(installerPath),
             QCoreApplication::applicationFilePath()}};
#endif
}

bool InstallerLaunch::start(const QString& installerPath)
{
    const Command command = commandFor(installerPath);
    // An empty function counts as no starter, so setting one brings back real launches.
    if (testStarter())
        return testStarter()(command);
    // True means the process started, not that the installation succeeded.
    return QProcess::startDetached(command.program, command.arguments);
}

void InstallerLaunch::setStarterForTests(Starter starter)
{
    testStarter() = std::move(starter);
}
