#pragma once

#include "data/records/company.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class AuthProvider;
class LabeledField;
class QPushButton;
class ToggleSwitch;

// The "Comprobante" tab: this computer's series and next number of the
// notas de venta (its own, never synchronised), the tax
// (name, rate, whether prices include it), the currency symbol and the
// footer. Filled from the session's company when the tab is made; saved
// with "Guardar cambios".
//
// Children: fields "receiptSeries", "receiptNext", "receiptTaxName",
// "receiptTaxRate", "receiptSymbol", "receiptFooter"; switch
// "receiptIncludeTax"; "receiptSaveButton".
class ReceiptTab : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptTab(AuthProvider& auth, QWidget* parent = nullptr);

    // The texts of the tab, as typed.
    struct Texts {
        QString series;
        QString next;
        QString taxRate;
        QString taxName;
        QString symbol;
        QString footer;
        bool includeTax = true;
    };
    // The company with the tab's texts applied: series in capitals ("NV01"
    // when empty), next number and tax rate only when they read as a whole
    // number of 1 or more and as a number ("," or "." as the decimal mark),
    // tax name "IGV" and symbol "S/" when empty, the footer as typed. The
    // result's second member tells whether the next number was taken.
    static std::pair<Company, bool> apply(Company company, const Texts& texts);

signals:
    // A change was stored (and queued for sync).
    void saved();

private:
    void _fill(const Company& company);
    QCoro::Task<void> _save();

    AuthProvider& m_auth;
    // The record the fields were filled from: a save writes only what
    // differs from it, so that a sale made meanwhile is not numbered again
    // and a column pulled meanwhile is not set back.
    Company m_shown;
    bool m_saving = false;

    LabeledField* m_series;
    LabeledField* m_next;
    LabeledField* m_taxName;
    LabeledField* m_taxRate;
    LabeledField* m_symbol;
    LabeledField* m_footer;
    ToggleSwitch* m_includeTax;
    QPushButton* m_save;
};
