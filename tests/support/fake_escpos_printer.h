#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A thermal printer on a loopback TCP port that keeps every byte it is sent.
// A stalled one accepts the connection and never reads (a printer out of
// paper, or hung).
class FakeEscPosPrinter : public QObject {
    Q_OBJECT
public:
    enum class Mode { Reading, Stalled };
    explicit FakeEscPosPrinter(Mode mode = Mode::Reading, QObject* parent = nullptr);

    quint16 port() const { return m_server.serverPort(); }
    // Everything received so far, over every connection.
    QByteArray received() const { return m_received; }
    // Connections that ended (the sender closed its side).
    int jobs() const { return m_jobs; }

    // A loopback port where nothing listens.
    static quint16 closedPort();

private:
    Mode m_mode;
    QTcpServer m_server;
    QByteArray m_received;
    int m_jobs = 0;
    QList<QPointer<QTcpSocket>> m_sockets;
};
