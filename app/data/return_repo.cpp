/*
 * Records returns of part of a sale and reads them back. The coroutines build a lambda over a
 * SqlExecutor and hand it to the database, reads through run and the write through transaction.
 * Quantities are compared as whole thousandths and money as Cents, so fractions such as 0.1 do not
 * drift when added up. createReturn judges its arguments first, then the user, the sale and what
 * is left of each line, and only then writes the return, its items and stock movements, the sale's
 * returned total and the till entry.
 */
#include "data/cash_book.h"
#include "data/return_repo.h"

#include "core/cents.h"
#include "core/errors.h"
#include "core/return_amounts.h"
#include "data/app_database.h"
#include "data/clock.h"
#include "data/product_repo.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"

#include <QHash>
#include <QUuid>

namespace {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

const QStringList& refundMethods()
{
    static const QStringList methods{QStringLiteral("Efectivo"), QStringLiteral("Yape"), QStringLiteral("Plin"),
                                     QStringLiteral("Tarjeta"), QStringLiteral("Transferencia"),
                                     ReturnRepo::accountRefund};
    return methods;
}

// Lines marked deleted are skipped. The company is not checked here, so callers run saleOf first
// with the same sale id.
std::vector<SaleItem> itemsOf(SqlExecutor& ex, const QString& saleId)
{
    std::vector<SaleItem> items;
    ex.eachRow(QStringLiteral("SELECT * FROM sale_items WHERE sale_id = ? AND deleted = 0"), {saleId},
               [&items](const ColumnRow& row) { items.push_back(SaleItem::fromRow(row)); });
    return items;
}

// A sale that is missing, deleted or of another company ends in the same error, so callers can go
// on without testing for an empty result.
Sale saleOf(SqlExecutor& ex, const QString& saleId, const QString& companyId)
{
    const std::optional<QVariantMap> row = ex.selectOne(
        QStringLiteral("SELECT * FROM sales WHERE id = ? AND company_id = ? AND deleted = 0"), {saleId, companyId});
    if (!row)
        throw StateError(QStringLiteral("No se encontró la venta."));
    return Sale::fromMap(*row);
}

// Passes an admin at once and any other role only when the company's setting is not 0; a NULL
// setting converts to 0 and refuses. The role is read from the users table, not taken from the
// User the caller passed in.
void checkMayReturn(SqlExecutor& ex, const QString& companyId, const QString& userId)
{
    const std::optional<QVariantMap> user = ex.selectOne(
        QStringLiteral("SELECT role FROM users WHERE id = ? AND company_id = ? AND active = 1 AND deleted = 0"),
        {userId, companyId});
    if (!user)
        throw StateError(QStringLiteral("El usuario no es un usuario activo de esta empresa."));
    if (user->value(QStringLiteral("role")).toString() == QStringLiteral("admin"))
        return;
    const QVariant allowed =
        ex.scalar(QStringLiteral("SELECT perm_seller_void_sales FROM companies WHERE id = ?"), {companyId});
    if (allowed.toLongLong() == 0)
        throw StateError(QStringLiteral("No tiene permiso para registrar devoluciones."));
}

} // namespace

ReturnRepo::ReturnRepo(AppDatabase& db, QString companyId, QString actingUserId)
    : m_db(db), m_companyId(std::move(companyId)), m_actingUserId(std::move(actingUserId))
{
    m_db.checkOpen();
}

// Adds up earlier returns per sale item: 0.5 and 0.25 of one line give 500 + 250 = 750. The parent
// return must be undeleted too, so deleting a return frees its units even when its item rows
// remain. A line never returned has no entry, which value() reads as 0.
QHash<QString, qint64> ReturnRepo::returnedThousandths(SqlExecutor& ex, const QString& saleId)
{
    QHash<QString, qint64> returned;
    for (const QVariantMap& row :
         ex.select(QStringLiteral("SELECT sale_item_id, quantity FROM sale_return_items i WHERE i.sale_id = ? "
                                  "AND i.deleted = 0 AND EXISTS (SELECT 1 FROM sale_returns r WHERE r.id = "
                                  "i.return_id AND r.deleted = 0)"),
                   {saleId}))
        returned[row.value(QStringLiteral("sale_item_id")).toString()] +=
            ReturnAmounts::thousandths(row.value(QStringLiteral("quantity")).toDouble());
    return returned;
}

QCoro::Task<QList<ReturnableLine>> ReturnRepo::returnable(QString saleId) const
{
    auto work = [saleId, companyId = m_companyId](SqlExecutor& ex) {
        // Called only for its check: the result is dropped, but an unknown sale throws instead of
        // giving an empty list.
        saleOf(ex, saleId, companyId);
        const QHash<QString, qint64> returned = returnedThousandths(ex, saleId);
        QList<ReturnableLine> lines;
        for (SaleItem& item : itemsOf(ex, saleId)) {
            ReturnableLine line;
            const qint64 back = returned.value(item.id);
            line.returned = double(back) / 1000.0;
            // Stops at zero: with 2 sold and 3 returned, 2000 - 3000 would otherwise show -1 left.
            line.left = double(std::max<qint64>(0, ReturnAmounts::thousandths(item.quantity) - back)) / 1000.0;
            line.item = std::move(item);
            lines << line;
        }
        return lines;
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<SaleReturn> ReturnRepo::createReturn(QString saleId, QList<ReturnLine> lines, QString reason,
                                                 QString refundMethod, User user, Settle settle) const
{
    // Everything that can be judged without the database first.
    QList<ReturnLine> wanted;
    for (const ReturnLine& line : lines) {
        // isfinite is needed because NaN < 0 is false, so the sign test alone would let NaN
        // through.
        if (!std::isfinite(line.quantity) || line.quantity < 0)
            throw ArgumentError(QStringLiteral("La cantidad a devolver no es válida."));
        // A line left at 0 is dropped rather than refused, so a form may send every line of the
        // sale; only when none remains is the call an error.
        if (ReturnAmounts::thousandths(line.quantity) > 0)
            wanted << line;
    }
    if (wanted.isEmpty())
        throw ArgumentError(QStringLiteral("Indique al menos un producto a devolver."));
    for (const ReturnLine& line : wanted)
        WriteChecks::value("sale_return_items", "quantity", line.quantity, QStringLiteral("la cantidad a devolver"));
    if (!refundMethods().contains(refundMethod))
        throw ArgumentError(QStringLiteral("Elija cómo se reembolsa la devolución."));
    reason = WriteChecks::text("sale_returns", "reason", reason, QStringLiteral("el motivo"));

    auto work = [saleId, wanted, reason, refundMethod, user, companyId = m_companyId,
                 actingUserId = m_actingUserId, settle = std::move(settle)](SqlExecutor& ex) {
        checkMayReturn(ex, companyId, actingUserId.isEmpty() ? user.id : actingUserId);
        const Sale sale = saleOf(ex, saleId, companyId);
        if (sale.status != QLatin1String("emitida"))
            throw StateError(QStringLiteral("La venta está anulada: no admite devoluciones."));
        if (refundMethod == accountRefund && !sale.customerId)
            throw StateError(QStringLiteral("Solo una venta con cliente puede devolverse a su cuenta."));

        const std::vector<SaleItem> items = itemsOf(ex, saleId);
        const QHash<QString, qint64> returned = returnedThousandths(ex, saleId);
        // The same line may come twice in the request: 2 + 2 of a line with 3 left counts as 4 and
        // is refused, where each 2 alone would pass.
        QHash<QString, qint64> asked;
        for (const ReturnLine& line : wanted)
            asked[line.saleItemId] += ReturnAmounts::thousandths(line.quantity);

        Cents gross;
        Cents worth;
        bool completes = true;
        QList<const SaleItem*> chosen;
        // Goes through every line of the sale, not just those coming back: gross needs the whole
        // sale, and completes stays true only if each line ends up fully returned. With lines of 2
        // and 1 sold and the 2 returned earlier, returning the 1 completes the sale.
        for (const SaleItem& item : items) {
            gross += Cents::orZero(item.total);
            const qint64 sold = ReturnAmounts::thousandths(item.quantity);
            const qint64 before = returned.value(item.id);
            const qint64 now = asked.value(item.id);
            // Sold 3 with 1 returned before leaves 2000 thousandths, so asking for 3000 throws and
            // asking for 2000 passes.
            if (now > sold - before)
                throw StateError(QStringLiteral("De «%1» quedan %2 por devolver.")
                                     .arg(item.productName, QString::number(double(std::max<qint64>(0, sold - before)) / 1000.0)));
            if (before + now < sold)
                completes = false;
            if (now > 0) {
                // What these units cost, after the line's own discount.
                worth +=
                    ReturnAmounts::lineWorth(Cents::orZero(item.unitPrice), Cents::orZero(item.discount), sold, now);
                // The pointers stay valid because items is const and lives until the lambda ends.
                chosen << &item;
            }
            // What is still in asked after the loop matched no line of this sale.
            asked.remove(item.id);
        }
        if (!asked.isEmpty())
            throw StateError(QStringLiteral("Un producto a devolver no es de esta venta."));

        // The returns as stored (those pulled from other computers too).
        const Cents already = Cents::orZero(
            ex.scalar(QStringLiteral("SELECT COALESCE(SUM(total), 0) FROM sale_returns WHERE sale_id = ? AND deleted = 0"),
                      {sale.id})
                .toDouble());
        // already was read before this return's row is inserted, so it holds earlier refunds only;
        // the sale's new returned total below counts on that.
        const Cents refund =
            ReturnAmounts::refund(worth, gross, Cents::orZero(sale.total), already, completes);

        const qint64 stamp = _now();
        SaleReturn ret;
        ret.id = newId();
        ret.companyId = companyId;
        ret.saleId = sale.id;
        ret.branchId = sale.branchId;
        ret.userId = user.id;
        ret.userName = user.name;
        ret.date = QDateTime::fromMSecsSinceEpoch(stamp);
        ret.total = refund.toDouble();
        ret.refundMethod = refundMethod;
        ret.reason = reason;
        ex.exec(QStringLiteral("INSERT INTO sale_returns (id, company_id, sale_id, branch_id, user_id, user_name, date, "
                               "total, refund_method, reason, updated_at, deleted, synced) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                {ret.id, companyId, sale.id, sale.branchId, user.id, user.name, stamp, ret.total, refundMethod, reason,
                 stamp});
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("sale_returns"), ret.id);

        const QString reference = sale.receiptNumber();
        QHash<QString, qint64> amounts;
        // Summed again because the check above emptied asked as it went.
        for (const ReturnLine& line : wanted)
            amounts[line.saleItemId] += ReturnAmounts::thousandths(line.quantity);
        for (const SaleItem* item : chosen) {
            SaleReturnItem back;
            back.id = newId();
            back.companyId = companyId;
            back.returnId = ret.id;
            back.saleId = sale.id;
            back.saleItemId = item->id;
            back.productId = item->productId;
            back.productName = item->productName;
            back.quantity = double(amounts.value(item->id)) / 1000.0;
            back.unitPrice = Cents::orZero(item->unitPrice).toDouble();
            // The price times the units, without the line's discount or the sale's: 2 units at
            // 5.00 give 10.00 even when the refund is less. The item totals therefore need not add
            // up to ret.total.
            back.total = Cents::orZero(item->unitPrice).times(back.quantity).toDouble();
            ex.exec(QStringLiteral("INSERT INTO sale_return_items (id, company_id, return_id, sale_id, sale_item_id, "
                                   "product_id, product_name, quantity, unit_price, total, updated_at, deleted, "
                                   "synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                    {back.id, companyId, ret.id, sale.id, item->id, item->productId, item->productName, back.quantity,
                     back.unitPrice, back.total, stamp});
            AppDatabase::enqueueSync(ex, companyId, QStringLiteral("sale_return_items"), back.id);

            // A product whose stock is not kept gets nothing back.
            const bool kept = !ex.selectOne(
                QStringLiteral("SELECT 1 AS free FROM products WHERE id = ? AND stock_control = 0"), {item->productId});
            // The query looks for stock_control = 0, so a product with no row here, or with NULL,
            // counts as kept and gets a movement.
            if (kept) {
                const double after =
                    ProductRepo::applyStockDelta(ex, sale.branchId, companyId, item->productId, back.quantity);
                const QString movement = newId();
                ex.exec(QStringLiteral("INSERT INTO inventory_movements (id, company_id, product_id, branch_id, type, "
                                       "quantity, stock_after, reference, note, date, updated_at, deleted, synced) "
                                       "VALUES (?, ?, ?, ?, 'devolucion', ?, ?, ?, ?, ?, ?, 0, 0)"),
                        {movement, companyId, item->productId, sale.branchId, back.quantity, after, reference,
                         QStringLiteral("Devolución de venta"), stamp, stamp});
                AppDatabase::enqueueSync(ex, companyId, QStringLiteral("inventory_movements"), movement);
            }
            ret.items.push_back(std::move(back));
        }

        // Earlier refunds plus this one: 10.00 already and 5.50 now store 15.50. Writing the sum
        // rather than adding to the column corrects a stored value that had drifted from the
        // return rows.
        ex.exec(QStringLiteral("UPDATE sales SET returned_total = ?, updated_at = ?, synced = 0 WHERE id = ?"),
                {(already + refund).toDouble(), stamp, sale.id});
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("sales"), sale.id);
        // A cash refund leaves this computer's open till.
        CashBook::recordRefund(ex, companyId, ret.id, sale.id, refundMethod, refund, user.id);
        // Runs last, when the rows above exist and ret is complete. An exception thrown here
        // leaves the lambda just as the refusals above do.
        if (settle)
            settle(ex, ret);
        return ret;
    };
    co_return co_await m_db.transaction(std::move(work));
}

QCoro::Task<QList<SaleReturn>> ReturnRepo::returnsOf(QString saleId) const
{
    // An unknown sale gives an empty list here, unlike in returnable. Ordering by id as well
    // settles returns with the same date.
    auto work = [saleId, companyId = m_companyId](SqlExecutor& ex) {
        QList<SaleReturn> returns;
        for (const QVariantMap& row :
             ex.select(QStringLiteral("SELECT * FROM sale_returns WHERE sale_id = ? AND company_id = ? AND deleted = 0 "
                                      "ORDER BY date, id"),
                       {saleId, companyId}))
            returns << SaleReturn::fromMap(row);
        for (SaleReturn& ret : returns) {
            for (const QVariantMap& row :
                 ex.select(QStringLiteral("SELECT * FROM sale_return_items WHERE return_id = ? AND deleted = 0"), {ret.id}))
                ret.items.push_back(SaleReturnItem::fromMap(row));
        }
        return returns;
    };
    co_return co_await m_db.run(std::move(work));
}
