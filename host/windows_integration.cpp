/*
 * Connects the program to Windows' console, COM and title-bar colours; without Q_OS_WIN each
 * function has an empty body, so callers need no platform checks.
 */
#include "windows_integration.h"

#ifdef Q_OS_WIN
#include <QWidget>
#include <windows.h>
#include <dwmapi.h>
#include <objbase.h>
#include <cstdio>
#endif

namespace WindowsIntegration {

void attachConsole()
{
#ifdef Q_OS_WIN
    // Started from a terminal, the program uses that terminal's console; otherwise it opens one of
    // its own only under a debugger, so a normal start shows none.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
        if (::AllocConsole()) {
            FILE* unused = nullptr;
            freopen_s(&unused, "CONOUT$", "w", stdout);
            freopen_s(&unused, "CONOUT$", "w", stderr);
        }
    }
#endif
}

void initialiseCom()
{
#ifdef Q_OS_WIN
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif
}

void uninitialiseCom()
{
#ifdef Q_OS_WIN
    ::CoUninitialize();
#endif
}

void applyTitleBarTheme([[maybe_unused]] QWidget* window)
{
#ifdef Q_OS_WIN
    DWORD light = 1;
    DWORD size = sizeof(light);
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size)
        != ERROR_SUCCESS)
        return;
    // The registry value is 0 when apps are to be dark; if it cannot be read, the title bar stays
    // as it is.
    BOOL dark = light == 0;
    ::DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), 20 /* immersive dark mode */, &dark,
                            sizeof(dark));
#endif
}

} // namespace WindowsIntegration
