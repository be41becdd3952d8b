#pragma once

#include "services/escpos/thermal_printer_settings.h"
#include "ui/settings/settings_card.h"

#include <QCoro/QCoroTask>

class AuthProvider;
class LabeledField;
class QComboBox;
class QPushButton;
class ToggleSwitch;

// The thermal printer of this computer, on the "Impresora" tab: the printer
// kind ("Impresora del sistema" or "Térmica ESC/POS"), its connection (a
// network address and port, a CUPS queue used raw, a device file), paper
// and code page, the cash drawer on it, "Guardar" and "Imprimir prueba".
// Kept in this computer's preferences (ThermalPrinterSettings).
//
// Children: combos "printerKind", "thermalConnection", "thermalPaper"
// (data "58", "80", "80b"), "thermalCodePage", "drawerPin"; fields
// "thermalHost", "thermalPort", "thermalQueue", "thermalDevice"; switch
// "drawerOnCash"; "thermalBox" (hidden for the system's printing); buttons
// "thermalSaveButton", "thermalTestButton".
class ThermalPrinterCard : public SettingsCard {
    Q_OBJECT
public:
    explicit ThermalPrinterCard(AuthProvider& auth, QWidget* parent = nullptr);

    // The settings as the card shows them.
    ThermalPrinterSettings shown() const;
    // The stored settings are on screen.
    bool loaded() const { return m_loaded; }

signals:
    void saved();

private:
    QCoro::Task<void> _load();
    void _fill(const ThermalPrinterSettings& s);
    void _showParts();
    QCoro::Task<void> _save();
    QCoro::Task<void> _test();
    void _setBusy(bool busy);

    AuthProvider& m_auth;
    bool m_busy = false;
    bool m_loaded = false;
    QComboBox* m_kind;
    QWidget* m_box;
    QComboBox* m_connection;
    LabeledField* m_host;
    LabeledField* m_port;
    LabeledField* m_queue;
    LabeledField* m_device;
    QComboBox* m_paper;
    QComboBox* m_codePage;
    ToggleSwitch* m_drawerOnCash;
    QComboBox* m_drawerPin;
    QPushButton* m_save;
    QPushButton* m_test;
};
