/*
 * Wraps file operations whose system calls differ between Windows and Unix, reporting failure
 * through return values except in tightenFolder(). To replace a file durably, a caller runs
 * syncFile() on the new content, then replaceFile(), then syncFolder() on the parent, since the
 * rename is itself a change to the folder. The two create functions set the mode again after
 * creation on Unix, because the umask filters the first one.
 */
#include "platform/file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Below this a database cannot grow by a page and its journal: SQLite then
// reports the full disk as an I/O error of whatever it was doing.
constexpr qint64 nearlyFull = 256 * 1024;
}

bool FileSystem::syncFile(const QString& path)
{
    QFile file(path);
    // ReadWrite keeps the content, which WriteOnly alone would truncate; on Windows the flush also
    // needs a writable handle.
    if (!file.open(QIODevice::ReadWrite))
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

bool FileSystem::syncFolder(const QString& path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return true;
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

bool FileSystem::makePrivate(const QString& path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool FileSystem::makePrivateFolder(const QString& path)
{
#ifdef Q_OS_WIN
    return QFileInfo(path).isDir();
#else
    return ::chmod(QFile::encodeName(path).constData(), S_IRWXU) == 0;
#endif
}

#ifndef Q_OS_WIN
namespace {
// Whether an entry is this user's own file or folder with rights for others.
bool tooOpen(const QByteArray& path, mode_t* type)
{
    struct stat info {};
    // lstat describes a link itself, not its target. On failure or a foreign owner, type keeps the
    // caller's 0, so the entry is neither changed nor entered.
    if (::lstat(path.constData(), &info) != 0 || info.st_uid != ::geteuid())
        return false;
    *type = info.st_mode & S_IFMT;
    // Mode 0644 leaves 0044 under this mask and counts as open; 0600 leaves 0.
    return (info.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

void tightenEntries(const QString& folder, int depth)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        const QByteArray path = QFile::encodeName(entry.absoluteFilePath());
        mode_t type = 0;
        const bool open = tooOpen(path, &type);
        if (type == S_IFDIR) {
            if (open)
                ::chmod(path.constData(), S_IRWXU);
            // Entered even when already private, since files inside may be open. Starting from
            // depth 1, the folder's subfolders are listed at depth 0, and nothing below them is.
            if (depth > 0)
                tightenEntries(entry.absoluteFilePath(), depth - 1);
        } else if (open && type == S_IFREG) {
            ::chmod(path.constData(), S_IRUSR | S_IWUSR);
        }
    }
}
} // namespace
#endif

void FileSystem::tightenFolder(const QString& folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
#else
    mode_t type = 0;
    if (tooOpen(QFile::encodeName(folder), &type) && type == S_IFDIR)
        ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
    tightenEntries(folder, 1);
#endif
}

bool FileSystem::createPrivateFolder(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(absolute).isDir())
        return true;
    // mkdir makes one level, so parents come first: for /a/b/c with only /a present, b is made,
    // then c. The root is its own parent, which ends the recursion.
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute && !QFileInfo(parent).isDir() && !createPrivateFolder(parent))
        return false;
#ifdef Q_OS_WIN
    return QDir().mkdir(absolute) || QFileInfo(absolute).isDir();
#else
    // EEXIST means that something took the name after the check above; a folder there is accepted
    // with its mode unchanged.
    if (::mkdir(QFile::encodeName(absolute).constData(), S_IRWXU) != 0)
        return errno == EEXIST && QFileInfo(absolute).isDir();
    // The mode given to mkdir passes through the umask; this one does not.
    makePrivateFolder(absolute);
    return true;
#endif
}

bool FileSystem::createPrivateFile(const QString& path)
{
#ifdef Q_OS_WIN
    QFile file(path);
    return file.open(QIODevice::NewOnly | QIODevice::WriteOnly);
#else
    // O_EXCL makes the existence check and the creation one step, so two processes cannot both
    // succeed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
    return true;
#endif
}

// Both paths must be on the same file system: neither call here falls back to copying.
bool FileSystem::replaceFile(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
#else
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

qint64 FileSystem::freeBytes(const QString& path)
{
    QString existing = QFileInfo(path).absoluteFilePath();
    // The path may not exist yet, so the nearest existing ancestor stands for its disk.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            break;
        existing = parent;
    }
    QStorageInfo storage(existing);
    if (!storage.isValid())
        return -1;
    return storage.bytesAvailable();
}

bool FileSystem::isDiskFull(const QString& path)
{
    const qint64 free = freeBytes(path);
    // An unknown amount (-1) is not reported as full; 262143 free bytes are, 262144 are not.
    return free >= 0 && free < nearlyFull;
}
