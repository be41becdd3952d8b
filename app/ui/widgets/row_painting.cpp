/*
 * Paints chips, badges and buttons straight onto a painter, for rows that draw these parts instead
 * of holding widgets. Each paint function saves and restores the painter, so its pen, brush and
 * font don't leak into the caller's next drawing.
 */
#include "ui/widgets/row_painting.h"

#include "ui/theme/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace RowPainting {

namespace {

// Measuring and painting share this font; if they differed, the text would not fit its pill.
QFont chipFont()
{
    QFont font;
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

int chipWidth(const QString& text, bool withIcon)
{
    const QFontMetrics fm(chipFont());
    // 8 of padding on each side, plus 12 for the icon and 4 of gap. A text 40 wide gives 56, or 72
    // with an icon.
    return fm.horizontalAdvance(text) + 16 + (withIcon ? 16 : 0);
}

// Returns the width used, so a caller can place the next item after the chip. The radius of 10 is
// half the height of 20, which rounds the ends fully.
int paintChip(QPainter* painter, int x, int centreY, const QString& text, const QColor& colour, const QString& icon)
{
    painter->save();
    const int w = chipWidth(text, !icon.isEmpty());
    const QRect pill(x, centreY - 10, w, 20);
    QColor tint = colour;
    tint.setAlphaF(0.12);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawRoundedRect(pill, 10, 10);
    int tx = pill.left() + 8;
    if (!icon.isEmpty()) {
        painter->setFont(Theme::iconFont(12));
        painter->setPen(colour);
        painter->drawText(QRect(tx, pill.top(), 12, pill.height()), Qt::AlignCenter, icon);
        tx += 16;
    }
    painter->setFont(chipFont());
    painter->setPen(colour);
    painter->drawText(QRect(tx, pill.top(), pill.right() - tx, pill.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter->restore();
    return w;
}

// A letter wins over the icon, which is drawn only when the letter is empty, at half the badge's
// height: 20 for a badge of 40.
void paintBadge(QPainter* painter, const QRect& badge, const QColor& colour, const QColor& tint, const QString& letter,
                const QString& icon)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawEllipse(badge);
    painter->setPen(colour);
    if (!letter.isEmpty()) {
        QFont font;
        font.setPixelSize(16);
        font.setBold(true);
        painter->setFont(font);
        painter->drawText(badge, Qt::AlignCenter, letter);
    } else {
        painter->setFont(Theme::iconFont(badge.height() / 2));
        painter->drawText(badge, Qt::AlignCenter, icon);
    }
    painter->restore();
}

void paintButton(QPainter* painter, const QRect& rect, const QString& icon, const QString& text, const QColor& colour,
                 bool compact, bool hovered)
{
    painter->save();
    if (hovered) {
        QColor tint = colour;
        tint.setAlphaF(0.08);
        painter->setPen(Qt::NoPen);
        painter->setBrush(tint);
        painter->drawRoundedRect(rect, 10, 10);
    }
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    const QFontMetrics fm(font);
    const int iconSize = 18;
    const int contentWidth = compact ? iconSize : iconSize + 6 + fm.horizontalAdvance(text);
    // QRect::center() rounds down for even widths, and the + 1 evens that out. In a rect from 0,
    // 100 wide, the centre is 49; content of 18 + 6 + 40 = 64 starts at 18 and leaves 18 on the
    // right.
    int x = rect.center().x() - contentWidth / 2 + 1;
    painter->setFont(Theme::iconFont(iconSize));
    painter->setPen(colour);
    painter->drawText(QRect(x, rect.top(), iconSize, rect.height()), Qt::AlignCenter, icon);
    if (!compact) {
        x += iconSize + 6;
        painter->setFont(font);
        painter->drawText(QRect(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          text);
    }
    painter->restore();
}

} // namespace RowPainting
