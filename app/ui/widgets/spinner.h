#pragma once

#include <QColor>
#include <QWidget>

// A small circular progress indicator; it turns only while it is shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 20, const QColor& color = QColor(0x4F, 0x46, 0xE5), QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
    QColor m_color;
    int m_timer = 0;
    int m_angle = 0;
};
