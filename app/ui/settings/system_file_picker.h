#pragma once

// The system's open-file dialog behind FilePicker (app/platform), which
// cannot show widgets itself. install() registers it; the application does
// so once at start-up.
class SystemFilePicker {
public:
    static void install();
};
