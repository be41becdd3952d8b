#pragma once

#include "core/report_table.h"
#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <optional>

class AppDatabase;

// A period of whole local calendar days, both ends included.
struct ReportPeriod {
    QDate from;
    QDate to;

    static ReportPeriod today(const QDate& now = QDate::currentDate());
    static ReportPeriod yesterday(const QDate& now = QDate::currentDate());
    // Monday to today.
    static ReportPeriod thisWeek(const QDate& now = QDate::currentDate());
    // The first of the month to today.
    static ReportPeriod thisMonth(const QDate& now = QDate::currentDate());
    static ReportPeriod lastMonth(const QDate& now = QDate::currentDate());
    // "01/03/2026 - 31/03/2026", or one date for a single day.
    QString text() const;
    // For file names: "2026-03-01_2026-03-31", or one date.
    QString fileText() const;
};

// What a report covers: the company, one branch (empty: every branch), the
// period and, for a seller, only that user's sales.
struct ReportScope {
    QString companyId;
    QString branchId;
    ReportPeriod period;
    std::optional<QString> userId;
};

// The reports of the "Reportes" screen, read on the read lane. Sales count
// once they are recorded and not voided nor deleted; every amount is summed
// in whole cents, so each total agrees with the sales history of the same
// period to the cent.
class ReportRepo {
public:
    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open.
    ReportRepo(AppDatabase& db, ReportScope scope);

    // Día, Ventas (count), Subtotal, IGV, Total.
    QCoro::Task<ReportTable> salesByDay() const;
    // Producto, Código, Unidad, Cantidad, Importe (the lines' stored
    // totals), Costo, Margen; discounts on whole sales and tax added to
    // prices without it as adjustments, so that the total equals the sales'
    // total (Cantidad adds up only when every product has the same unit).
    // The cost is the one each line kept when it was sold; lines
    // sold before sales kept it take the product's cost of today, and then
    // a last column "Base del costo" reads "costo actual" on those rows. A
    // product's cost is known when every line of it has one.
    QCoro::Task<ReportTable> salesByProduct() const;
    // Categoría, Cantidad, Importe, Costo, Margen (of the products whose
    // cost is known); adjustments and today's costs as above.
    QCoro::Task<ReportTable> salesByCategory() const;
    // Vendedor, Ventas, Total.
    QCoro::Task<ReportTable> salesBySeller() const;
    // Método de pago, Ventas, Total: each payment of a sale under its own
    // method as stored (a split sale under each of its methods, what went on
    // the customer's account as "Crédito (fiado)"), an older sale without
    // payment rows under its method; a return's refund taken off its method.
    QCoro::Task<ReportTable> salesByPaymentMethod() const;
    // Documento (Nota de venta, Boleta, Factura), Ventas, Total.
    QCoro::Task<ReportTable> salesByDocumentType() const;
    // Día, Base imponible (what pays the tax), Exonerado, Inafecto, IGV,
    // Total: a sale's bases as it worked them out (its discount shared
    // among them), a return's by the lines it brings back.
    QCoro::Task<ReportTable> taxesByDay() const;
    // Categoría, Productos, Unidades, Valor al costo, Valor de venta: the
    // stock of now (not of the period) of active products whose stock is
    // controlled; a stock at or below zero is worth nothing.
    QCoro::Task<ReportTable> stockValuation() const;
    // Producto, Código, Unidad, Sucursal, Stock, Mínimo: active products with a
    // minimum whose stock in a branch is at or below it.
    QCoro::Task<ReportTable> belowMinimum() const;
    // Fecha, Tipo, Referencia, Entrada, Salida, Stock: the product's
    // movements in the period, the first row the stock at its start and the
    // stock running after each movement.
    QCoro::Task<ReportTable> kardex(QString productId) const;

    // The sales a report counts, as a subquery with one row per sale and
    // per return of a counted sale, the return's amounts negative (its tax
    // that of the returned lines that pay it) (id,
    // sale_id, sales: 1 for a sale and 0 for a return, date, user_id,
    // user_name, payment_method, prices_include_tax and the amounts in
    // cents: subtotal_c, tax_c, discount_c, total_c), and its items and
    // returned items (sale_id, product_id, product_name, barcode, quantity,
    // total_c, cost_c: the line's cost in cents or NULL when unknown,
    // cost_today: 1 when that cost is the product's of today).
    // The one place where what a sale counts for is decided; its values are
    // the arguments the scope binds, in order.
    static QString netSalesSql(const ReportScope& scope);
    static QString netItemsSql(const ReportScope& scope);
    static QVariantList netSalesArgs(const ReportScope& scope);
    static QVariantList netItemsArgs(const ReportScope& scope);

    // The movement's type as the Kardex shows it.
    static QString movementTypeText(const QString& type);

private:
    AppDatabase& m_db;
    ReportScope m_scope;
};
