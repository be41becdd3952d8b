#pragma once

#include "data/records/user.h"
#include "ui/settings/record_list_tab.h"
#include "ui/settings/user_dialog.h"

#include <QString>
#include <optional>

// A user as the dialog left it, and the new password (an empty text keeps
// the old one; none for a new user, whose hash is already in the record).
struct UserChange {
    User user;
    std::optional<QString> newPassword;
};

// The "Usuarios" tab: the company's users (inactive ones included), by
// name, and the user dialog. Users are deactivated, never deleted.
//
// Children: "userCount", "newUserButton", "usersLoading", "userList" with
// one "userRow_<id>" per user ("userName_<id>", "userLogin_<id>", chips
// "userRoleChip", "userInactiveChip", button "userEdit_<id>").
class UsersTab : public RecordListTabOf<User, UserDialog, UserChange> {
    Q_OBJECT
public:
    explicit UsersTab(AuthProvider& auth, QWidget* parent = nullptr);

    const QList<User>& users() const { return records(); }

protected:
    QCoro::Task<QList<User>> read(QString companyId) const override;
    QString countText() const override;
    void addRows() override;
    UserDialog* makeDialog(const std::optional<User>& existing) override;
    UserChange changeOf(const UserDialog& dialog, const std::optional<User>& existing,
                        const QString& companyId) const override;
    QCoro::Task<void> store(UserChange change, std::optional<User> existing) override;
    QString errorOf(const std::exception& error) const override;

private:
    QWidget* _row(const User& user);
};
