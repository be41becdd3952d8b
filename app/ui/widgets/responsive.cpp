#include "ui/widgets/responsive.h"

#include <QGuiApplication>
#include <QLayout>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {
constexpr int mobileBelow = 700;
constexpr int dialogMargin = 48;
// A context without a window counts as a wide one.
constexpr int noWindowWidth = 100000;
// Room left around a dialog on a full screen, and for its title bar.
constexpr int screenMargin = 8;
constexpr int titleBar = 32;
} // namespace

bool isMobileWidth(int windowWidth)
{
    return windowWidth < mobileBelow;
}

int windowWidthOf(const QWidget* context)
{
    if (!context)
        return noWindowWidth;
    const QWidget* window = context->window();
    return window ? window->width() : context->width();
}

bool isMobileWidth(const QWidget* context)
{
    return isMobileWidth(windowWidthOf(context));
}

// There is no lower limit here, so a caller that needs one adds it, as confirmDialog() does with
// 200.
int dialogWidth(int windowWidth, int wanted)
{
    return std::min(wanted, windowWidth - dialogMargin);
}

int dialogWidth(const QWidget* context, int wanted)
{
    return dialogWidth(windowWidthOf(context), wanted);
}

QRect availableArea(const QWidget* context)
{
    const QWidget* window = context ? context->window() : nullptr;
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 600);
}

QRect fittedGeometry(const QSize& wanted, const QSize& minimum, const QRect& over, const QRect& area)
{
    const QRect room = area.adjusted(screenMargin, screenMargin + titleBar, -screenMargin, -screenMargin);
    const int width = std::max(std::min(wanted.width(), room.width()), std::min(minimum.width(), area.width()));
    const int height =
        std::max(std::min(wanted.height(), room.height()), std::min(minimum.height(), area.height() - titleBar));
    QRect placed(0, 0, width, height);
    placed.moveCenter(over.isValid() ? over.center() : room.center());
    // Right and bottom first, so that the top-left corner (title bar, the
    // first fields) wins when the dialog is larger than the room.
    if (placed.right() > room.right())
        placed.moveRight(room.right());
    if (placed.bottom() > room.bottom())
        placed.moveBottom(room.bottom());
    if (placed.left() < room.left())
        placed.moveLeft(room.left());
    if (placed.top() < room.top())
        placed.moveTop(room.top());
    // A minimum larger than the room: use the margins too, title bar kept.
    if (placed.right() > area.right())
        placed.moveLeft(std::max(area.left(), area.right() - placed.width() + 1));
    if (placed.bottom() > area.bottom())
        placed.moveTop(std::max(area.top() + titleBar, area.bottom() - placed.height() + 1));
    return placed;
}

void fitToScreen(QWidget* window)
{
    if (!window)
        return;
    if (QLayout* layout = window->layout())
        layout->activate();
    const QRect area = availableArea(window->parentWidget() ? window->parentWidget() : window);
    const QSize wanted = window->testAttribute(Qt::WA_Resized) ? window->size().expandedTo(window->minimumSize())
                                                                 : window->sizeHint().expandedTo(window->minimumSize());
    QRect over;
    if (QWidget* parent = window->parentWidget(); parent && parent->window()->isVisible()) {
        QWidget* top = parent->window();
        over = QRect(top->mapToGlobal(QPoint(0, 0)), top->size());
    }
    const QRect placed = fittedGeometry(wanted.boundedTo(window->maximumSize()), window->minimumSize(), over, area);
    // A dialog that grows later (a list filling up) still stops at the screen.
    window->setMaximumHeight(std::max(window->minimumHeight(), std::min(window->maximumHeight(), area.height() - titleBar)));
    window->resize(placed.size());
    window->move(placed.topLeft());
}
