#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <memory>

// A scale on a pseudo-terminal: the program opens slavePath() as its serial
// port. A continuous scale sends its lines one after the other every 30 ms
// (the last one again and again); a scale asked answers each "W" with the
// next of its answers (the last one again when they run out). A silent one
// sends nothing.
class FakeSerialScale : public QObject {
public:
    enum class Mode { Continuous, Request, Silent };
    FakeSerialScale(Mode mode, QList<QByteArray> lines, QObject* parent = nullptr);
    ~FakeSerialScale() override;

    bool isOpen() const { return m_master >= 0; }
    QString slavePath() const { return m_slave; }
    // The requests received ("W" each).
    int requests() const { return m_requests; }

private:
    void _send(const QByteArray& line);

    Mode m_mode;
    QList<QByteArray> m_lines;
    int m_next = 0;
    int m_master = -1;
    QString m_slave;
    int m_requests = 0;
    QTimer m_timer;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
