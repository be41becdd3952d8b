#pragma once

#include <QObject>

class QApplication;

// Keeps the mouse wheel for scrolling: a combo box or spin box that does
// not have the focus passes the wheel on to the page it sits in instead
// of changing its value, and it no longer takes the focus from the wheel.
// Installed once on the application, it covers every form and settings
// page.
class WheelGuard : public QObject {
    Q_OBJECT
public:
    static void install(QApplication& app);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
