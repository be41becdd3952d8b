#pragma once

#include "data/records/supplier.h"
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class AppDatabase;

// The suppliers of one company. Every write is one transaction with its
// sync-queue rows.
class SupplierRepo {
public:
    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open.
    SupplierRepo(AppDatabase& db, QString companyId);

    // Non-deleted suppliers whose name, RUC, contact or phone contains the
    // trimmed query (all of them for an empty query), by name.
    QCoro::Task<QList<Supplier>> search(QString query = {}) const;
    // Inserts or replaces the supplier.
    QCoro::Task<void> save(Supplier supplier) const;
    // Soft delete; the supplier's products are left without supplier.
    QCoro::Task<void> remove(Supplier supplier) const;
    // Non-deleted products of the supplier.
    QCoro::Task<int> productCount(QString supplierId) const;

private:
    AppDatabase& m_db;
    QString m_companyId;
};
