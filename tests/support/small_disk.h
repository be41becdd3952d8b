#pragma once

#include <QString>
#include <QTemporaryDir>

// A small tmpfs of its own (mounted where the test may mount one, that is
// as root), to see the program on a full or read-only disk. When it cannot
// be mounted, reason() says why and the test skips.
class SmallDisk {
public:
    explicit SmallDisk(int kilobytes);
    ~SmallDisk();

    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Writes a filler file until the disk takes no more.
    bool fill();
    bool remountReadOnly();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};
