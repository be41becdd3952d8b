#pragma once

#include "data/auth_repo.h"
#include "data/records/branch.h"
#include "data/records/company.h"
#include "data/records/user.h"
#include "state/login_throttle.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class AppDatabase;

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
    explicit AuthProvider(AppDatabase& db, QObject* parent = nullptr);

    // The database the session is kept in, for the repositories that act
    // within it.
    AppDatabase& database() const { return m_db; }

    bool loading() const { return m_loading; }
    const std::optional<Company>& company() const { return m_company; }
    const std::optional<User>& user() const { return m_user; }
    const std::optional<Branch>& branch() const { return m_branch; }
    bool signedIn() const { return m_company && m_user; }

    // Restores the stored session when its company exists and its user is
    // still active. Always ends loading and notifies, even when it fails (the
    // failure is rethrown afterwards).
    QCoro::Task<void> restoreSession();
    // True and notifies when the credentials are right (the session takes
    // the company as stored now, not the caller's copy); false (session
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
    // Saves what a settings screen changed (AuthRepo::saveCompanyChanges:
    // the fields of `edited` that differ from `shown`, the record the screen
    // was filled from, onto the row as stored now) and makes the company as
    // stored the session's company, so the permission getters answer the new
    // flags at once. A changed receipt series is first offered to the series
    // claim (when one is set), whose failure refuses the save.
    QCoro::Task<void> saveCompany(Company shown, Company edited);
    // The same, for a screen that edits the session's company as it is now.
    QCoro::Task<void> saveCompany(Company edited);
    // Asks whoever hands out the receipt series (the sync server) whether
    // this computer may take a series; throws, with the message to show,
    // when another computer of the company holds it.
    using SeriesClaim = std::function<QCoro::Task<void>(QString companyId, QString series)>;
    void setSeriesClaim(SeriesClaim claim) { m_seriesClaim = std::move(claim); }
    // Creates or edits a user of the signed-in company (AuthRepo::saveUser,
    // with the record the screen showed);
    // when it is the signed-in user, the session takes the new name, role
    // and active flag.
    QCoro::Task<void> saveUser(User user, std::optional<QString> newPassword = std::nullopt,
                               std::optional<User> shown = std::nullopt);
    // After every pull of the signed-in company (a run started on screen,
    // the automatic one or the login screen's background run) the session
    // reads its company and user again: new permissions or receipt settings
    // made on another computer apply without signing out.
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
    // "Ingreso de efectivo" and "Retiro de efectivo" at the till.
    bool canMoveCash() const;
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
    QCoro::Task<void> _refreshAfterSync(QString companyId);

    AppDatabase& m_db;
    AuthRepo m_repo;
    LoginThrottle m_throttle;
    bool m_loading = true;
    std::optional<Company> m_company;
    std::optional<User> m_user;
    std::optional<Branch> m_branch;
    SeriesClaim m_seriesClaim;
};
