#include "ui/settings/users_tab.h"

#include "core/errors.h"
#include "core/fire_and_forget.h"
#include "data/auth_repo.h"
#include "data/password_hash.h"
#include "state/auth_provider.h"
#include "ui/settings/settings_card.h"
#include "ui/settings/user_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/snack.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/status_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <exception>

namespace {

const QColor indigo{0x39, 0x49, 0xAB};
const QColor teal{0x00, 0x79, 0x6B};
const QColor grey{0x75, 0x75, 0x75};

QString countText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 usuario") : QStringLiteral("%1 usuarios").arg(count);
}

} // namespace

UsersTab::UsersTab(AuthProvider& auth, QWidget* parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("usersTab"));
    auto* card = new SettingsCard(QStringLiteral("usersCard"));

    const SettingsCard::RecordList records =
        card->addRecordList(QStringLiteral("person_add"), QStringLiteral("Nuevo usuario"),
                            {QStringLiteral("userCount"), QStringLiteral("newUserButton"), QStringLiteral("usersLoading"),
                             QStringLiteral("userList")});
    m_count = records.count;
    m_newButton = records.newButton;
    m_spinner = records.spinner;
    m_list = records.list;
    m_listLayout = records.rows;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(SettingsCard::page(card, this));

    connect(m_newButton, &QPushButton::clicked, this, [this]() { fireAndForget(_edit(std::nullopt)); });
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
        AuthRepo repo;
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
    m_spinner->setVisible(m_loading);
    m_list->setVisible(!m_loading);
    m_count->setText(m_loading ? QString() : countText(m_users.size()));
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const User& user : m_users)
        m_listLayout->addWidget(_row(user));
}

QWidget* UsersTab::_row(const User& user)
{
    auto* row = new QFrame(m_list);
    row->setObjectName(QStringLiteral("userRow_") + user.id);
    row->setStyleSheet(QStringLiteral("QFrame#userRow_%1 { border: 1px solid %2; border-radius: 12px; }")
                           .arg(user.id, Theme::border.name()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 8, 10);
    line->setSpacing(12);

    const bool admin = user.isAdmin();
    const QColor tint = admin ? indigo : teal;
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("userIcon"));
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(Theme::icon(admin ? QStringLiteral("admin_panel_settings") : QStringLiteral("person"), tint, 22)
                        .pixmap(22, 22));
    icon->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, 31); border-radius: 20px; }")
                            .arg(tint.red())
                            .arg(tint.green())
                            .arg(tint.blue()));
    line->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* name = new QLabel(user.name, row);
    name->setObjectName(QStringLiteral("userName_") + user.id);
    name->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; }"));
    titleRow->addWidget(name);
    auto* roleChip = new StatusChip(admin ? QStringLiteral("Admin") : QStringLiteral("Vendedor"), tint, {}, row);
    roleChip->setObjectName(QStringLiteral("userRoleChip"));
    titleRow->addWidget(roleChip);
    if (!user.active) {
        auto* chip = new StatusChip(QStringLiteral("Inactivo"), grey, {}, row);
        chip->setObjectName(QStringLiteral("userInactiveChip"));
        titleRow->addWidget(chip);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* login = new QLabel(QStringLiteral("@") + user.username, row);
    login->setObjectName(QStringLiteral("userLogin_") + user.id);
    Theme::setClass(login, QStringLiteral("muted"));
    texts->addWidget(login);
    line->addLayout(texts, 1);

    auto* edit = new QToolButton(row);
    edit->setObjectName(QStringLiteral("userEdit_") + user.id);
    edit->setIcon(Theme::icon(QStringLiteral("edit"), Theme::mutedText, 20));
    edit->setIconSize(QSize(20, 20));
    edit->setToolTip(QStringLiteral("Editar"));
    edit->setAutoRaise(true);
    edit->setCursor(Qt::PointingHandCursor);
    connect(edit, &QToolButton::clicked, this, [this, user]() { fireAndForget(_edit(user)); });
    line->addWidget(edit);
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
        co_await m_auth.saveUser(user, newPassword);
    } catch (const LastAdminError& e) {
        failure = e.text();
    } catch (...) {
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
