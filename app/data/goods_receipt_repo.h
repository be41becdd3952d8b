#pragma once

#include "data/records/user.h"
#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class AppDatabase;

// Goods received from a supplier: the supplier's document and its lines.
struct GoodsReceiptLine {
    QString productId;
    QString productName;
    double quantity = 0;
    double unitCost = 0; // whole cents
    double total = 0;    // quantity x unit cost, rounded once
};

struct GoodsReceipt {
    QString id;
    QString companyId;
    QString branchId;
    QString supplierId;
    QString supplierName;
    // "factura", "boleta", "guia", "otro".
    QString docType = QStringLiteral("factura");
    QString docNumber;
    QDate docDate;
    QString userId;
    QString userName;
    double total = 0;
    QDateTime date; // when it was recorded
    QList<GoodsReceiptLine> lines;

    // "Factura", "Boleta", "Guía de remisión", "Otro".
    static QString docTypeText(const QString& type);
    static QStringList docTypes();
};

// How receiving goods changes a product's cost.
enum class CostMethod {
    lastCost,        // the cost of the last receipt
    weightedAverage, // the stock on hand and the units received, each at its cost
};

// Goods received into one branch of a company. A receipt is one transaction:
// the receipt and its lines, the branch stock of each product, a "compra"
// movement per line and the products' cost, all queued for sync.
class GoodsReceiptRepo {
public:
    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open.
    GoodsReceiptRepo(AppDatabase& db, QString companyId, QString branchId);

    // Records the receipt and returns it as stored. Refused with ArgumentError
    // and nothing written: no lines, a quantity not above 0 or with more than
    // three decimals, a unit cost that is not money (negative, not finite, not
    // whole cents), a document number that is empty or too long, a supplier,
    // product or branch not of the company, a product whose stock is not
    // controlled.
    QCoro::Task<GoodsReceipt> receive(GoodsReceipt receipt, User user, CostMethod method) const;
    // The receipts of a supplier (all suppliers without one), newest first,
    // without their lines; at most 200.
    QCoro::Task<QList<GoodsReceipt>> list(std::optional<QString> supplierId = std::nullopt) const;
    QCoro::Task<QList<GoodsReceiptLine>> linesOf(QString receiptId) const;

    // The cost method this computer uses ("goods_cost_method" preference).
    static QCoro::Task<CostMethod> costMethod(AppDatabase& db);
    static QCoro::Task<void> setCostMethod(AppDatabase& db, CostMethod method);

private:
    AppDatabase& m_db;
    QString m_companyId;
    QString m_branchId;
};
