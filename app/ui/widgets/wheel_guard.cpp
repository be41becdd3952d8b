/*
 * Filters the events of the whole application and acts on two kinds for combo and spin boxes.
 * Polish, sent before a widget is first shown, is the moment to change its focus policy; Wheel on
 * a field without focus is sent on to the scroll area around it.
 */
#include "ui/widgets/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

namespace {

bool guarded(const QWidget* widget)
{
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

QAbstractScrollArea* scrollAreaAround(QWidget* widget)
{
    // The climb ends at the window, so a field in a dialog does not scroll the page behind it.
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

void WheelGuard::install(QApplication& app)
{
    // The application owns the guard as a direct child, so a second call finds it and adds
    // nothing.
    if (app.findChild<WheelGuard*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app.installEventFilter(new WheelGuard(&app));
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Polish && event->type() != QEvent::Wheel)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !guarded(widget))
        return false;
    if (event->type() == QEvent::Polish) {
        // A wheel passing over the field must not give it the focus.
        if (widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (widget->hasFocus())
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (QAbstractScrollArea* area = scrollAreaAround(widget)) {
        QWidget* viewport = area->viewport();
        const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
        // The event is rebuilt because its position must be in the viewport's coordinates. The
        // copy passes this filter too, but the viewport is not a guarded field.
        QWheelEvent scroll(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                           wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                           wheel->pointingDevice());
        QCoreApplication::sendEvent(viewport, &scroll);
        wheel->accept();
        return true;
    }
    // Nothing to scroll here: the parents get the wheel as if the field
    // had not wanted it.
    wheel->ignore();
    return true;
}
