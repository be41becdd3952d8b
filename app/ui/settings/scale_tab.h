#pragma once

#include "data/records/company.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class AuthProvider;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

// The "Balanza" tab: the company's scale labels (EAN-13 prefixes 20 to 29,
// the digits of the product's scale code, weight or price in the label).
// Saved with "Guardar cambios".
//
// Children: checks "scalePrefix20" to "scalePrefix29", spin box
// "scaleCodeDigits", combo "scaleCarries" (data "peso" or "precio"),
// "scaleSaveButton".
class ScaleTab : public QWidget {
    Q_OBJECT
public:
    explicit ScaleTab(AuthProvider& auth, QWidget* parent = nullptr);

signals:
    void saved();

private:
    void _fill(const Company& company);
    QCoro::Task<void> _save();

    AuthProvider& m_auth;
    Company m_shown;
    bool m_saving = false;
    QList<QCheckBox*> m_prefixes;
    QSpinBox* m_digits;
    QComboBox* m_carries;
    QPushButton* m_save;
};
