#include "ui/widgets/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

void WheelGuard::install()
{
    static WheelGuard* guard = nullptr;
    if (guard || !qApp)
        return;
    guard = new WheelGuard(qApp);
    qApp->installEventFilter(guard);
}

namespace {

bool guarded(const QObject* object)
{
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

} // namespace

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish && guarded(watched)) {
        // The window system gives a wheel-focus field the cursor before any
        // filter sees the wheel: such fields take it by click and Tab only.
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
    }
    if (event->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const QWidget* focused = QApplication::focusWidget();
        if (widget && focused != widget && !widget->isAncestorOf(focused) && guarded(widget)) {
            // The wheel goes to the scrolled form that holds the field, as
            // if the field were not there.
            for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
                auto* area = qobject_cast<QAbstractScrollArea*>(up);
                if (!area || !area->viewport()->isAncestorOf(widget))
                    continue;
                auto* wheel = static_cast<QWheelEvent*>(event);
                const QPointF at = widget->mapTo(area->viewport(), wheel->position().toPoint());
                QWheelEvent moved(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                                  wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                                  wheel->source());
                QCoreApplication::sendEvent(area->viewport(), &moved);
                break;
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
