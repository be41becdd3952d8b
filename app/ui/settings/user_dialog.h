#pragma once

#include "data/records/user.h"
#include "ui/settings/record_dialog.h"

#include <optional>

class LabeledField;
class QComboBox;
class ToggleSwitch;

// "Nuevo usuario" / "Editar usuario": full name, username, password, role
// and the active switch. "Guardar" accepts only when accepts() holds.
// Children: fields "userName", "userUsername", "userPassword"; "userRole"
// (values "admin", "vendedor"), "userActive", buttons "userCancel",
// "userSave".
class UserDialog : public RecordDialog {
    Q_OBJECT
public:
    explicit UserDialog(const std::optional<User>& user, QWidget* parent);

    // The rules of "Guardar": a name that is not empty after trimming, a
    // username of more than 2 characters after trimming and, for a new user,
    // a password of more than 7 characters (any length when editing).
    static bool accepts(const QString& name, const QString& username, const QString& password, bool isNew);

    QString name() const;
    QString username() const;
    QString password() const;
    QString role() const;
    bool active() const;

protected:
    bool accepts() override;

private:
    bool m_isNew;
    LabeledField* m_name;
    LabeledField* m_username;
    LabeledField* m_password;
    QComboBox* m_role;
    ToggleSwitch* m_active;
};
