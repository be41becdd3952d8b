/*
 * Paints a switch over the checked state that QAbstractButton keeps, with all sizes derived from
 * the widget's own.
 */
#include "ui/settings/toggle_switch.h"

#include "ui/theme/theme.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(const QString& name, QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(name);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return {46, 26};
}

// The whole rectangle reacts, including the corners outside the rounded track.
bool ToggleSwitch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the hinted 46 by 26 the track is 44 by 20, with ends of radius 10.
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    QColor trackColor = isChecked() ? Theme::seed : QColor(0xD1, 0xD5, 0xDB);
    if (!isEnabled())
        trackColor.setAlphaF(0.4f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At height 26 the knob is 20 wide; its left edge is at 3 when off and at 46 - 20 - 3 = 23
    // when on.
    const qreal knob = height() - 6;
    const qreal x = isChecked() ? width() - knob - 3 : 3;
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(0xF3, 0xF4, 0xF6));
    painter.setPen(QPen(QColor(0, 0, 0, 30), 1));
    painter.drawEllipse(QRectF(x, 3, knob, knob));
}
