#pragma once

class QWidget;

// Steps that only exist on Windows (console, COM, the title bar's light or
// dark mode, non-client DPI scaling). They compile away elsewhere.
namespace WindowsIntegration {
void attachConsole();
void initialiseCom();
void uninitialiseCom();
void applyTitleBarTheme(QWidget* window);
}
