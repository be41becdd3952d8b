/*
 * Derives the layout choice and dialog widths from the width of a widget's top-level window; the
 * widget overloads look it up and pass it to the plain number ones.
 */
#include "ui/widgets/responsive.h"

#include <QWidget>
#include <algorithm>

namespace {
constexpr int mobileBelow = 700;
constexpr int dialogMargin = 48;
// A context without a window counts as a wide one.
constexpr int noWindowWidth = 100000;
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
