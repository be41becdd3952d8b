/*
 * Holds the signed-in session as three optionals, company, user and branch, which restoreSession()
 * and login() fill and logout() empties. Two preferences name the company and user across runs,
 * and one more per company names the branch. The coroutines that change the session wait on the
 * database, during which the user may sign out or the object may be destroyed, so they keep a
 * QPointer to themselves and test it before they touch members again. Both ways into a session go
 * through _loadBranch(), and a failure there clears all three parts. The permission getters read
 * the same optionals without waiting.
 */
#include "state/auth_provider.h"

#include "core/fire_and_forget.h"
#include "core/errors.h"
#include "data/app_database.h"
#include "data/branch_repo.h"
#include "state/sync_provider.h"

#include <QPointer>
#include <algorithm>
#include <exception>

namespace {

// restoreSession() needs both keys; with either one absent it restores nothing.
const QString sessionCompanyKey = QStringLiteral("session_company");
const QString sessionUserKey = QStringLiteral("session_user");

// One key per company, so a computer shared by several companies remembers a branch for each:
// company "c1" is kept under "branch_c1".
QString branchKey(const QString& companyId)
{
    return QStringLiteral("branch_") + companyId;
}

} // namespace

AuthProvider::AuthProvider(AppDatabase& db, QObject* parent) : QObject(parent), m_db(db), m_repo(db)
{
    // m_repo has already checked that the database is open.
    fireAndForget(restoreSession());
}

QCoro::Task<void> AuthProvider::restoreSession()
{
    QPointer<AuthProvider> self(this);
    std::exception_ptr failure;
    try {
        // A reference in the coroutine's own frame: the second getPref() runs after an await and
        // must not reach the database through a member of an object that may have gone.
        AppDatabase& db = m_db;
        const std::optional<QString> companyId = co_await db.getPref(sessionCompanyKey);
        const std::optional<QString> userId = co_await db.getPref(sessionUserKey);
        if (self && companyId && userId) {
            const std::optional<Company> company = co_await m_repo.companyById(*companyId);
            if (self && company) {
                // The user is looked up among the company's own users, so a stored id that is not
                // one of them, or belongs to an inactive user, restores nothing.
                const QList<User> users = co_await m_repo.usersOf(company->id);
                if (self) {
                    for (const User& user : users) {
                        if (user.id == *userId && user.active) {
                            // Company and user are set before the call because _loadBranch() reads
                            // m_company and returns at once without it.
                            m_company = company;
                            m_user = user;
                            co_await _loadBranch();
                            break;
                        }
                    }
                }
            }
        }
    } catch (...) {
        // Held back until the session is cleared, loading has ended and changed() is out. If the
        // object has gone meanwhile, the failure is dropped with it.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // A session without its branch is not a session: show the login.
        m_company.reset();
        m_user.reset();
        m_branch.reset();
    }
    m_loading = false;
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<bool> AuthProvider::login(Company company, QString username, QString password)
{
    QPointer<AuthProvider> self(this);
    // The wait is tested before the password, and an attempt made during it is not recorded as
    // another failure.
    if (const qint64 wait = m_throttle.waitMs(company.id, username); wait > 0)
        throw StateError(waitText(wait));
    const std::optional<User> user = co_await m_repo.login(company.id, username, password);
    if (!self)
        co_return false;
    // Only an empty answer counts against the user. An exception from the query leaves the
    // throttle as it was.
    if (!user) {
        m_throttle.recordFailure(company.id, username);
        co_return false;
    }
    m_throttle.recordSuccess(company.id, username);
    // The list the login screen read may be older than a pull since.
    std::optional<Company> stored;
    // The credentials are already accepted here, so an AppError while reading the row again does
    // not refuse the sign-in. Other exceptions leave before the session is touched.
    try {
        stored = co_await m_repo.companyById(company.id);
    } catch (const AppError&) {
        // The caller's copy stands for the row.
    }
    if (!self)
        co_return false;
    // A row that is not found also falls back on the caller's copy. _loadBranch() needs m_company,
    // so this comes before it.
    m_company = stored ? *stored : company;
    m_user = user;
    try {
        co_await _loadBranch();
        AppDatabase& db = m_db;
        // The keys are written after the branch has loaded, so a sign-in that fails in
        // _loadBranch() does not replace the stored ones.
        co_await db.setPref(sessionCompanyKey, company.id);
        co_await db.setPref(sessionUserKey, user->id);
    } catch (...) {
        // No half session (a company and user without a branch) is left
        // behind: the caller reports the failure and nobody is signed in.
        if (self) {
            m_company.reset();
            m_user.reset();
            m_branch.reset();
        }
        throw;
    }
    if (!self)
        co_return false;
    emit changed();
    co_return true;
}

QString AuthProvider::waitText(qint64 waitMs)
{
    // Rounds up to whole seconds and shows at least 1: 1500 ms gives 2499 / 1000 = 2, and 0 ms
    // gives 0, raised to 1.
    const qint64 seconds = std::max<qint64>(1, (waitMs + 999) / 1000);
    return QStringLiteral("Demasiados intentos fallidos. Espera %1 s para volver a intentarlo.").arg(seconds);
}

QCoro::Task<void> AuthProvider::logout()
{
    QPointer<AuthProvider> self(this);
    // Cleared before the first await, so signedIn() is false at once and a save or refresh still
    // waiting finds its session gone when it resumes.
    m_company.reset();
    m_user.reset();
    m_branch.reset();
    std::exception_ptr failure;
    try {
        AppDatabase& db = m_db;
        // Once this first key is removed, the next start restores no session even if the second
        // removal fails.
        co_await db.removePref(sessionCompanyKey);
        co_await db.removePref(sessionUserKey);
    } catch (...) {
        failure = std::current_exception();
    }
    // The session has ended on screen even if the stored keys could not be
    // removed.
    if (self)
        emit changed();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<Company> AuthProvider::registerCompany(QString name, QString ruc, QString address, QString phone,
                                                   QString adminName, QString username, QString password)
{
    co_return co_await m_repo.registerCompany(name, ruc, address, phone, adminName, username, password);
}

QCoro::Task<QList<Company>> AuthProvider::companies()
{
    co_return co_await m_repo.allCompanies();
}

QCoro::Task<void> AuthProvider::reloadCompany()
{
    if (!m_company)
        co_return;
    QPointer<AuthProvider> self(this);
    const std::optional<Company> company = co_await m_repo.companyById(m_company->id);
    if (!self)
        co_return;
    // An empty result is stored too; signedIn() then answers false although m_user is kept.
    m_company = company;
    emit changed();
}

QCoro::Task<void> AuthProvider::saveCompany(Company shown, Company edited)
{
    QPointer<AuthProvider> self(this);
    // Compared without surrounding spaces, so "B001 " against "B001" asks for no claim. The claim
    // comes before the row is written, so a refused series changes nothing.
    if (m_seriesClaim && edited.receiptSeries.trimmed() != shown.receiptSeries.trimmed()) {
        // A copy, so the function outlives the wait even if the object is destroyed or
        // setSeriesClaim() replaces the member meanwhile.
        const SeriesClaim claim = m_seriesClaim;
        QString companyId = edited.id;
        QString series = edited.receiptSeries.trimmed();
        co_await claim(std::move(companyId), std::move(series));
        if (!self)
            co_return;
    }
    QString actingUserId = m_user ? m_user->id : QString();
    const Company stored = co_await m_repo.saveCompanyChanges(shown, edited, std::move(actingUserId));
    if (!self)
        co_return;
    // Signed out, or into another company, meanwhile: that session stays.
    if (!m_company || m_company->id != stored.id)
        co_return;
    m_company = stored;
    emit changed();
}

QCoro::Task<void> AuthProvider::saveCompany(Company edited)
{
    // The session's company is the base of the comparison. An edited record of another company
    // stands for both sides, so no field differs and no series is claimed.
    const Company shown = m_company && m_company->id == edited.id ? *m_company : edited;
    co_await saveCompany(shown, edited);
}

QCoro::Task<void> AuthProvider::saveUser(User user, std::optional<QString> newPassword, std::optional<User> shown)
{
    QPointer<AuthProvider> self(this);
    QString actingUserId = m_user ? m_user->id : QString();
    co_await m_repo.saveUser(user, newPassword, shown, std::move(actingUserId));
    // Saving someone else leaves the session alone. The same test follows the next await, since
    // the user may sign out during either one.
    if (!self || !m_user || m_user->id != user.id)
        co_return;
    const QList<User> users = co_await m_repo.usersOf(user.companyId);
    if (!self || !m_user || m_user->id != user.id)
        co_return;
    for (const User& stored : users) {
        if (stored.id == user.id) {
            // The session takes the row as read back, not the argument, and is announced only when
            // that row is found.
            m_user = stored;
            emit changed();
            break;
        }
    }
}

void AuthProvider::followSync(SyncProvider& sync)
{
    // With this object as the context, the connection ends when it is destroyed, so the lambda
    // does not run on a dead session.
    connect(&sync, &SyncProvider::pulled, this, [this](const QString& companyId) {
        if (signedIn() && m_company->id == companyId)
            fireAndForget(_refreshAfterSync(companyId));
    });
}

QCoro::Task<void> AuthProvider::_refreshAfterSync(QString companyId)
{
    QPointer<AuthProvider> self(this);
    // Read without a test: the caller must have checked signedIn() just before, as followSync()
    // does.
    const QString userId = m_user->id;
    const std::optional<Company> company = co_await m_repo.companyById(companyId);
    const QList<User> users = co_await m_repo.usersOf(companyId);
    // Signed out, or another session, while reading: nothing to follow.
    if (!self || !m_company || m_company->id != companyId || !m_user || m_user->id != userId || !company)
        co_return;
    // Both reads are finished before either part is replaced, so listeners get one changed() for
    // company and user together. A user missing from the list keeps the copy held.
    m_company = company;
    for (const User& user : users) {
        if (user.id == userId)
            m_user = user;
    }
    emit changed();
}

QCoro::Task<void> AuthProvider::setBranch(Branch branch)
{
    if (!m_company)
        throw StateError(QStringLiteral("No hay una empresa con la sesión iniciada."));
    QPointer<AuthProvider> self(this);
    const QString companyId = m_company->id;
    // branch() answers the new branch while the preference is still being written; listeners are
    // told once it is stored.
    m_branch = branch;
    co_await m_db.setPref(branchKey(companyId), branch.id);
    if (self)
        emit changed();
}

QCoro::Task<void> AuthProvider::_loadBranch()
{
    if (!m_company)
        co_return;
    QPointer<AuthProvider> self(this);
    // Copied because a sign-out during the reads below may empty m_company.
    const Company company = *m_company;
    BranchRepo repo(m_db, company.id);
    AppDatabase& db = m_db;

    std::optional<Branch> branch;
    if (const std::optional<QString> stored = co_await db.getPref(branchKey(company.id)))
        branch = co_await repo.byId(*stored);
    // Reached without a stored key, and also when the stored id finds no row.
    if (!branch) {
        const QList<Branch> branches = co_await repo.all();
        for (const Branch& candidate : branches) {
            if (candidate.isMain) {
                branch = candidate;
                break;
            }
        }
        if (!branch && !branches.isEmpty())
            branch = branches.first();
    }
    if (!branch) {
        Branch created;
        created.id = Branch::mainBranchIdOf(company.id);
        created.companyId = company.id;
        created.name = QStringLiteral("Sucursal Principal");
        created.code = QStringLiteral("S01");
        created.address = company.address;
        created.phone = company.phone;
        created.isMain = true;
        // Saved before it becomes the session's branch. A failure here passes to restoreSession()
        // or login(), which then clear the session.
        co_await repo.save(created);
        branch = created;
    }
    if (!self)
        co_return;
    m_branch = branch;
    // Written whichever way the branch was found, so a fallback chosen now is the stored branch
    // next time. Only locals are used from the await on.
    co_await db.setPref(branchKey(company.id), branch->id);
}

bool AuthProvider::_isAdmin() const
{
    // The role must match exactly, and with no user the answer is no.
    return m_user && m_user->role == QStringLiteral("admin");
}

// The member pointer picks the Company field to read, so the getters differ only in that field and
// in the answer given without a company. Administrators are tested first and pass whatever the
// flags say, even with no company set.
bool AuthProvider::_sellerMay(bool Company::*flag, bool withoutCompany) const
{
    if (_isAdmin())
        return true;
    if (!m_company)
        return withoutCompany;
    return (*m_company).*flag;
}

bool AuthProvider::canVoidSales() const
{
    return _sellerMay(&Company::permSellerVoidSales, false);
}

bool AuthProvider::canViewOthersSales() const
{
    return _sellerMay(&Company::permSellerViewOthersSales, false);
}

bool AuthProvider::canMoveCash() const
{
    return _sellerMay(&Company::permSellerCashMovements, false);
}

double AuthProvider::maxDiscountPercent() const
{
    if (_isAdmin())
        return 100;
    if (!m_company)
        return 0;
    // The stored percentage is kept within range: 120 answers 100 and -5 answers 0.
    return std::clamp(m_company->permSellerMaxDiscount, 0.0, 100.0);
}

bool AuthProvider::canAdjustStock() const
{
    return _sellerMay(&Company::permSellerAdjustStock, false);
}

bool AuthProvider::canViewCost() const
{
    return _sellerMay(&Company::permSellerViewCost, false);
}

bool AuthProvider::canViewWholesale() const
{
    // The two wholesale permissions answer yes while no company is set; the other flags answer no.
    return _sellerMay(&Company::permSellerViewWholesale, true);
}

bool AuthProvider::canSellWholesale() const
{
    return _sellerMay(&Company::permSellerWholesaleSales, true);
}

bool AuthProvider::canManageProducts() const
{
    return _sellerMay(&Company::permSellerManageProducts, false);
}

bool AuthProvider::canCreateProducts() const
{
    return _sellerMay(&Company::permSellerCreateProducts, false);
}

bool AuthProvider::canCreateCategories() const
{
    return _sellerMay(&Company::permSellerCreateCategories, false);
}
