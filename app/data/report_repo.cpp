/*
 * Computes the reports on sales, taxes, stock and stock movements as ReportTable values. The sales
 * figures come from shared SQL sources, such as netSalesSql with one row per sale or return and
 * netItemsSql with one row per line, where returns appear as negative amounts on their own day.
 * The placeholders of these sources are bound by position, so the argument lists must follow the
 * order in which the SQL parts are joined. Each report method puts its queries in a job with a
 * copy of the scope and awaits that job on the read lane.
 */
#include "data/report_repo.h"

#include "core/cents.h"
#include "core/product_unit.h"
#include "core/sale_amounts.h"
#include "data/app_database.h"
#include "data/read_lane.h"
#include "data/sql_executor.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <cmath>

namespace {

using Kind = ReportColumn::Kind;

// A column takes part in the total row only when summed is passed as true.
ReportColumn col(const QString& title, Kind kind, bool summed = false)
{
    return ReportColumn{title, kind, summed};
}

// The first moment of the day in local time, as milliseconds since 1970, which is how the date
// columns are compared.
qint64 msAt(const QDate& day)
{
    return day.startOfDay().toMSecsSinceEpoch();
}

// A missing column or a NULL gives 0, as toLongLong() does on an invalid QVariant. A misspelt name
// therefore shows up as zeros and not as an error.
qint64 intCell(const QVariantMap& row, const char* name)
{
    return row.value(QString::fromLatin1(name)).toLongLong();
}

double realCell(const QVariantMap& row, const char* name)
{
    return row.value(QString::fromLatin1(name)).toDouble();
}

QString textCell(const QVariantMap& row, const char* name)
{
    return row.value(QString::fromLatin1(name)).toString();
}

// Thousandths are the finest step of a quantity: 2.4996 becomes 2.5.
double roundQuantity(double q)
{
    return std::round(q * 1000.0) / 1000.0;
}

// An unknown cost gives an empty margin; taking it as 0 would show the whole revenue as profit.
// Revenue 1500 and cost 900 give 600, and a cost above the revenue gives a negative margin.
QVariant marginOf(qint64 revenue, const QVariant& cost)
{
    if (cost.isNull())
        return {};
    return QVariant::fromValue<qlonglong>(revenue - cost.toLongLong());
}

// The value is already in cents; only the type of the variant is fixed here.
QVariant cents(qint64 value)
{
    return QVariant::fromValue<qlonglong>(value);
}

// Discounts on whole sales and tax added to prices that do not include it:
// what lies between the items' amounts and the sales' totals.
QList<QVariantList> saleAdjustments(SqlExecutor& ex, const ReportScope& scope, int columns, int amountColumn)
{
    // Only sales weigh in these two sums: the rows of returns carry a discount of 0 and
    // prices_include_tax = 1, so they add nothing to either.
    const auto sums =
        ex.selectOne(QStringLiteral("SELECT COALESCE(SUM(discount_c), 0) d, "
                                    "COALESCE(SUM(CASE WHEN prices_include_tax = 0 THEN tax_c ELSE 0 END), 0) t "
                                    "FROM ") +
                         ReportRepo::netSalesSql(scope),
                     ReportRepo::netSalesArgs(scope));
    QList<QVariantList> out;
    if (!sums)
        return out;
    // Builds a row as wide as the table, with the label first, the amount at amountColumn and the
    // other cells empty. amountColumn must lie between 1 and columns - 1, or it would overwrite
    // the label or fall outside the row.
    auto row = [columns, amountColumn](const QString& label, qint64 amount) {
        QVariantList r;
        for (int i = 0; i < columns; ++i)
            r << QVariant();
        r[0] = label;
        r[amountColumn] = cents(amount);
        return r;
    };
    const qint64 discount = intCell(*sums, "d");
    const qint64 addedTax = intCell(*sums, "t");
    // Returns: what their refunds differ from the amounts of their lines.
    const auto returned = ex.selectOne(
        QStringLiteral("SELECT COALESCE((SELECT SUM(total_c) FROM ") + ReportRepo::netSalesSql(scope) +
            QStringLiteral(" WHERE n.sales = 0), 0) - COALESCE((SELECT SUM(total_c) FROM ") +
            ReportRepo::netItemsSql(scope) + QStringLiteral(" WHERE ni.total_c < 0), 0) AS x"),
        ReportRepo::netSalesArgs(scope) + ReportRepo::netItemsArgs(scope));
    // The discount is written with a minus, as the items' amounts do not contain it yet. A figure
    // of 0 gets no row.
    if (discount != 0)
        out << row(QStringLiteral("Descuentos sobre la venta"), -discount);
    if (addedTax != 0)
        out << row(QStringLiteral("IGV agregado a precios sin IGV"), addedTax);
    // Both sums are negative. A return that refunds 9.00 for a line worth 10.00 gives -900 -
    // (-1000) = 100: the items took off 1.00 more than was paid back, and this row adds it again.
    const qint64 returnShare = returned ? intCell(*returned, "x") : 0;
    if (returnShare != 0)
        out << row(QStringLiteral("Devoluciones: descuentos e IGV de lo devuelto"), returnShare);
    return out;
}

QString subtitleOf(const ReportScope& scope)
{
    return scope.period.text();
}

// Which document a sale was issued as: a factura or boleta whose document
// stands (cached and not refused, or waiting in the queue), else a nota de
// venta.
QString documentKindSql()
{
    // A cached document is looked up under cpe_<sale id>_<kind>. It stands when it is accepted or
    // pending, or when its estado is neither RECHAZADO nor ERROR. With no flag set and no estado
    // the test is NULL, and the document does not stand. json_valid is there because json_extract
    // raises an error on malformed text.
    const QString stands = QStringLiteral(
        "EXISTS (SELECT 1 FROM local_prefs lp WHERE lp.key = 'cpe_' || n.sale_id || '_%1' AND json_valid(lp.value) "
        "AND NOT (COALESCE(json_extract(lp.value, '$.aceptado'), 0) IS NOT 1 "
        "AND COALESCE(json_extract(lp.value, '$.pendiente'), 0) IS NOT 1 "
        "AND json_extract(lp.value, '$.estado') IN ('RECHAZADO', 'ERROR')))");
    // 01 is tested first, so a sale with both documents standing counts as a factura.
    return QStringLiteral("CASE WHEN %1 THEN '01' WHEN %2 THEN '03' ELSE 'nv' END")
        .arg(stands.arg(QStringLiteral("01")), stands.arg(QStringLiteral("03")));
}

// The sales whose document waits in the invoicing queue, by kind.
QHash<QString, QString> queuedDocuments(SqlExecutor& ex, const QString& companyId)
{
    QHash<QString, QString> out;
    const QVariant value = ex.scalar(QStringLiteral("SELECT value FROM local_prefs WHERE key = ?"),
                                     {QStringLiteral("fact_cola_") + companyId});
    if (!value.isValid() || value.isNull())
        return out;
    // With exceptions switched off, malformed text gives a discarded value. That is not an array,
    // so the test below returns an empty result instead of failing the report.
    const nlohmann::json queue = nlohmann::json::parse(value.toString().toStdString(), nullptr, false);
    if (!queue.is_array())
        return out;
    for (const auto& entry : queue) {
        // at() throws on a missing key, so contains() has to be asked first. Entries of another
        // shape are skipped, not treated as errors.
        if (!entry.is_object() || !entry.contains("clave") || !entry.at("clave").is_string())
            continue;
        // "v:<sale id>:<kind>"
        const QString key = QString::fromStdString(entry.at("clave").get<std::string>());
        // The key v:abc:03 has three parts and records kind 03 for sale abc. Keys with another
        // first part or another number of parts are ignored, and a later entry for the same sale
        // replaces the earlier one.
        const QStringList parts = key.split(QLatin1Char(':'));
        if (parts.size() == 3 && parts.at(0) == QLatin1String("v"))
            out.insert(parts.at(1), parts.at(2));
    }
    return out;
}

// Any code but 01 and 03 reads as a nota de venta, "nv" included.
QString documentKindText(const QString& kind)
{
    if (kind == QLatin1String("01"))
        return QStringLiteral("Factura");
    if (kind == QLatin1String("03"))
        return QStringLiteral("Boleta");
    return QStringLiteral("Nota de venta");
}

} // namespace

// Both ends of a period belong to it, so a single day is the same date twice.
ReportPeriod ReportPeriod::today(const QDate& now)
{
    return {now, now};
}

ReportPeriod ReportPeriod::yesterday(const QDate& now)
{
    return {now.addDays(-1), now.addDays(-1)};
}

ReportPeriod ReportPeriod::thisWeek(const QDate& now)
{
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday. On a Wednesday the start is 1 - 3 = -2
    // days away, and on a Monday it is the day itself. The period ends at now, not on Sunday.
    return {now.addDays(1 - now.dayOfWeek()), now};
}

ReportPeriod ReportPeriod::thisMonth(const QDate& now)
{
    // Ends at now, so the days still to come are not part of the period.
    return {QDate(now.year(), now.month(), 1), now};
}

ReportPeriod ReportPeriod::lastMonth(const QDate& now)
{
    // Going to the 1st before stepping back a month keeps the day valid in a shorter month. From
    // 15 January this gives 1 December, and adding 31 - 1 days gives 31 December.
    const QDate first = QDate(now.year(), now.month(), 1).addMonths(-1);
    return {first, first.addDays(first.daysInMonth() - 1)};
}

QString ReportPeriod::text() const
{
    const QString a = from.toString(QStringLiteral("dd/MM/yyyy"));
    if (from == to)
        return a;
    return a + QStringLiteral(" - ") + to.toString(QStringLiteral("dd/MM/yyyy"));
}

QString ReportPeriod::fileText() const
{
    // ISO dates joined by an underscore contain no slash, unlike text(), so the result can be part
    // of a file name.
    const QString a = from.toString(Qt::ISODate);
    if (from == to)
        return a;
    return a + QLatin1Char('_') + to.toString(Qt::ISODate);
}

// The scope stays the same for the life of the object and is copied into each job. The database is
// held by reference and must outlive the running tasks.
ReportRepo::ReportRepo(AppDatabase& db, ReportScope scope) : m_db(db), m_scope(std::move(scope))
{
    m_db.checkOpen();
}

namespace {

// The filter of the scope on a table alias: its date, branch and seller.
QString scopeFilter(const ReportScope& scope, const QString& dated, const QString& seller)
{
    // dated is the alias whose date and branch are tested, seller the one whose user_id is. They
    // differ for a return, which counts on its own day and in its own branch but for the seller of
    // the sale. The placeholders come in the order start, end, branch, user, and scopeArgs has to
    // keep to it.
    QString sql = QStringLiteral(" AND %1.date >= ? AND %1.date < ?").arg(dated);
    if (!scope.branchId.isEmpty())
        sql += QStringLiteral(" AND %1.branch_id = ?").arg(dated);
    if (scope.userId)
        sql += QStringLiteral(" AND %1.user_id = ?").arg(seller);
    return sql;
}

QVariantList scopeArgs(const ReportScope& scope)
{
    // The company comes first because each SQL part tests it before the text of scopeFilter. With
    // branch b1 and user u1 the list is company, start of the first day, start of the day after
    // the last, b1, u1. The conditions for branch and user must stay the same as in scopeFilter,
    // or the values would slip to the wrong placeholders.
    QVariantList args{scope.companyId, msAt(scope.period.from), msAt(scope.period.to.addDays(1))};
    if (!scope.branchId.isEmpty())
        args << scope.branchId;
    if (scope.userId)
        args << *scope.userId;
    return args;
}

// The sales recorded ("emitida"), not deleted, in the period.
QString salesPart(const ReportScope& scope)
{
    // UNION ALL pairs columns by position, so this list and the one in returnsPart must keep the
    // same columns in the same order. ROUND comes before CAST because CAST cuts off decimals:
    // 19.99 * 100 is 1998.9999999999998 in binary and would become 1998. Rounding each row also
    // makes the later sums exact integers.
    return QStringLiteral(
               "SELECT s.id, s.id AS sale_id, 1 AS sales, s.date, s.user_id, s.user_name, s.payment_method, "
               "s.prices_include_tax, CAST(ROUND(s.subtotal * 100) AS INTEGER) AS subtotal_c, "
               "CAST(ROUND(s.tax * 100) AS INTEGER) AS tax_c, CAST(ROUND(s.discount * 100) AS INTEGER) AS discount_c, "
               "CAST(ROUND(s.total * 100) AS INTEGER) AS total_c "
               "FROM sales s WHERE s.company_id = ? AND s.deleted = 0 AND s.status = 'emitida'") +
           scopeFilter(scope, QStringLiteral("s"), QStringLiteral("s"));
}

// A line's tax type in SQL (alias i: the sale item, s: the sale): its stored
// type, or for an older line the sale's rate (gravado, or exonerado at 0).
QString lineTypeSql()
{
    // A type that is NULL, empty or not one of the three falls through to the sale's rate.
    return QStringLiteral("CASE WHEN COALESCE(i.tax_type, '') IN ('gravado', 'exonerado', 'inafecto') THEN i.tax_type "
                          "WHEN s.tax_rate > 0 THEN 'gravado' ELSE 'exonerado' END");
}

// Each counted return (alias r, its sale s) with its refund in cents (rc),
// the share of it that the returned lines paying the tax make up (gc: their
// worth with their tax when the sale's prices did not include it), the tax
// of that share at the sale's rate (tc) and the share of the rest that
// exonerado lines make up (ec; the remainder is inafecto).
QString returnSharesSql(const ReportScope& scope)
{
    // Puts taxed and untaxed lines on the scale of the refund, which includes tax. At a rate of 18
    // a line of 10.00 is worth 1180 when the sale's prices did not include tax, and 1000 when they
    // did. The factors are reals, so the divisions below keep their fractions.
    const QString worth = QStringLiteral("ROUND(ri.total * 100) * CASE WHEN s.prices_include_tax = 1 THEN 1.0 "
                                         "ELSE 1 + s.tax_rate / 100.0 END");
    // The join to the sold line is LEFT, so a returned line whose sold line is not found still
    // counts, typed by the sale's rate.
    const QString ofLines = QStringLiteral("FROM sale_return_items ri LEFT JOIN sale_items i ON i.id = ri.sale_item_id "
                                           "WHERE ri.return_id = r.id AND ri.deleted = 0");
    // A fraction from 0 to 1 of the return's worth. It is NULL when the return has no lines or
    // they are worth 0; the COALESCE below then takes the whole refund as taxed, or none of it if
    // the sale's rate was 0.
    const QString taxedShare = QStringLiteral("(SELECT SUM(CASE WHEN %1 = 'gravado' THEN %2 ELSE 0 END) / "
                                              "NULLIF(SUM(%2), 0) %3)")
                                   .arg(lineTypeSql(), worth, ofLines);
    // Compares the untaxed lines among themselves: 3.00 exonerado and 1.00 inafecto give 0.75.
    // Without untaxed lines it is NULL and is read as 1 below.
    const QString exoneradoShare =
        QStringLiteral("(SELECT SUM(CASE WHEN %1 = 'exonerado' THEN ROUND(ri.total * 100) ELSE 0 END) / "
                       "NULLIF(SUM(CASE WHEN %1 = 'gravado' THEN 0 ELSE ROUND(ri.total * 100) END), 0) %2)")
            .arg(lineTypeSql(), ofLines);
    // The inner query works out rc, gc and es, and the outer one derives tc and ec from them. Take
    // a refund of 21.80 at 18, prices with tax, for a taxed line of 11.80 and an exonerado one of
    // 10.00. Then rc is 2180, gc is 1180, tc is 1180 - 1000 = 180 and ec is 1000, which leaves 0
    // for inafecto. The placeholders are those of one scopeArgs list.
    return QStringLiteral(
               "SELECT y.*, y.gc - CAST(ROUND(y.gc / (1 + y.rate / 100.0)) AS INTEGER) AS tc, "
               "CAST(ROUND((y.rc - y.gc) * y.es) AS INTEGER) AS ec FROM (SELECT r.id, r.sale_id, r.date, s.user_id, "
               "s.user_name, r.refund_method, s.tax_rate AS rate, CAST(ROUND(r.total * 100) AS INTEGER) AS rc, "
               "CAST(ROUND(ROUND(r.total * 100) * COALESCE(%1, CASE WHEN s.tax_rate > 0 THEN 1 ELSE 0 END)) AS "
               "INTEGER) AS gc, COALESCE(%2, 1) AS es "
               "FROM sale_returns r JOIN sales s ON s.id = r.sale_id AND s.deleted = 0 AND s.status = 'emitida' "
               "WHERE r.company_id = ? AND r.deleted = 0")
               .arg(taxedShare, exoneradoShare) +
           scopeFilter(scope, QStringLiteral("r"), QStringLiteral("s")) + QStringLiteral(") y");
}

// The returns of such sales, on the day they were made, taken off: the
// refund (tax included), credited to the sale's seller, paid back by the
// refund's method, with the tax of its lines that pay it; lines exonerado
// or inafecto give back no tax.
QString returnsPart(const ReportScope& scope)
{
    // A fully taxed refund of 118.00 at 18 becomes subtotal -10000, tax -1800 and total -11800.
    // sales is 0, so a return lowers the amounts but not the number of sales.
    return QStringLiteral(
               "SELECT x.id, x.sale_id, 0 AS sales, x.date, x.user_id, x.user_name, x.refund_method AS payment_method, "
               "1 AS prices_include_tax, -(x.rc - x.tc) AS subtotal_c, -x.tc AS tax_c, 0 AS discount_c, "
               "-x.rc AS total_c FROM (") +
           returnSharesSql(scope) + QStringLiteral(") x");
}

// The cost of a line in cents: its quantity (in thousandths) at the unit
// cost the sale kept, or for an older line the product's cost of today,
// rounded half away from zero; NULL when no cost was ever entered. Alias i:
// the sale item, p: the product, q: the quantity.
QString lineCostSql(const QString& quantity)
{
    // COALESCE passes over NULL only: a stored unit cost of 0 does not fall back to the product's
    // cost, and below it counts as no cost.
    const QString unit = QStringLiteral("CAST(ROUND(COALESCE(i.unit_cost, p.cost_price, 0) * 100) AS INTEGER)");
    const QString thousandths = QStringLiteral("CAST(ROUND(%1 * 1000) AS INTEGER)").arg(quantity);
    // Integer division cuts off, so adding 500 first does the rounding. Unit cost 2.35 and
    // quantity 1.5 give (235 * 1500 + 500) / 1000 = 353 cents for an exact 352.5. This works for
    // positive quantities, so netItemsSql passes a return's quantity unsigned and puts the minus
    // in front of the result.
    return QStringLiteral("CASE WHEN %1 > 0 THEN (%1 * %2 + 500) / 1000 END").arg(unit, thousandths);
}

QString costTodaySql()
{
    // Gives 1 or 0 for a line, so that MAX over a group tells whether at least one line used the
    // cost of today.
    return QStringLiteral("(i.unit_cost IS NULL AND COALESCE(p.cost_price, 0) > 0)");
}

// The payments of the counted sales, one row per payment as stored (the
// customer's account included); an older sale without payment rows paid
// its whole total by its method. The returns' refunds by their method, taken
// off. Columns: sale_id, sales (1 for a payment, 0 for a refund), method,
// amount_c.
QString paymentsSql(const ReportScope& scope)
{
    // The company test and the scope filter come first here too, so this part takes a full
    // scopeArgs list of its own.
    const QString counted = QStringLiteral("FROM sales s WHERE s.company_id = ? AND s.deleted = 0 AND "
                                           "s.status = 'emitida'") +
                            scopeFilter(scope, QStringLiteral("s"), QStringLiteral("s"));
    // A sale of 50.00 paid 30.00 by one method and 20.00 by another gives two rows, 3000 and 2000.
    // The NOT EXISTS test keeps the first two parts apart: a sale with payment rows is left out of
    // the second, or its total would count twice.
    return QStringLiteral("(SELECT s.id AS sale_id, 1 AS sales, p.method AS method, CAST(ROUND(p.amount * 100) AS "
                          "INTEGER) AS amount_c FROM sale_payments p JOIN sales s ON s.id = p.sale_id WHERE "
                          "p.deleted = 0 AND s.company_id = ? AND s.deleted = 0 AND s.status = 'emitida'") +
           scopeFilter(scope, QStringLiteral("s"), QStringLiteral("s")) +
           QStringLiteral(" UNION ALL SELECT s.id, 1, s.payment_method, CAST(ROUND(s.total * 100) AS INTEGER) ") +
           counted +
           QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM sale_payments p WHERE p.sale_id = s.id AND p.deleted = 0) "
                          "UNION ALL SELECT n.sale_id, 0, n.payment_method, n.total_c FROM (") +
           returnsPart(scope) + QStringLiteral(") n) pm");
}

} // namespace

// Gives a subquery in brackets under the alias n, to be placed after FROM. Each use of the text
// needs netSalesArgs bound once, at the same place in the order.
QString ReportRepo::netSalesSql(const ReportScope& scope)
{
    // Sales count when recorded and not voided nor deleted; their returns
    // are taken off on the day of the return. Every figure a report shows
    // comes from these rows.
    return QStringLiteral("(") + salesPart(scope) + QStringLiteral(" UNION ALL ") + returnsPart(scope) +
           QStringLiteral(") n");
}

// Gives sold lines and, as negative rows, returned lines under the alias ni. Three units sold at a
// cost of 2.00 and one brought back give 600 and -200, so a product's net cost is 400. The minus
// leaves a NULL cost NULL, which lets LineCosts see that a cost is unknown. A returned line takes
// its barcode and unit cost from the sold line.
QString ReportRepo::netItemsSql(const ReportScope& scope)
{
    return QStringLiteral("(SELECT i.sale_id, i.product_id, i.product_name, i.barcode, i.quantity, "
                          "CAST(ROUND(i.total * 100) AS INTEGER) AS total_c, %1 AS cost_c, %2 AS cost_today "
                          "FROM sale_items i JOIN sales s ON s.id = i.sale_id LEFT JOIN products p ON "
                          "p.id = i.product_id WHERE i.deleted = 0 AND s.company_id = ? AND s.deleted = 0 AND "
                          "s.status = 'emitida'")
               .arg(lineCostSql(QStringLiteral("i.quantity")), costTodaySql()) +
           scopeFilter(scope, QStringLiteral("s"), QStringLiteral("s")) +
           QStringLiteral(" UNION ALL SELECT ri.sale_id, ri.product_id, ri.product_name, COALESCE(i.barcode, ''), "
                          "-ri.quantity, -CAST(ROUND(ri.total * 100) AS INTEGER), -(%1), %2 "
                          "FROM sale_return_items ri JOIN sale_returns r ON r.id = ri.return_id AND r.deleted = 0 "
                          "JOIN sales s ON s.id = r.sale_id AND s.deleted = 0 AND s.status = 'emitida' "
                          "LEFT JOIN sale_items i ON i.id = ri.sale_item_id LEFT JOIN products p ON "
                          "p.id = ri.product_id WHERE ri.deleted = 0 AND r.company_id = ?")
               .arg(lineCostSql(QStringLiteral("ri.quantity")), costTodaySql()) +
           scopeFilter(scope, QStringLiteral("r"), QStringLiteral("s")) + QStringLiteral(") ni");
}

QVariantList ReportRepo::netSalesArgs(const ReportScope& scope)
{
    // Once for the sales and once for the returns, as each half of the UNION ALL has its own
    // placeholders.
    return scopeArgs(scope) + scopeArgs(scope);
}

QVariantList ReportRepo::netItemsArgs(const ReportScope& scope)
{
    // The same for the lines: the first list is for the sold ones, the second for the returned
    // ones.
    return scopeArgs(scope) + scopeArgs(scope);
}

QString ReportRepo::movementTypeText(const QString& type)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("inicial"), QStringLiteral("Stock inicial")},
        {QStringLiteral("ingreso"), QStringLiteral("Ingreso")},
        {QStringLiteral("ajuste"), QStringLiteral("Ajuste")},
        {QStringLiteral("venta"), QStringLiteral("Venta")},
        {QStringLiteral("anulacion"), QStringLiteral("Anulación")},
        {QStringLiteral("compra"), QStringLiteral("Compra")},
        {QStringLiteral("devolucion"), QStringLiteral("Devolución")},
    };
    // An unknown type is given back unchanged, so such a movement still shows its stored word.
    return texts.value(type, type);
}

QCoro::Task<ReportTable> ReportRepo::salesByDay() const
{
    auto work = [scope = m_scope](SqlExecutor& ex) {
        ReportTable t;
        t.title = QStringLiteral("Ventas por día");
        t.subtitle = subtitleOf(scope);
        t.columns = {col(QStringLiteral("Día"), Kind::Date), col(QStringLiteral("Ventas"), Kind::Integer, true),
                     col(QStringLiteral("Subtotal"), Kind::Money, true), col(QStringLiteral("IGV"), Kind::Money, true),
                     col(QStringLiteral("Total"), Kind::Money, true)};
        // The stored milliseconds are turned into seconds, and 'localtime' puts each row on the
        // same local day by which msAt cuts the period. A day with returns alone still gets a row,
        // with 0 sales and negative amounts.
        const auto rows = ex.select(
            QStringLiteral("SELECT date(n.date / 1000, 'unixepoch', 'localtime') d, SUM(n.sales) c, SUM(subtotal_c) s, "
                           "SUM(tax_c) t, SUM(total_c) tot FROM ") +
                netSalesSql(scope) + QStringLiteral(" GROUP BY d ORDER BY d"),
            netSalesArgs(scope));
        for (const QVariantMap& r : rows)
            t.rows << QVariantList{QDate::fromString(textCell(r, "d"), Qt::ISODate), intCell(r, "c"),
                                   cents(intCell(r, "s")), cents(intCell(r, "t")), cents(intCell(r, "tot"))};
        return t;
    };
    co_return co_await m_db.reads().run(std::move(work));
}

// Splits each day's subtotal into its taxed, exonerado and inafecto parts. The map exempt is
// raised by the sales and then lowered by the returns; the taxed base is what remains of the
// subtotal in netSalesSql. Taking it as the remainder keeps this report in step with salesByDay().
QCoro::Task<ReportTable> ReportRepo::taxesByDay() const
{
    auto work = [scope = m_scope](SqlExecutor& ex) {
        ReportTable t;
        t.title = QStringLiteral("Impuestos por día");
        t.subtitle = subtitleOf(scope);
        t.columns = {col(QStringLiteral("Día"), Kind::Date),
                     col(QStringLiteral("Base imponible"), Kind::Money, true),
                     col(QStringLiteral("Exonerado"), Kind::Money, true),
                     col(QStringLiteral("Inafecto"), Kind::Money, true),
                     col(QStringLiteral("IGV"), Kind::Money, true),
                     col(QStringLiteral("Total"), Kind::Money, true)};
        // The text of this day is the key of exempt, so the two queries that fill the map and the
        // one that reads it must form it in the same way.
        const QString day = QStringLiteral("date(%1.date / 1000, 'unixepoch', 'localtime')");
        // The bases without tax of each day: the sales' as they were
        // worked out (the discount shared among the bases), the returns'
        // by the lines they bring back.
        QHash<QString, std::pair<qint64, qint64>> exempt; // day -> exonerado, inafecto
        // Grouped per sale and not per day, because each sale's discount has to be shared among
        // its own lines. HAVING skips sales that have only taxed lines, as they add nothing to the
        // two untaxed bases.
        ex.eachRow(QStringLiteral("SELECT ") + day.arg(QStringLiteral("s")) +
                       QStringLiteral(" AS d, CAST(ROUND(s.discount * 100) AS INTEGER) AS disc, s.tax_rate, "
                                      "s.prices_include_tax, SUM(CASE WHEN %1 = 'gravado' THEN ROUND(i.total * 100) "
                                      "ELSE 0 END) AS g, SUM(CASE WHEN %1 = 'exonerado' THEN ROUND(i.total * 100) "
                                      "ELSE 0 END) AS e, SUM(CASE WHEN %1 = 'inafecto' THEN ROUND(i.total * 100) "
                                      "ELSE 0 END) AS n FROM sales s JOIN sale_items i ON i.sale_id = s.id AND "
                                      "i.deleted = 0 WHERE s.company_id = ? AND s.deleted = 0 AND "
                                      "s.status = 'emitida'")
                           .arg(lineTypeSql()) +
                       scopeFilter(scope, QStringLiteral("s"), QStringLiteral("s")) +
                       QStringLiteral(" GROUP BY s.id HAVING e > 0 OR n > 0"),
                   scopeArgs(scope), [&exempt](const ColumnRow& row) {
                       // ROUND gives a real in SQLite, so the sums g, e and n arrive as reals,
                       // while the discount was cast to an integer. Both end up as whole cents.
                       auto cellCents = [&row](const char* name) {
                           const RowCell c = row.cell(QString::fromLatin1(name));
                           return Cents::fromCents(c.kind == RowCell::Kind::Integer ? c.integer
                                                                                    : qint64(std::llround(c.real)));
                       };
                       const RowCell rate = row.cell(QStringLiteral("tax_rate"));
                       const double ratePercent = rate.kind == RowCell::Kind::Real      ? rate.real
                                                  : rate.kind == RowCell::Kind::Integer ? double(rate.integer)
                                                                                        : 0.0;
                       // One summed line per tax type stands for the sale's items. The clamp keeps
                       // a stored rate outside 0 to 100 from reaching the split.
                       const SaleAmounts a = SaleAmounts::of(
                           QList<TaxedLine>{{cellCents("g"), TaxType::Gravado},
                                            {cellCents("e"), TaxType::Exonerado},
                                            {cellCents("n"), TaxType::Inafecto}},
                           cellCents("disc"), std::clamp(ratePercent, 0.0, 100.0),
                           row.cell(QStringLiteral("prices_include_tax")).integer != 0);
                       // The first sale of a day creates its entry with both sums at 0.
                       auto& sum = exempt[row.cell(QStringLiteral("d")).text];
                       sum.first += a.exonerada.cents();
                       sum.second += a.inafecta.cents();
                   });
        // rc - gc is the untaxed part of a refund, ec its exonerado share and nc the rest. With rc
        // 2180, gc 1180 and ec 1000, nc is 0. This query holds the returns alone, so scopeArgs is
        // bound once.
        ex.eachRow(QStringLiteral("SELECT ") + day.arg(QStringLiteral("x")) +
                       QStringLiteral(" AS d, x.ec, x.rc - x.gc - x.ec AS nc FROM (") + returnSharesSql(scope) +
                       QStringLiteral(") x WHERE x.rc > x.gc"),
                   scopeArgs(scope), [&exempt](const ColumnRow& row) {
                       auto& sum = exempt[row.cell(QStringLiteral("d")).text];
                       sum.first -= row.cell(QStringLiteral("ec")).integer;
                       sum.second -= row.cell(QStringLiteral("nc")).integer;
                   });
        const auto rows =
            ex.select(QStringLiteral("SELECT ") + day.arg(QStringLiteral("n")) +
                          QStringLiteral(" d, SUM(subtotal_c) s, SUM(tax_c) t, SUM(total_c) tot FROM ") +
                          netSalesSql(scope) + QStringLiteral(" GROUP BY d ORDER BY d"),
                      netSalesArgs(scope));
        for (const QVariantMap& r : rows) {
            const QString d = textCell(r, "d");
            // A day without untaxed lines is not in the map and gives 0 for both. A subtotal of
            // 100.00 with 30.00 exonerado and 10.00 inafecto leaves a base of 60.00, so the three
            // bases add up to the subtotal.
            const auto [exonerado, inafecto] = exempt.value(d);
            t.rows << QVariantList{QDate::fromString(d, Qt::ISODate), cents(intCell(r, "s") - exonerado - inafecto),
                                   cents(exonerado), cents(inafecto), cents(intCell(r, "t")), cents(intCell(r, "tot"))};
        }
        return t;
    };
    co_return co_await m_db.reads().run(std::move(work));
}

namespace {

// The cost of a product's lines: known when every line has one (the cost
// kept by the sale, or today's for older lines); today's flags that some
// line took the cost of today.
struct LineCosts {
    // Null unless the cost of all lines is known; a partial sum would make the margin look too
    // high.
    QVariant cost;
    // Stays false while the cost is unknown, as there is then no cost to mark.
    bool today = false;

    static LineCosts of(const QVariantMap& row)
    {
        LineCosts c;
        // COUNT(*) counts all lines and COUNT(ni.cost_c) skips those whose cost is NULL. Five
        // lines with four costs leave the cost null. The row must come from a query that selects
        // costColumns.
        if (intCell(row, "lines") > 0 && intCell(row, "costed") == intCell(row, "lines"))
            c.cost = cents(intCell(row, "cost"));
        c.today = !c.cost.isNull() && intCell(row, "today") != 0;
        return c;
    }
};

// The names after each expression are the ones LineCosts::of reads, and the query has to supply
// netItemsSql under its alias ni.
const QString costColumns = QStringLiteral(
    "COUNT(*) lines, COUNT(ni.cost_c) costed, COALESCE(SUM(ni.cost_c), 0) cost, MAX(ni.cost_today) today");

const QString costBasisTitle = QStringLiteral("Base del costo");
const QString costTodayText = QStringLiteral("costo actual");

// Where some cost is today's (lines sold before sales kept their cost), a
// last column says so on those rows.
void markTodaysCosts(ReportTable& t, const QList<bool>& today)
{
    // today holds one flag per row, in the order of t.rows. Call this after the rows and
    // adjustments are filled: it adds one cell to each of them so that they stay as wide as the
    // headings.
    if (!today.contains(true))
        return;
    t.columns << col(costBasisTitle, Kind::Text);
    for (qsizetype i = 0; i < t.rows.size(); ++i)
        t.rows[i] << (i < today.size() && today.at(i) ? QVariant(costTodayText) : QVariant());
    for (QVariantList& a : t.adjustments)
        a << QVariant();
}

} // namespace

QCoro::Task<ReportTable> ReportRepo::salesByProduct() const
{
    auto work = [scope = m_scope](SqlExecutor& ex) {
        ReportTable t;
        t.title = QStringLiteral("Ventas por producto");
        t.subtitle = subtitleOf(scope);
        t.columns = {col(QStringLiteral("Producto"), Kind::Text),         col(QStringLiteral("Código"), Kind::Text),
                     col(QStringLiteral("Unidad"), Kind::Text),           col(QStringLiteral("Cantidad"), Kind::Quantity, true),
                     col(QStringLiteral("Importe"), Kind::Money, true),   col(QStringLiteral("Costo"), Kind::Money, true),
                     col(QStringLiteral("Margen"), Kind::Money, true)};
        // Grouping by id keeps a renamed product on one row, and MAX picks one of the names its
        // lines carry. Lines of a product that is no longer found stay in the report and count as
        // sold by unit.
        const auto rows = ex.select(
            QStringLiteral("SELECT ni.product_id, MAX(ni.product_name) name, MAX(ni.barcode) code, "
                           "MAX(COALESCE(pr.sold_by_weight, 0)) weighed, SUM(ni.quantity) units, "
                           "SUM(ni.total_c) rev, ") +
                costColumns + QStringLiteral(" FROM ") + netItemsSql(scope) +
                QStringLiteral(" LEFT JOIN products pr ON pr.id = ni.product_id GROUP BY ni.product_id "
                               "ORDER BY rev DESC, name"),
            netItemsArgs(scope));
        // Filled in step with t.rows, because markTodaysCosts matches flags and rows by index.
        QList<bool> today;
        QSet<bool> units;
        for (const QVariantMap& r : rows) {
            const qint64 revenue = intCell(r, "rev");
            const LineCosts cost = LineCosts::of(r);
            // Holds at most two values, by weight and by unit. With both present the total of
            // Cantidad is switched off below.
            units.insert(intCell(r, "weighed") != 0);
            t.rows << QVariantList{textCell(r, "name"),
                                   textCell(r, "code"),
                                   ProductUnit::text(intCell(r, "weighed") != 0),
                                   roundQuantity(realCell(r, "units")),
                                   cents(revenue),
                                   cost.cost,
                                   marginOf(revenue, cost.cost)};
            today << cost.today;
        }
        // Kilograms and units do not add up.
        t.columns[3].summed = units.size() < 2;
        // 4 is the position of Importe and has to move with it. The adjustments are built before
        // markTodaysCosts may add a column, as that call widens the ones it finds.
        t.adjustments = saleAdjustments(ex, scope, t.columns.size(), 4);
        markTodaysCosts(t, today);
        return t;
    };
    co_return co_await m_db.reads().run(std::move(work));
}

QCoro::Task<ReportTable> ReportRepo::salesByCategory() const
{
    auto work = [scope = m_scope](SqlExecutor& ex) {
        ReportTable t;
        t.title = QStringLiteral("Ventas por categoría");
        t.subtitle = subtitleOf(scope);
        t.columns = {col(QStringLiteral("Categoría"), Kind::Text),
                     col(QStringLiteral("Cantidad"), Kind::Quantity, true),
                     col(QStringLiteral("Importe"), Kind::Money, true), col(QStringLiteral("Costo"), Kind::Money, true),
                     col(QStringLiteral("Margen"), Kind::Money, true)};
        // Per product first, then per category: the cost and margin of the
        // products whose cost is known, as the product report gives them.
        const auto rows = ex.select(
            QStringLiteral("SELECT COALESCE(c.name, '') cat, SUM(ni.quantity) units, SUM(ni.total_c) rev, ") +
                costColumns + QStringLiteral(" FROM ") + netItemsSql(scope) +
                QStringLiteral(" LEFT JOIN products pr ON pr.id = ni.product_id "
                               "LEFT JOIN categories c ON c.id = pr.category_id AND c.deleted = 0 "
                               "GROUP BY ni.product_id"),
            netItemsArgs(scope));
        // The totals of one category, added up from its products.
        struct Sum {
            double units = 0;
            qint64 revenue = 0;
            qint64 cost = 0;
            // Added up apart from the revenue, which also covers products without a known cost.
            // Product A with revenue 100.00 and cost 60.00 and product B with revenue 50.00 and no
            // cost give revenue 150.00, cost 60.00 and margin 40.00, not 90.00.
            qint64 margin = 0;
            // Tells a category whose products all lack a cost, which shows empty cells, from one
            // whose known costs add up to 0.
            bool costKnown = false;
            bool today = false;
        };
        QMap<QString, Sum> byCategory;
        for (const QVariantMap& r : rows) {
            QString name = textCell(r, "cat");
            // Products without a category, with a deleted one, or no longer found themselves all
            // arrive with an empty name and share this row.
            if (name.isEmpty())
                name = QStringLiteral("Sin categoría");
            // The key is the name, so two categories of the same name are added together.
            Sum& s = byCategory[name];
            s.units += roundQuantity(realCell(r, "units"));
            const qint64 revenue = intCell(r, "rev");
            s.revenue += revenue;
            const LineCosts cost = LineCosts::of(r);
            if (!cost.cost.isNull()) {
                s.cost += cost.cost.toLongLong();
                s.margin += revenue - cost.cost.toLongLong();
                s.costKnown = true;
                // One product that took the cost of today is enough to mark the whole category.
                s.today = s.today || cost.today;
            }
        }
        QList<std::pair<QString, Sum>> ordered;
        for (auto it = byCategory.cbegin(); it != byCategory.cend(); ++it)
            ordered << std::pair{it.key(), it.value()};
        // The map gives the names in order and the sort is stable, so categories of equal revenue
        // stay in the order of their names.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.second.revenue > b.second.revenue; });
        QList<bool> today;
        for (const auto& [name, s] : ordered) {
            t.rows << QVariantList{name, roundQuantity(s.units), cents(s.revenue),
                                   s.costKnown ? cents(s.cost) : QVariant(),
                                   s.costKnown ? cents(s.margin) : QVariant()};
            today << s.today;
        }
        // 2 is the position of Importe in this table.
        t.adjustments = saleAdjustments(ex, scope, t.columns.size(), 2);
        markTodaysCosts(t, today);
        return t;
    };
    co_return co_await m_db.reads().run(std::move(work));
}

QCoro::Task<ReportTable> ReportRepo::salesBySeller() const
{
    auto work = [scope = m_scope](SqlExecutor& ex) {
        ReportTable t;
        t.title = QStringLiteral("Ventas por vendedor");
        t.subtitle = subtitleOf(scope);
        t.columns = {col(QStringLiteral("Vendedor"), Kind::Text), col(QStringLiteral("Ventas"), Kind::Integer, true),
                     col(QStringLiteral("Total"), Kind::Money, true)};
        // Grouping by user id keeps a seller on one row after a change of name. The present name
        // is shown, or one kept by the sales when the user is not found. A return lowers the total
        // of whoever made the sale, since its row carries the sale's user_id.
        const auto rows = ex.select(
            QStringLiteral("SELECT COALESCE(u.name, MAX(n.user_name)) name, SUM(n.sales) c, SUM(n.total_c) tot FROM ") +
                netSalesSql(scope) +
                QStringLiteral(" LEFT JOIN users u ON u.id = n.user_id GROUP BY n.user_id ORDER BY tot DESC, name"),
            netSalesArgs(scope));
        for (const QVariantMap& r : rows)
            t.rows << QVariantList{textCell(r, "name"), intCell(r, "c"), cents(intCell(r, "tot"))};
        return t;
    };
    co_return co_await m_db.reads().run(std::move(work));
}

QCoro::Task<ReportTable> ReportRepo::salesByPaymentMethod() const
{
    auto work = [scope = m_scope](SqlExecutor& ex) {
        ReportTable t;
        t.title = QStringLiteral("Ventas por método de pago");
        t.subtitle = subtitleOf(scope);
        // A sale paid by two methods counts under each: the counts do not
        // add up to the sales, the amounts add up to their total.
        t.columns = {col(QStringLiteral("Método de pago"), Kind::Text), col(QStringLiteral("Ventas"), Kind::Integer),
                     col(QStringLiteral("Total"), Kind::Money, true)};
        // The CASE has no ELSE, so a refund gives NULL and COUNT skips it, while its negative
        // amount still enters the sum. DISTINCT counts a sale once when two of its payments used
        // the same method. scopeArgs is bound three times, for the payments, the older sales and
        // the refunds.
        const auto rows = ex.select(
            QStringLiteral("SELECT pm.method m, COUNT(DISTINCT CASE WHEN pm.sales = 1 THEN pm.sale_id END) c, "
                           "SUM(pm.amount_c) tot FROM ") +
                paymentsSql(scope) + QStringLiteral(" GROUP BY m ORDER BY tot DESC, m"),
            scopeArgs(scope) + scopeArgs(scope) + scopeArgs(scope));
        for (const QVariantMap& r : rows)
            t.rows << QVariantList{textCell(r, "m"), intCell(r, "c"), cents(intCell(r, "tot"))};
        return t;
    };
    co_return co_await m_db.reads().run(std::move(work));
}

QCoro::Task<ReportTable> ReportRepo::salesByDocumentType() const
{
    auto work = [scope = m_scope](SqlExecutor& ex) {
        ReportTable t;
        t.title = QStringLiteral("Ventas por tipo de documento");
        t.subtitle = subtitleOf(scope);
        t.columns = {col(QStringLiteral("Documento"), Kind::Text), col(QStringLiteral("Ventas"), Kind::Integer, true),
                     col(QStringLiteral("Total"), Kind::Money, true)};
        // Read before the main query, since the handling of its rows needs the queue at hand.
        const QHash<QString, QString> queued = queuedDocuments(ex, scope.companyId);
        QMap<QString, std::pair<qint64, qint64>> byKind; // kind -> count, total
        ex.eachRow(QStringLiteral("SELECT n.sale_id, n.sales, n.total_c, ") + documentKindSql() + QStringLiteral(" AS kind FROM ") +
                       netSalesSql(scope),
                   netSalesArgs(scope), [&byKind, &queued](const ColumnRow& row) {
                       // A return carries the id of its sale, so its refund is taken off the
                       // document type under which that sale counts.
                       const QString id = row.cell(QStringLiteral("sale_id")).text;
                       const qint64 counted = row.cell(QStringLiteral("sales")).integer;
                       const qint64 total = row.cell(QStringLiteral("total_c")).integer;
                       QString kind = row.cell(QStringLiteral("kind")).text;
                       // The queue is asked only when no cached document stands. A sale without
                       // one that waits in the queue as 03 moves from nota de venta to boleta.
                       if (kind == QLatin1String("nv"))
                           kind = queued.value(id, kind);
                       auto& sum = byKind[kind];
                       sum.first += counted;
                       sum.second += total;
                   });
        // The rows come in this fixed order, whatever their totals, and a kind that did not occur
        // gets no row.
        for (const QString& kind : {QStringLiteral("nv"), QStringLiteral("03"), QStringLiteral("01")}) {
            if (!byKind.contains(kind))
                continue;
            const auto sum = byKind.value(kind);
            t.rows << QVariantList{documentKindText(kind), QVariant::fromValue<qlonglong>(sum.first),
                                   cents(sum.second)};
        }
        return t;
    };
    co_return co_await m_db.reads().run(std::move(work));
}

// Values the present stock of active products with stock control, so the period and the seller of
// the scope play no part; only its company and branch do.
QCoro::Task<ReportTable> ReportRepo::stockValuation() const
{
    auto work = [scope = m_scope](SqlExecutor& ex) {
        ReportTable t;
        t.title = QStringLiteral("Valorización del stock");
        t.subtitle = QStringLiteral("Stock al ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        t.columns = {col(QStringLiteral("Categoría"), Kind::Text),
                     col(QStringLiteral("Productos"), Kind::Integer, true),
                     col(QStringLiteral("Unidades"), Kind::Quantity, true),
                     col(QStringLiteral("Valor al costo"), Kind::Money, true),
                     col(QStringLiteral("Valor de venta"), Kind::Money, true)};
        QString sql = QStringLiteral(
            "SELECT COALESCE(c.name, '') AS cat, p.cost_price AS cost, p.sale_price AS price, "
            "COALESCE((SELECT SUM(ps.stock) FROM product_stocks ps WHERE ps.product_id = p.id AND ps.deleted = 0%1), 0) "
            "AS stock FROM products p LEFT JOIN categories c ON c.id = p.category_id AND c.deleted = 0 "
            "WHERE p.company_id = ? AND p.deleted = 0 AND p.active = 1 AND p.stock_control = 1");
        QVariantList args;
        if (!scope.branchId.isEmpty()) {
            sql = sql.arg(QStringLiteral(" AND ps.branch_id = ?"));
            // The branch's placeholder stands in the subselect, ahead of the company's, so it must
            // be bound first.
            args << scope.branchId;
        } else {
            // Without a branch the marker is emptied, and the stock of all branches is added up.
            sql = sql.arg(QString());
        }
        args << scope.companyId;
        struct Sum {
            qint64 products = 0;
            double units = 0;
            qint64 cost = 0;
            qint64 sale = 0;
        };
        QMap<QString, Sum> byCategory;
        ex.eachRow(sql, args, [&byCategory](const ColumnRow& row) {
            QString name = row.cell(QStringLiteral("cat")).text;
            const RowCell costCell = row.cell(QStringLiteral("cost"));
            const RowCell priceCell = row.cell(QStringLiteral("price"));
            const RowCell stockCell = row.cell(QStringLiteral("stock"));
            auto real = [](const RowCell& c) {
                return c.kind == RowCell::Kind::Real      ? c.real
                       : c.kind == RowCell::Kind::Integer ? double(c.integer)
                                                          : 0.0;
            };
            if (name.isEmpty())
                name = QStringLiteral("Sin categoría");
            Sum& s = byCategory[name];
            // Counted before the test of the stock, so a product with none left still appears
            // under Productos.
            s.products += 1;
            const double stock = roundQuantity(real(stockCell));
            // Zero or negative stock adds neither units nor value, so a shortage of one product
            // does not lower the worth of the others. The return ends the handling of this row,
            // not the report.
            if (stock <= 0)
                return;
            s.units += stock;
            // Each product is valued in cents before it is added: 4 units at a cost of 2.50 add
            // 1000.
            s.cost += Cents::orZero(real(costCell)).times(stock).cents();
            s.sale += Cents::orZero(real(priceCell)).times(stock).cents();
        });
        for (auto it = byCategory.cbegin(); it != byCategory.cend(); ++it)
            t.rows << QVariantList{it.key(), QVariant::fromValue<qlonglong>(it->products), roundQuantity(it->units),
                                   cents(it->cost), cents(it->sale)};
        return t;
    };
    co_return co_await m_db.reads().run(std::move(work));
}

// Pairs each product with each branch of the scope, so one that is low in two branches gives two
// rows. A branch without a stock row counts as 0. Stock equal to the minimum is listed, 5 against
// 5 for example, while products whose minimum is 0 are left out. The period plays no part here
// either.
QCoro::Task<ReportTable> ReportRepo::belowMinimum() const
{
    auto work = [scope = m_scope](SqlExecutor& ex) {
        ReportTable t;
        t.title = QStringLiteral("Productos en o bajo el mínimo");
        t.subtitle = QStringLiteral("Stock al ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        t.columns = {col(QStringLiteral("Producto"), Kind::Text), col(QStringLiteral("Código"), Kind::Text),
                     col(QStringLiteral("Unidad"), Kind::Text),   col(QStringLiteral("Sucursal"), Kind::Text),
                     col(QStringLiteral("Stock"), Kind::Quantity), col(QStringLiteral("Mínimo"), Kind::Quantity)};
        // Every branch of the scope, with or without a stock row.
        QString sql = QStringLiteral(
            "SELECT p.name, p.barcode, p.sold_by_weight, b.name AS branch, COALESCE(ps.stock, 0) AS stock, p.min_stock "
            "FROM products p JOIN branches b ON b.company_id = p.company_id AND b.deleted = 0%1 "
            "LEFT JOIN product_stocks ps ON ps.product_id = p.id AND ps.branch_id = b.id AND ps.deleted = 0 "
            "WHERE p.company_id = ? AND p.deleted = 0 AND p.active = 1 AND p.stock_control = 1 AND p.min_stock > 0 "
            "AND COALESCE(ps.stock, 0) <= p.min_stock ORDER BY p.name COLLATE NOCASE, b.name");
        QVariantList args;
        if (!scope.branchId.isEmpty()) {
            // The marker stands in the join to the branches, before the company's placeholder,
            // hence the order of args.
            sql = sql.arg(QStringLiteral(" AND b.id = ?"));
            args << scope.branchId;
        } else {
            sql = sql.arg(QString());
        }
        args << scope.companyId;
        for (const QVariantMap& r : ex.select(sql, args))
            t.rows << QVariantList{textCell(r, "name"), textCell(r, "barcode"),
                                   ProductUnit::text(intCell(r, "sold_by_weight") != 0), textCell(r, "branch"),
                                   roundQuantity(realCell(r, "stock")), roundQuantity(realCell(r, "min_stock"))};
        return t;
    };
    co_return co_await m_db.reads().run(std::move(work));
}

// Lists a product's movements in the period with the stock after each one, starting from an
// opening balance. productId is taken by value because the coroutine outlives the call: a
// reference could point to a string that is already gone.
QCoro::Task<ReportTable> ReportRepo::kardex(QString productId) const
{
    auto work = [scope = m_scope, productId](SqlExecutor& ex) {
        ReportTable t;
        t.columns = {
            col(QStringLiteral("Fecha"), Kind::DateTime),        col(QStringLiteral("Tipo"), Kind::Text),
            col(QStringLiteral("Referencia"), Kind::Text),       col(QStringLiteral("Entrada"), Kind::Quantity, true),
            col(QStringLiteral("Salida"), Kind::Quantity, true), col(QStringLiteral("Stock"), Kind::Quantity)};
        // Deleted products are not filtered out, so their kardex can still be read.
        const auto product = ex.selectOne(QStringLiteral("SELECT name FROM products WHERE id = ? AND company_id = ?"),
                                          {productId, scope.companyId});
        t.title = QStringLiteral("Kardex: ") + (product ? textCell(*product, "name") : QString());
        t.subtitle = subtitleOf(scope);
        // The queries below do not test the company, so this check has to come before them. An id
        // that is unknown or belongs to another company gives the headings without rows.
        if (!product)
            return t;
        const QString branch = scope.branchId.isEmpty() ? QString() : QStringLiteral(" AND branch_id = ?");
        QVariantList args{productId};
        if (!scope.branchId.isEmpty())
            args << scope.branchId;
        const qint64 from = msAt(scope.period.from);
        const qint64 to = msAt(scope.period.to.addDays(1));
        // The stock at the start: the stock now less every movement since.
        const double now = ex.scalar(QStringLiteral("SELECT COALESCE(SUM(stock), 0) FROM product_stocks "
                                                    "WHERE product_id = ? AND deleted = 0") +
                                         branch,
                                     args)
                               .toDouble();
        // Takes over the product and the branch, if there is one, and adds the start; periodArgs
        // later adds the end. This is the order of the placeholders in both queries.
        QVariantList sinceArgs = args;
        sinceArgs << from;
        // Has no upper bound on purpose: movements after the period's end are part of the present
        // stock too and must be taken off to get back to its start.
        const double since = ex.scalar(QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM inventory_movements "
                                                      "WHERE product_id = ? AND deleted = 0") +
                                           branch + QStringLiteral(" AND date >= ?"),
                                       sinceArgs)
                                 .toDouble();
        // With 12 in stock now and movements of +10 and -3 since the start, the opening balance is
        // 12 - 7 = 5. Adding the movements again leads through 15 back to 12.
        double stock = roundQuantity(now - since);
        t.rows << QVariantList{QDateTime(scope.period.from.startOfDay()),
                               QStringLiteral("Saldo inicial"),
                               QString(),
                               QVariant(),
                               QVariant(),
                               stock};
        QVariantList periodArgs = sinceArgs;
        periodArgs << to;
        // rowid orders movements with the same time, so the running stock takes the same steps on
        // each run.
        const auto rows =
            ex.select(QStringLiteral("SELECT date, type, reference, note, quantity FROM inventory_movements "
                                     "WHERE product_id = ? AND deleted = 0") +
                          branch + QStringLiteral(" AND date >= ? AND date < ? ORDER BY date, rowid"),
                      periodArgs);
        for (const QVariantMap& r : rows) {
            // The sign picks the column: -3 shows as 3 under Salida, +10 as 10 under Entrada, and
            // 0 leaves both empty.
            const double q = roundQuantity(realCell(r, "quantity"));
            // Rounding at each step keeps small binary errors from building up over a long list of
            // movements.
            stock = roundQuantity(stock + q);
            QString reference = textCell(r, "reference");
            if (reference.isEmpty())
                reference = textCell(r, "note");
            t.rows << QVariantList{QDateTime::fromMSecsSinceEpoch(intCell(r, "date")),
                                   movementTypeText(textCell(r, "type")),
                                   reference,
                                   q > 0 ? QVariant(q) : QVariant(),
                                   q < 0 ? QVariant(-q) : QVariant(),
                                   stock};
        }
        return t;
    };
    co_return co_await m_db.reads().run(std::move(work));
}
