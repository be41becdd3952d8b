#pragma once

#include "core/cash_count.h"
#include "core/cash_summary.h"
#include "core/cents.h"
#include "data/records/branch.h"
#include "data/records/cash_movement.h"
#include "data/records/cash_session.h"
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class AppDatabase;

// The tills of one company: opening a session on this computer with its
// float, cash brought in and taken out, the X figures, the close with the
// count, and the sessions kept for the owner.
//
// Every write is made for the acting user (an active user of the company)
// and checked here, not only on screen: one open session per computer, a
// seller moves cash only with the company's permission, a closed session is
// never changed, only this computer closes its own till.
class CashSessionRepo {
public:
    // At most this many sessions in a list.
    static constexpr int listLimit = 200;

    // Throws StateError when the database is not open.
    CashSessionRepo(AppDatabase& db, QString companyId, QString actingUserId);

    // The till open on this computer for the company; none when no till or
    // another company's is open here.
    QCoro::Task<std::optional<CashSession>> openHere() const;
    // Whatever till is open on this computer (of any company).
    QCoro::Task<std::optional<CashSession>> anyOpenHere() const;

    // Opens the acting user's till in the branch with the float (a total, or
    // the count's total when given by denomination). StateError when a till
    // is already open on this computer.
    QCoro::Task<CashSession> open(Branch branch, Cents openingFloat, std::optional<CashCount> count) const;

    // "ingreso" or "retiro" of the open session, with a reason. A retiro of
    // more cash than the drawer should hold is refused.
    QCoro::Task<CashMovement> addMovement(QString sessionId, QString kind, Cents amount, QString reason) const;

    // The figures of the session: as they stand for an open one (the X
    // report), as closed for a closed one (the Z report).
    QCoro::Task<CashSummary> summary(QString sessionId) const;

    // Closes the open session with the cash counted (a total, or the count's
    // total), storing the expected cash and the figures as they are now.
    // Only the till's user or an administrator, on this computer.
    QCoro::Task<CashSession> close(QString sessionId, Cents counted, std::optional<CashCount> count) const;

    // The sessions of the branch, newest first: an administrator's list has
    // every user's, a seller's only their own.
    QCoro::Task<QList<CashSession>> sessions(QString branchId) const;
    QCoro::Task<std::optional<CashSession>> byId(QString sessionId) const;
    // The movements of one session, oldest first.
    QCoro::Task<QList<CashMovement>> movements(QString sessionId) const;

    // The stored figures of a closed session: its summary text read back, or
    // none when the row holds none that reads (a row pulled from elsewhere).
    static std::optional<CashSummary> closedSummary(const CashSession& session);

private:
    AppDatabase& m_db;
    QString m_companyId;
    QString m_actingUserId;
};
