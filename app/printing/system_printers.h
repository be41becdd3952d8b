#pragma once

#include <QCoro/QCoroTask>
#include <functional>

#include "platform/printing.h"

class QPrinter;

// The system's printers through Qt Print Support (which brings the widget
// module with it, so only the interface layer links this library): the names
// of the installed printers, a job sent to one by name, and a job printed
// through the system print dialog.
class SystemPrinters final : public PrinterAccess {
public:
    // Opens the system print dialog for a printer and resolves true when the
    // user chose to print; it lives with the widgets. Without one, a job
    // that needs the dialog fails with a StateError.
    using DialogOpener = std::function<QCoro::Task<bool>(QPrinter& printer)>;

    explicit SystemPrinters(DialogOpener opener = {});

    QStringList printerNames() override;
    bool printToPrinter(const QString& printerName, const PrintJob& job) override;
    // The printer chosen is told when the job went to one (not to a file).
    QCoro::Task<DialogPrint> printWithDialog(PrintJob job) override;

private:
    DialogOpener m_opener;
};
