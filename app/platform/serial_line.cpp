/*
 * Turns the byte stream of a scale's serial port into separate lines. nextLine collects received
 * bytes in m_pending, cuts lines off its front and leaves the rest for the next call, so a line
 * may arrive in several pieces. Call open first: without an open port, write does nothing and
 * nextLine returns none. The object must outlive a pending nextLine, which uses its members after
 * each wait.
 */
#include "platform/serial_line.h"

#include "core/errors.h"

#include <QCoro/QCoroIODevice>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSerialPortInfo>

namespace {

constexpr qsizetype maxLine = 256;

} // namespace

SerialLine::SerialLine() = default;
SerialLine::~SerialLine() = default;

void SerialLine::open(const QString& port, int baud)
{
    const QString name = port.trimmed();
    if (name.isEmpty())
        throw TransportError(QStringLiteral("Falta el puerto de la balanza."));
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(name);
    if (!m_port->open(QIODevice::ReadWrite))
        throw TransportError(
            QStringLiteral("No se pudo abrir el puerto %1 de la balanza. Revise que esté conectada y libre.")
                .arg(name));
    m_port->setBaudRate(baud);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
}

void SerialLine::write(const QByteArray& bytes)
{
    if (m_port && m_port->isOpen())
        m_port->write(bytes);
}

// Bytes may wait both in m_pending and in the port; both are emptied so that the next line cannot
// begin with old input.
void SerialLine::discardInput()
{
    m_pending.clear();
    if (m_port && m_port->isOpen()) {
        m_port->clear(QSerialPort::Input);
        m_port->readAll();
    }
}

QCoro::Task<std::optional<QByteArray>> SerialLine::nextLine(int timeoutMs)
{
    if (!m_port || !m_port->isOpen())
        co_return std::nullopt;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (;;) {
            qsizetype end = -1;
            for (qsizetype i = 0; i < m_pending.size(); ++i)
                if (m_pending.at(i) == '\r' || m_pending.at(i) == '\n') {
                    end = i;
                    break;
                }
            if (end < 0)
                break;
            const QByteArray line = m_pending.left(end);
            // Removes the end mark too. "1.25\r\n" yields "1.25" and leaves "\n", which the next
            // pass cuts as an empty line and skips.
            m_pending.remove(0, end + 1);
            if (!line.trimmed().isEmpty() && line.size() <= maxLine)
                co_return line;
        }
        // Without an end, a run of bytes this long is noise.
        if (m_pending.size() > maxLine)
            m_pending.clear();
        // Checked only after the buffered lines, so a complete line already in m_pending is
        // returned even with a timeout of 0.
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            co_return std::nullopt;
        auto port = qCoro(static_cast<QIODevice*>(m_port.get()));
        const bool ready = co_await port.waitForReadyRead(static_cast<int>(left));
        // Bytes that arrived just as the wait ended are still read.
        if (!ready && m_port->bytesAvailable() == 0)
            co_return std::nullopt;
        m_pending += m_port->readAll();
    }
}

QStringList SerialLine::portNames()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        names << info.portName();
    return names;
}
