#pragma once

#include "data/records/sale.h"
#include "services/receipt/receipt_paper.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class AuthProvider;
class LabeledField;
class QComboBox;
class QLabel;
class QPushButton;
class Spinner;
class ThermalPrinterCard;

// The "Impresora" tab: this computer's receipt printer for the company (or
// the system dialog every time; a new computer starts from the company's),
// its paper layout and the printable box of
// the 80 mm roll, a new sheet for the shared A4 layout and a test receipt.
//
// Children: "printerIntro", "printerLoading", "printerBody" holding
// "printerChoice" (first entry: no printer), "paperChoice", "rollBox" with
// fields "ticketWidth" and "ticketLeft", "sharedSheetBox" with
// "sharedSheetNote" and "newSheetButton", "refreshPrintersButton";
// buttons "printerSaveButton" and "testPrintButton".
class PrinterTab : public QWidget {
    Q_OBJECT
public:
    explicit PrinterTab(AuthProvider& auth, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    // The printer "Guardar" would store; none asks through the system dialog.
    const std::optional<QString>& selectedPrinter() const { return m_selected; }
    ReceiptPaper::Value paper() const { return m_paper; }
    const QStringList& printers() const { return m_printers; }

    // The sale printed by "Imprimir ticket de prueba" (never stored).
    static Sale testSale(const QString& series, const QString& userId, const QString& userName);
    // A typed width or offset: a number with a point, else the fallback.
    static double readMillimetres(const QString& text, double fallback);

signals:
    // A change was stored (the printer and paper in this computer's settings).
    void saved();

private:
    QCoro::Task<void> _loadStored();
    void _loadPrinters();
    void _fillPrinters();
    void _showPaper();
    QCoro::Task<void> _save();
    QCoro::Task<void> _newSheet();
    QCoro::Task<void> _testPrint();
    void _setBusy(bool busy);

    AuthProvider& m_auth;
    QStringList m_printers;
    bool m_loading = true;
    bool m_filling = false;
    bool m_busy = false;
    std::optional<QString> m_selected;
    ReceiptPaper::Value m_paper = ReceiptPaper::roll80;

    Spinner* m_spinner;
    QWidget* m_body;
    QComboBox* m_printerChoice;
    QComboBox* m_paperChoice;
    QWidget* m_rollBox;
    LabeledField* m_width;
    LabeledField* m_left;
    QWidget* m_sharedBox;
    QPushButton* m_newSheet;
    QPushButton* m_refresh;
    QPushButton* m_save;
    QPushButton* m_test;
    ThermalPrinterCard* m_thermal;
};
