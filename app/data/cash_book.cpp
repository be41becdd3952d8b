/*
 * Ties sales, voids, refunds and account payments to the cash session open on this computer, and
 * adds a session up. The functions work on the caller's executor and open no transaction, so their
 * writes belong to the caller's. attachSale links a sale to the till, the record functions add
 * cash movements to it, and summarize later rebuilds the totals from those sales and movements.
 * The till is found through an id kept in the local preferences.
 */
#include "data/cash_book.h"

#include "core/errors.h"
#include "data/app_database.h"
#include "data/clock.h"
#include "data/sql_executor.h"

#include <QUuid>
#include <nlohmann/json.hpp>

namespace {

const QString openStatus = QStringLiteral("abierta");

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Whether the invoicing queue of the company holds the sale's document of
// that kind (entries keyed "v:" + sale + ":" + kind).
bool queued(SqlExecutor& ex, const QString& companyId, const QString& saleId, const QString& kind)
{
    // The whole queue is one JSON array stored as text under a key for each company.
    const QVariant text =
        ex.scalar(QStringLiteral("SELECT value FROM local_prefs WHERE key = ?"), {QStringLiteral("fact_cola_") + companyId});
    if (!text.isValid() || text.isNull())
        return false;
    // With exceptions switched off, broken text gives a discarded value, which is not an array, so
    // it counts as nothing queued.
    const nlohmann::json list = nlohmann::json::parse(text.toString().toStdString(), nullptr, false);
    if (!list.is_array())
        return false;
    // For sale "abc" and kind "01" the key looked for is "v:abc:01".
    const std::string wanted = (QStringLiteral("v:") + saleId + u':' + kind).toStdString();
    for (const nlohmann::json& entry : list) {
        if (!entry.is_object())
            continue;
        const auto it = entry.find("clave");
        // The type is tested before the value is taken, because get<std::string>() throws on
        // anything but a string.
        if (it != entry.end() && it->is_string() && it->get<std::string>() == wanted)
            return true;
    }
    return false;
}

// The user named in a movement: the acting user when known, else the till's own.
std::pair<QString, QString> movementUser(SqlExecutor& ex, const CashSession& till, const QString& companyId,
                                         const QString& userId)
{
    const QString user = userId.isEmpty() ? till.userId : userId;
    const QVariant name =
        ex.scalar(QStringLiteral("SELECT name FROM users WHERE id = ? AND company_id = ?"), {user, companyId});
    // If the user is not found in this company, id and name both fall back to the till's, so a
    // movement never pairs one user's id with another's name.
    if (!name.isValid() || name.isNull())
        return {till.userId, till.userName};
    return {user, name.toString()};
}

// All movements written here pass through this function, which cuts the reason to 200 characters,
// gives date and updated_at the same instant, and queues the new row for sync.
void insertMovement(SqlExecutor& ex, const CashSession& till, const QString& companyId, const QString& kind,
                    Cents amount, const QString& reason, const QString& saleId, const QString& userId)
{
    const auto [user, name] = movementUser(ex, till, companyId, userId);
    const QString id = newId();
    const qint64 now = _now();
    ex.exec(QStringLiteral("INSERT INTO cash_movements (id, company_id, session_id, kind, amount, reason, sale_id, "
                           "user_id, user_name, date, updated_at, deleted, synced) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
            {id, companyId, till.id, kind, amount.toDouble(), reason.left(200), saleId, user, name, now, now});
    AppDatabase::enqueueSync(ex, companyId, QStringLiteral("cash_movements"), id);
}

QString receiptOf(SqlExecutor& ex, const QString& saleId)
{
    const std::optional<QVariantMap> sale =
        ex.selectOne(QStringLiteral("SELECT series, number FROM sales WHERE id = ?"), {saleId});
    // With no such sale the text is empty, and the movement's reason keeps only its opening word.
    if (!sale)
        return {};
    // Series NV01 and number 42 give "NV01-00000042". The number is padded to eight digits; a
    // longer one is not cut.
    return QStringLiteral("%1-%2")
        .arg(sale->value(QStringLiteral("series")).toString())
        .arg(sale->value(QStringLiteral("number")).toLongLong(), 8, 10, QLatin1Char('0'));
}

} // namespace

namespace CashBook {

QString computerIdKey()
{
    return QStringLiteral("computer_id");
}

// Creates and stores the id the first time it is needed, so even a lookup such as openHere may
// write. A blank stored value counts as missing and is replaced.
QString computerId(SqlExecutor& ex)
{
    const QVariant stored = ex.scalar(QStringLiteral("SELECT value FROM local_prefs WHERE key = ?"), {computerIdKey()});
    if (stored.isValid() && !stored.isNull() && !stored.toString().trimmed().isEmpty())
        return stored.toString().trimmed();
    const QString id = newId();
    ex.exec(QStringLiteral("INSERT OR REPLACE INTO local_prefs (key, value) VALUES (?, ?)"), {computerIdKey(), id});
    return id;
}

// The newest session wins if several are open. The company is not part of the filter, so callers
// compare companyId themselves before using the result.
std::optional<CashSession> openHere(SqlExecutor& ex)
{
    return ex.record<CashSession>(
        QStringLiteral("SELECT * FROM cash_sessions WHERE computer_id = ? AND status = ? AND deleted = 0 "
                       "ORDER BY opened_at DESC LIMIT 1"),
        {computerId(ex), openStatus});
}

QList<std::pair<QString, Cents>> paymentsOf(SqlExecutor& ex, const QString& saleId)
{
    QList<std::pair<QString, Cents>> paid;
    // Ordered by rowid, so the payments come back in the order in which they were normally
    // inserted.
    for (const QVariantMap& row :
         ex.select(QStringLiteral("SELECT method, amount FROM sale_payments WHERE sale_id = ? AND deleted = 0 "
                                  "ORDER BY rowid"),
                   {saleId}))
        paid << std::pair{row.value(QStringLiteral("method")).toString(),
                          Cents::orZero(row.value(QStringLiteral("amount")).toDouble())};
    if (!paid.isEmpty())
        return paid;
    // A sale without payment rows counts as paid in full by the method in its own row: a total of
    // 50 becomes one payment of 50. An unknown sale gives an empty list.
    const std::optional<QVariantMap> sale =
        ex.selectOne(QStringLiteral("SELECT payment_method, total FROM sales WHERE id = ?"), {saleId});
    if (sale)
        paid << std::pair{sale->value(QStringLiteral("payment_method")).toString(),
                          Cents::orZero(sale->value(QStringLiteral("total")).toDouble())};
    return paid;
}

Cents cashOfSale(SqlExecutor& ex, const QString& saleId)
{
    Cents cash;
    // Only the cash part counts: 30 in Efectivo and 20 by another method give 30.
    for (const auto& [method, amount] : paymentsOf(ex, saleId))
        if (method == QLatin1String("Efectivo"))
            cash += amount;
    return cash;
}

QString documentKindOf(SqlExecutor& ex, const QString& companyId, const QString& saleId)
{
    // The order decides when both kinds are present: "01" is tried first and wins. A kind counts
    // if its local entry exists or if it is still waiting in the queue.
    for (const QString& kind : {QStringLiteral("01"), QStringLiteral("03")}) {
        const QString key = QStringLiteral("cpe_") + saleId + u'_' + kind;
        if (ex.selectOne(QStringLiteral("SELECT 1 AS found FROM local_prefs WHERE key = ?"), {key})
            || queued(ex, companyId, saleId, kind))
            return kind;
    }
    return QStringLiteral("nv");
}

// Returns the id of the session the sale was linked to. The sale row must already exist, since the
// UPDATE changes nothing for an unknown id.
QString attachSale(SqlExecutor& ex, const QString& companyId, const QString& saleId, const QString& branchId,
                const QString& userId)
{
    const std::optional<CashSession> open = openHere(ex);
    const bool required =
        ex.scalar(QStringLiteral("SELECT cash_session_required FROM companies WHERE id = ?"), {companyId})
            .toLongLong()
        != 0;
    const bool ours = open && open->companyId == companyId;
    // The user and branch must match only where the company requires an open till. Otherwise the
    // sale joins any till of the company open here, or none. The refusals come before the UPDATE,
    // so they leave the sale untouched.
    if (required) {
        if (!ours)
            throw StateError(QStringLiteral("Abra la caja antes de vender."));
        if (open->userId != userId)
            throw StateError(QStringLiteral("La caja de este computador está abierta por %1: ciérrela antes de "
                                            "vender con otro usuario.")
                                 .arg(open->userName));
        if (open->branchId != branchId)
            throw StateError(QStringLiteral("La caja abierta es de otra sucursal (%1).").arg(open->branchName));
    }
    if (!ours)
        return QString(QLatin1String(""));
    ex.exec(QStringLiteral("UPDATE sales SET cash_session_id = ? WHERE id = ?"), {open->id, saleId});
    return open->id;
}

void recordVoid(SqlExecutor& ex, const QString& companyId, const QString& saleId, const QString& userId)
{
    // The movement goes to the till open now, which need not be the one that made the sale. With
    // none open for this company, nothing is recorded.
    const std::optional<CashSession> open = openHere(ex);
    if (!open || open->companyId != companyId)
        return;
    // The cash the sale took, less what its returns gave back in cash.
    const QVariant refunded = ex.scalar(
        QStringLiteral("SELECT COALESCE(SUM(total), 0) FROM sale_returns WHERE sale_id = ? AND refund_method = "
                       "'Efectivo' AND deleted = 0"),
        {saleId});
    // A sale of 100 with 60 in cash and an earlier cash return of 20 leaves 40 to hand back.
    Cents cash = cashOfSale(ex, saleId) - Cents::orZero(refunded.toDouble());
    // Cash returns can exceed the cash received: 10 received and 25 returned would give -15, which
    // becomes 0. The movement is still written with 0, because summarize counts voids by their
    // movements.
    if (cash.isNegative())
        cash = Cents();
    insertMovement(ex, *open, companyId, QStringLiteral("anulacion"), cash,
                   QStringLiteral("Anulación ") + receiptOf(ex, saleId), saleId, userId);
}

void recordRefund(SqlExecutor& ex, const QString& companyId, const QString& returnId, const QString& saleId,
                  const QString& method, Cents amount, const QString& userId)
{
    Q_UNUSED(returnId);
    const std::optional<CashSession> open = openHere(ex);
    // Refunds by other methods or of zero leave no movement, so the refund count in summarize
    // covers cash refunds only.
    if (!open || open->companyId != companyId || method != QLatin1String("Efectivo") || amount.isZero())
        return;
    insertMovement(ex, *open, companyId, QStringLiteral("devolucion"), amount,
                   QStringLiteral("Devolución ") + receiptOf(ex, saleId), saleId, userId);
}

void recordAccountPayment(SqlExecutor& ex, const QString& companyId, const QString& paymentId,
                          const QString& customerName, const QString& method, Cents amount, const QString& userId)
{
    Q_UNUSED(paymentId);
    const std::optional<CashSession> open = openHere(ex);
    // Only cash changes what is in the till, so payments by other methods are left out, as are
    // those of zero.
    if (!open || open->companyId != companyId || method != QLatin1String("Efectivo") || amount.isZero())
        return;
    insertMovement(ex, *open, companyId, QStringLiteral("cobro"), amount,
                   QStringLiteral("Cobro a ") + customerName, QString(QLatin1String("")), userId);
}

CashSummary summarize(SqlExecutor& ex, const CashSession& session)
{
    CashSummary s = CashSummary::empty(Cents::orZero(session.openingFloat));
    const QList<QVariantMap> sales = ex.select(
        QStringLiteral("SELECT id, payment_method, total FROM sales WHERE cash_session_id = ? AND company_id = ? "
                       "AND deleted = 0"),
        {session.id, session.companyId});
    for (const QVariantMap& sale : sales) {
        const QString id = sale.value(QStringLiteral("id")).toString();
        const Cents total = Cents::orZero(sale.value(QStringLiteral("total")).toDouble());
        // The sale counts once here but once for each payment in byMethod: 60 in cash and 40 by
        // another method add one to salesCount and one to each of two lines. A method without a
        // line of its own still counts in salesTotal.
        ++s.salesCount;
        s.salesTotal += total;
        s.cashSales += cashOfSale(ex, id);
        for (const auto& [method, amount] : paymentsOf(ex, id))
            for (CashSummary::Line& line : s.byMethod)
                if (line.key == method) {
                    ++line.count;
                    line.total += amount;
                }
        // Documents are not split like payments: the whole total goes to the line of the sale's
        // kind.
        const QString kind = documentKindOf(ex, session.companyId, id);
        for (CashSummary::Line& line : s.byDocument)
            if (line.key == kind) {
                ++line.count;
                line.total += total;
            }
    }
    // The LEFT JOIN keeps movements that have no sale, such as account payments, with a sale total
    // of 0.
    const QList<QVariantMap> moves = ex.select(
        QStringLiteral("SELECT m.kind, m.amount, COALESCE(s.total, 0) AS sale_total FROM cash_movements m "
                       "LEFT JOIN sales s ON s.id = m.sale_id WHERE m.session_id = ? AND m.company_id = ? "
                       "AND m.deleted = 0"),
        {session.id, session.companyId});
    for (const QVariantMap& move : moves) {
        const QString kind = move.value(QStringLiteral("kind")).toString();
        const Cents amount = Cents::orZero(move.value(QStringLiteral("amount")).toDouble());
        if (kind == QLatin1String("ingreso")) {
            s.cashIn += amount;
        } else if (kind == QLatin1String("retiro")) {
            s.cashOut += amount;
        } else if (kind == QLatin1String("anulacion")) {
            ++s.voidsCount;
            // Voiding a sale of 100 that hands back 40 in cash adds 100 to voidsTotal and 40 to
            // voidedCash.
            s.voidsTotal += Cents::orZero(move.value(QStringLiteral("sale_total")).toDouble());
            s.voidedCash += amount;
        } else if (kind == QLatin1String("devolucion")) {
            ++s.refundsCount;
            s.refundedCash += amount;
        } else if (kind == QLatin1String("cobro")) {
            // Each kind has its own sum and amounts are added as stored, so the direction of the
            // money lies in the field, not in the sign. A kind not listed here adds nothing.
            s.collectedCash += amount;
        }
    }
    return s;
}

} // namespace CashBook
