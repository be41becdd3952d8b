#pragma once

#include "data/auth_repo.h"
#include "data/records/branch.h"
#include "data/records/company.h"
#include "data/records/user.h"
#include "state/login_throttle.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QDateTime>
#include <QObject>
#include <optional>

class SyncProvider;

// The signed-in session (company, user, this computer's branch) and its
// permissions. It restores the last session when constructed, keeps it in
// the local preferences and emits changed() after every change of it.
class AuthProvider : public QObject {
    Q_OBJECT
public:
    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open; otherwise starts restoreSession() without
    // waiting for it.
    explicit AuthProvider(QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    const std::optional<Company>& company() const { return m_company; }
    const std::optional<User>& user() const { return m_user; }
    const std::optional<Branch>& branch() const { return m_branch; }
    bool signedIn() const { return m_company && m_user; }

    // Restores the stored session when its company exists and its user is
    // still active. Always ends loading and notifies, even when it fails (the
    // failure is rethrown afterwards).
    QCoro::Task<void> restoreSession();
    // True and notifies when the credentials are right; false (session
    // unchanged, no notification) otherwise. While the user must wait after
    // repeated failures (loginWaitMs) it throws StateError with the wait
    // and checks nothing.
    QCoro::Task<bool> login(Company company, QString username, QString password);
    // Milliseconds before a sign-in of the user is answered again (0: now).
    qint64 loginWaitMs(const QString& companyId, const QString& username) const
    {
        return m_throttle.waitMs(companyId, username);
    }
    // The text shown while waiting: "Demasiados intentos fallidos. ..."
    static QString waitText(qint64 waitMs);
    LoginThrottle& loginThrottle() { return m_throttle; }
    // Ends the session; this computer's branch preferences stay.
    QCoro::Task<void> logout();
    // Registers a company with its administrator; signs nobody in.
    QCoro::Task<Company> registerCompany(QString name, QString ruc, QString address, QString phone,
                                         QString adminName, QString username, QString password);
    // The companies of this computer, by name.
    QCoro::Task<QList<Company>> companies();
    // Reads the signed-in company again (none when its row has gone).
    QCoro::Task<void> reloadCompany();
    // Writes the company and makes the row as stored the session's company,
    // so the permission getters answer the new flags at once. The receipt
    // counter is written only with setReceiptNumber (the receipt settings,
    // when the user typed a next number); otherwise it stays as stored.
    QCoro::Task<void> saveCompany(Company company, bool setReceiptNumber = false);
    // Creates or edits a user of the signed-in company (AuthRepo::saveUser);
    // when it is the signed-in user, the session takes the new name, role
    // and active flag.
    QCoro::Task<void> saveUser(User user, std::optional<QString> newPassword = std::nullopt);
    // After every successful synchronisation the session reads its company
    // and user again: a pull may have brought new permissions or receipt
    // settings made on another computer, and they apply without signing out.
    void followSync(SyncProvider& sync);
    // Makes the branch this computer's branch for the signed-in company.
    QCoro::Task<void> setBranch(Branch branch);

    // Administrators may do everything; sellers what the company allows.
    bool canAdjustStock() const;
    bool canViewCost() const;
    bool canViewWholesale() const;
    bool canSellWholesale() const;
    bool canManageProducts() const;
    bool canCreateProducts() const;
    bool canCreateCategories() const;
    bool canVoidSales() const;
    bool canViewOthersSales() const;
    // The largest discount the signed-in user may give, in percent of the
    // sale (100 for an administrator, 0 with nobody signed in).
    double maxDiscountPercent() const;

signals:
    void changed();

private:
    // The stored branch (even when deleted), else the main branch, else the
    // first, else a new main branch "Sucursal Principal" saved for sync.
    QCoro::Task<void> _loadBranch();
    bool _isAdmin() const;
    bool _sellerMay(bool Company::*flag, bool withoutCompany) const;
    QCoro::Task<void> _refreshAfterSync();

    AuthRepo m_repo;
    LoginThrottle m_throttle;
    bool m_loading = true;
    std::optional<Company> m_company;
    std::optional<User> m_user;
    std::optional<Branch> m_branch;
    std::optional<QDateTime> m_seenSync;
};
