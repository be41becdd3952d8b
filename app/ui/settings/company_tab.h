#pragma once

#include "data/records/company.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class AuthProvider;
class LabeledField;
class QLabel;
class QPushButton;
class QToolButton;
class Spinner;

// The "Empresa" tab: the company's logo, trade and legal name, RUC, phone,
// address and e-mail. The fields are filled from the session's company when
// the tab is made; nothing is stored until "Guardar cambios". A valid
// 11-digit RUC typed in the field is looked up once (ConsultaDoc); the
// search button looks it up every time.
//
// Children: "companyLogoPreview", "companyLogoButton", "companyLogoRemove";
// fields "companyName", "companyLegalName", "companyRuc", "companyPhone",
// "companyAddress", "companyEmail" (each inside "<name>Field" with
// "<name>Label"); "companyRucSearch", "companyRucBusy", "companySaveButton".
class CompanyTab : public QWidget {
    Q_OBJECT
public:
    explicit CompanyTab(AuthProvider& auth, QWidget* parent = nullptr);

    // The logo that "Guardar cambios" would store (Base64 PNG, may be empty).
    const QString& pendingLogo() const { return m_pendingLogo; }
    bool lookingUp() const { return m_lookingUp; }
    bool saving() const { return m_saving; }

signals:
    // A change was stored (and queued for sync).
    void saved();

private:
    QCoro::Task<void> _pickLogo();
    void _removeLogo();
    void _showLogo();
    QCoro::Task<void> _lookupRuc(bool manual);
    QCoro::Task<void> _save();
    void _setLookingUp(bool busy);

    AuthProvider& m_auth;
    QString m_pendingLogo;
    // The record the fields were filled from: a save writes only what
    // differs from it.
    Company m_shown;
    QString m_lastRuc;
    bool m_lookingUp = false;
    bool m_saving = false;

    QLabel* m_logoPreview;
    QPushButton* m_logoButton;
    QPushButton* m_logoRemove;
    LabeledField* m_name;
    LabeledField* m_legalName;
    LabeledField* m_ruc;
    LabeledField* m_phone;
    LabeledField* m_address;
    LabeledField* m_email;
    QToolButton* m_rucSearch;
    Spinner* m_rucBusy;
    QPushButton* m_save;
};
