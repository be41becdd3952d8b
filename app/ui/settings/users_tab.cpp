#include "ui/settings/users_tab.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "data/auth_repo.h"
#include "data/password_hash.h"
#include "state/auth_provider.h"
#include "ui/settings/record_row.h"
#include "ui/settings/settings_card.h"
#include "ui/settings/user_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/status_chip.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <exception>

namespace {

const QColor& indigo = Theme::tagIndigo;
const QColor& teal = Theme::tagTeal;
const QColor& grey = Theme::statusNeutral;

QString countText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 usuario") : QStringLiteral("%1 usuarios").arg(count);
}

} // namespace

UsersTab::UsersTab(AuthProvider& auth, QWidget* parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("usersTab"));
    auto* card = new SettingsCard(QStringLiteral("usersCard"));

    m_records = card->addRecordList(QStringLiteral("person_add"), QStringLiteral("Nuevo usuario"),
                                    {QStringLiteral("userCount"), QStringLiteral("newUserButton"),
                                     QStringLiteral("usersLoading"), QStringLiteral("userList")});

    card->fillTab(this);

    connect(m_records.newButton, &QPushButton::clicked, this, [this]() { fireAndForget(_edit(std::nullopt)); });
    _showList();
    fireAndForget(_load());
}

QCoro::Task<void> UsersTab::_load()
{
    const auto company = m_auth.company();
    if (!company)
        co_return;
    QPointer<UsersTab> self(this);
    QList<User> users;
    QString failure;
    try {
        AuthRepo repo(m_auth.database());
        users = co_await repo.usersOf(company->id);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    m_loading = false;
    if (failure.isEmpty())
        m_users = users;
    else
        showSnack(this, QStringLiteral("No se pudieron leer los usuarios: ") + failure, true);
    _showList();
}

void UsersTab::_showList()
{
    m_records.show(m_loading, countText(m_users.size()));
    for (const User& user : m_users)
        m_records.rows->addWidget(_row(user));
}

QWidget* UsersTab::_row(const User& user)
{
    const bool admin = user.isAdmin();
    const QColor tint = admin ? indigo : teal;
    auto* row = new RecordRow(QStringLiteral("user"), user.id,
                              admin ? QStringLiteral("admin_panel_settings") : QStringLiteral("person"), tint, user.name,
                              m_records.list);
    auto* roleChip = new StatusChip(admin ? QStringLiteral("Admin") : QStringLiteral("Vendedor"), tint, {}, row);
    roleChip->setObjectName(QStringLiteral("userRoleChip"));
    row->addChip(roleChip);
    if (!user.active) {
        auto* chip = new StatusChip(QStringLiteral("Inactivo"), grey, {}, row);
        chip->setObjectName(QStringLiteral("userInactiveChip"));
        row->addChip(chip);
    }
    row->addLine(QStringLiteral("@") + user.username, QStringLiteral("userLogin_") + user.id);
    QToolButton* edit = row->addButton(QStringLiteral("userEdit_") + user.id, QStringLiteral("edit"), Theme::mutedText,
                                       QStringLiteral("Editar"));
    connect(edit, &QToolButton::clicked, this, [this, user]() { fireAndForget(_edit(user)); });
    return row;
}

QCoro::Task<void> UsersTab::_edit(std::optional<User> existing)
{
    const auto company = m_auth.company();
    if (!company || m_loading)
        co_return;
    QPointer<UsersTab> self(this);
    QPointer<UserDialog> dialog = new UserDialog(existing, this);
    const int answer = co_await openDialog(dialog.data());
    if (!dialog || !self) {
        if (dialog)
            dialog->deleteLater();
        co_return;
    }
    const QString name = dialog->name();
    const QString username = dialog->username();
    const QString password = dialog->password();
    const QString role = dialog->role();
    const bool active = dialog->active();
    dialog->deleteLater();
    if (answer != QDialog::Accepted)
        co_return;

    User user;
    std::optional<QString> newPassword;
    if (existing) {
        user = *existing;
        newPassword = password; // an empty text keeps the old password
    } else {
        user.salt = newSalt();
        user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        user.passwordHash = hashPassword(password, user.salt);
        user.companyId = company->id;
    }
    user.name = name.trimmed();
    user.username = username.trimmed().toLower();
    user.role = role;
    user.active = active;

    QString failure;
    try {
        // Only what the dialog changed: a field changed meanwhile on another
        // computer (and pulled) stays.
        co_await m_auth.saveUser(user, newPassword, existing);
    } catch (const LastAdminError& e) {
        failure = e.text();
    } catch (const AppError&) {
        failure = QStringLiteral("No se pudo guardar (¿usuario duplicado?)");
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        showSnack(this, failure, true);
        co_return;
    }
    showSnack(this, QStringLiteral("Usuario guardado"));
    emit saved();
    co_await _load();
}
