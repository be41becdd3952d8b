#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

// Painting helpers shared by the list rows of the sales, customers,
// suppliers and products screens.
namespace RowPainting {

// The width a chip of this text (and icon) takes.
int chipWidth(const QString& text, bool withIcon);
// Paints a pill tinted at 12 % with the optional icon and the text in the
// colour, starting at x and centred on centreY; returns its width.
int paintChip(QPainter* painter, int x, int centreY, const QString& text, const QColor& colour, const QString& icon);
// A round badge of the tint with a letter or an icon in the colour.
void paintBadge(QPainter* painter, const QRect& badge, const QColor& colour, const QColor& tint,
                const QString& letter, const QString& icon);
// A flat button: the icon and, unless compact, the text, in the colour,
// with a light outline.
void paintButton(QPainter* painter, const QRect& rect, const QString& icon, const QString& text, const QColor& colour,
                 bool compact, bool hovered);

} // namespace RowPainting
