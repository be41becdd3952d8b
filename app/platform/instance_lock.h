#pragma once

#include <QString>

// The lock that keeps a second copy of the program off a data folder: the
// file "kalmora.lock" in it, held while the database is open, and a lock on
// the database file itself, so that a kalmora.db reached through a symbolic
// or hard link from another folder is held as well.
//
// Both are locks of the operating system on an open file (flock, or
// LockFileEx on Windows): they end with the process that holds them, however
// it ends. What a lock file contains (the holder's process id, for people)
// is never read to decide: a file nobody holds is taken over whether it is
// empty, half written or names a process id that now belongs to another
// program.
class InstanceLock {
public:
    enum class Result {
        Acquired,      // nobody held it: the last run ended cleanly
        TookOver,      // a run that did not end cleanly left it behind
        HeldElsewhere, // another running copy holds it
        Failed,        // the lock file cannot be written (permissions, full disk)
    };

    explicit InstanceLock(const QString& folder);
    ~InstanceLock();

    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the folder's lock file; a clean release() removes it again.
    Result acquire();
    // Takes the lock on an existing database file (following links: the
    // lock is on the file they lead to). Acquired or HeldElsewhere; Failed
    // when the file cannot be opened. Released with release().
    Result holdFile(const QString& path);
    // Ends both locks. A clean release removes the lock file; with
    // leaveMark it stays, so that the next start takes it over as after a
    // run that did not end cleanly (and checks the database).
    void release(bool leaveMark = false);
    QString filePath() const { return m_path; }

    static QString fileName() { return QStringLiteral("kalmora.lock"); }

private:
    QString m_path;
    qintptr m_lockHandle = -1; // the lock file, while held
    qintptr m_fileHandle = -1; // the database file, while held
};
