#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class BarcodeSearchField;
class QKeyEvent;
class QWidget;

// Sends what a barcode scanner types to the scan field of a screen, wherever
// the keyboard focus is in that screen's window: an application-wide event
// filter, installed while the router lives.
//
// A key press is routed when the screen is visible, the key goes to a widget
// of the screen's window other than the field (a button, the tab bar, the
// window itself), no modal dialog or popup is open, no Ctrl/Alt/Meta is held,
// and it is a printable character, or the Enter that ends a scan while the
// field already holds text. Keys typed into another input (line edit, spin
// box, text edit, combo box) and keys of the widgets given to leaveAlone()
// stay where they are. The field takes the focus and receives the key; the
// owner of the field takes its text on submitted() (the field is emptied
// before the next scan).
class ScanKeyRouter : public QObject {
    Q_OBJECT
public:
    ScanKeyRouter(QWidget* screen, BarcodeSearchField* field, QObject* parent = nullptr);
    ~ScanKeyRouter() override;

    // Keys sent to this widget are its own (a list with its own key bindings).
    void leaveAlone(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool route(QWidget* target, QKeyEvent* key);

    QPointer<QWidget> m_screen;
    QPointer<BarcodeSearchField> m_field;
    QList<QPointer<QWidget>> m_leftAlone;
    bool m_routing = false; // sending a key on to the field
};
