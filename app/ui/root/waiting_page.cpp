/*
 * Animates a three-quarter ring: a timer advances the angle and asks for a repaint, which draws
 * the arc from it.
 */
#include "ui/root/waiting_page.h"

#include "ui/theme/theme.h"

#include <QPainter>
#include <QTimerEvent>

WaitingPage::WaitingPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("waitingPage"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("class", QStringLiteral("page"));
    m_timer = startTimer(16);
}

void WaitingPage::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    // Six degrees every 16 ms make a full turn in 60 ticks, about one second.
    m_angle = (m_angle + 6) % 360;
    update();
}

void WaitingPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int size = 40;
    const QRectF ring((width() - size) / 2.0, (height() - size) / 2.0, size, size);
    QPen pen(Theme::seed, 4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arcs in sixteenths of a degree, counterclockwise, so the negated start turns the
    // ring clockwise.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}
