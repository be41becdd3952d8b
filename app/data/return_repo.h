#pragma once

#include "data/records/sale.h"
#include "data/records/sale_return.h"
#include "data/records/user.h"
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>

class AppDatabase;
class SqlExecutor;

// A sold line and how much of it can still come back.
struct ReturnableLine {
    SaleItem item;
    double returned{0.0}; // by earlier returns
    double left{0.0};     // sold minus returned
};

// Units of one sold line to bring back.
struct ReturnLine {
    QString saleItemId;
    double quantity{0.0};
};

// Returns of part of a sale (sale_returns, sale_return_items) of one company.
class ReturnRepo {
public:
    // The refund that goes on the customer's account instead of leaving the
    // drawer (only for a sale with a stored customer).
    static inline const QString accountRefund = QStringLiteral("Crédito (fiado)");

    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open. With the id of the signed-in user, a seller may
    // return only when the company lets sellers void sales.
    ReturnRepo(AppDatabase& db, QString companyId, QString actingUserId = {});

    // The sale's lines with what is left to return, in the sale's order.
    QCoro::Task<QList<ReturnableLine>> returnable(QString saleId) const;

    // Records the return in one transaction: its rows, the units back to the
    // stock of the branch where the sale was made ("devolucion" movements,
    // none for a product whose stock is not kept), and the sale's returned
    // amount. The refund is the lines' share of the sale's total. Refused
    // (nothing written): a voided sale, no quantity, a line that is not of
    // the sale, more than is left of a line, a refund method that is not one
    // of the payment methods (the customer's account only for a sale with a
    // customer), a seller without the right to void. settle runs in the same
    // transaction (whatever else goes with the return).
    using Settle = std::function<void(SqlExecutor&, const SaleReturn&)>;
    QCoro::Task<SaleReturn> createReturn(QString saleId, QList<ReturnLine> lines, QString reason,
                                         QString refundMethod, User user, Settle settle = {}) const;

    // The sale's returns with their items, the oldest first.
    QCoro::Task<QList<SaleReturn>> returnsOf(QString saleId) const;

    // The units already returned of each line of the sale, in thousandths,
    // by sale item id (inside the caller's transaction).
    static QHash<QString, qint64> returnedThousandths(SqlExecutor& ex, const QString& saleId);

private:
    AppDatabase& m_db;
    QString m_companyId;
    QString m_actingUserId;
};
