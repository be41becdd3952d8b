#pragma once

#include "data/records/user.h"
#include "ui/settings/settings_card.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class AuthProvider;

// The "Usuarios" tab: the company's users (inactive ones included), by
// name, and the user dialog. Users are deactivated, never deleted.
//
// Children: "userCount", "newUserButton", "usersLoading", "userList" with
// one "userRow_<id>" per user ("userName_<id>", "userLogin_<id>", chips
// "userRoleChip", "userInactiveChip", button "userEdit_<id>").
class UsersTab : public QWidget {
    Q_OBJECT
public:
    explicit UsersTab(AuthProvider& auth, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    const QList<User>& users() const { return m_users; }

signals:
    // A change was stored (and queued for sync).
    void saved();

private:
    QCoro::Task<void> _load();
    void _showList();
    QWidget* _row(const User& user);
    QCoro::Task<void> _edit(std::optional<User> user);

    AuthProvider& m_auth;
    QList<User> m_users;
    bool m_loading = true;

    SettingsCard::RecordList m_records; // count, new button, spinner and rows
};
