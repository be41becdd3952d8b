/*
 * Fills the generic record list with users: it reads them, draws a row for each and turns the
 * dialog's contents into a record to store. An edit starts at a row's button, which opens the
 * dialog for that row's user; changeOf() then builds the UserChange, store() passes it to
 * AuthProvider, and errorOf() words a failure.
 */
#include "ui/settings/users_tab.h"

#include "data/auth_repo.h"
#include "data/password_hash.h"
#include "ui/settings/record_row.h"
#include "ui/theme/theme.h"
#include "ui/widgets/status_chip.h"

#include <QLabel>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {

const QColor& indigo = Theme::tagIndigo;
const QColor& teal = Theme::tagTeal;
const QColor& grey = Theme::statusNeutral;

RecordListTexts userTexts()
{
    RecordListTexts t;
    t.tabName = QStringLiteral("usersTab");
    t.cardName = QStringLiteral("usersCard");
    t.newIcon = QStringLiteral("person_add");
    t.newText = QStringLiteral("Nuevo usuario");
    // These go by position: the count label, the button for a new user, the loading note and the
    // list.
    t.names = {QStringLiteral("userCount"), QStringLiteral("newUserButton"), QStringLiteral("usersLoading"),
               QStringLiteral("userList")};
    t.readFailure = QStringLiteral("No se pudieron leer los usuarios: ");
    t.savedText = QStringLiteral("Usuario guardado");
    return t;
}

} // namespace

UsersTab::UsersTab(AuthProvider& auth, QWidget* parent) : RecordListTabOf(auth, userTexts(), parent)
{
    // Called here and not from the base's constructor, where virtual calls would not yet reach
    // this class's overrides.
    build();
}

QCoro::Task<QList<User>> UsersTab::read(QString companyId) const
{
    // The repo lives in the coroutine's frame, as does the companyId taken by value, so both last
    // until the awaited read is done.
    AuthRepo repo(m_auth.database());
    co_return co_await repo.usersOf(companyId);
}

QString UsersTab::countText() const
{
    const qsizetype count = m_list.size();
    return count == 1 ? QStringLiteral("1 usuario") : QStringLiteral("%1 usuarios").arg(count);
}

void UsersTab::addRows()
{
    // Rows follow the order of m_list; nothing is removed here, so the layout has to be empty
    // before.
    for (const User& user : m_list)
        m_records.rows->addWidget(_row(user));
}

QWidget* UsersTab::_row(const User& user)
{
    const bool admin = user.isAdmin();
    // One tint marks the role twice, on the row's icon and on the role chip.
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
    QToolButton* editButton = row->addButton(QStringLiteral("userEdit_") + user.id, QStringLiteral("edit"),
                                             Theme::mutedText, QStringLiteral("Editar"));
    // The lambda keeps its own copy of the user, so the button stays valid when m_list is replaced
    // by a later read.
    connect(editButton, &QToolButton::clicked, this, [this, user]() { fireAndForget(edit(user)); });
    return row;
}

UserDialog* UsersTab::makeDialog(const std::optional<User>& existing)
{
    return new UserDialog(existing, this);
}

UserChange UsersTab::changeOf(const UserDialog& dialog, const std::optional<User>& existing,
                              const QString& companyId) const
{
    UserChange change;
    User& user = change.user;
    if (existing) {
        // Starting from the stored record keeps what the dialog does not show, such as the id, the
        // company, the salt and the hash.
        user = *existing;
        change.newPassword = dialog.password(); // an empty text keeps the old password
    } else {
        // The salt has to be set before the hash, which is computed from it. newPassword stays
        // unset for a new user, as the record already carries the hash.
        user.salt = newSalt();
        user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        user.passwordHash = hashPassword(dialog.password(), user.salt);
        user.companyId = companyId;
    }
    user.name = dialog.name().trimmed();
    // Stored trimmed and in lower case: " Ana " becomes "ana".
    user.username = dialog.username().trimmed().toLower();
    user.role = dialog.role();
    user.active = dialog.active();
    return change;
}

QCoro::Task<void> UsersTab::store(UserChange change, std::optional<User> existing)
{
    // Only what the dialog changed: a field changed meanwhile on another
    // computer (and pulled) stays.
    co_await m_auth.saveUser(change.user, change.newPassword, existing);
}

QString UsersTab::errorOf(const std::exception& error) const
{
    // Tested before the general AppError, so that this error's own text wins over the guess about
    // a duplicate.
    if (const auto* lastAdmin = dynamic_cast<const LastAdminError*>(&error))
        return lastAdmin->text();
    if (dynamic_cast<const AppError*>(&error))
        return QStringLiteral("No se pudo guardar (¿usuario duplicado?)");
    return SettingsCard::failureText(error);
}
