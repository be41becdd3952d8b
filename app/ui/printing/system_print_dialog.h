#pragma once

// The system print dialog for the printing layer (app/platform/printing.h),
// which cannot show widgets itself. install() registers it; the application
// calls it once at start-up.
class SystemPrintDialog {
public:
    static void install();
};
