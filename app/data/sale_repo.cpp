/*
 * Records, voids and reads the sales of one company. Each public call copies what it needs into a
 * lambda and hands it to AppDatabase, as a transaction for the two writes and as a plain run for
 * the reads. createSale checks and rounds the cart first; then, inside its transaction, it takes
 * the receipt number and writes the sale, its payments, the till link, the items and the stock
 * movements. voidSale undoes the stock and cash from what is stored. Each row these two write
 * directly is followed by its sync-queue entry in the same transaction. The helpers below take the
 * executor of the running lambda, so their work belongs to the caller's.
 */
#include "data/sale_repo.h"

#include "core/errors.h"
#include "data/app_database.h"
#include "data/cash_book.h"
#include "data/clock.h"
#include "data/device_settings.h"
#include "data/product_repo.h"
#include "data/return_repo.h"
#include "data/credit_repo.h"
#include "core/return_amounts.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"

#include "core/cents.h"
#include "core/sale_amounts.h"
#include "core/tax_type.h"

#include <QHash>
#include <QStringList>
#include <QUuid>

namespace {

// A random UUID needs no shared counter, so computers that sell apart from each other can each
// make row ids. Without braces it is 36 characters of text.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Quantity is signed: a sale passes a negative figure, a void a positive one. The stock change
// comes first, because stockAfter is the figure ProductRepo::applyStockDelta returned for it. The
// same time goes into date and updated_at.
void insertMovement(SqlExecutor& ex, const QString& companyId, const QString& productId, const QString& branchId,
                    const QString& type, double quantity, double stockAfter, const QString& reference,
                    const QString& note, qint64 now)
{
    const QString id = newId();
    ex.exec(QStringLiteral("INSERT INTO inventory_movements (id, company_id, product_id, branch_id, type, quantity, "
                           "stock_after, reference, note, date, updated_at, deleted, synced) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
            {id, companyId, productId, branchId, type, quantity, stockAfter, reference, note, now, now});
    AppDatabase::enqueueSync(ex, companyId, QStringLiteral("inventory_movements"), id);
}

// The sale's payments; for an older sale without rows, its payment method
// for the whole total.
QList<PaymentSplit::Applied> paymentRows(SqlExecutor& ex, const Sale& sale)
{
    // Reading by rowid gives the payments back in the order they were inserted.
    QList<PaymentSplit::Applied> payments;
    for (const QVariantMap& row :
         ex.select(QStringLiteral("SELECT method, amount, tendered FROM sale_payments WHERE sale_id = ? "
                                  "AND deleted = 0 ORDER BY rowid"),
                   {sale.id}))
        payments << PaymentSplit::Applied{row.value(QStringLiteral("method")).toString(),
                                          Cents::orZero(row.value(QStringLiteral("amount")).toDouble()),
                                          Cents::orZero(row.value(QStringLiteral("tendered")).toDouble())};
    // Builds a payment in memory only; nothing is stored. An older sale of 18.50 paid with 20.00
    // gives one entry with amount 18.50 and tendered 20.00.
    if (payments.isEmpty())
        payments << PaymentSplit::Applied{sale.paymentMethod, Cents::orZero(sale.total), Cents::orZero(sale.amountPaid)};
    return payments;
}

// The query names no order, so callers must not rely on the items' sequence. A sale without items
// gives an empty list, not an error.
std::vector<SaleItem> itemsOf(SqlExecutor& ex, const QString& saleId)
{
    std::vector<SaleItem> items;
    ex.eachRow(QStringLiteral("SELECT * FROM sale_items WHERE sale_id = ? AND deleted = 0"), {saleId},
               [&items](const ColumnRow& row) { items.push_back(SaleItem::fromRow(row)); });
    return items;
}

// The company's limits for a seller, or none for an administrator. Refuses
// a user that is not an active user of the company.
std::optional<QVariantMap> sellerLimits(SqlExecutor& ex, const QString& companyId, const QString& userId)
{
    // One query tests the id, the company, the active flag and the deleted flag together, so a
    // failure of any of them gives the same refusal.
    const std::optional<QVariantMap> user = ex.selectOne(
        QStringLiteral("SELECT role FROM users WHERE id = ? AND company_id = ? AND active = 1 AND deleted = 0"),
        {userId, companyId});
    if (!user)
        throw StateError(QStringLiteral("El usuario no es un usuario activo de esta empresa."));
    // Only the exact role "admin" is free of limits; any other role is held to the seller's. An
    // empty result therefore means "no limits", never "not found", which throws.
    if (user->value(QStringLiteral("role")).toString() == QStringLiteral("admin"))
        return std::nullopt;
    const std::optional<QVariantMap> limits = ex.selectOne(
        QStringLiteral("SELECT perm_seller_max_discount, perm_seller_void_sales, perm_seller_view_others_sales "
                       "FROM companies WHERE id = ?"),
        {companyId});
    if (!limits)
        throw StateError(QStringLiteral("No se encontró la empresa de la venta."));
    return limits;
}

} // namespace

SaleRepo::SaleRepo(AppDatabase& db, QString companyId, QString actingUserId)
    : m_db(db), m_companyId(std::move(companyId)), m_actingUserId(std::move(actingUserId))
{
    // Fails when the repository is built, not at its first query. The database is held by
    // reference, so it must outlive this object.
    m_db.checkOpen();
}

double SaleRepo::roundToCents(double value)
{
    // A value the conversion turns down comes back unrounded, so the result is whole cents only
    // for input that could be converted.
    const std::optional<Cents> cents = Cents::tryFromDouble(value);
    return cents ? cents->toDouble() : value;
}

// The parameters are taken by value because this is a coroutine: its frame keeps them across the
// co_await, when the caller's own objects may be gone. Errors thrown here reach the caller when it
// awaits the task.
QCoro::Task<Sale> SaleRepo::createSale(Branch branch, std::optional<Customer> customer, QList<CartLine> lines,
                                       QString paymentMethod, QString priceType, double amountPaid, double discount,
                                       double taxRate, bool pricesIncludeTax, User user,
                                       QList<PaymentPart> payments) const
{
    if (lines.isEmpty())
        throw ArgumentError(QStringLiteral("La venta no tiene productos."));

    // Every value is checked before anything is written; amounts are whole
    // cents from here on.
    using namespace WriteChecks;
    // These three lists run parallel to `lines`: each pass of the loop appends one entry to each,
    // and the transaction reads them back by the same index.
    QList<Cents> unitPrices;
    QList<Cents> lineDiscounts;
    QList<Cents> lineAmounts;
    // The worth of the lines before any discount, and the sum of the lines' own discounts. Both
    // are needed later for the seller's limit.
    Cents listWorth;
    Cents lineDiscountsTotal;
    for (const CartLine& line : lines) {
        value("sale_items", "product_name", line.product.name, QStringLiteral("el nombre del producto"));
        value("sale_items", "barcode", line.product.barcode, QStringLiteral("el código de barras"));
        value("sale_items", "quantity", line.quantity, QStringLiteral("la cantidad de «%1»").arg(line.product.name));
        unitPrices << amount(line.unitPrice, QStringLiteral("el precio de «%1»").arg(line.product.name));
        // Rounded once per line, and all later figures build on this: 0.333 at 9.99 is 3.32667,
        // kept as 3.33.
        const Cents worth = unitPrices.last().times(line.quantity);
        // The line's own discount, at most what the line is worth.
        amount(line.discountAmount.toDouble(), QStringLiteral("el descuento de «%1»").arg(line.product.name));
        // Both forms of the discount are checked, though only one of them is used below.
        WriteChecks::percent(line.discountPercent, QStringLiteral("el descuento de «%1»").arg(line.product.name));
        // A percent above zero wins and the amount is then ignored. On a line worth 20.00, 10
        // percent takes 2.00 and leaves 18.00; with no percent, an amount of 25.00 is cut to 20.00
        // and leaves 0.00.
        const Cents off =
            line.discountPercent > 0 ? worth.percent(line.discountPercent) : std::min(line.discountAmount, worth);
        lineDiscounts << off;
        lineAmounts << worth - off;
        listWorth += worth;
        lineDiscountsTotal += off;
    }
    const Cents discountTyped = amount(discount, QStringLiteral("el descuento"));
    const Cents paid = amount(amountPaid, QStringLiteral("el monto pagado"));
    WriteChecks::taxRate(taxRate);

    // Everything except the receipt number and the time is known before the
    // transaction.
    Sale sale;
    // The id is fixed before anything is written because the payments, the items and the till link
    // all refer to it.
    sale.id = newId();
    sale.companyId = m_companyId;
    sale.userId = user.id;
    sale.userName = user.name;
    if (customer) {
        // A customer without id is one that was not stored: the sale keeps
        // its name and document only.
        if (!customer->id.isEmpty())
            sale.customerId = customer->id;
        sale.customerName = customer->name;
        // Trimming removes the lone space left when the type or the number is empty.
        sale.customerDoc = (customer->docType + QLatin1Char(' ') + customer->docNumber).trimmed();
    } else {
        sale.customerName = QStringLiteral("Cliente varios");
    }
    sale.branchId = branch.id;
    sale.branchName = branch.name;
    sale.priceType = priceType;
    // A sale wholly on the customer's account is given as one payment.
    if (payments.isEmpty() && paymentMethod == PaymentSplit::creditMethod)
        payments << PaymentPart{paymentMethod, Cents()};
    // Must come after the credit payment is added above, so that a credit sale takes the split
    // path. That payment carries zero for now, since the total is known only inside the
    // transaction.
    const bool split = !payments.isEmpty();
    // For a split, cash only fills the field so the row check below has a value; the transaction
    // replaces it with the method PaymentSplit picks.
    sale.paymentMethod = split ? PaymentSplit::cashMethod : paymentMethod;
    sale.amountPaid = paid.toDouble();
    sale.status = QStringLiteral("emitida");
    sale.taxRate = WriteChecks::taxRate(taxRate);
    sale.pricesIncludeTax = pricesIncludeTax;

    // Every name of the sale (the walk-in customer's too) within the limits
    // every other computer takes; the receipt number comes below.
    QVariantMap checked = sale.toMap();
    for (const char* later : {"series", "number", "date"})
        checked.remove(QLatin1String(later));
    WriteChecks::row("sales", checked);

    // Everything is captured by value, and the lambda is mutable because it completes its own
    // copies of `sale` and `payments`. The finished copy is what it returns; the outer `sale`
    // stays incomplete.
    auto work = [sale, lines, unitPrices, lineDiscounts, lineAmounts, listWorth, lineDiscountsTotal, discountTyped,
                 paid, taxRate, pricesIncludeTax, payments, split](SqlExecutor& ex) mutable -> Sale {
        // One reading of the clock serves every row written directly here, so the sale, its
        // payments, items and movements carry the same time.
        const qint64 now = _now();
        // This computer's own series and counter (local, never synchronised):
        // the company row is not written, so no pulled copy of it can move
        // the counter back. A failed check below rolls the counter back too.
        const auto [series, number] = DeviceSettings::takeReceiptNumber(ex, sale.companyId);
        // The branch, customer and products are checked inside the transaction, so what was found
        // still holds when the rows are written.
        WriteChecks::existsInCompany(ex, QStringLiteral("branches"), sale.branchId, sale.companyId,
                                     QStringLiteral("la sucursal de la venta"));
        if (sale.customerId)
            WriteChecks::existsInCompany(ex, QStringLiteral("customers"), *sale.customerId, sale.companyId,
                                         QStringLiteral("el cliente de la venta"));
        // The product as stored decides its tax and whether its stock is
        // kept.
        QList<TaxedLine> taxed;
        // Together with `taxed` these are again parallel to `lines`, filled now and read by index
        // when the items are written.
        QList<bool> stockKept;
        QList<Cents> costs;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const CartLine& line = lines.at(i);
            WriteChecks::existsInCompany(ex, QStringLiteral("products"), line.product.id, sale.companyId,
                                         QStringLiteral("el producto «%1»").arg(line.product.name));
            // The result is used without a test because existsInCompany has just refused any id
            // without a row.
            const std::optional<QVariantMap> stored = ex.selectOne(
                QStringLiteral("SELECT tax_type, stock_control, cost_price FROM products WHERE id = ?"),
                {line.product.id});
            // The amount is the line's after its own discount, so that discount lowers the base
            // the tax is worked out on.
            taxed << TaxedLine{lineAmounts.at(i),
                               TaxTypes::resolve(stored->value(QStringLiteral("tax_type")).toString(), taxRate)};
            stockKept << (stored->value(QStringLiteral("stock_control")).toLongLong() != 0);
            // The cost of this moment, for the margin of the sale.
            costs << Cents::orZero(stored->value(QStringLiteral("cost_price")).toDouble());
        }
        // Needs all lines at once, which is why the items are written in a second loop. The sale's
        // own discount enters here and not in the line totals.
        const SaleAmounts amounts = SaleAmounts::of(taxed, discountTyped, taxRate, pricesIncludeTax);
        // This also runs for an administrator: sellerLimits refuses an inactive or foreign user
        // first, and only then answers that there are no limits.
        if (const std::optional<QVariantMap> limits = sellerLimits(ex, sale.companyId, sale.userId)) {
            // The lines' own discounts and the sale's together, out of what
            // the lines are worth before any of them.
            const double maxPercent = limits->value(QStringLiteral("perm_seller_max_discount")).toDouble();
            // Uses the discount actually taken, not the one typed, so an oversized entry counts
            // only for what it took off.
            const Cents given = lineDiscountsTotal + amounts.discount;
            // Compares products instead of dividing, so lines worth 0.00 cause no division by
            // zero. With 200.00 of goods and a limit of 10, giving 20.00 compares 200000 with
            // 200000 and passes; 20.01 gives 200100 and is refused. The small margin absorbs
            // floating-point error in fractional limits.
            if (static_cast<double>(given.cents()) * 100.0 > maxPercent * static_cast<double>(listWorth.cents()) + 1e-6)
                throw StateError(QStringLiteral("El descuento supera el máximo que puede dar un vendedor (%1%).")
                                     .arg(TaxTypes::rateText(maxPercent)));
        }
        sale.subtotal = amounts.subtotal.toDouble();
        sale.tax = amounts.tax.toDouble();
        sale.total = amounts.total.toDouble();
        // The discount actually taken: never more than the lines are worth.
        sale.discount = amounts.discount.toDouble();
        // Holds for a sale with one plain payment; the split path below overwrites both this and
        // the amount paid.
        sale.changeGiven = amounts.changeFor(paid).toDouble();
        QList<PaymentSplit::Applied> stored;
        if (split) {
            // A lone credit payment stands for the whole total.
            if (payments.size() == 1 && payments.first().method == PaymentSplit::creditMethod
                && payments.first().tendered.isZero())
                payments.first().tendered = amounts.total;
            // The split is told whether a stored customer exists, and its problem is raised before
            // customerId is read for the credit limit. Keep that order.
            const PaymentSplit parts = PaymentSplit::of(amounts.total, payments, sale.customerId.has_value());
            if (parts.problem)
                throw StateError(*parts.problem);
            if (parts.creditPart() > Cents())
                CreditRepo::checkLimit(ex, sale.companyId, *sale.customerId, parts.creditPart());
            sale.paymentMethod = parts.mainMethod();
            sale.amountPaid = parts.tendered.toDouble();
            sale.changeGiven = parts.change.toDouble();
            stored = parts.payments;
        } else {
            // The whole total is one payment and `paid` is what was handed over: for a total of
            // 18.50 paid with 20.00, amount 18.50 and tendered 20.00.
            stored << PaymentSplit::Applied{sale.paymentMethod, amounts.total, paid};
        }
        sale.payments = stored;
        sale.series = series;
        sale.number = number;

        sale.date = QDateTime::fromMSecsSinceEpoch(now);
        WriteChecks::value("sales", "series", sale.series, QStringLiteral("la serie del comprobante"));
        WriteChecks::value("sales", "number", sale.number, QStringLiteral("el número del comprobante"));
        // The sale's row goes in before the till link and the items, which refer to its id
        // (sale_items.sale_id references sales). The values follow the column list by position, so
        // both must change together. Without a stored customer a null string is bound, which
        // stores NULL. `now` appears twice, as date and as updated_at.
        ex.exec(QStringLiteral("INSERT INTO sales (id, company_id, user_id, user_name, customer_id, customer_name, "
                               "customer_doc, branch_id, branch_name, series, number, date, subtotal, tax, discount, "
                               "total, price_type, payment_method, amount_paid, change_given, status, tax_rate, "
                               "prices_include_tax, updated_at, deleted, synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                               "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                {sale.id, sale.companyId, sale.userId, sale.userName,
                 sale.customerId ? QVariant(*sale.customerId) : QVariant(QMetaType(QMetaType::QString)),
                 sale.customerName, sale.customerDoc, sale.branchId, sale.branchName, sale.series, sale.number, now,
                 sale.subtotal, sale.tax, sale.discount, sale.total, sale.priceType, sale.paymentMethod,
                 sale.amountPaid, sale.changeGiven, sale.status, sale.taxRate, sale.pricesIncludeTax, now});
        AppDatabase::enqueueSync(ex, sale.companyId, QStringLiteral("sales"), sale.id);
        // One row for each payment, in the order of the split; paymentRows and history read them
        // back in that order by rowid.
        for (const PaymentSplit::Applied& payment : stored) {
            const QString paymentId = newId();
            ex.exec(QStringLiteral("INSERT INTO sale_payments (id, company_id, sale_id, customer_id, method, amount, "
                                   "tendered, date, updated_at, deleted, synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                    {paymentId, sale.companyId, sale.id,
                     sale.customerId ? QVariant(*sale.customerId) : QVariant(QMetaType(QMetaType::QString)),
                     payment.method, payment.amount.toDouble(), payment.tendered.toDouble(), now, now});
            AppDatabase::enqueueSync(ex, sale.companyId, QStringLiteral("sale_payments"), paymentId);
        }
        // The sale joins this computer's open till (refused, nothing written,
        // when the company sells only with one).
        sale.cashSessionId = CashBook::attachSale(ex, sale.companyId, sale.id, sale.branchId, sale.userId);

        // Can only be built once series and number are set. The movements carry it as their
        // reference, here and when the sale is voided.
        const QString reference = sale.receiptNumber();
        sale.items.reserve(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const CartLine& line = lines.at(i);
            SaleItem item;
            item.id = newId();
            item.companyId = sale.companyId;
            item.saleId = sale.id;
            item.productId = line.product.id;
            item.productName = line.product.name;
            item.barcode = line.product.barcode;
            item.quantity = line.quantity;
            item.unitPrice = unitPrices.at(i).toDouble();
            // The line's total after its own discount, while unit_price stays the full price: 2 at
            // 10.00 with 1.50 off stores 10.00, 1.50 and 18.50. The sale's own discount is not
            // spread over the items.
            item.total = lineAmounts.at(i).toDouble();
            item.discount = lineDiscounts.at(i).toDouble();
            // Stores the type as resolved for this sale, so a later change to the product does not
            // alter the item.
            item.taxType = TaxTypes::storedName(taxed.at(i).type);
            item.unitCost = costs.at(i).toDouble();
            ex.exec(QStringLiteral("INSERT INTO sale_items (id, company_id, sale_id, product_id, product_name, "
                                   "barcode, quantity, unit_price, total, tax_type, discount, unit_cost, updated_at, "
                                   "deleted, synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)"),
                    {item.id, item.companyId, item.saleId, item.productId, item.productName, item.barcode,
                     item.quantity, item.unitPrice, item.total, item.taxType, item.discount, *item.unitCost, now});
            AppDatabase::enqueueSync(ex, sale.companyId, QStringLiteral("sale_items"), item.id);

            // The item is already written and queued; only the stock change and the movement are
            // skipped. It must still be added to the returned sale before going on.
            if (!stockKept.at(i)) {
                sale.items.push_back(std::move(item));
                continue;
            }
            // Lines are applied one by one, so a product that appears twice gets two movements,
            // each with its own stock: from 10, lines of 2 and 3 leave 8 and then 5.
            const double after =
                ProductRepo::applyStockDelta(ex, sale.branchId, sale.companyId, item.productId, -item.quantity);
            insertMovement(ex, sale.companyId, item.productId, sale.branchId, QStringLiteral("venta"), -item.quantity,
                           after, reference, QString(""), now);
            // Moved only now, because the stock change and the movement above still read the item.
            sale.items.push_back(std::move(item));
        }
        return sale;
    };
    co_return co_await m_db.transaction(std::move(work));
}

// The caller's copy supplies the id, the branch and the receipt number, so it must be a sale as
// loaded. Status and items are read again from the database.
QCoro::Task<void> SaleRepo::voidSale(Sale sale, Settle settle) const
{
    auto work = [sale, companyId = m_companyId, actingUserId = m_actingUserId,
                 settle = std::move(settle)](SqlExecutor& ex) {
        WriteChecks::existsInCompany(ex, QStringLiteral("sales"), sale.id, companyId, QStringLiteral("la venta"));
        // Without an acting user no permission is asked. With one, sellerLimits also refuses a
        // user who is no longer active, administrators included.
        if (!actingUserId.isEmpty()) {
            const std::optional<QVariantMap> limits = sellerLimits(ex, companyId, actingUserId);
            if (limits && limits->value(QStringLiteral("perm_seller_void_sales")).toLongLong() == 0)
                throw StateError(QStringLiteral("No tiene permiso para anular ventas."));
        }
        // The stored status decides, not the caller's copy: a sale voided on
        // another computer (or twice here) must not give its stock back again.
        const QList<QVariantMap> status =
            ex.select(QStringLiteral("SELECT status FROM sales WHERE id = ?"), {sale.id});
        // Any status other than "emitida" stops the void. Since the status changes in this same
        // transaction, a second call finds "anulada" and writes nothing.
        if (status.isEmpty() || status.first().value(QStringLiteral("status")).toString() != QStringLiteral("emitida"))
            throw StateError(QStringLiteral("La venta ya está anulada."));
        // The items are read inside the transaction that gives them back.
        const std::vector<SaleItem> items = itemsOf(ex, sale.id);
        const qint64 now = _now();
        // Only the status changes: the row and its number stay. Setting synced back to 0 goes with
        // the queue entry below, so the change is sent.
        ex.exec(QStringLiteral("UPDATE sales SET status = 'anulada', updated_at = ?, synced = 0 WHERE id = ?"),
                {now, sale.id});
        AppDatabase::enqueueSync(ex, sale.companyId, QStringLiteral("sales"), sale.id);
        // The cash given back leaves this computer's open till.
        CashBook::recordVoid(ex, companyId, sale.id, actingUserId);
        const QString reference = sale.receiptNumber();
        // Units that came back with a return are in the stock already.
        const QHash<QString, qint64> returned = ReturnRepo::returnedThousandths(ex, sale.id);
        // Stock control is asked as it stands now, not as it was at the sale. The query looks for
        // a product marked as not controlled, so a product without a row is not skipped by it.
        for (const SaleItem& item : items) {
            // A product whose stock is not controlled gets nothing back.
            if (ex.selectOne(QStringLiteral("SELECT 1 AS free FROM products WHERE id = ? AND stock_control = 0"),
                             {item.productId}))
                continue;
            // Counted in whole thousandths, so subtracting leaves no floating-point remainder.
            // Sold 3 and returned 1 gives 3000 - 1000 = 2000, so 2 units go back. An item with no
            // returns reads 0 from the hash; one returned in full leaves 0 and gets no movement.
            const qint64 left = ReturnAmounts::thousandths(item.quantity) - returned.value(item.id);
            if (left <= 0)
                continue;
            const double quantity = double(left) / 1000.0;
            const double after =
                ProductRepo::applyStockDelta(ex, sale.branchId, sale.companyId, item.productId, quantity);
            insertMovement(ex, sale.companyId, item.productId, sale.branchId, QStringLiteral("anulacion"), quantity,
                           after, reference, QStringLiteral("Anulacion de venta"), now);
        }
        // Runs last, when the status, cash and stock are already changed, so it sees the sale as
        // voided; an exception from it undoes the whole void.
        if (settle)
            settle(ex);
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<std::optional<QString>> SaleRepo::statusOf(QString saleId) const
{
    // The company is part of the condition, so another company's sale looks the same as an unknown
    // one. The deleted flag is not tested.
    auto work = [saleId, companyId = m_companyId](SqlExecutor& ex) -> std::optional<QString> {
        const QVariant v =
            ex.scalar(QStringLiteral("SELECT status FROM sales WHERE id = ? AND company_id = ?"), {saleId, companyId});
        // Covers both no row and a stored null.
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        return v.toString();
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<QList<Sale>> SaleRepo::history(std::optional<QDateTime> start, QString search,
                                           std::optional<QDateTime> end) const
{
    // The condition and its arguments grow together: each added question mark must have its value
    // appended at the same point, or the later values bind to the wrong places.
    QString sql = QStringLiteral("SELECT * FROM sales WHERE company_id = ? AND deleted = 0");
    QVariantList args{m_companyId};
    // The permission is read in a run of its own before the list, because it decides the text of
    // the query. Without an acting user, everyone's sales are listed.
    if (!m_actingUserId.isEmpty()) {
        auto limitsOf = [companyId = m_companyId, userId = m_actingUserId](SqlExecutor& ex) {
            return sellerLimits(ex, companyId, userId);
        };
        const std::optional<QVariantMap> limits = co_await m_db.run(std::move(limitsOf));
        if (limits && limits->value(QStringLiteral("perm_seller_view_others_sales")).toLongLong() == 0) {
            sql += QStringLiteral(" AND user_id = ?");
            args << m_actingUserId;
        }
    }
    // Both ends of the range are inclusive and compared in milliseconds, as the dates are stored.
    if (start) {
        sql += QStringLiteral(" AND date >= ?");
        args << start->toMSecsSinceEpoch();
    }
    if (end) {
        sql += QStringLiteral(" AND date <= ?");
        args << end->toMSecsSinceEpoch();
    }
    // A blank search adds no condition. Otherwise the same pattern is bound twice, for the name
    // and for the number, and matches anywhere in the text. Series NV01 and number 12 are compared
    // as "NV01-12", so a number typed with leading zeros does not match.
    const QString trimmed = search.trimmed();
    if (!trimmed.isEmpty()) {
        sql += QStringLiteral(" AND (customer_name LIKE ? OR series || '-' || number LIKE ?)");
        const QString pattern = QLatin1Char('%') + trimmed + QLatin1Char('%');
        args << pattern << pattern;
    }
    // The limit applies after all the filters, so it keeps the newest of the matching sales.
    sql += QStringLiteral(" ORDER BY date DESC LIMIT %1").arg(historyLimit);
    auto work = [sql, args](SqlExecutor& ex) {
        QList<Sale> sales = ex.records<Sale>(sql, args);
        // Each listed sale's payments, so that a split or credit sale shows
        // its methods.
        QHash<QString, qsizetype> at;
        // One query fetches the payments of the whole list instead of one per sale. It needs a
        // question mark for each id, at most historyLimit of them, and `at` remembers each sale's
        // place in the list.
        QStringList marks;
        QVariantList ids;
        for (qsizetype i = 0; i < sales.size(); ++i) {
            at.insert(sales.at(i).id, i);
            marks << QStringLiteral("?");
            ids << sales.at(i).id;
        }
        // An empty list has no payments to look for, so the second query is left out.
        if (!ids.isEmpty()) {
            for (const QVariantMap& row : ex.select(
                     QStringLiteral("SELECT sale_id, method, amount, tendered FROM sale_payments WHERE deleted = 0 "
                                    "AND sale_id IN (%1) ORDER BY rowid")
                         .arg(marks.join(QLatin1Char(','))),
                     ids)) {
                const qsizetype i = at.value(row.value(QStringLiteral("sale_id")).toString(), -1);
                if (i >= 0)
                    sales[i].payments << PaymentSplit::Applied{
                        row.value(QStringLiteral("method")).toString(),
                        Cents::orZero(row.value(QStringLiteral("amount")).toDouble()),
                        Cents::orZero(row.value(QStringLiteral("tendered")).toDouble())};
            }
        }
        return sales;
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<Sale> SaleRepo::withItems(Sale sale) const
{
    // Items and payments are read in one run, then put into the coroutine's own copy of the sale,
    // replacing whatever lists the caller's copy had.
    auto work = [sale](SqlExecutor& ex) {
        return std::make_pair(itemsOf(ex, sale.id), paymentRows(ex, sale));
    };
    auto loaded = co_await m_db.run(std::move(work));
    sale.items = std::move(loaded.first);
    sale.payments = std::move(loaded.second);
    co_return sale;
}

QCoro::Task<QList<PaymentSplit::Applied>> SaleRepo::paymentsOf(Sale sale) const
{
    // The whole sale is passed, not just its id, because paymentRows falls back on its method,
    // total and amount paid when no rows are stored.
    auto work = [sale](SqlExecutor& ex) { return paymentRows(ex, sale); };
    co_return co_await m_db.run(std::move(work));
}
