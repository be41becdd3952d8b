/*
 * Appends time-stamped lines to a size-limited log file and copies each to standard error. write
 * goes to standard error first, so the line is seen there even when the folder or file fails, and
 * it moves a full log aside before appending.
 */
#include "platform/technical_log.h"

#include "core/fire_and_forget.h"
#include "platform/app_folders.h"
#include "platform/file_system.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {
constexpr qint64 maxLogSize = 1024 * 1024;
}

QString TechnicalLog::filePath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("kalmora.log"));
}

bool TechnicalLog::write(const QString& folder, const QString& text)
{
    const QByteArray line = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ')
                             + text + QLatin1Char('\n'))
                                .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);

    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const QString path = filePath(folder);
    // Counts the new line as well: 1,048,000 bytes plus a line of 1,000 exceeds 1,048,576, so the
    // log is moved first. A missing file counts as 0.
    if (QFileInfo(path).size() + line.size() > maxLogSize) {
        const QString older = path + QStringLiteral(".1");
        if (!FileSystem::replaceFile(path, older))
            return false;
    }
    // Created before the open below, which would otherwise create the file with default
    // permissions.
    const bool created = !QFileInfo::exists(path) && FileSystem::createPrivateFile(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool written = file.write(line) == line.size() && file.flush();
    file.close();
    // A full disk: leave no empty log behind.
    if (!written && created && QFileInfo(path).size() == 0)
        QFile::remove(path);
    return written;
}

void TechnicalLog::catchBackgroundFailures()
{
    // The data folder is looked up at each failure, not once here.
    setBackgroundFailureLog([](const QString& text) { TechnicalLog::write(AppFolders::dataFolder(), text); });
}
