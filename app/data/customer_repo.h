#pragma once

#include "data/records/customer.h"
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class AppDatabase;

// The customers of one company. Every write is one transaction with its
// sync-queue row.
class CustomerRepo {
public:
    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open.
    CustomerRepo(AppDatabase& db, QString companyId);

    // Non-deleted customers whose name, document number or phone contains the
    // trimmed query (all of them for an empty query), by name.
    QCoro::Task<QList<Customer>> search(QString query = {}) const;
    // Inserts or replaces the customer.
    QCoro::Task<void> save(Customer customer) const;
    // Soft delete.
    QCoro::Task<void> remove(Customer customer) const;

private:
    AppDatabase& m_db;
    QString m_companyId;
};
