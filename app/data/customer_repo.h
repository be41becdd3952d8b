#pragma once

#include "data/contact_repo.h"
#include "data/records/customer.h"

// What customers add to the contact list's shape: the document number and
// phone are searched, the document number checked against its type, the
// credit limit as an amount.
struct CustomerParts {
    using Record = Customer;
    static QString table();
    static QString what();
    static QList<CompanyRows::SearchColumn> searched();
    static void check(Customer& customer);
    static void afterRemove(SqlExecutor&, const QString&, const QString&, qint64) {}
};

extern template class ContactRepo<CustomerParts>;

// The customers of one company: search by name, document number or phone;
// save; soft delete.
class CustomerRepo : public ContactRepo<CustomerParts> {
public:
    using ContactRepo::ContactRepo;
};
