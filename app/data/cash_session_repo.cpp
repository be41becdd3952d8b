/*
 * Runs the tills of one company on this computer: opening, moving cash, reading the figures,
 * closing and listing. Public methods check their plain inputs first, then hand AppDatabase a
 * closure that does the SQL. Writes go through transaction, so the checks, the changed row and its
 * sync queue entry stand or fall together. Inside the closure the acting user is read first, then
 * the session, and only then is a row changed. CashBook supplies this computer's id, its open
 * session and the current figures, which close freezes into the row.
 */
#include "data/cash_session_repo.h"

#include "core/errors.h"
#include "data/app_database.h"
#include "data/cash_book.h"
#include "data/clock.h"
#include "data/row_writer.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"
#include "platform/computer_name.h"

#include <QUuid>

namespace {

// Random ids let a row get its key without asking a shared counter, which suits rows that are
// later synchronised.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The acting user's rights, read anew inside each closure that needs them, so a role or permission
// changed since the repository was built takes effect on the next call.
struct Actor {
    QString id;
    QString name;
    bool admin = false;
    bool mayMoveCash = false;
};

// The acting user as stored: an active user of the company.
Actor actor(SqlExecutor& ex, const QString& companyId, const QString& userId)
{
    // The join brings the company's permission along in the same row. An unknown, inactive or
    // deleted user and a user of another company all give no row, and so the same error.
    const std::optional<QVariantMap> user = ex.selectOne(
        QStringLiteral("SELECT u.name, u.role, c.perm_seller_cash_movements FROM users u JOIN companies c "
                       "ON c.id = u.company_id WHERE u.id = ? AND u.company_id = ? AND u.active = 1 AND u.deleted = 0"),
        {userId, companyId});
    if (!user)
        throw StateError(QStringLiteral("El usuario no es un usuario activo de esta empresa."));
    Actor a;
    a.id = userId;
    a.name = user->value(QStringLiteral("name")).toString();
    a.admin = user->value(QStringLiteral("role")).toString() == QLatin1String("admin");
    // An administrator may move cash whatever the company's setting is; for anyone else a 0 or
    // NULL in the column means no.
    a.mayMoveCash = a.admin || user->value(QStringLiteral("perm_seller_cash_movements")).toLongLong() != 0;
    return a;
}

// The company is part of the lookup, so another company's session id gives the same error as an id
// that does not exist.
CashSession sessionOf(SqlExecutor& ex, const QString& companyId, const QString& sessionId)
{
    const std::optional<CashSession> session = ex.record<CashSession>(
        QStringLiteral("SELECT * FROM cash_sessions WHERE id = ? AND company_id = ?"), {sessionId, companyId});
    if (!session)
        throw StateError(QStringLiteral("No se encontró la caja."));
    return *session;
}

// The session as stored, open, and this computer's.
CashSession openSessionOf(SqlExecutor& ex, const QString& companyId, const QString& sessionId)
{
    CashSession session = sessionOf(ex, companyId, sessionId);
    // The status is tested before the computer, so a closed session from another computer is
    // reported as closed, not as belonging elsewhere.
    if (!session.isOpen())
        throw StateError(QStringLiteral("La caja ya está cerrada: no se puede cambiar."));
    // An open session found by id may have been opened on another computer. Comparing the stored
    // computer id keeps its movements and its close on the machine where the drawer is.
    if (session.computerId != CashBook::computerId(ex))
        throw StateError(QStringLiteral("Esta caja se abrió en otro computador (%1): solo allí se puede usar o "
                                        "cerrar.")
                             .arg(session.computerName));
    return session;
}

Cents countedTotal(Cents typed, const std::optional<CashCount>& count, const QString& what)
{
    const Cents total = count ? count->total() : typed;
    return WriteChecks::amount(total.toDouble(), what);
}

} // namespace

CashSessionRepo::CashSessionRepo(AppDatabase& db, QString companyId, QString actingUserId)
    : m_db(db), m_companyId(std::move(companyId)), m_actingUserId(std::move(actingUserId))
{
    m_db.checkOpen();
}

QCoro::Task<std::optional<CashSession>> CashSessionRepo::openHere() const
{
    // The closure takes its own copy of the company id instead of reaching through this, so it
    // does not depend on the repository while it runs. The other closures do the same with their
    // inputs.
    auto work = [companyId = m_companyId](SqlExecutor& ex) -> std::optional<CashSession> {
        std::optional<CashSession> open = CashBook::openHere(ex);
        // Another company's till reads as none here, yet it still stops open() from starting a
        // second one. anyOpenHere is the way to see it.
        if (open && open->companyId != companyId)
            return std::nullopt;
        return open;
    };
    co_return co_await m_db.transaction(std::move(work));
}

QCoro::Task<std::optional<CashSession>> CashSessionRepo::anyOpenHere() const
{
    auto work = [](SqlExecutor& ex) { return CashBook::openHere(ex); };
    co_return co_await m_db.transaction(std::move(work));
}

QCoro::Task<CashSession> CashSessionRepo::open(Branch branch, Cents openingFloat, std::optional<CashCount> count) const
{
    // Checked before the transaction starts, so a bad float never reaches the database.
    const Cents amount = countedTotal(openingFloat, count, QStringLiteral("el fondo inicial"));
    auto work = [companyId = m_companyId, userId = m_actingUserId, branch, amount, count](SqlExecutor& ex) {
        const Actor who = actor(ex, companyId, userId);
        WriteChecks::existsInCompany(ex, QStringLiteral("branches"), branch.id, companyId,
                                     QStringLiteral("la sucursal de la caja"));
        // This lookup keeps the rule of one open session per computer, whatever the company, and
        // runs in the same transaction as the insert. The user's name is given only when the till
        // is of this company.
        if (const std::optional<CashSession> open = CashBook::openHere(ex)) {
            if (open->companyId == companyId)
                throw StateError(QStringLiteral("Ya hay una caja abierta en este computador (%1).").arg(open->userName));
            throw StateError(QStringLiteral("Ya hay una caja abierta en este computador para otra empresa."));
        }
        CashSession session;
        session.id = newId();
        session.companyId = companyId;
        session.branchId = branch.id;
        session.branchName = branch.name;
        session.computerId = CashBook::computerId(ex);
        // The computer's name is only a label for messages and lists, so a long one is cut to the
        // length allowed for names; the session is matched by computerId.
        session.computerName = computerName().left(int(ColumnRules::nameChars));
        session.userId = who.id;
        session.userName = who.name;
        session.status = QStringLiteral("abierta");
        session.openedAt = QDateTime::fromMSecsSinceEpoch(_now());
        session.openingFloat = amount.toDouble();
        session.openingCounts = count ? count->toText() : QString(QLatin1String(""));
        RowWriter::insert(ex, QStringLiteral("cash_sessions"), session.toMap());
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("cash_sessions"), session.id);
        return session;
    };
    co_return co_await m_db.transaction(std::move(work));
}

QCoro::Task<CashMovement> CashSessionRepo::addMovement(QString sessionId, QString kind, Cents amount,
                                                       QString reason) const
{
    // Only cash moved by hand enters here. Kinds such as "anulacion", "devolucion" and "cobro" are
    // recorded by CashBook along with the void, refund or payment that causes them.
    if (kind != QLatin1String("ingreso") && kind != QLatin1String("retiro"))
        throw ArgumentError(QStringLiteral("El movimiento de caja debe ser un ingreso o un retiro."));
    const Cents checked = WriteChecks::amount(amount.toDouble(), QStringLiteral("el monto"));
    if (checked.isZero())
        throw ArgumentError(QStringLiteral("El monto debe ser mayor que cero."));
    const QString why = WriteChecks::requiredText(reason, QStringLiteral("el motivo"));
    auto work = [companyId = m_companyId, userId = m_actingUserId, sessionId, kind, checked, why](SqlExecutor& ex) {
        const Actor who = actor(ex, companyId, userId);
        if (!who.mayMoveCash)
            throw StateError(QStringLiteral("No tiene permiso para registrar ingresos ni retiros de efectivo."));
        const CashSession session = openSessionOf(ex, companyId, sessionId);
        if (kind == QLatin1String("retiro")) {
            // The limit is worked out from the rows inside this transaction, not from a figure
            // shown earlier on screen. With 120.00 expected, a retiro of 120.00 passes and one of
            // 120.01 is refused. An ingreso has no such limit.
            const Cents inDrawer = CashBook::summarize(ex, session).expectedCash();
            if (checked > inDrawer)
                throw StateError(QStringLiteral("El retiro supera el efectivo esperado en caja (%1).")
                                     .arg(inDrawer.format(QStringLiteral("S/"))));
        }
        CashMovement move;
        move.id = newId();
        move.companyId = companyId;
        move.sessionId = session.id;
        move.kind = kind;
        // The amount is stored as checked for both kinds, with no minus sign for a retiro: the
        // direction is told by kind alone.
        move.amount = checked.toDouble();
        move.reason = why;
        move.saleId = QString(QLatin1String(""));
        move.userId = who.id;
        move.userName = who.name;
        move.date = QDateTime::fromMSecsSinceEpoch(_now());
        RowWriter::insert(ex, QStringLiteral("cash_movements"), move.toMap());
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("cash_movements"), move.id);
        return move;
    };
    co_return co_await m_db.transaction(std::move(work));
}

QCoro::Task<CashSummary> CashSessionRepo::summary(QString sessionId) const
{
    auto work = [companyId = m_companyId, sessionId](SqlExecutor& ex) {
        const CashSession session = sessionOf(ex, companyId, sessionId);
        // A closed session answers with the figures stored at its close, so rows that change later
        // do not alter its report. If that text cannot be read the call fails instead of
        // recalculating, which could give different figures under the same close.
        if (!session.isOpen()) {
            if (std::optional<CashSummary> stored = closedSummary(session))
                return *stored;
            throw StateError(QStringLiteral("El resumen guardado de esta caja no se puede leer."));
        }
        return CashBook::summarize(ex, session);
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<CashSession> CashSessionRepo::close(QString sessionId, Cents counted, std::optional<CashCount> count) const
{
    const Cents amount = countedTotal(counted, count, QStringLiteral("el efectivo contado"));
    auto work = [companyId = m_companyId, userId = m_actingUserId, sessionId, amount, count](SqlExecutor& ex) {
        const Actor who = actor(ex, companyId, userId);
        CashSession session = openSessionOf(ex, companyId, sessionId);
        // A seller closes only their own till; an administrator may close anyone's, and is then
        // stored as closedBy while userId keeps the one who opened it.
        if (!who.admin && session.userId != who.id)
            throw StateError(QStringLiteral("Solo %1 o un administrador puede cerrar esta caja.").arg(session.userName));
        // Taken in the same transaction as the update. The expected cash and the summary text
        // below both come from this one object, so they agree with each other.
        const CashSummary figures = CashBook::summarize(ex, session);
        const qint64 now = _now();
        session.status = QStringLiteral("cerrada");
        session.closedAt = QDateTime::fromMSecsSinceEpoch(now);
        session.closedById = who.id;
        session.closedByName = who.name;
        // Counted and expected cash are stored side by side and neither corrects the other: 95.00
        // counted against 100.00 expected closes all the same, and the shortage of 5.00 stays
        // visible.
        session.countedCash = amount.toDouble();
        session.countedCounts = count ? count->toText() : QString(QLatin1String(""));
        session.expectedCash = figures.expectedCash().toDouble();
        session.summary = figures.toText();
        // The update below is written by hand and skips RowWriter, so the whole row, with its
        // stamps, is put through the column checks first.
        WriteChecks::row("cash_sessions", RowWriter::stamped(session.toMap()));
        // The status in the WHERE clause lets a session be closed only once, and synced = 0 marks
        // the row as changed since it was last sent.
        const int changed = ex.exec(
            QStringLiteral("UPDATE cash_sessions SET status = 'cerrada', closed_at = ?, closed_by_id = ?, "
                           "closed_by_name = ?, counted_cash = ?, counted_counts = ?, expected_cash = ?, summary = ?, "
                           "updated_at = ?, synced = 0 WHERE id = ? AND status = 'abierta'"),
            {now, session.closedById, session.closedByName, session.countedCash, session.countedCounts,
             session.expectedCash, session.summary, now, session.id});
        // No row changed means the session was no longer open; throwing here abandons the
        // transaction before anything is queued.
        if (changed != 1)
            throw StateError(QStringLiteral("La caja ya está cerrada: no se puede cambiar."));
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("cash_sessions"), session.id);
        return session;
    };
    co_return co_await m_db.transaction(std::move(work));
}

QCoro::Task<QList<CashSession>> CashSessionRepo::sessions(QString branchId) const
{
    auto work = [companyId = m_companyId, userId = m_actingUserId, branchId](SqlExecutor& ex) {
        const Actor who = actor(ex, companyId, userId);
        QString sql = QStringLiteral("SELECT * FROM cash_sessions WHERE company_id = ? AND branch_id = ? AND deleted = 0");
        QVariantList args{companyId, branchId};
        // The condition and its value are both appended last, before the ORDER BY, so the
        // placeholders still match the order of args.
        if (!who.admin) {
            sql += QStringLiteral(" AND user_id = ?");
            args << who.id;
        }
        sql += QStringLiteral(" ORDER BY opened_at DESC LIMIT %1").arg(listLimit);
        return ex.records<CashSession>(sql, args);
    };
    co_return co_await m_db.run(std::move(work));
}

// Unlike the lookup used by summary and close, an id not found in the company gives none instead
// of an error.
QCoro::Task<std::optional<CashSession>> CashSessionRepo::byId(QString sessionId) const
{
    auto work = [companyId = m_companyId, sessionId](SqlExecutor& ex) {
        return ex.record<CashSession>(QStringLiteral("SELECT * FROM cash_sessions WHERE id = ? AND company_id = ?"),
                                      {sessionId, companyId});
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<QList<CashMovement>> CashSessionRepo::movements(QString sessionId) const
{
    auto work = [companyId = m_companyId, sessionId](SqlExecutor& ex) {
        // Movements can share a millisecond, so rowid breaks the tie and keeps the order steady. A
        // session of another company gives an empty list.
        return ex.records<CashMovement>(
            QStringLiteral("SELECT * FROM cash_movements WHERE session_id = ? AND company_id = ? AND deleted = 0 "
                           "ORDER BY date, rowid"),
            {sessionId, companyId});
    };
    co_return co_await m_db.run(std::move(work));
}

// Reads back the text that close wrote with toText, so a change to that format must still read the
// sessions already closed.
std::optional<CashSummary> CashSessionRepo::closedSummary(const CashSession& session)
{
    return CashSummary::fromText(session.summary);
}
