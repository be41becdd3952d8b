/*
 * Takes loopback connections on the Qt event loop and gathers what they send. A connection is one
 * job, counted once it disconnects, so received() and jobs() move only while the event loop runs.
 */
#include "support/fake_escpos_printer.h"

FakeEscPosPrinter::FakeEscPosPrinter(Mode mode, QObject* parent) : QObject(parent), m_mode(mode)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            s->setParent(this);
            m_sockets << s;
            if (m_mode == Mode::Stalled) {
                // A small window, never emptied.
                s->setReadBufferSize(1);
                s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
                continue;
            }
            connect(s, &QTcpSocket::readyRead, this, [this, s]() { m_received += s->readAll(); });
            connect(s, &QTcpSocket::disconnected, this, [this, s]() {
                // Bytes still buffered at the close are taken before the job is counted.
                m_received += s->readAll();
                ++m_jobs;
                s->deleteLater();
            });
        }
    });
}

quint16 FakeEscPosPrinter::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which serverPort() gives 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
