#pragma once

#include "core/errors.h"
#include "data/records/company.h"
#include "data/records/user.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// Refused change of a user: the company would be left without an active
// administrator, and nobody could open the settings any more.
class LastAdminError : public ArgumentError {
public:
    LastAdminError();
};

// The companies and users of this computer: registration of a new company,
// the login check, and the writes of both tables. Every write is one
// transaction with its sync-queue rows.
class AuthRepo {
public:
    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open.
    AuthRepo();

    // The active, not deleted user of the company with that username (trimmed,
    // lower case) and password; none for a wrong password, an unknown,
    // inactive or deleted user alike.
    QCoro::Task<std::optional<User>> login(QString companyId, QString username, QString password) const;
    // Not deleted users of the company (inactive ones included), by name.
    QCoro::Task<QList<User>> usersOf(QString companyId) const;
    // The company row whatever its deleted flag.
    QCoro::Task<std::optional<Company>> companyById(QString companyId) const;
    // Not deleted companies, by name ignoring case.
    QCoro::Task<QList<Company>> allCompanies() const;
    // Writes a new company with its administrator and its main branch and
    // queues the three rows. Nobody is signed in.
    QCoro::Task<Company> registerCompany(QString name, QString ruc, QString address, QString phone,
                                         QString adminName, QString username, QString password) const;
    // Writes back every column of the record (deleted left as it is) except
    // receipt_next_number: a copy read before some sales must not move the
    // receipt counter back. Refuses an unknown company, an empty or overlong
    // name and a tax rate outside 0..100 before writing anything.
    QCoro::Task<void> updateCompany(Company company) const;
    // Sets the number the next sale of the company takes, as the person typed
    // it (the receipt settings); the sale's own transaction is the only other
    // writer of the counter. Refuses a number below 1 or above 99999999 (the
    // eight digits of a receipt number) and an unknown company.
    QCoro::Task<void> setReceiptNextNumber(QString companyId, qint64 nextNumber) const;
    // updateCompany and setReceiptNextNumber in one transaction with one
    // queue row: what the receipt settings save when the user typed a new
    // next number. Refuses what either refuses, writing nothing.
    QCoro::Task<void> updateCompanyAndReceiptNumber(Company company) const;
    // Creates or edits a user; a non-empty new password is hashed with the
    // user's salt. A username that another user of the company already has
    // makes the write fail and leaves both rows as they were. Deactivating
    // the last active administrator of the company, or making it a seller,
    // throws LastAdminError and writes nothing.
    QCoro::Task<void> saveUser(User user, std::optional<QString> newPassword = std::nullopt) const;
};
