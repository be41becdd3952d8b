#include "platform/app_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

QString AppFolders::dataFolder()
{
    QString folder = qEnvironmentVariable("KALMORA_DATA_DIR");
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/kalmora");
    }
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

QString AppFolders::executableFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString AppFolders::tempFolder()
{
    return QDir::tempPath();
}
