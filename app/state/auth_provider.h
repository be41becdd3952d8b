#pragma once

#include "data/records/branch.h"
#include "data/records/company.h"
#include "data/records/user.h"

#include <QObject>
#include <optional>

// The signed-in session and its permissions.
class AuthProvider : public QObject {
    Q_OBJECT
public:
    explicit AuthProvider(QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    const std::optional<Company>& company() const { return m_company; }
    const std::optional<User>& user() const { return m_user; }
    const std::optional<Branch>& branch() const { return m_branch; }

signals:
    void changed();

private:
    bool m_loading = true;
    std::optional<Company> m_company;
    std::optional<User> m_user;
    std::optional<Branch> m_branch;
};
