#pragma once

#include <QWidget>

// A page with a centred circular progress indicator and nothing else.
class WaitingPage : public QWidget {
    Q_OBJECT
public:
    explicit WaitingPage(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_angle = 0;
    int m_timer = 0;
};
