#include "host_window.h"

#include "windows_integration.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

HostWindow::HostWindow()
{
    setObjectName(QStringLiteral("hostWindow"));
    setWindowTitle(QStringLiteral("Kalmora"));
    // Logical pixels: Qt scales them by the monitor's DPI. 1280 x 720 where
    // the screen's free area (without the taskbar) holds it, else that area
    // less room for the title bar and frame, centred in it.
    QRect area(0, 0, 1280, 760);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    constexpr int frameWidth = 16;
    constexpr int frameHeight = 40;
    const QSize size(std::min(1280, area.width() - frameWidth), std::min(720, area.height() - frameHeight));
    const int x = area.left() + std::max(0, (area.width() - size.width() - frameWidth) / 2) + frameWidth / 2;
    const int y = area.top() + std::max(0, (area.height() - size.height() - frameHeight) / 2) + frameHeight -
                  frameWidth / 2;
    setGeometry(x, y, size.width(), size.height());
    WindowsIntegration::applyTitleBarTheme(this);
}

void HostWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange)
        WindowsIntegration::applyTitleBarTheme(this);
    QMainWindow::changeEvent(event);
}
