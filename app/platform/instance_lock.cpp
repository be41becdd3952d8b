#include "platform/instance_lock.h"

#include "platform/file_system.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

InstanceLock::InstanceLock(const QString& folder)
    : m_path(QDir(folder).filePath(fileName())), m_lock(std::make_unique<QLockFile>(m_path))
{
    // A live holder is never taken for stale however long it has run: only
    // a lock whose process is gone (or is another program) is.
    m_lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock()
{
    release();
}

InstanceLock::Result InstanceLock::acquire()
{
    if (m_lock->isLocked())
        return Result::Acquired;
    const bool leftBehind = QFileInfo::exists(m_path);
    if (m_lock->tryLock(0)) {
        FileSystem::makePrivate(m_path);
        return leftBehind ? Result::TookOver : Result::Acquired;
    }
    if (m_lock->error() == QLockFile::LockFailedError)
        return Result::HeldElsewhere;
    return Result::Failed;
}

void InstanceLock::release()
{
    if (m_lock && m_lock->isLocked())
        m_lock->unlock();
}
