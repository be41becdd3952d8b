/*
 * Mounts a size-limited tmpfs over a temporary folder, then fills it or turns it read-only so that
 * writes really fail. The constructor ends with either m_mounted set or a reason; fill and
 * remountReadOnly make sense only after a successful mount.
 */
#include "support/small_disk.h"

#include <QFile>
#include <QProcess>
#include <unistd.h>

namespace {
bool run(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program could not be started, so errorString covers both cases.
    if (!process.waitForFinished(20000)) {
        *output = program + QStringLiteral(" did not finish: ") + process.errorString();
        return false;
    }
    *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

SmallDisk::SmallDisk(int kilobytes)
{
    if (::geteuid() != 0) {
        m_reason = QStringLiteral("mounting a small tmpfs needs root; this test runs as an ordinary user");
        return;
    }
    QString output;
    if (!run(QStringLiteral("mount"),
             {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
              QStringLiteral("size=%1k,mode=0700").arg(kilobytes), QStringLiteral("tmpfs"), m_dir.path()},
             &output)) {
        m_reason = QStringLiteral("this system refuses to mount a tmpfs here: ") + output;
        return;
    }
    m_mounted = true;
}

// This body runs before m_dir is destroyed, so the mount is gone when the folder is removed.
SmallDisk::~SmallDisk()
{
    if (!m_mounted)
        return;
    // If the plain umount fails, for example on a busy mount, -l detaches it at once.
    QString output;
    if (!run(QStringLiteral("umount"), {m_dir.path()}, &output))
        run(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()}, &output);
}

bool SmallDisk::fill()
{
    // Unbuffered, so a full disk shows in the result of write itself.
    QFile filler(file(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    // What is left is less than a block: fill it byte by byte.
    while (filler.write("x", 1) == 1) {
    }
    return true;
}

bool SmallDisk::remountReadOnly()
{
    QString output;
    return run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_dir.path()},
               &output);
}
