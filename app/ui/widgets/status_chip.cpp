/*
 * Shows an icon and a label over a rounded, tinted background. The two child labels carry the
 * texts, while m_color and m_iconName are the source for restyle(), which the constructor,
 * setColor() and setIcon() call after changing them. paintEvent() draws the tint from the same
 * colour.
 */
#include "ui/widgets/status_chip.h"

#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

StatusChip::StatusChip(const QString& label, const QColor& color, const QString& icon, QWidget* parent)
    : QWidget(parent), m_color(color), m_iconName(icon)
{
    setObjectName(QStringLiteral("statusChip"));
    // The chip gets no wider than its content asks for, even in a row with room to spare.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("chipIcon"));
    m_icon->setFont(Theme::iconFont(13));
    m_label = new QLabel(label, this);
    m_label->setObjectName(QStringLiteral("chipLabel"));
    row->addWidget(m_icon);
    row->addWidget(m_label);
    restyle();
}

void StatusChip::setLabel(const QString& label)
{
    m_label->setText(label);
}

void StatusChip::setColor(const QColor& color)
{
    m_color = color;
    restyle();
}

void StatusChip::setIcon(const QString& icon)
{
    m_iconName = icon;
    restyle();
}

QString StatusChip::label() const
{
    return m_label->text();
}

void StatusChip::restyle()
{
    m_icon->setText(m_iconName);
    m_icon->setVisible(!m_iconName.isEmpty());
    const QString color = m_color.name();
    // The labels stay transparent so that the pill painted by the parent shows behind them.
    m_icon->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color));
    m_label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: 12px; font-weight: 600; background: transparent; }")
            .arg(color));
    update();
}

void StatusChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Works on a copy, since m_color must stay opaque for the texts and color().
    QColor tint = m_color;
    tint.setAlphaF(0.12f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    // Half the height gives round ends: 24 high means a radius of 12. Above 40 the radius stays at
    // 20.
    const qreal radius = std::min<qreal>(20.0, height() / 2.0);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}
