/*
 * Builds the form for one user and hands back what was entered, storing nothing itself. The
 * constructor fills the fields from the given user, or leaves them empty for a new one, and ties
 * each text field to a static rule that returns a note, or an empty text when the rule holds.
 * accepts() checks the same three fields, and the getters then return their contents;
 * UsersTab::changeOf reads them, trims both names and hashes a new user's password.
 */
#include "ui/settings/user_dialog.h"

#include "ui/settings/labeled_field.h"
#include "ui/settings/toggle_switch.h"
#include "ui/theme/theme.h"
#include "ui/widgets/column_limit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

UserDialog::UserDialog(const std::optional<User>& user, QWidget* parent)
    : RecordDialog(QStringLiteral("user"), user ? QStringLiteral("Editar usuario") : QStringLiteral("Nuevo usuario"),
                   parent),
      m_isNew(!user)
{
    QVBoxLayout* layout = column();
    m_name = new LabeledField(QStringLiteral("userName"), QStringLiteral("Nombre completo"), {}, this);
    limitToColumn(m_name->edit(), "users", "name");
    m_username = new LabeledField(QStringLiteral("userUsername"), QStringLiteral("Usuario"), {}, this);
    limitToColumn(m_username->edit(), "users", "username");
    // Not filled in below when editing: it starts empty, and empty then means that the old
    // password stays.
    m_password = new LabeledField(QStringLiteral("userPassword"),
                                  user ? QStringLiteral("Nueva contraseña (opcional)") : QStringLiteral("Contraseña"),
                                  {}, this);
    m_password->edit()->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_name);
    layout->addWidget(m_username);
    layout->addWidget(m_password);

    auto* roleBlock = new QVBoxLayout;
    roleBlock->setSpacing(4);
    auto* roleLabel = new QLabel(QStringLiteral("Rol"), this);
    Theme::setTextRole(roleLabel, Theme::TextRole::label);
    roleBlock->addWidget(roleLabel);
    m_role = new QComboBox(this);
    m_role->setObjectName(QStringLiteral("userRole"));
    // The order counts: the constructor selects by position, 0 for the administrator and 1 for the
    // seller, while role() returns the data stored with the entry.
    m_role->addItem(QStringLiteral("Administrador"), QStringLiteral("admin"));
    m_role->addItem(QStringLiteral("Vendedor"), QStringLiteral("vendedor"));
    roleBlock->addWidget(m_role);
    layout->addLayout(roleBlock);

    auto* activeRow = new QHBoxLayout;
    auto* activeLabel = new QLabel(QStringLiteral("Activo"), this);
    activeRow->addWidget(activeLabel, 1);
    m_active = new ToggleSwitch(QStringLiteral("userActive"), this);
    activeRow->addWidget(m_active);
    layout->addLayout(activeRow);

    if (user) {
        m_name->setText(user->name);
        m_username->setText(user->username);
    }
    // Any role other than "admin" is a seller's.
    m_role->setCurrentIndex(user && user->isAdmin() ? 0 : 1);
    m_active->setChecked(user ? user->active : true);
    m_name->setCheck(&UserDialog::nameError);
    m_username->setCheck(&UserDialog::usernameError);
    // The rule needs to know whether the user is new, so a lambda passes that on; it holds a copy
    // of the flag, not the dialog.
    m_password->setCheck([isNew = m_isNew](const QString& text) { return passwordError(text, isNew); });
    finish(m_name->edit());
}

QString UserDialog::nameError(const QString& name)
{
    return name.trimmed().isEmpty() ? QStringLiteral("Ingresa el nombre") : QString();
}

QString UserDialog::usernameError(const QString& username)
{
    // The size is taken after trimming: " ab " counts as 2 characters and is refused, "ana" counts
    // as 3 and holds.
    return username.trimmed().size() <= 2 ? QStringLiteral("El usuario debe tener al menos 3 caracteres") : QString();
}

QString UserDialog::passwordError(const QString& password, bool isNew)
{
    if (!isNew && password.isEmpty())
        return {};
    // Nothing is trimmed here, so spaces count: 7 characters are refused, 8 hold. An empty text
    // gets this far only for a new user and is refused too.
    return password.size() <= 7 ? QStringLiteral("La contraseña debe tener al menos 8 caracteres") : QString();
}

bool UserDialog::accepts()
{
    return validateAll({m_name, m_username, m_password});
}

QString UserDialog::name() const
{
    return m_name->text();
}

QString UserDialog::username() const
{
    return m_username->text();
}

QString UserDialog::password() const
{
    return m_password->text();
}

QString UserDialog::role() const
{
    return m_role->currentData().toString();
}

bool UserDialog::active() const
{
    return m_active->isChecked();
}
