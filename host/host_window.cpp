#include "host_window.h"

#include "windows_integration.h"

#include <QEvent>

HostWindow::HostWindow()
{
    setObjectName(QStringLiteral("hostWindow"));
    setWindowTitle(QStringLiteral("kalmora"));
    // Logical pixels: Qt scales them by the monitor's DPI.
    setGeometry(10, 10, 1280, 720);
    WindowsIntegration::applyTitleBarTheme(this);
}

void HostWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange)
        WindowsIntegration::applyTitleBarTheme(this);
    QMainWindow::changeEvent(event);
}
