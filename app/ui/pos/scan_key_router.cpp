/*
 * Hands key presses meant for other widgets of a screen's window to its scan field. eventFilter()
 * sees the events of the whole application and passes key presses to route(), which goes through
 * the reasons to leave a key where it is. When none holds, it focuses the field and sends it a
 * copy of the key.
 */
#include "ui/pos/scan_key_router.h"

#include "ui/widgets/barcode_search_field.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextEdit>

ScanKeyRouter::ScanKeyRouter(QWidget* screen, BarcodeSearchField* field, QObject* parent)
    : QObject(parent), m_screen(screen), m_field(field)
{
    qApp->installEventFilter(this);
}

ScanKeyRouter::~ScanKeyRouter()
{
    qApp->removeEventFilter(this);
}

void ScanKeyRouter::leaveAlone(QWidget* widget)
{
    m_leftAlone << widget;
}

bool ScanKeyRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // True ends the delivery here, so a focused button does not react to a key the field has
        // already received.
        if (widget && route(widget, static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

bool ScanKeyRouter::route(QWidget* target, QKeyEvent* key)
{
    if (!m_screen || !m_field || !m_screen->isVisible() || target->window() != m_screen->window())
        return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    // A key the field itself passes on to its parents (the Enter a line edit
    // leaves unhandled) is not sent back to it.
    if (m_routing)
        return false;
    QWidget* edit = m_field->lineEdit();
    if (target == m_field || m_field->isAncestorOf(target))
        return false;
    // Only the listed widget itself matches, not its children. An entry whose widget was deleted
    // has become null and matches nothing.
    for (const QPointer<QWidget>& own : m_leftAlone) {
        if (own == target)
            return false;
    }
    if (qobject_cast<QLineEdit*>(target) || qobject_cast<QAbstractSpinBox*>(target) ||
        qobject_cast<QTextEdit*>(target) || qobject_cast<QPlainTextEdit*>(target) || qobject_cast<QComboBox*>(target))
        return false;
    // Shift is not in this mask, so capitals and shifted signs are still routed.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const QString text = key->text();
    const bool printable = !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace();
    // With an empty field Enter stays with its target, so it can still work a focused button; with
    // "775" in the field it is routed. Space is not counted as printable here and stays too.
    if (enter ? m_field->text().isEmpty() : !printable)
        return false;
    m_field->focusField();
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
    const QScopedValueRollback<bool> routing(m_routing, true);
    QCoreApplication::sendEvent(edit, &copy);
    return true;
}
