/*
 * Draws the week's bars and animates them from the heights they have to the ones new data asks
 * for. setDays() turns totals into target heights and texts and restarts the animation; each tick
 * moves m_current between m_from and m_targets and requests a repaint, and paintEvent() draws only
 * from m_current and the texts. The three height lists must keep the same length, because the tick
 * walks them with a single index.
 */
#include "ui/dashboard/week_bar_chart.h"

#include "core/dates.h"
#include "ui/sales/amounts.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

constexpr int dayLabelHeight = 20;
constexpr int amountHeight = 16;

} // namespace

WeekBarChart::WeekBarChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("weekChart"));
    // Seven stubs without texts stand in until the first setDays(), so the chart is never blank
    // and the first animation has heights to start from.
    for (int i = 0; i < 7; ++i) {
        m_from << stubHeight;
        m_targets << stubHeight;
        m_current << stubHeight;
        m_amounts << QString();
        m_dayNames << QString();
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(animationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // t runs from 0 to 1. A bar going from 8 to 128 is 68 high when t is 0.5.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        for (int i = 0; i < m_current.size(); ++i)
            m_current[i] = m_from.at(i) + (m_targets.at(i) - m_from.at(i)) * t;
        update();
    });
    // The height stays at the 180 + 20 of sizeHint(); only the width follows the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize WeekBarChart::sizeHint() const
{
    return QSize(420, chartHeight + dayLabelHeight);
}

QSize WeekBarChart::minimumSizeHint() const
{
    return QSize(7 * 24, chartHeight + dayLabelHeight);
}

void WeekBarChart::setDays(const QList<DayTotal>& days, const QString& symbol, const QDate& today)
{
    double maximum = 0;
    for (const DayTotal& d : days)
        maximum = std::max(maximum, d.total);
    // Starting from the heights on screen lets a refresh in the middle of an animation continue
    // without a jump.
    m_from = m_current;
    m_targets.clear();
    m_amounts.clear();
    m_dayNames.clear();
    m_today = -1;
    for (int i = 0; i < days.size(); ++i) {
        const DayTotal& d = days.at(i);
        // When every total is 0 the maximum is 0 too, and this avoids the division. With a maximum
        // of 200, a total of 50 gives 0.25 * 120 + 8 = 38 and the largest bar 128, which leaves
        // room above it for its amount.
        const double ratio = maximum > 0 ? d.total / maximum : 0.0;
        m_targets << ratio * scaleHeight + stubHeight;
        // Decided in cents, so a total that comes to 0 cents shows no amount.
        m_amounts << (Amounts::toCents(d.total) > 0 ? Amounts::format(d.total, symbol) : QString());
        m_dayNames << Dates::dayName(d.day.startOfDay());
        if (d.day.day() == today.day() && d.day.month() == today.month())
            m_today = i;
    }
    // Padded with stubs or cut to the new number of days, so that the tick never reads past the
    // end of a list.
    while (m_from.size() < m_targets.size())
        m_from << stubHeight;
    m_from = m_from.mid(0, m_targets.size());
    m_current = m_from;
    // start() does nothing on an animation already running, so it has to be stopped first.
    m_animation->stop();
    m_animation->start();
    update();
}

void WeekBarChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int count = int(m_current.size());
    if (count == 0)
        return;
    // A width of 420 gives slots of 60 and bars of min(48, 60 - 12) = 48; at the minimum of 168
    // the slots are 24 and the bars 12.
    const int slot = width() / count;
    const int barWidth = std::max(8, std::min(48, slot - 12));
    const int baseline = chartHeight;
    QFont amountFont = font();
    amountFont.setPointSize(10);
    for (int i = 0; i < count; ++i) {
        const int centre = slot * i + slot / 2;
        const double h = m_current.at(i);
        const QRectF bar(centre - barWidth / 2.0, baseline - h, barWidth, h);
        QColor colour = Theme::seed;
        if (i != m_today)
            colour.setAlphaF(0.35);
        QPainterPath path;
        // Never more than half the shorter side: a stub 8 high gets a radius of 4 instead of 6, so
        // its corners do not overlap.
        const double radius = std::min(6.0, std::min(bar.width(), bar.height()) / 2);
        path.moveTo(bar.bottomLeft());
        path.lineTo(bar.left(), bar.top() + radius);
        path.quadTo(bar.topLeft(), QPointF(bar.left() + radius, bar.top()));
        path.lineTo(bar.right() - radius, bar.top());
        path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + radius));
        path.lineTo(bar.bottomRight());
        path.closeSubpath();
        painter.fillPath(path, colour);

        const QString amount = m_amounts.value(i);
        if (!amount.isEmpty()) {
            // Shrunk until it fits the slot of its bar.
            QFont f = amountFont;
            double size = f.pointSizeF();
            const int available = std::max(10, slot - 4);
            // Goes down in half points and stops at 5, even if the text is still too wide.
            while (size > 5 && QFontMetrics(f).horizontalAdvance(amount) > available) {
                size -= 0.5;
                f.setPointSizeF(size);
            }
            painter.setFont(f);
            painter.setPen(Theme::mutedText);
            painter.drawText(QRect(centre - slot / 2, int(bar.top()) - amountHeight - 2, slot, amountHeight),
                             Qt::AlignHCenter | Qt::AlignBottom, amount);
        }
        QFont dayFont = font();
        dayFont.setPixelSize(12);
        dayFont.setBold(i == m_today);
        painter.setFont(dayFont);
        painter.setPen(i == m_today ? Theme::text : Theme::mutedText);
        painter.drawText(QRect(centre - slot / 2, baseline + 2, slot, dayLabelHeight - 2), Qt::AlignCenter,
                         m_dayNames.value(i));
    }
}
