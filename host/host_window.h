#pragma once

#include <QMainWindow>

// The top-level window. It stays hidden until the module reports its first
// frame, and re-applies the title-bar theme when Windows' colours change.
class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    HostWindow();

protected:
    void changeEvent(QEvent* event) override;
};
