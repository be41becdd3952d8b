#pragma once

#include "core/cash_count.h"
#include "core/cash_summary.h"
#include "data/cash_session_repo.h"
#include "data/records/cash_session.h"
#include "services/cash/cash_report.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class AppDatabase;
class AuthProvider;

// The till of this computer for the signed-in session: whether one is open
// (and whose), whether the company sells only with one, and the actions on
// it. Made by each screen that shows it; emits changed() after each change.
// Every action is checked again by CashSessionRepo.
class CashTill : public QObject {
    Q_OBJECT
public:
    explicit CashTill(AuthProvider& auth, QObject* parent = nullptr);

    // The database of the session the till belongs to.
    AppDatabase& database() const;

    bool loaded() const { return m_loaded; }
    // The till open here for the company, whoever opened it.
    const std::optional<CashSession>& session() const { return m_session; }
    // The open till is the signed-in user's own.
    bool isMine() const;
    // The company sells only with a till opened here by the user.
    bool required() const;
    // The POS may sell: no till asked for, or the user's own is open.
    bool maySell() const;
    bool mayMoveCash() const;
    // The company's currency symbol ("S/").
    QString symbol() const;
    // "Caja abierta por Ana desde 08:15 con S/ 100.00" or "Caja cerrada".
    QString statusText() const;

    // Reads the open till again.
    QCoro::Task<void> refresh();
    QCoro::Task<CashSession> open(Cents openingFloat, std::optional<CashCount> count);
    QCoro::Task<void> move(QString kind, Cents amount, QString reason);
    // The X figures of the open till.
    QCoro::Task<CashSummary> summary();
    // Closes the open till and keeps its Z report as a PDF; the report is
    // given back for printing.
    QCoro::Task<CashReport> close(Cents counted, std::optional<CashCount> count);
    // The report of any session of the company (X while open, Z once closed).
    QCoro::Task<CashReport> report(QString sessionId);
    // Where the close kept the last Z report ('' when it could not).
    const QString& keptPath() const { return m_keptPath; }

signals:
    void changed();

private:
    static QCoro::Task<CashReport> reportOf(CashSessionRepo repo, Company company, QString sessionId);

    AuthProvider& m_auth;
    bool m_loaded = false;
    std::optional<CashSession> m_session;
    QString m_keptPath;
};
