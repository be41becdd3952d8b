#pragma once

#include "ui/settings/settings_card.h"

#include <QCoro/QCoroTask>

class AppDatabase;

class QComboBox;
class QPushButton;

// The scale on this computer's serial port, on the "Balanza" tab: the port
// (empty for none), its speed and whether the scale sends its weight all
// the time or answers when asked; "Guardar" and "Leer balanza" to try it.
// Kept in this computer's preferences (ScalePortSettings).
//
// Children: combos "scalePort" (editable), "scaleBaud", "scaleMode"; buttons
// "scalePortSaveButton", "scaleTryButton".
class ScalePortCard : public SettingsCard {
    Q_OBJECT
public:
    explicit ScalePortCard(AppDatabase& db, QWidget* parent = nullptr);

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _save();
    QCoro::Task<void> _try();

    bool m_busy = false;
    QComboBox* m_port;
    QComboBox* m_baud;
    QComboBox* m_mode;
    QPushButton* m_save;
    QPushButton* m_try;

private:
    AppDatabase& m_db;
};
