#include "platform/instance_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// What the lock file says, for a person looking at it: the holder's process
// id on the first line, then the program and the computer.
QByteArray holderText()
{
    const QString program = QCoreApplication::instance()
        ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
        : QStringLiteral("kalmora");
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + program.toUtf8() + '\n'
        + QSysInfo::machineHostName().toUtf8() + '\n';
}

#ifdef Q_OS_WIN

std::wstring nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// A range far past the end of any file: reading and writing the content
// (and SQLite's own locks, near 1 GiB) never meet it.
bool lockRange(HANDLE handle)
{
    OVERLAPPED where{};
    where.Offset = 0;
    where.OffsetHigh = 0x7ffffff0;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0;
}

#else

// Whether the descriptor is still the file at path (and not one that a
// releasing holder removed after it was opened here).
bool isFileAt(int fd, const QByteArray& path)
{
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::stat(path.constData(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

#endif

} // namespace

InstanceLock::InstanceLock(const QString& folder) : m_path(QDir(folder).filePath(fileName())) {}

InstanceLock::~InstanceLock()
{
    release();
}

#ifdef Q_OS_WIN

InstanceLock::Result InstanceLock::acquire()
{
    if (m_lockHandle != -1)
        return Result::Acquired;
    HANDLE handle = CreateFileW(nativePath(m_path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Result::Failed;
    const bool leftBehind = GetLastError() == ERROR_ALREADY_EXISTS;
    if (!lockRange(handle)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        return error == ERROR_LOCK_VIOLATION ? Result::HeldElsewhere : Result::Failed;
    }
    const QByteArray text = holderText();
    DWORD written = 0;
    const bool ok = SetEndOfFile(handle) && WriteFile(handle, text.constData(), DWORD(text.size()), &written, nullptr)
        && written == DWORD(text.size());
    if (!ok) {
        CloseHandle(handle);
        if (!leftBehind)
            DeleteFileW(nativePath(m_path).c_str());
        return Result::Failed;
    }
    m_lockHandle = reinterpret_cast<qintptr>(handle);
    return leftBehind ? Result::TookOver : Result::Acquired;
}

InstanceLock::Result InstanceLock::holdFile(const QString& path)
{
    if (m_fileHandle != -1)
        return Result::Acquired;
    HANDLE handle = CreateFileW(nativePath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Result::Failed;
    if (!lockRange(handle)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        return error == ERROR_LOCK_VIOLATION ? Result::HeldElsewhere : Result::Failed;
    }
    m_fileHandle = reinterpret_cast<qintptr>(handle);
    return Result::Acquired;
}

void InstanceLock::release(bool leaveMark)
{
    if (m_fileHandle != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(m_fileHandle));
        m_fileHandle = -1;
    }
    if (m_lockHandle != -1) {
        // Removed while still held, so that nobody takes the file in between.
        if (!leaveMark)
            DeleteFileW(nativePath(m_path).c_str());
        CloseHandle(reinterpret_cast<HANDLE>(m_lockHandle));
        m_lockHandle = -1;
    }
}

#else

InstanceLock::Result InstanceLock::acquire()
{
    if (m_lockHandle != -1)
        return Result::Acquired;
    const QByteArray name = QFile::encodeName(m_path);
    // A holder that releases between the open and the lock below removes
    // the file it held: then the lock is on a removed file, and the open
    // starts again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool leftBehind = false;
        int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno == EEXIST) {
            leftBehind = true;
            fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0 && errno == ENOENT)
                continue;
        }
        if (fd < 0)
            return Result::Failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
        }
        if (!isFileAt(fd, name)) {
            ::close(fd);
            continue;
        }
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        const QByteArray text = holderText();
        const bool written = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.constData(), size_t(text.size()), 0)
            == ssize_t(text.size());
        if (!written) {
            // A full disk: leave no lock file behind that this run made.
            if (!leftBehind)
                ::unlink(name.constData());
            ::close(fd);
            return Result::Failed;
        }
        m_lockHandle = fd;
        return leftBehind ? Result::TookOver : Result::Acquired;
    }
    return Result::Failed;
}

InstanceLock::Result InstanceLock::holdFile(const QString& path)
{
    if (m_fileHandle != -1)
        return Result::Acquired;
    // Read-only is enough for the lock, and the descriptor never writes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Result::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    }
    m_fileHandle = fd;
    return Result::Acquired;
}

void InstanceLock::release(bool leaveMark)
{
    if (m_fileHandle != -1) {
        ::close(int(m_fileHandle));
        m_fileHandle = -1;
    }
    if (m_lockHandle != -1) {
        // Removed while still held, so that nobody takes the file in between;
        // only when it is still the file this lock holds.
        const QByteArray name = QFile::encodeName(m_path);
        if (!leaveMark && isFileAt(int(m_lockHandle), name))
            ::unlink(name.constData());
        ::close(int(m_lockHandle));
        m_lockHandle = -1;
    }
}

#endif
