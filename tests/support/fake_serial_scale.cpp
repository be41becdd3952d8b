/*
 * Plays a serial scale from the master end of a pseudo-terminal, driven by the Qt event loop. A
 * notifier reads what the program writes and counts each "W"; in request mode it also answers it,
 * while in continuous mode a timer sends the lines. Both ways send through _send() and step
 * through the lines with m_next.
 */
#include "support/fake_serial_scale.h"

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

FakeSerialScale::FakeSerialScale(Mode mode, QList<QByteArray> lines, QObject* parent)
    : QObject(parent),
      m_mode(mode),
      m_lines(std::move(lines))
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    // On failure m_master goes back to -1, isOpen() is false and neither notifier nor timer
    // starts.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
        return;
    }
    m_slave = QString::fromLocal8Bit(::ptsname(m_master));
    termios raw{};
    // Without raw mode the terminal could echo the scale's own lines back to it and change line
    // ends.
    if (::tcgetattr(m_master, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(m_master, TCSANOW, &raw);
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this]() {
        char buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n < 0 && errno != EAGAIN) {
            // No one has the port open: listen again a little later
            // rather than being woken for nothing.
            m_notifier->setEnabled(false);
            QTimer::singleShot(20, this, [this]() { m_notifier->setEnabled(true); });
            return;
        }
        if (n <= 0)
            return;
        // One read can bring several requests, each with its own answer.
        for (ssize_t i = 0; i < n; ++i)
            if (buffer[i] == 'W') {
                ++m_requests;
                if (m_mode == Mode::Request && !m_lines.isEmpty()) {
                    _send(m_lines.at(std::min<int>(m_next, int(m_lines.size()) - 1)));
                    ++m_next;
                }
            }
    });
    if (m_mode == Mode::Continuous && !m_lines.isEmpty()) {
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            _send(m_lines.at(std::min<int>(m_next, int(m_lines.size()) - 1)));
            ++m_next;
        });
        m_timer.start(30);
    }
}

FakeSerialScale::~FakeSerialScale()
{
    m_timer.stop();
    // The notifier goes first, so that it never watches a closed descriptor.
    m_notifier.reset();
    if (m_master >= 0)
        ::close(m_master);
}

void FakeSerialScale::_send(const QByteArray& line)
{
    const QByteArray bytes = line + "\r\n";
    // Nobody reading yet: the bytes wait in the terminal's buffer (or are
    // dropped when it is full), as on a real line.
    (void)::write(m_master, bytes.constData(), size_t(bytes.size()));
}
