#pragma once

#include "data/contact_repo.h"
#include "data/records/supplier.h"

// What suppliers add to the contact list's shape: the RUC, contact and phone
// are searched, notes checked, and a deleted supplier's products are left
// without supplier.
struct SupplierParts {
    using Record = Supplier;
    static QString table();
    static QString what();
    static QList<CompanyRows::SearchColumn> searched();
    static void check(Supplier& supplier);
    static void afterRemove(SqlExecutor& ex, const QString& id, const QString& companyId, qint64 now);
};

extern template class ContactRepo<SupplierParts>;

// The suppliers of one company: search by name, RUC, contact or phone; save;
// soft delete (the supplier's products are left without supplier).
class SupplierRepo : public ContactRepo<SupplierParts> {
public:
    using ContactRepo::ContactRepo;

    // Non-deleted products of the supplier.
    QCoro::Task<int> productCount(QString supplierId) const;
};
