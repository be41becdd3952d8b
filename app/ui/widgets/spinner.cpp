/*
 * Draws a three-quarter ring that a timer rotates. showEvent() starts the timer and hideEvent()
 * stops it, so a hidden spinner causes no wake-ups; m_timer is 0 while none runs.
 */
#include "ui/widgets/spinner.h"

#include <QPainter>
#include <QTimerEvent>

Spinner::Spinner(int size, const QColor& color, QWidget* parent) : QWidget(parent), m_size(size), m_color(color)
{
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Spinner::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize Spinner::sizeHint() const
{
    return {m_size, m_size};
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A second show event must not start another timer, whose id would replace the first.
    if (!m_timer)
        m_timer = startTimer(16);
}

void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void Spinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    // Sixty steps of 6 degrees at 16 ms make a turn in about 0.96 s.
    m_angle = (m_angle + 6) % 360;
    update();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(2.0, m_size / 10.0);
    QPen stroke(m_color, pen);
    stroke.setCapStyle(Qt::RoundCap);
    painter.setPen(stroke);
    // Half the stroke lies outside the arc's path, so the inset keeps it from being clipped.
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise; the minus sign turns it
    // clockwise.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}
