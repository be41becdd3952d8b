/*
 * Works out what each customer owes on credit and writes the payments that lower it. No balance is
 * stored: it is summed afresh from sale payments, returns and customer payments each time, so the
 * limit check, the payment check and the balance queries all rest on the same three sums. The
 * static methods take the caller's executor and can join a transaction already under way, while
 * the others hand a lambda to the database and await it. The statement reads the same three
 * sources row by row, so its filters have to stay in step with those of the sums.
 */
#include "data/cash_book.h"
#include "data/credit_repo.h"

#include "core/errors.h"
#include "core/payment_split.h"
#include "data/app_database.h"
#include "data/clock.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"

#include <QUuid>
#include <algorithm>

namespace {

// What valid sales put on each account, what returns gave back to it, and
// the payments, each as (customer_id, amount).
const QString chargesSql = QStringLiteral(
    "SELECT p.customer_id AS customer, COALESCE(SUM(p.amount), 0) AS amount FROM sale_payments p "
    "JOIN sales s ON s.id = p.sale_id WHERE p.company_id = ? AND p.method = ? AND p.deleted = 0 "
    "AND s.status = 'emitida' AND s.deleted = 0 AND p.customer_id IS NOT NULL%1 GROUP BY p.customer_id");
// A return is tied to a customer through the sale it belongs to, and only refunds made with the
// credit method count here.
const QString refundsSql = QStringLiteral(
    "SELECT s.customer_id AS customer, COALESCE(SUM(r.total), 0) AS amount FROM sale_returns r "
    "JOIN sales s ON s.id = r.sale_id WHERE r.company_id = ? AND r.refund_method = ? AND r.deleted = 0 "
    "AND s.status = 'emitida' AND s.deleted = 0 AND s.customer_id IS NOT NULL%1 GROUP BY s.customer_id");
// Payments count whatever their method was, so this query takes one argument fewer than the other
// two.
const QString paymentsSql = QStringLiteral(
    "SELECT customer_id AS customer, COALESCE(SUM(amount), 0) AS amount FROM customer_payments "
    "WHERE company_id = ? AND deleted = 0%1 GROUP BY customer_id");

// Runs one of the three queries and keys its amounts by customer. Each sum becomes Cents here,
// before balances are added or subtracted, so that arithmetic is not done in floating point.
QHash<QString, Cents> sums(SqlExecutor& ex, const QString& sql, QVariantList args)
{
    QHash<QString, Cents> out;
    for (const QVariantMap& row : ex.select(sql, args))
        out[row.value(QStringLiteral("customer")).toString()] +=
            Cents::orZero(row.value(QStringLiteral("amount")).toDouble());
    return out;
}

// Computes charges minus refunds minus payments, for one customer or, with nullopt, for all of
// them. A customer with no rows in any query is absent from the result.
QHash<QString, Cents> balancesOf(SqlExecutor& ex, const QString& companyId, const std::optional<QString>& customerId)
{
    const QString method = PaymentSplit::creditMethod;
    QVariantList chargeArgs{companyId, method};
    QVariantList refundArgs{companyId, method};
    QVariantList paymentArgs{companyId};
    // Left empty, these make the %1 in each query vanish. Otherwise each adds a condition whose
    // placeholder comes last, which is why the customer id is appended at the end of each argument
    // list. The leading space keeps the fragment apart from the SQL before it.
    QString one;
    QString oneSale;
    QString onePayment;
    if (customerId) {
        one = QStringLiteral(" AND p.customer_id = ?");
        oneSale = QStringLiteral(" AND s.customer_id = ?");
        onePayment = QStringLiteral(" AND customer_id = ?");
        chargeArgs << *customerId;
        refundArgs << *customerId;
        paymentArgs << *customerId;
    }
    QHash<QString, Cents> balance = sums(ex, chargesSql.arg(one), chargeArgs);
    const QHash<QString, Cents> refunds = sums(ex, refundsSql.arg(oneSale), refundArgs);
    const QHash<QString, Cents> payments = sums(ex, paymentsSql.arg(onePayment), paymentArgs);
    // A customer found only among refunds or payments gets an entry starting at zero here, so the
    // balance can go negative.
    for (auto it = refunds.cbegin(); it != refunds.cend(); ++it)
        balance[it.key()] -= it.value();
    for (auto it = payments.cbegin(); it != payments.cend(); ++it)
        balance[it.key()] -= it.value();
    return balance;
}

} // namespace

CreditRepo::CreditRepo(AppDatabase& db, QString companyId) : m_db(db), m_companyId(std::move(companyId))
{
    m_db.checkOpen();
}

Cents CreditRepo::balanceOf(SqlExecutor& ex, const QString& companyId, const QString& customerId)
{
    // A customer without movements is missing from the hash, and value() then gives a default
    // Cents, which is zero.
    return balancesOf(ex, companyId, customerId).value(customerId);
}

void CreditRepo::checkLimit(SqlExecutor& ex, const QString& companyId, const QString& customerId, Cents amount)
{
    // No row comes back when the customer is unknown, deleted or of another company, and credit is
    // then refused outright.
    const std::optional<QVariantMap> row = ex.selectOne(
        QStringLiteral("SELECT c.credit_limit AS credit_limit, co.currency_symbol AS symbol FROM customers c "
                       "JOIN companies co ON co.id = c.company_id WHERE c.id = ? AND c.company_id = ? AND c.deleted = 0"),
        {customerId, companyId});
    if (!row)
        throw StateError(QStringLiteral("El crédito (fiado) solo se da a un cliente registrado."));
    const QVariant limit = row->value(QStringLiteral("credit_limit"));
    // A customer whose limit is NULL has no ceiling, whereas a limit of 0 refuses any positive
    // amount unless the balance is negative.
    if (limit.isNull() || !limit.isValid())
        return;
    const Cents max = Cents::orZero(limit.toDouble());
    const Cents owed = balanceOf(ex, companyId, customerId);
    // Reaching the limit exactly is allowed. With a limit of 100 and 80 owed, 20 passes but 30 is
    // refused with 20 shown as available; if 120 were already owed, max() shows 0 instead of -20.
    if (owed + amount > max) {
        const Cents available = std::max(Cents(), max - owed);
        throw StateError(QStringLiteral("Supera el límite de crédito del cliente. Disponible: %1")
                             .arg(available.format(row->value(QStringLiteral("symbol")).toString())));
    }
}

QCoro::Task<Cents> CreditRepo::balance(QString customerId) const
{
    // The lambda captures copies and not this, so it reads nothing from the repository object
    // while it runs.
    auto work = [companyId = m_companyId, customerId](SqlExecutor& ex) {
        return balanceOf(ex, companyId, customerId);
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<QHash<QString, Cents>> CreditRepo::balances() const
{
    auto work = [companyId = m_companyId](SqlExecutor& ex) {
        QHash<QString, Cents> all = balancesOf(ex, companyId, std::nullopt);
        // Only settled accounts are dropped; a negative balance, where the customer has paid or
        // been refunded more than was charged, stays in the result.
        all.removeIf([](const QHash<QString, Cents>::iterator it) { return it.value().isZero(); });
        return all;
    };
    co_return co_await m_db.run(std::move(work));
}

// Gathers sales, returns and payments in three passes, then sorts them and fills in the running
// balance. The balance can only be computed after the sort, since each entry depends on those
// before it.
QCoro::Task<QList<StatementEntry>> CreditRepo::statement(QString customerId) const
{
    auto work = [companyId = m_companyId, customerId](SqlExecutor& ex) {
        QList<StatementEntry> entries;
        const QString method = PaymentSplit::creditMethod;
        // Grouping by sale folds several credit payments of one sale into a single line.
        for (const QVariantMap& row : ex.select(
                 QStringLiteral("SELECT s.date AS date, s.series AS series, s.number AS number, SUM(p.amount) AS amount "
                                "FROM sale_payments p JOIN sales s ON s.id = p.sale_id WHERE p.company_id = ? "
                                "AND p.customer_id = ? AND p.method = ? AND p.deleted = 0 AND s.status = 'emitida' "
                                "AND s.deleted = 0 GROUP BY s.id"),
                 {companyId, customerId, method})) {
            StatementEntry e;
            e.kind = StatementEntry::Kind::Sale;
            e.date = QDateTime::fromMSecsSinceEpoch(row.value(QStringLiteral("date")).toLongLong());
            // The number is padded with zeros to eight digits: series F001 and number 42 give
            // F001-00000042.
            e.reference = row.value(QStringLiteral("series")).toString() + QLatin1Char('-')
                        + QStringLiteral("%1").arg(row.value(QStringLiteral("number")).toLongLong(), 8, 10,
                                                   QLatin1Char('0'));
            e.charge = Cents::orZero(row.value(QStringLiteral("amount")).toDouble());
            entries << e;
        }
        for (const QVariantMap& row : ex.select(
                 QStringLiteral("SELECT r.date AS date, s.series AS series, s.number AS number, r.total AS amount "
                                "FROM sale_returns r JOIN sales s ON s.id = r.sale_id WHERE r.company_id = ? "
                                "AND s.customer_id = ? AND r.refund_method = ? AND r.deleted = 0 "
                                "AND s.status = 'emitida' AND s.deleted = 0"),
                 {companyId, customerId, method})) {
            StatementEntry e;
            e.kind = StatementEntry::Kind::Return;
            e.date = QDateTime::fromMSecsSinceEpoch(row.value(QStringLiteral("date")).toLongLong());
            // A return carries the number of the sale it came from, so both lines can be matched
            // on the statement.
            e.reference = row.value(QStringLiteral("series")).toString() + QLatin1Char('-')
                        + QStringLiteral("%1").arg(row.value(QStringLiteral("number")).toLongLong(), 8, 10,
                                                   QLatin1Char('0'));
            e.credit = Cents::orZero(row.value(QStringLiteral("amount")).toDouble());
            entries << e;
        }
        for (const QVariantMap& row :
             ex.select(QStringLiteral("SELECT date, amount, method FROM customer_payments WHERE company_id = ? "
                                      "AND customer_id = ? AND deleted = 0"),
                       {companyId, customerId})) {
            StatementEntry e;
            e.kind = StatementEntry::Kind::Payment;
            e.date = QDateTime::fromMSecsSinceEpoch(row.value(QStringLiteral("date")).toLongLong());
            e.reference = row.value(QStringLiteral("method")).toString();
            e.credit = Cents::orZero(row.value(QStringLiteral("amount")).toDouble());
            entries << e;
        }
        // Being stable, the sort leaves entries with the same date in the order they were added:
        // sales, then returns, then payments. A sale and its payment at the same instant therefore
        // don't show a dip below zero first.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const StatementEntry& a, const StatementEntry& b) { return a.date < b.date; });
        // A sale of 100, a payment of 40 and a return of 10, in that order, leave balances of 100,
        // 60 and 50.
        Cents running;
        for (StatementEntry& e : entries) {
            running += e.charge;
            running -= e.credit;
            e.balance = running;
        }
        return entries;
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<void> CreditRepo::registerPayment(QString customerId, Cents amount, QString method, QDateTime date,
                                              QString note, User user, QString branchId) const
{
    // These checks need no database, so bad input is refused before a transaction is opened.
    if (amount <= Cents())
        throw ArgumentError(QStringLiteral("El monto del pago debe ser mayor que cero."));
    WriteChecks::value("customer_payments", "method", method, QStringLiteral("el método de pago"));
    note = WriteChecks::text("customer_payments", "note", note, QStringLiteral("la nota"));
    if (!date.isValid())
        throw ArgumentError(QStringLiteral("La fecha del pago no es válida."));
    auto work = [companyId = m_companyId, customerId, amount, method, date, note, user, branchId](SqlExecutor& ex) {
        WriteChecks::existsInCompany(ex, QStringLiteral("customers"), customerId, companyId, QStringLiteral("el cliente"));
        // The balance is read in the same transaction that inserts the payment, so the check and
        // the write belong together. Paying exactly what is owed is accepted; with 50 owed, 60 is
        // refused and the message names 50.
        const Cents owed = balanceOf(ex, companyId, customerId);
        if (amount > owed) {
            const QString symbol =
                ex.scalar(QStringLiteral("SELECT currency_symbol FROM companies WHERE id = ?"), {companyId}).toString();
            throw StateError(QStringLiteral("El pago supera el saldo del cliente (%1).")
                                 .arg(std::max(Cents(), owed).format(symbol)));
        }
        const qint64 now = _now();
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The payment's own date and the moment of writing are kept apart: date is what the caller
        // gave, updated_at is now.
        ex.exec(QStringLiteral("INSERT INTO customer_payments (id, company_id, customer_id, branch_id, user_id, user_name, "
                               "date, amount, method, note, updated_at, deleted, synced) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                {id, companyId, customerId, branchId, user.id, user.name, date.toMSecsSinceEpoch(), amount.toDouble(),
                 method, note, now});
        // Queued in the same transaction as the insert, so a payment is not kept without its sync
        // entry if a later step throws.
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("customer_payments"), id);
        // Cash paid into the account comes into this computer's open till.
        const QString customer =
            ex.scalar(QStringLiteral("SELECT name FROM customers WHERE id = ?"), {customerId}).toString();
        CashBook::recordAccountPayment(ex, companyId, id, customer, method, amount, user.id);
    };
    co_await m_db.transaction(std::move(work));
}
