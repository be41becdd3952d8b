#pragma once

#include "data/records/company.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class AuthProvider;
class QPushButton;
class ToggleSwitch;

// "Caja": whether the company sells only with a till opened on the computer
// ("Exigir caja abierta para vender", switch "cashRequiredSwitch"), saved
// with "cashSaveButton".
class CashTab : public QWidget {
    Q_OBJECT
public:
    CashTab(AuthProvider& auth, QWidget* parent = nullptr);

signals:
    void saved();

private:
    QCoro::Task<void> _save();

    AuthProvider& m_auth;
    Company m_shown;
    ToggleSwitch* m_required;
    QPushButton* m_save;
    bool m_saving = false;
};
