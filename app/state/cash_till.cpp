/*
 * Holds a screen's copy of the till open at this computer and runs the cash actions through a
 * CashSessionRepo built anew for each call from the signed-in company and user. refresh() and
 * open() fill m_session, close() empties it, and the status questions are answered from that copy
 * without a query. move(), summary() and close() throw StateError while the copy is empty, so
 * refresh() or open() must have succeeded before them; report() needs only a session id.
 */
#include "state/cash_till.h"

#include "core/errors.h"
#include "data/cash_session_repo.h"
#include "services/cash/cash_report_service.h"
#include "state/auth_provider.h"

#include <QPointer>

namespace {

// Checks company and user before reading their ids. Called inside a coroutine, the StateError
// reaches the caller when the task is awaited.
CashSessionRepo repoOf(const AuthProvider& auth)
{
    if (!auth.company() || !auth.user())
        throw StateError(QStringLiteral("Inicie sesión para usar la caja."));
    return CashSessionRepo(auth.database(), auth.company()->id, auth.user()->id);
}

} // namespace

AppDatabase& CashTill::database() const
{
    return m_auth.database();
}

CashTill::CashTill(AuthProvider& auth, QObject* parent) : QObject(parent), m_auth(auth) {}

bool CashTill::isMine() const
{
    return m_session && m_auth.user() && m_session->userId == m_auth.user()->id;
}

bool CashTill::required() const
{
    return m_auth.company() && m_auth.company()->cashSessionRequired;
}

bool CashTill::maySell() const
{
    // Without the company's requirement the cashier may sell even while another user's till is
    // open here.
    if (!required())
        return true;
    // isMine() comes first because it also proves that m_session holds a value before its branch
    // is read.
    return isMine() && m_auth.branch() && m_session->branchId == m_auth.branch()->id;
}

bool CashTill::mayMoveCash() const
{
    return m_auth.canMoveCash();
}

QString CashTill::symbol() const
{
    return m_auth.company() && !m_auth.company()->currencySymbol.isEmpty() ? m_auth.company()->currencySymbol
                                                                          : QStringLiteral("S/");
}

QString CashTill::statusText() const
{
    if (!m_session)
        return QStringLiteral("Caja cerrada");
    const QString symbol = this->symbol();
    return QStringLiteral("Caja abierta por %1 desde %2 con %3")
        .arg(m_session->userName, m_session->openedAt.toLocalTime().toString(QStringLiteral("dd/MM HH:mm")),
             Cents::orZero(m_session->openingFloat).format(symbol));
}

QCoro::Task<void> CashTill::refresh()
{
    // The screen that owns this object may be destroyed during the await, so members are touched
    // afterwards only if the pointer still holds.
    QPointer<CashTill> self(this);
    const CashSessionRepo repo = repoOf(m_auth);
    const std::optional<CashSession> open = co_await repo.openHere();
    if (!self)
        co_return;
    // An empty answer is stored too: it clears a till that was closed elsewhere. If the query
    // throws, the copy and m_loaded stay as they were.
    m_session = open;
    m_loaded = true;
    emit changed();
}

QCoro::Task<CashSession> CashTill::open(Cents openingFloat, std::optional<CashCount> count)
{
    QPointer<CashTill> self(this);
    if (!m_auth.branch())
        throw StateError(QStringLiteral("Este computador no tiene sucursal."));
    const CashSessionRepo repo = repoOf(m_auth);
    Branch branch = *m_auth.branch();
    CashSession session = co_await repo.open(std::move(branch), openingFloat, std::move(count));
    if (self) {
        m_session = session;
        m_loaded = true;
        emit changed();
    }
    // The caller gets the opened session even when this object is gone by then.
    co_return session;
}

QCoro::Task<void> CashTill::move(QString kind, Cents amount, QString reason)
{
    if (!m_session)
        throw StateError(QStringLiteral("No hay una caja abierta."));
    const CashSessionRepo repo = repoOf(m_auth);
    QString id = m_session->id;
    co_await repo.addMovement(std::move(id), std::move(kind), amount, std::move(reason));
}

QCoro::Task<CashSummary> CashTill::summary()
{
    if (!m_session)
        throw StateError(QStringLiteral("No hay una caja abierta."));
    const CashSessionRepo repo = repoOf(m_auth);
    QString id = m_session->id;
    co_return co_await repo.summary(std::move(id));
}

QCoro::Task<CashReport> CashTill::close(Cents counted, std::optional<CashCount> count)
{
    QPointer<CashTill> self(this);
    if (!m_session)
        throw StateError(QStringLiteral("No hay una caja abierta."));
    const CashSessionRepo repo = repoOf(m_auth);
    // Copied before the first await, so the report names the company that closed the till whatever
    // the sign-in becomes meanwhile.
    const Company company = *m_auth.company();
    QString id = m_session->id;
    const CashSession closed = co_await repo.close(id, counted, std::move(count));
    if (self) {
        // The close is already stored, so the copy is emptied before the report is built; a
        // failure there must not leave the till shown as open.
        m_session.reset();
        emit changed();
    }
    CashReport report = co_await reportOf(repo, company, closed.id);
    QString kept;
    try {
        CashReport copy = report;
        kept = co_await CashReportService::keep(m_auth.database(), std::move(copy));
    } catch (const AppError&) {
        kept.clear(); // the close stands; the report is printed again from the list
    }
    if (self)
        m_keptPath = kept;
    co_return report;
}

QCoro::Task<CashReport> CashTill::report(QString sessionId)
{
    const CashSessionRepo repo = repoOf(m_auth);
    co_return co_await reportOf(repo, *m_auth.company(), std::move(sessionId));
}

// Takes its arguments by value: they live in the coroutine frame, while references could dangle
// once the caller's objects go during an await.
QCoro::Task<CashReport> CashTill::reportOf(CashSessionRepo repo, Company company, QString sessionId)
{
    CashReport report;
    report.company = std::move(company);
    const std::optional<CashSession> session = co_await repo.byId(sessionId);
    if (!session)
        throw StateError(QStringLiteral("No se encontró la caja."));
    report.session = *session;
    report.summary = co_await repo.summary(sessionId);
    report.movements = co_await repo.movements(sessionId);
    co_return report;
}
