#pragma once

#include <QString>
#include <memory>

class QLockFile;

// The lock that keeps a second copy of the program off a data folder: the
// file "kalmora.lock" in it, held while the database is open. A lock left by
// a process that is gone (a crash, a power cut) is taken over.
class InstanceLock {
public:
    enum class Result {
        Acquired,     // nobody held it: the last run ended cleanly
        TookOver,     // a run that did not end cleanly left it behind
        HeldElsewhere, // another running copy holds it
        Failed,       // the lock file cannot be written (permissions, full disk)
    };

    explicit InstanceLock(const QString& folder);
    ~InstanceLock();

    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result acquire();
    void release();
    QString filePath() const { return m_path; }

    static QString fileName() { return QStringLiteral("kalmora.lock"); }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
