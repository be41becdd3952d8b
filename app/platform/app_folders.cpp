/*
 * Resolves the program's folders afresh on each call; asking for the data folder also creates it
 * or tightens its mode.
 */
#include "platform/app_folders.h"

#include "platform/file_system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString AppFolders::dataFolder()
{
    QString folder = qEnvironmentVariable("KALMORA_DATA_DIR");
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/kalmora");
    }
    // A relative KALMORA_DATA_DIR is resolved against the working directory; the path is returned
    // even when creating or tightening fails.
    folder = QDir(folder).absolutePath();
    if (!QFileInfo(folder).isDir())
        FileSystem::createPrivateFolder(folder);
    else
        FileSystem::makePrivateFolder(folder); // made by an earlier build, readable by all
    return folder;
}

QString AppFolders::executableFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString AppFolders::tempFolder()
{
    return QDir::tempPath();
}
