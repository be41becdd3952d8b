#pragma once

#include "data/records/company.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class AuthProvider;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class ToggleSwitch;

// The "Permisos" tab: what the sellers of the company may do, nine
// switches and the largest discount ("permMaxDiscount", percent of the sale)
// saved together with "Guardar permisos". Turning off the
// wholesale prices also turns off wholesale sales, which then stay off.
//
// Children: "permIntro", one "perm_<key>" switch per flag (keys below) with
// "permIcon_<key>", "permTitle_<key>", "permSubtitle_<key>"; "permSaveButton".
class PermissionsTab : public QWidget {
    Q_OBJECT
public:
    struct Permission {
        bool Company::*flag;
        const char* key;
        const char* icon;
        QString title;
        QString subtitle;
    };
    // The flags in the order of the tab.
    static const QList<Permission>& permissions();

    explicit PermissionsTab(AuthProvider& auth, QWidget* parent = nullptr);

    // The switch of a flag.
    ToggleSwitch* toggle(bool Company::*flag) const;

signals:
    // A change was stored (and queued for sync).
    void saved();

private:
    void _refresh();
    QCoro::Task<void> _save();

    AuthProvider& m_auth;
    QList<ToggleSwitch*> m_switches;
    QList<QLabel*> m_icons;
    QDoubleSpinBox* m_maxDiscount;
    QPushButton* m_save;
    bool m_saving = false;
    // The record the switches were set from: a save writes only the flags
    // that differ from it.
    Company m_shown;
};
