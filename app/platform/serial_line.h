#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSerialPort;

// A serial port (or USB-serial adapter) read line by line, 8 data bits, no
// parity, one stop bit. Waiting never blocks the thread.
class SerialLine {
public:
    SerialLine();
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens the port at the speed; a port that does not exist or is busy
    // ends in a TransportError with a Spanish message.
    void open(const QString& port, int baud);
    void write(const QByteArray& bytes);
    // The next line (ended by CR or LF, without it; empty lines skipped),
    // or none when nothing came before the time is up. Lines longer than
    // 256 bytes are dropped.
    QCoro::Task<std::optional<QByteArray>> nextLine(int timeoutMs);
    // Drops what the port has received and not yet read.
    void discardInput();

    // The serial ports of this computer, by name ("ttyUSB0", "COM3").
    static QStringList portNames();

private:
    std::unique_ptr<QSerialPort> m_port;
    QByteArray m_pending;
};
