/*
 * Reads the calling thread's capability sets and writes them back without the three effective bits
 * that let it pass file permission checks.
 */
#include "support/file_rights.h"

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

bool FileRights::dropOverride(QString* reason)
{
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        *reason = QStringLiteral("capget: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Capability n is bit n % 32 of word n / 32: CAP_FOWNER, 3, clears bit 3 of data[0]. The
    // permitted bits stay as read.
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    if (::syscall(SYS_capset, &header, data) != 0) {
        *reason = QStringLiteral("capset: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}
