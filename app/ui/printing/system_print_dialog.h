#pragma once

// The system's printers with the system print dialog, for the printing layer
// (app/platform/printing.h), which can show no widgets itself. install()
// registers them; the application calls it once at start-up.
class SystemPrintDialog {
public:
    static void install();
};
