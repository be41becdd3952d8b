/*
 * Records goods received from a supplier and lists past receipts. receive works in two stages: it
 * checks and completes the receipt in memory, then one transaction writes the receipt and, line by
 * line, the item, the branch stock, the inventory movement and the product's cost. Whatever throws
 * in the second stage undoes the lines before it too. The cost method is a preference that the
 * caller reads with costMethod and passes in; receive does not look it up.
 */
#include "data/goods_receipt_repo.h"

#include "core/cents.h"
#include "core/errors.h"
#include "data/app_database.h"
#include "data/product_repo.h"
#include "data/row_writer.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"

#include <QUuid>
#include <cmath>

namespace {

const QString costPref = QStringLiteral("goods_cost_method");

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A unit cost that is money: finite, not negative, whole cents.
Cents unitCostOf(double value)
{
    // The amount must survive the trip through Cents: 12.345 is half a cent away from either
    // neighbour and is refused, while 0.1 + 0.2 differs from 0.30 only by floating point noise and
    // passes.
    const std::optional<Cents> c = Cents::tryFromDouble(value);
    if (!c || c->isNegative() || std::fabs(c->toDouble() - value) > 1e-9)
        throw ArgumentError(QStringLiteral("El costo unitario no es un monto válido."));
    return *c;
}

// Leaves lines empty; linesOf reads them separately. doc_date was stored as the local start of the
// day, so converting it back to local time gives the same date in the same time zone.
GoodsReceipt receiptOf(const QVariantMap& r)
{
    GoodsReceipt g;
    g.id = r.value(QStringLiteral("id")).toString();
    g.companyId = r.value(QStringLiteral("company_id")).toString();
    g.branchId = r.value(QStringLiteral("branch_id")).toString();
    g.supplierId = r.value(QStringLiteral("supplier_id")).toString();
    g.supplierName = r.value(QStringLiteral("supplier_name")).toString();
    g.docType = r.value(QStringLiteral("doc_type")).toString();
    g.docNumber = r.value(QStringLiteral("doc_number")).toString();
    g.docDate = QDateTime::fromMSecsSinceEpoch(r.value(QStringLiteral("doc_date")).toLongLong()).date();
    g.userId = r.value(QStringLiteral("user_id")).toString();
    g.userName = r.value(QStringLiteral("user_name")).toString();
    g.total = r.value(QStringLiteral("total")).toDouble();
    g.date = QDateTime::fromMSecsSinceEpoch(r.value(QStringLiteral("date")).toLongLong());
    return g;
}

} // namespace

// An unknown type reads as "Otro" instead of failing. receive puts this text into the reference of
// the inventory movements, so a change of wording shows only in movements recorded afterwards.
QString GoodsReceipt::docTypeText(const QString& type)
{
    if (type == QLatin1String("factura"))
        return QStringLiteral("Factura");
    if (type == QLatin1String("boleta"))
        return QStringLiteral("Boleta");
    if (type == QLatin1String("guia"))
        return QStringLiteral("Guía de remisión");
    return QStringLiteral("Otro");
}

QStringList GoodsReceipt::docTypes()
{
    return {QStringLiteral("factura"), QStringLiteral("boleta"), QStringLiteral("guia"), QStringLiteral("otro")};
}

// Keeps a reference to the database, which must outlive the repo.
GoodsReceiptRepo::GoodsReceiptRepo(AppDatabase& db, QString companyId, QString branchId)
    : m_db(db), m_companyId(std::move(companyId)), m_branchId(std::move(branchId))
{
    m_db.checkOpen();
}

// The id, company, branch, user, date and totals the caller filled in are overwritten, and the
// supplier and product names are read again from the database, so the returned receipt is the one
// to show.
QCoro::Task<GoodsReceipt> GoodsReceiptRepo::receive(GoodsReceipt receipt, User user, CostMethod method) const
{
    using namespace WriteChecks;
    if (receipt.lines.isEmpty())
        throw ArgumentError(QStringLiteral("El ingreso no tiene productos."));
    receipt.docNumber = text("goods_receipts", "doc_number", receipt.docNumber, QStringLiteral("el número del documento"));
    receipt.docType = text("goods_receipts", "doc_type", receipt.docType, QStringLiteral("el tipo de documento"));
    // A missing document date becomes today, because the insert needs a valid day to turn into
    // milliseconds.
    if (!receipt.docDate.isValid())
        receipt.docDate = QDate::currentDate();
    Cents total;
    for (GoodsReceiptLine& line : receipt.lines) {
        positiveQuantity(line.quantity, QStringLiteral("la cantidad"));
        value("goods_receipt_items", "quantity", line.quantity, QStringLiteral("la cantidad"));
        const Cents cost = unitCostOf(line.unitCost);
        line.unitCost = cost.toDouble();
        // Each line is rounded to cents before it is added, so the receipt's total equals the sum
        // of its printed lines: 0.333 units at 10.00 add 3.33.
        const Cents lineTotal = cost.times(line.quantity);
        line.total = lineTotal.toDouble();
        total += lineTotal;
    }
    receipt.total = amount(total.toDouble(), QStringLiteral("el total")).toDouble();
    receipt.companyId = m_companyId;
    receipt.branchId = m_branchId;
    receipt.userId = user.id;
    receipt.userName = user.name;
    receipt.id = newId();
    receipt.date = QDateTime::currentDateTime();

    // The closure owns a copy of the receipt and is mutable because the names are filled in while
    // it runs; that completed copy is what it returns.
    auto work = [receipt, method](SqlExecutor& ex) mutable {
        const QString& companyId = receipt.companyId;
        // Branch and supplier are checked inside the transaction, before the first write, so they
        // still exist when the rows that name them are inserted.
        existsInCompany(ex, QStringLiteral("branches"), receipt.branchId, companyId, QStringLiteral("la sucursal"));
        existsInCompany(ex, QStringLiteral("suppliers"), receipt.supplierId, companyId, QStringLiteral("el proveedor"));
        receipt.supplierName =
            ex.scalar(QStringLiteral("SELECT name FROM suppliers WHERE id = ?"), {receipt.supplierId}).toString();
        // One timestamp for the receipt, its movements and the products' updated_at.
        const qint64 now = receipt.date.toMSecsSinceEpoch();
        RowWriter::insert(ex, QStringLiteral("goods_receipts"),
                          {{QStringLiteral("id"), receipt.id},
                           {QStringLiteral("company_id"), companyId},
                           {QStringLiteral("branch_id"), receipt.branchId},
                           {QStringLiteral("supplier_id"), receipt.supplierId},
                           {QStringLiteral("supplier_name"), receipt.supplierName},
                           {QStringLiteral("doc_type"), receipt.docType},
                           {QStringLiteral("doc_number"), receipt.docNumber},
                           {QStringLiteral("doc_date"), receipt.docDate.startOfDay().toMSecsSinceEpoch()},
                           {QStringLiteral("user_id"), receipt.userId},
                           {QStringLiteral("user_name"), receipt.userName},
                           {QStringLiteral("total"), receipt.total},
                           {QStringLiteral("date"), now}});
        AppDatabase::enqueueSync(ex, companyId, QStringLiteral("goods_receipts"), receipt.id);
        const QString reference = GoodsReceipt::docTypeText(receipt.docType) + QLatin1Char(' ') + receipt.docNumber;
        for (GoodsReceiptLine& line : receipt.lines) {
            // Read anew for each line, not once for the receipt: when a product is on two lines,
            // the second must start from the cost the first one has just written.
            const auto product = ex.selectOne(
                QStringLiteral("SELECT name, cost_price, stock_control FROM products WHERE id = ? AND company_id = ?"),
                {line.productId, companyId});
            if (!product)
                throw ArgumentError(QStringLiteral("El producto no existe en esta empresa."));
            line.productName = product->value(QStringLiteral("name")).toString();
            // Refused here, after the receipt row and perhaps earlier lines were inserted; the
            // exception rolls them back.
            if (product->value(QStringLiteral("stock_control")).toInt() == 0)
                throw ArgumentError(QStringLiteral("«%1» no controla stock.").arg(line.productName));
            // The stock on hand in every branch, before these units.
            const double onHand =
                ex.scalar(QStringLiteral("SELECT COALESCE(SUM(stock), 0) FROM product_stocks WHERE product_id = ? "
                                         "AND deleted = 0"),
                          {line.productId})
                    .toDouble();
            const QString lineId = newId();
            RowWriter::insert(ex, QStringLiteral("goods_receipt_items"),
                              {{QStringLiteral("id"), lineId},
                               {QStringLiteral("company_id"), companyId},
                               {QStringLiteral("receipt_id"), receipt.id},
                               {QStringLiteral("product_id"), line.productId},
                               {QStringLiteral("product_name"), line.productName},
                               {QStringLiteral("quantity"), line.quantity},
                               {QStringLiteral("unit_cost"), line.unitCost},
                               {QStringLiteral("total"), line.total}});
            AppDatabase::enqueueSync(ex, companyId, QStringLiteral("goods_receipt_items"), lineId);
            // The stock on hand is summed before this call. Summed after it, the total would
            // already include the received units and the average would count them twice.
            const double after =
                ProductRepo::applyStockDelta(ex, receipt.branchId, companyId, line.productId, line.quantity);
            const QString movementId = newId();
            // Keeps the branch's stock after this line beside the quantity, so a product on two
            // lines gets two movements with successive balances.
            ex.exec(QStringLiteral("INSERT INTO inventory_movements (id, company_id, product_id, branch_id, type, "
                                   "quantity, stock_after, reference, note, date, updated_at, deleted, synced) "
                                   "VALUES (?, ?, ?, ?, 'compra', ?, ?, ?, ?, ?, ?, 0, 0)"),
                    {movementId, companyId, line.productId, receipt.branchId, line.quantity, after, reference,
                     receipt.supplierName, now, now});
            AppDatabase::enqueueSync(ex, companyId, QStringLiteral("inventory_movements"), movementId);

            // With lastCost this value goes to the product unchanged, whatever stock there is.
            Cents cost = Cents::fromDouble(line.unitCost);
            if (method == CostMethod::weightedAverage) {
                // A negative total stock counts as none, since it would subtract value from the
                // average. With -3 on hand the product simply takes the cost of this line.
                const double before = std::max(0.0, onHand);
                const Cents old = Cents::orZero(product->value(QStringLiteral("cost_price")).toDouble());
                if (before > 0) {
                    // Whole cents: the value on hand and received over the units.
                    const double value = double(old.times(before).cents()) + double(cost.times(line.quantity).cents());
                    // With 10 units at 2.00 on hand and 5 received at 3.50, (2000 + 1750) / 15
                    // gives 250 cents, so the cost becomes 2.50. A second line with 5 more at 3.50
                    // starts from 15 units at 2.50: (3750 + 1750) / 20 gives 275, or 2.75.
                    cost = Cents::fromCents(qint64(std::llround(value / (before + line.quantity))));
                }
            }
            // The cost belongs to the product and not to a branch, which is why the average takes
            // in the stock of all branches.
            ex.exec(QStringLiteral("UPDATE products SET cost_price = ?, updated_at = ?, synced = 0 WHERE id = ?"),
                    {cost.toDouble(), now, line.productId});
            AppDatabase::enqueueSync(ex, companyId, QStringLiteral("products"), line.productId);
        }
        return receipt;
    };
    co_return co_await m_db.transaction(std::move(work));
}

QCoro::Task<QList<GoodsReceipt>> GoodsReceiptRepo::list(std::optional<QString> supplierId) const
{
    // The company id is copied into the closure, so the job does not read the repo's members while
    // it runs.
    auto work = [companyId = m_companyId, supplierId](SqlExecutor& ex) {
        QList<GoodsReceipt> out;
        QString sql = QStringLiteral("SELECT * FROM goods_receipts WHERE company_id = ? AND deleted = 0");
        QVariantList args{companyId};
        // The condition and its argument are added together, keeping placeholders and arguments in
        // step.
        if (supplierId) {
            sql += QStringLiteral(" AND supplier_id = ?");
            args << *supplierId;
        }
        // rowid settles receipts of the same millisecond, the one inserted last coming first.
        sql += QStringLiteral(" ORDER BY date DESC, rowid DESC LIMIT 200");
        for (const QVariantMap& r : ex.select(sql, args))
            out << receiptOf(r);
        return out;
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<QList<GoodsReceiptLine>> GoodsReceiptRepo::linesOf(QString receiptId) const
{
    // The company is part of the condition, so the id of another company's receipt gives an empty
    // list, as an unknown id does. Ordering by rowid returns the lines in the order they were
    // inserted.
    auto work = [companyId = m_companyId, receiptId](SqlExecutor& ex) {
        QList<GoodsReceiptLine> out;
        for (const QVariantMap& r :
             ex.select(QStringLiteral("SELECT * FROM goods_receipt_items WHERE receipt_id = ? AND company_id = ? "
                                      "AND deleted = 0 ORDER BY rowid"),
                       {receiptId, companyId})) {
            GoodsReceiptLine l;
            l.productId = r.value(QStringLiteral("product_id")).toString();
            l.productName = r.value(QStringLiteral("product_name")).toString();
            l.quantity = r.value(QStringLiteral("quantity")).toDouble();
            l.unitCost = r.value(QStringLiteral("unit_cost")).toDouble();
            l.total = r.value(QStringLiteral("total")).toDouble();
            out << l;
        }
        return out;
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<CostMethod> GoodsReceiptRepo::costMethod(AppDatabase& db)
{
    const QString key = costPref;
    const std::optional<QString> value = co_await db.getPref(key);
    // Only "promedio" selects the average; a preference that is missing or holds other text means
    // lastCost.
    co_return value && *value == QLatin1String("promedio") ? CostMethod::weightedAverage : CostMethod::lastCost;
}

// The texts must match what costMethod compares with. A change affects later receipts only, as
// costs already stored are not worked out again.
QCoro::Task<void> GoodsReceiptRepo::setCostMethod(AppDatabase& db, CostMethod method)
{
    const QString key = costPref;
    const QString value = method == CostMethod::weightedAverage ? QStringLiteral("promedio") : QStringLiteral("ultimo");
    co_await db.setPref(key, value);
}
