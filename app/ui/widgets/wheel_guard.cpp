#include "ui/widgets/wheel_guard.h"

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

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const QWidget* focused = QApplication::focusWidget();
        if (widget && focused != widget && !widget->isAncestorOf(focused) &&
            (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))) {
            // The wheel goes to what holds the field (a scrolled form), as
            // if the field were not there.
            if (QWidget* parent = widget->parentWidget()) {
                auto* wheel = static_cast<QWheelEvent*>(event);
                const QPointF at = widget->mapTo(parent, wheel->position());
                QWheelEvent moved(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                                  wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                                  wheel->source());
                QCoreApplication::sendEvent(parent, &moved);
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
