/*
 * Reports a height that fits the wrapped text at the label's current width, and asks the layout to
 * measure again when that width or the font changes.
 */
#include "ui/settings/wrapping_label.h"

#include <QEvent>
#include <QResizeEvent>

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize WrappingLabel::sizeHint() const
{
    const QSize base = QLabel::sizeHint();
    // Before the first layout the width can be 0, and then QLabel's own hint is used.
    return width() > 0 ? QSize(base.width(), heightForWidth(width())) : base;
}

QSize WrappingLabel::minimumSizeHint() const
{
    const QSize base = QLabel::minimumSizeHint();
    return width() > 0 ? QSize(base.width(), heightForWidth(width())) : base;
}

void WrappingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Only a new width changes the wrapping; reacting to height as well would trigger needless
    // layout passes.
    if (event->size().width() != event->oldSize().width())
        fit();
}

void WrappingLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit();
}

void WrappingLabel::fit()
{
    // The hints follow the width; the layout asks for them again.
    updateGeometry();
}
