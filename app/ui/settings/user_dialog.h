#pragma once

#include "data/records/user.h"
#include "ui/settings/record_dialog.h"

#include <optional>

class LabeledField;
class QComboBox;
class ToggleSwitch;

// "Nuevo usuario" / "Editar usuario": full name, username, password, role
// and the active switch. "Guardar" (or Enter) accepts only when every field holds; each field's
// note ("userNameError", "userUsernameError", "userPasswordError") shows
// once the field was left or "Guardar" was pressed.
// Children: fields "userName", "userUsername", "userPassword"; "userRole"
// (values "admin", "vendedor"), "userActive", buttons "userCancel",
// "userSave".
class UserDialog : public RecordDialog {
    Q_OBJECT
public:
    explicit UserDialog(const std::optional<User>& user, QWidget* parent);

    // The rules of "Guardar", each the note of a text that does not hold
    // ("" when it does): a name that is not empty after trimming, a username
    // of more than 2 characters after trimming, a password of more than 7
    // characters (when editing, an empty one keeps the old password).
    static QString nameError(const QString& name);
    static QString usernameError(const QString& username);
    static QString passwordError(const QString& password, bool isNew);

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
