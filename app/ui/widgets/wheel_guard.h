#pragma once

#include <QObject>

// A turn of the mouse wheel over a drop-down or a number field that the
// user has not chosen (no cursor in it) scrolls the form around it instead
// of changing the value unseen: scrolling a long form past "Categoría" or
// "Tipo de IGV" leaves them as they were (outside a scrolled form the wheel
// leaves such a field alone). Once the field has the cursor the wheel
// changes it as usual. Installed once on the application.
class WheelGuard : public QObject {
    Q_OBJECT
public:
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
