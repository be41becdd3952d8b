#pragma once

#include "core/errors.h"
#include "data/records/company.h"
#include "data/records/user.h"
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class AppDatabase;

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
    explicit AuthRepo(AppDatabase& db);

    // The active, not deleted user of the company with that username (trimmed,
    // lower case) and password; none for a wrong password, an unknown,
    // inactive or deleted user alike.
    QCoro::Task<std::optional<User>> login(QString companyId, QString username, QString password) const;
    // Not deleted users of the company (inactive ones included), by name.
    QCoro::Task<QList<User>> usersOf(QString companyId) const;
    // The company row whatever its deleted flag, with this computer's own
    // receipt series, next number and printer (DeviceSettings) in place of
    // the row's columns.
    QCoro::Task<std::optional<Company>> companyById(QString companyId) const;
    // Not deleted companies, by name ignoring case, read as companyById.
    QCoro::Task<QList<Company>> allCompanies() const;
    // Writes a new company with its administrator and its main branch and
    // queues the three rows; its series and counter become this computer's.
    // Nobody is signed in.
    QCoro::Task<Company> registerCompany(QString name, QString ruc, QString address, QString phone,
                                         QString adminName, QString username, QString password) const;
    // Saves what a settings screen changed: the fields of `edited` that
    // differ from `shown` (the record the screen was filled from), written
    // onto the row as it stands in the database now, in one transaction. A
    // column another computer changed meanwhile (brought by a pull) stays
    // unless the user changed it too. This computer's receipt series, next
    // number and printer go to its local settings (DeviceSettings), never to
    // the row. Only a changed row is stamped and queued. Refuses an unknown
    // company, an empty or overlong name, a tax rate outside 0..100, an
    // empty series and a next number outside 1..99999999 before writing
    // anything. Returns the company as stored, as companyById reads it.
    // With an acting user (the session's), only an active administrator of
    // the company may save; anyone else is refused with nothing written.
    QCoro::Task<Company> saveCompanyChanges(Company shown, Company edited, QString actingUserId = {}) const;
    // Creates or edits a user; a non-empty new password is hashed with the
    // user's salt. A username that another user of the company already has
    // makes the write fail and leaves both rows as they were. Deactivating
    // the last active administrator of the company, or making it a seller,
    // throws LastAdminError and writes nothing.
    // With `shown` (the record the screen was filled from) an existing user
    // gets only the fields that differ from it, onto the row as it stands
    // now; the checks apply to the result. With an acting user, only an
    // active administrator of the company may save.
    QCoro::Task<void> saveUser(User user, std::optional<QString> newPassword = std::nullopt,
                               std::optional<User> shown = std::nullopt, QString actingUserId = {}) const;

private:
    AppDatabase& m_db;
};
