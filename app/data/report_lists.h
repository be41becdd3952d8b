#pragma once

#include "core/report_table.h"
#include "data/report_repo.h"
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class AppDatabase;

// The lists of the catalogue, the customers, the suppliers and the sales as
// tables to export, read on the read lane.
class ReportLists {
public:
    // branchId: the branch whose stock the products list shows.
    ReportLists(AppDatabase& db, QString companyId, QString branchId);

    // Every product not deleted, by name: Nombre, Código de barras, SKU,
    // Categoría, Precio, Costo, Precio por mayor, Cantidad por mayor, Stock,
    // Stock mínimo, Activo.
    QCoro::Task<ReportTable> products() const;
    // Nombre, Documento, Número, Teléfono, Correo, Dirección, Mayorista.
    QCoro::Task<ReportTable> customers() const;
    // Nombre, RUC, Contacto, Teléfono, Correo, Dirección.
    QCoro::Task<ReportTable> suppliers() const;
    // The sales of the period (every sale without one), newest first, of one
    // user when given: Fecha, Comprobante, Cliente, Vendedor, Método de
    // pago, Estado, Total, and the total of a voided sale under "Anulado"
    // instead, so that the total row is the valid sales' sum.
    QCoro::Task<ReportTable> sales(std::optional<ReportPeriod> period, std::optional<QString> userId) const;

private:
    AppDatabase& m_db;
    QString m_companyId;
    QString m_branchId;
};
