#pragma once

class QRect;
class QSize;
class QWidget;

// The single wide/narrow test of the whole program and the width of dialogs.
// "The window" is the top-level window of the given widget.

// True when a window of this width uses the narrow layout (narrower than 700).
bool isMobileWidth(int windowWidth);
// The same for the window that holds the widget.
bool isMobileWidth(const QWidget* context);

// The wanted width, or the window width minus 48 if that is smaller, so a
// dialog keeps a margin of 24 on each side.
int dialogWidth(int windowWidth, int wanted);
int dialogWidth(const QWidget* context, int wanted);

// The width of the window that holds the widget (the widget's own width when
// it has no window yet).
int windowWidthOf(const QWidget* context);

// The area a window may take on the screen that shows the widget (the
// primary screen when it is not shown yet): the screen less its taskbars.
QRect availableArea(const QWidget* context);

// Keeps a top-level window (a dialog about to open) within the available
// area: never larger than it less a margin, and placed over its parent's
// window, moved up or left as far as needed to stay on the screen.
void fitToScreen(QWidget* window);
// The geometry fitToScreen gives: a wanted size and the rectangle it is
// centred on, within the available area.
QRect fittedGeometry(const QSize& wanted, const QSize& minimum, const QRect& over, const QRect& area);
