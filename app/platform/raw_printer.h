#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

// Where a thermal printer takes its bytes: a network printer (raw TCP, port
// 9100 by default), a device file (a USB line printer such as
// /dev/usb/lp0) or a CUPS queue used raw ("lp -o raw").
struct RawPrinterTarget {
    enum class Kind { Network, Device, CupsQueue };
    Kind kind{Kind::Network};
    QString host{};
    int port{9100};
    QString devicePath{};
    QString queue{};
};

namespace RawPrinter {

// How long a printer may take to accept the connection, and to take all the
// bytes.
inline constexpr int connectTimeoutMs = 3000;
inline constexpr int writeTimeoutMs = 6000;

// Sends the bytes as they are. Never blocks the calling thread; a printer
// that is off, refuses, or stops taking the bytes ends in a TransportError
// with a Spanish message within the time limits above.
QCoro::Task<void> send(RawPrinterTarget target, QByteArray bytes);

// Why the target cannot work (a Spanish sentence), or empty: no address or
// one with blanks, a port outside 1..65535, no queue or a queue name that
// could be read as an option, no device or one outside /dev.
QString targetProblem(const RawPrinterTarget& target);

} // namespace RawPrinter
