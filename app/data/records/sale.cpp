/*
 * Turns rows of the table sales into Sale values and back, and works out the figures that a
 * document of a sale shows. fromMap, fromRow and toMap share one column table, so reading and
 * writing agree on the names. The payments and the items are not in that table: a caller has to
 * fill items before asking for bases().
 */
#include "data/records/sale.h"

#include "core/errors.h"
#include "core/tax_type.h"
#include "data/column_row.h"
#include "data/records/record_columns.h"

namespace {

const RecordColumns<Sale>& columns()
{
    using Need = RecordColumns<Sale>::Need;
    // Built on the first call and kept until the program ends; C++ makes sure that two threads
    // arriving together still build it once.
    static const RecordColumns<Sale> table{
        {QStringLiteral("id"), &Sale::id, Need::Required},
        {QStringLiteral("company_id"), &Sale::companyId, Need::Required},
        {QStringLiteral("user_id"), &Sale::userId, Need::Required},
        {QStringLiteral("user_name"), &Sale::userName},
        {QStringLiteral("customer_id"), &Sale::customerId},
        {QStringLiteral("customer_name"), &Sale::customerName},
        {QStringLiteral("customer_doc"), &Sale::customerDoc},
        {QStringLiteral("branch_id"), &Sale::branchId},
        {QStringLiteral("branch_name"), &Sale::branchName},
        {QStringLiteral("series"), &Sale::series, Need::Required},
        {QStringLiteral("number"), &Sale::number, Need::Required},
        {QStringLiteral("date"), &Sale::date},
        {QStringLiteral("subtotal"), &Sale::subtotal},
        {QStringLiteral("tax"), &Sale::tax},
        {QStringLiteral("discount"), &Sale::discount},
        {QStringLiteral("total"), &Sale::total},
        {QStringLiteral("price_type"), &Sale::priceType},
        {QStringLiteral("payment_method"), &Sale::paymentMethod},
        {QStringLiteral("amount_paid"), &Sale::amountPaid},
        {QStringLiteral("change_given"), &Sale::changeGiven},
        {QStringLiteral("status"), &Sale::status},
        {QStringLiteral("tax_rate"), &Sale::taxRate},
        {QStringLiteral("prices_include_tax"), &Sale::pricesIncludeTax},
        {QStringLiteral("returned_total"), &Sale::returnedTotal},
        {QStringLiteral("cash_session_id"), &Sale::cashSessionId},
    };
    return table;
}

} // namespace

Sale Sale::fromMap(const QVariantMap& row)
{
    return columns().read(row);
}

Sale Sale::fromRow(const ColumnRow& row)
{
    return columns().read(row);
}

QVariantMap Sale::toMap() const
{
    return columns().write(*this);
}

QString Sale::receiptNumber() const
{
    // Series B001 and number 42 give B001-00000042. The width of 8 is a minimum, so a number of
    // nine digits is written whole.
    return series + QLatin1Char('-') + QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
}

SaleAmounts Sale::bases() const
{
    QList<TaxedLine> lines;
    // The type is resolved against the sale's own rate, since the items of older rows carry none.
    for (const SaleItem& item : items)
        lines.append(TaxedLine{Cents::orZero(item.total), TaxTypes::resolve(item.taxType, taxRate)});
    SaleAmounts split;
    try {
        split = SaleAmounts::of(lines, Cents::orZero(discount), taxRate, pricesIncludeTax);
    } catch (const ArgumentError&) {
        // When the split throws ArgumentError it is repeated at rate 0, so that the stored sale
        // can still be shown. Subtotal, tax, total and gravada are replaced below in either case.
        split = SaleAmounts::of(lines, Cents::orZero(discount), 0, pricesIncludeTax);
    }
    // The stored figures stand: a row written by an older version keeps
    // what it printed then.
    split.subtotal = Cents::orZero(subtotal);
    split.tax = Cents::orZero(tax);
    split.total = Cents::orZero(total);
    // Must follow the line that sets the stored subtotal. The taxed base takes the remainder, so
    // the three bases add up to the cent: 100.00 less 20.00 exonerada and 10.00 inafecta leaves
    // 70.00.
    split.gravada = split.subtotal - split.exonerada - split.inafecta;
    return split;
}
