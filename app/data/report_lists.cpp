/*
 * Builds the export tables of products, customers, suppliers and sales. Each method packs its SQL
 * and the conversion of its rows into a job, hands the job to the read lane and waits for the
 * finished ReportTable. Headings and cells are matched by position alone, so a column added to
 * t.columns needs its cell at the same place in the row. Money cells hold whole cents and
 * quantities are rounded to three decimals.
 */
#include "data/report_lists.h"

#include "core/cents.h"
#include "core/product_unit.h"
#include "data/app_database.h"
#include "data/read_lane.h"
#include "data/search_fold.h"
#include "data/sql_executor.h"

#include <QDateTime>
#include <cmath>

namespace {

using Kind = ReportColumn::Kind;

// SQLite may hand back a whole amount as an integer, so both numeric kinds are accepted. NULL,
// text and blobs count as 0.
double realOf(const RowCell& c)
{
    return c.kind == RowCell::Kind::Real ? c.real : c.kind == RowCell::Kind::Integer ? double(c.integer) : 0.0;
}

// The cell holds cents, not the amount: 12.5 becomes 1250.
QVariant cents(const RowCell& c)
{
    return QVariant::fromValue<qlonglong>(Cents::orZero(realOf(c)).cents());
}

// Rounding to thousandths drops the noise of binary sums: 0.30000000000000004 leaves as 0.3.
double quantity(const RowCell& c)
{
    return std::round(realOf(c) * 1000.0) / 1000.0;
}

} // namespace

// Only a reference to the database is kept, so it must outlive this object and its running tasks.
// checkOpen() runs here, before a list can be asked for.
ReportLists::ReportLists(AppDatabase& db, QString companyId, QString branchId)
    : m_db(db), m_companyId(std::move(companyId)), m_branchId(std::move(branchId))
{
    m_db.checkOpen();
}

QCoro::Task<ReportTable> ReportLists::products() const
{
    // The job holds its own copies of the identifiers instead of this, so it touches no member
    // while it runs on the read lane.
    auto work = [companyId = m_companyId, branchId = m_branchId](SqlExecutor& ex) {
        ReportTable t;
        t.title = QStringLiteral("Productos");
        t.subtitle = QStringLiteral("Catálogo al ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        t.columns = {{QStringLiteral("Nombre"), Kind::Text},
                     {QStringLiteral("Código de barras"), Kind::Text},
                     {QStringLiteral("SKU"), Kind::Text},
                     {QStringLiteral("Categoría"), Kind::Text},
                     {QStringLiteral("Unidad"), Kind::Text},
                     {QStringLiteral("Precio"), Kind::Money},
                     {QStringLiteral("Costo"), Kind::Money},
                     {QStringLiteral("Precio por mayor"), Kind::Money},
                     {QStringLiteral("Cantidad por mayor"), Kind::Quantity},
                     {QStringLiteral("Stock"), Kind::Quantity, true},
                     {QStringLiteral("Stock mínimo"), Kind::Quantity},
                     {QStringLiteral("Activo"), Kind::Text}};
        // The stock row is found by its key, the product id, a colon and the branch id: product p7
        // in branch b2 is looked up as p7:b2. That placeholder comes before the company's, so
        // branchId is bound first. The tests for deleted categories and stock rows stand in the ON
        // clauses; in the WHERE clause they would drop the products that have no such row, which
        // now show an empty category and a stock of 0.
        ex.eachRow(QStringLiteral("SELECT p.name, p.barcode, p.sku, COALESCE(c.name, '') AS cat, p.sold_by_weight, p.sale_price, "
                                  "p.cost_price, p.wholesale_price, p.wholesale_min_qty, COALESCE(ps.stock, 0) AS stock, "
                                  "p.min_stock, p.active FROM products p "
                                  "LEFT JOIN categories c ON c.id = p.category_id AND c.deleted = 0 "
                                  "LEFT JOIN product_stocks ps ON ps.id = p.id || ':' || ? AND ps.deleted = 0 "
                                  "WHERE p.company_id = ? AND p.deleted = 0 ORDER BY %1, p.rowid")
                       .arg(SearchFold::sortSql(QStringLiteral("p.name"))),
                   {branchId, companyId}, [&t](const ColumnRow& r) {
                       t.rows << QVariantList{r.cell(QStringLiteral("name")).text,
                                              r.cell(QStringLiteral("barcode")).text,
                                              r.cell(QStringLiteral("sku")).text,
                                              r.cell(QStringLiteral("cat")).text,
                                              ProductUnit::text(r.cell(QStringLiteral("sold_by_weight")).integer != 0),
                                              cents(r.cell(QStringLiteral("sale_price"))),
                                              cents(r.cell(QStringLiteral("cost_price"))),
                                              cents(r.cell(QStringLiteral("wholesale_price"))),
                                              quantity(r.cell(QStringLiteral("wholesale_min_qty"))),
                                              quantity(r.cell(QStringLiteral("stock"))),
                                              quantity(r.cell(QStringLiteral("min_stock"))),
                                              r.cell(QStringLiteral("active")).integer != 0 ? QStringLiteral("Sí")
                                                                                           : QStringLiteral("No")};
                   });
        return t;
    };
    co_return co_await m_db.reads().run(std::move(work));
}

QCoro::Task<ReportTable> ReportLists::customers() const
{
    // Customers are listed for the whole company, so the branch is not captured.
    auto work = [companyId = m_companyId](SqlExecutor& ex) {
        ReportTable t;
        t.title = QStringLiteral("Clientes");
        t.columns = {{QStringLiteral("Nombre"), Kind::Text},   {QStringLiteral("Documento"), Kind::Text},
                     {QStringLiteral("Número"), Kind::Text},   {QStringLiteral("Teléfono"), Kind::Text},
                     {QStringLiteral("Correo"), Kind::Text},   {QStringLiteral("Dirección"), Kind::Text},
                     {QStringLiteral("Mayorista"), Kind::Text}};
        // rowid settles equal names, so two exports of the same data list them in the same order.
        ex.eachRow(QStringLiteral("SELECT name, doc_type, doc_number, phone, email, address, is_wholesale FROM customers "
                                  "WHERE company_id = ? AND deleted = 0 ORDER BY name COLLATE NOCASE, rowid"),
                   {companyId}, [&t](const ColumnRow& r) {
                       t.rows << QVariantList{r.cell(QStringLiteral("name")).text,
                                              r.cell(QStringLiteral("doc_type")).text,
                                              r.cell(QStringLiteral("doc_number")).text,
                                              r.cell(QStringLiteral("phone")).text,
                                              r.cell(QStringLiteral("email")).text,
                                              r.cell(QStringLiteral("address")).text,
                                              r.cell(QStringLiteral("is_wholesale")).integer != 0 ? QStringLiteral("Sí")
                                                                                                 : QStringLiteral("No")};
                   });
        return t;
    };
    co_return co_await m_db.reads().run(std::move(work));
}

// Works like customers(): whole company, deleted rows left out, ordered by name and then by rowid.
QCoro::Task<ReportTable> ReportLists::suppliers() const
{
    auto work = [companyId = m_companyId](SqlExecutor& ex) {
        ReportTable t;
        t.title = QStringLiteral("Proveedores");
        t.columns = {{QStringLiteral("Nombre"), Kind::Text},   {QStringLiteral("RUC"), Kind::Text},
                     {QStringLiteral("Contacto"), Kind::Text}, {QStringLiteral("Teléfono"), Kind::Text},
                     {QStringLiteral("Correo"), Kind::Text},   {QStringLiteral("Dirección"), Kind::Text}};
        ex.eachRow(QStringLiteral("SELECT name, ruc, contact_name, phone, email, address FROM suppliers "
                                  "WHERE company_id = ? AND deleted = 0 ORDER BY name COLLATE NOCASE, rowid"),
                   {companyId}, [&t](const ColumnRow& r) {
                       t.rows << QVariantList{r.cell(QStringLiteral("name")).text, r.cell(QStringLiteral("ruc")).text,
                                              r.cell(QStringLiteral("contact_name")).text,
                                              r.cell(QStringLiteral("phone")).text, r.cell(QStringLiteral("email")).text,
                                              r.cell(QStringLiteral("address")).text};
                   });
        return t;
    };
    co_return co_await m_db.reads().run(std::move(work));
}

// Both filters are optional and narrow the list together. Without a period all dates are listed,
// and without a user the sales of all sellers.
QCoro::Task<ReportTable> ReportLists::sales(std::optional<ReportPeriod> period, std::optional<QString> userId) const
{
    auto work = [companyId = m_companyId, period, userId](SqlExecutor& ex) {
        ReportTable t;
        t.title = QStringLiteral("Ventas");
        t.subtitle = period ? period->text() : QStringLiteral("Todas las fechas");
        t.columns = {{QStringLiteral("Fecha"), Kind::DateTime},
                     {QStringLiteral("Comprobante"), Kind::Text},
                     {QStringLiteral("Cliente"), Kind::Text},
                     {QStringLiteral("Vendedor"), Kind::Text},
                     {QStringLiteral("Método de pago"), Kind::Text},
                     {QStringLiteral("Estado"), Kind::Text},
                     {QStringLiteral("Total"), Kind::Money, true},
                     {QStringLiteral("Anulado"), Kind::Money, true}};
        QString sql = QStringLiteral("SELECT date, series, number, customer_name, user_name, payment_method, status, "
                                     "total FROM sales WHERE company_id = ? AND deleted = 0");
        // The placeholders are bound by position, so each condition added to sql below must add
        // its values to args in the same order.
        QVariantList args{companyId};
        if (period) {
            sql += QStringLiteral(" AND date >= ? AND date < ?");
            // The last day is included by comparing with the start of the day after it. A period
            // from 1 to 3 March takes sales from the start of 1 March up to, but not including,
            // the start of 4 March, in local time.
            args << period->from.startOfDay().toMSecsSinceEpoch() << period->to.addDays(1).startOfDay().toMSecsSinceEpoch();
        }
        if (userId) {
            sql += QStringLiteral(" AND user_id = ?");
            args << *userId;
        }
        // Sales with the same time are ordered by rowid, the higher one first.
        sql += QStringLiteral(" ORDER BY date DESC, rowid DESC");
        ex.eachRow(sql, args, [&t](const ColumnRow& r) {
            // A status other than "emitida" counts as voided. A voided sale of 50.00 gets 0 under
            // Total and 5000 under Anulado, a standing one the reverse, so its amount enters just
            // one of the two sums.
            const bool voided = r.cell(QStringLiteral("status")).text != QLatin1String("emitida");
            const QVariant total = cents(r.cell(QStringLiteral("total")));
            const QString series = r.cell(QStringLiteral("series")).text;
            const qint64 number = r.cell(QStringLiteral("number")).integer;
            // The receipt number has the form that Sale::receiptNumber() gives, F001 and 15 as
            // F001-00000015. It is built again here because the query reads no full Sale, so a
            // change to the form has to be made in both places.
            t.rows << QVariantList{QDateTime::fromMSecsSinceEpoch(r.cell(QStringLiteral("date")).integer),
                                   series + QLatin1Char('-') + QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0')),
                                   r.cell(QStringLiteral("customer_name")).text,
                                   r.cell(QStringLiteral("user_name")).text,
                                   r.cell(QStringLiteral("payment_method")).text,
                                   voided ? QStringLiteral("Anulada") : QStringLiteral("Emitida"),
                                   voided ? QVariant::fromValue<qlonglong>(0) : total,
                                   voided ? total : QVariant::fromValue<qlonglong>(0)};
        });
        return t;
    };
    co_return co_await m_db.reads().run(std::move(work));
}
