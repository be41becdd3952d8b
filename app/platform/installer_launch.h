#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// What installing an update means on this system: which release of the
// update feed applies, where the downloaded installer is written and how it
// is started once the user agrees.
//
// Windows: the feed's "windows" release, "Kalmora_Update.exe" in the
// temporary folder, started with its four silent switches (the installer
// closes and restarts the program itself).
// Linux: the feed's "linux" release, "Kalmora_Update.deb" in the temporary
// folder, installed through the system's graphical privilege prompt
// (pkexec apt-get install), after which the program is started again.
class InstallerLaunch {
public:
    // The feed member of this system's release ("windows" or "linux").
    static QString feedMember();
    // The full path the installer is downloaded to.
    static QString installerPath();

    struct Command {
        QString program;
        QStringList arguments;
    };
    // The detached command that installs the file and restarts the program.
    static Command commandFor(const QString& installerPath);

    // Starts the command detached; false when it could not be started.
    static bool start(const QString& installerPath);

    // Tests observe what would be started instead of starting it: while a
    // starter is set, start() hands it the command and returns its answer.
    using Starter = std::function<bool(const Command&)>;
    static void setStarterForTests(Starter starter);
};
