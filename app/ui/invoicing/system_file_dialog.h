#pragma once

// The system's file open and save dialogs for the file dialogs layer
// (app/platform/file_dialogs.h), which cannot show widgets itself.
// install() registers them; calling it again does nothing.
class SystemFileDialog {
public:
    static void install();
};
