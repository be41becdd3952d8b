/*
 * Reads and writes companies and their users. A method first normalises its arguments where they
 * need it, then hands the database a lambda, through run for reads and transaction for writes.
 * Checks that need only the input throw before the transaction starts; checks against stored rows
 * run inside it, so a refusal there rolls back what was written. Receipt series, next number and
 * printer are read from this computer's settings, laid over the company row. Writes to
 * synchronised rows also queue them for sync in the same transaction.
 */
#include "data/auth_repo.h"

#include "data/search_fold.h"
#include "data/app_database.h"
#include "data/row_writer.h"
#include "data/clock.h"
#include "data/device_settings.h"
#include "data/password_hash.h"
#include "data/records/branch.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"

#include "core/errors.h"

#include <QStringList>
#include <QUuid>

namespace {

// A random UUID without braces. Ids are made here and not by the database, so registerCompany can
// link its three records before anything is written.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

using namespace WriteChecks;

// The fields of a company that a person types, checked and trimmed.
void checkCompany(Company& company)
{
    company.name = text("companies", "name", company.name, QStringLiteral("el nombre de la empresa"));
    company.legalName = text("companies", "legal_name", company.legalName, QStringLiteral("la razón social"));
    company.ruc = text("companies", "ruc", company.ruc, QStringLiteral("el RUC"));
    company.address = text("companies", "address", company.address, QStringLiteral("la dirección"));
    company.phone = text("companies", "phone", company.phone, QStringLiteral("el teléfono"));
    company.email = text("companies", "email", company.email, QStringLiteral("el correo"));
    company.currencySymbol =
        text("companies", "currency_symbol", company.currencySymbol, QStringLiteral("el símbolo de moneda"));
    company.taxName = text("companies", "tax_name", company.taxName, QStringLiteral("el nombre del impuesto"));
    company.taxRate = taxRate(company.taxRate);
    company.permSellerMaxDiscount = percent(company.permSellerMaxDiscount, QStringLiteral("el descuento máximo"));
    company.receiptSeries = text("companies", "receipt_series", company.receiptSeries, QStringLiteral("la serie"));
    company.receiptFooter =
        text("companies", "receipt_footer", company.receiptFooter, QStringLiteral("el pie del comprobante"));
    company.printerName =
        text("companies", "printer_name", company.printerName, QStringLiteral("el nombre de la impresora"));
    // Nothing is assigned back here, so the logo, like the role in checkUser, is checked but kept
    // exactly as it came.
    value("companies", "logo", company.logo, QStringLiteral("el logo"));
}

void checkUser(User& user)
{
    user.name = text("users", "name", user.name, QStringLiteral("el nombre del usuario"));
    // Stored trimmed and in lower case, as sign-in looks it up.
    user.username = text("users", "username", user.username, QStringLiteral("el nombre de usuario")).toLower();
    value("users", "role", user.role, QStringLiteral("el rol"));
    // Looks at the hash, not at a typed password. An existing user saved without a new password
    // still carries the old hash and passes; a new user without a password arrives with an empty
    // hash and is refused. So any new password must be hashed before this check.
    if (user.passwordHash.isEmpty())
        throw ArgumentError(QStringLiteral("Falta la contraseña."));
}

// For registration, which does not go through checkUser: the hash is made later from whatever is
// typed, so an empty password has to be refused here, in its plain form.
void checkPassword(const QString& password)
{
    if (password.isEmpty())
        throw ArgumentError(QStringLiteral("Falta la contraseña."));
}

constexpr qint64 maxReceiptNumber = ColumnRules::maxReceiptNumber;

// The columns of a company that belong to one computer: they are kept in its
// local settings and never written to the synchronised row.
bool isDeviceColumn(const QString& column)
{
    // These are column names as Company::toMap() gives them. saveCompanyChanges writes the same
    // three through its own flags, so a column added here also needs a flag and a write there, or
    // the user's edit of it is dropped.
    return column == QLatin1String("receipt_series") || column == QLatin1String("receipt_next_number")
           || column == QLatin1String("printer_name");
}

// The synchronised columns whose values differ between the two records.
QVariantMap changedColumns(const Company& shown, const Company& edited)
{
    QVariantMap changed = RowWriter::changedColumns(shown.toMap(), edited.toMap());
    // keys() returns a separate list, so removing entries from the map inside the loop does not
    // disturb the iteration.
    for (const QString& column : changed.keys()) {
        if (isDeviceColumn(column))
            changed.remove(column);
    }
    // If the user changed phone and printer_name, only phone is left. If only the printer changed,
    // the map is empty and the company row is neither stamped nor queued.
    return changed;
}

// Works on the caller's executor, so inside a transaction it sees that transaction's own writes.
// saveCompanyChanges relies on this twice: for the state before its update and for the result it
// returns.
std::optional<Company> readCompany(SqlExecutor& ex, const QString& companyId)
{
    std::optional<Company> company =
        ex.record<Company>(QStringLiteral("SELECT * FROM companies WHERE id = ?"), {companyId});
    if (company)
        DeviceSettings::overlay(ex, *company);
    return company;
}

} // namespace

// Being an ArgumentError, it is also caught by handlers of that type, so a caller that wants to
// tell this case apart must catch it first.
LastAdminError::LastAdminError()
    : ArgumentError(QStringLiteral("La empresa debe conservar al menos un administrador activo: no se puede "
                                   "desactivar al último ni convertirlo en vendedor."))
{
}

// Keeps only a reference, so the database object must outlive this one and every task still
// running on it.
AuthRepo::AuthRepo(AppDatabase& db) : m_db(db)
{
    m_db.checkOpen();
}

// The parameters are taken by value because a coroutine outlives the call: copies in its frame are
// still there after co_await, while references could dangle. The query only finds the user; the
// password is compared afterwards, since the salt needed to hash it comes with the row.
QCoro::Task<std::optional<User>> AuthRepo::login(QString companyId, QString username, QString password) const
{
    // The captured name is brought to the form in which saveUser and registerCompany store it, so
    // " Ana " finds "ana".
    auto work = [companyId, username = username.trimmed().toLower()](SqlExecutor& ex) -> std::optional<User> {
        return ex.record<User>(QStringLiteral("SELECT * FROM users WHERE company_id = ? AND username = ? "
                                                     "AND deleted = 0 AND active = 1"),
                                      {companyId, username});
    };
    std::optional<User> user = co_await m_db.run(std::move(work));
    // The test for a missing user must come first, as the second half reads the salt through the
    // optional.
    if (!user || hashPassword(password, user->salt) != user->passwordHash)
        co_return std::nullopt;
    co_return user;
}

QCoro::Task<QList<User>> AuthRepo::usersOf(QString companyId) const
{
    auto work = [companyId](SqlExecutor& ex) {
        // The raw name as second key gives a fixed order to names that are equal under the first,
        // folded key.
        return ex.records<User>(
            QStringLiteral("SELECT * FROM users WHERE company_id = ? AND deleted = 0 ORDER BY %1, name")
                .arg(SearchFold::sortSql(QStringLiteral("name"))),
            {companyId});
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<std::optional<Company>> AuthRepo::companyById(QString companyId) const
{
    auto work = [companyId](SqlExecutor& ex) { return readCompany(ex, companyId); };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<QList<Company>> AuthRepo::allCompanies() const
{
    auto work = [](SqlExecutor& ex) {
        QList<Company> companies =
            ex.records<Company>(QStringLiteral("SELECT * FROM companies WHERE deleted = 0 ORDER BY %1, name")
                                    .arg(SearchFold::sortSql(QStringLiteral("name"))));
        // The overlay needs the executor, so it is done inside the work. The loop takes references
        // because the companies are changed in place.
        for (Company& company : companies)
            DeviceSettings::overlay(ex, company);
        return companies;
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<Company> AuthRepo::registerCompany(QString name, QString ruc, QString address, QString phone,
                                               QString adminName, QString username, QString password) const
{
    // The arguments are replaced by their checked form before any record is built. As this is a
    // coroutine, a refusal reaches the caller when it awaits the task.
    name = text("companies", "name", name, QStringLiteral("el nombre de la empresa"));
    // text() runs first, so the document number is checked on the same cleaned value that is
    // stored.
    ruc = documentNumber(QStringLiteral("RUC"), text("companies", "ruc", ruc, QStringLiteral("el RUC")),
                         QStringLiteral("el RUC"));
    address = text("companies", "address", address, QStringLiteral("la dirección"));
    phone = text("companies", "phone", phone, QStringLiteral("el teléfono"));
    adminName = text("users", "name", adminName, QStringLiteral("el nombre del administrador"));
    username = text("users", "username", username, QStringLiteral("el nombre de usuario"));
    checkPassword(password);

    Company company; // the record's defaults are the schema's (permissions, tax, series)
    // Set before the user and the branch are built, since both copy it as their companyId.
    company.id = newId();
    company.name = name.trimmed();
    company.legalName = company.name;
    company.ruc = ruc.trimmed();
    company.address = address.trimmed();
    company.phone = phone.trimmed();
    company.email.clear();
    company.logo.clear();
    // Set one by one, so a new company starts with the two wholesale permissions on and the other
    // seller permissions off, whatever defaults the record has.
    company.permSellerAdjustStock = false;
    company.permSellerViewCost = false;
    company.permSellerViewWholesale = true;
    company.permSellerWholesaleSales = true;
    company.permSellerManageProducts = false;
    company.permSellerCreateProducts = false;
    company.permSellerCreateCategories = false;
    company.permSellerMaxDiscount = 0;
    company.permSellerVoidSales = false;
    company.permSellerViewOthersSales = false;
    company.permSellerCashMovements = false;
    // A new shop sells with its till opened and counted.
    company.cashSessionRequired = true;
    company.currencySymbol = QStringLiteral("S/");
    // A percentage on the 0..100 scale that saveCompanyChanges enforces: 18 means 18 %, not a
    // fraction.
    company.taxRate = 18;
    company.taxName = QStringLiteral("IGV");
    company.pricesIncludeTax = true;
    company.receiptSeries = QStringLiteral("NV01");
    company.receiptNextNumber = 1;
    company.receiptFooter = QStringLiteral("Gracias por su compra");
    company.printerName.clear();
    company.syncUrl.clear();
    company.syncApiKey.clear();
    company.syncAuto = false;
    company.lastPullAt = 0;

    User admin;
    // The salt has to exist before the hash is made from it, and both are stored, because login
    // repeats the same hash with the stored salt.
    admin.salt = newSalt();
    admin.id = newId();
    admin.companyId = company.id;
    admin.name = adminName.trimmed();
    // Lower case here is what lets login, which lowers the typed name, find this user.
    admin.username = username.trimmed().toLower();
    admin.passwordHash = hashPassword(password, admin.salt);
    admin.role = QStringLiteral("admin");
    admin.active = true;

    // The main branch starts with the company's address and phone as copies; later edits of one do
    // not reach the other.
    Branch branch;
    branch.id = newId();
    branch.companyId = company.id;
    branch.name = QStringLiteral("Sucursal Principal");
    branch.code = QStringLiteral("S01");
    branch.address = company.address;
    branch.phone = company.phone;
    branch.isMain = true;

    // The company goes in first, as the other two rows refer to it. Rows, queue entries and local
    // settings share one transaction, so a failure at any step leaves no company without an
    // administrator or branch.
    auto work = [company, admin, branch](SqlExecutor& ex) {
        RowWriter::insert(ex, QStringLiteral("companies"), company.toMap());
        RowWriter::insert(ex, QStringLiteral("users"), admin.toMap());
        RowWriter::insert(ex, QStringLiteral("branches"), branch.toMap());
        AppDatabase::enqueueSync(ex, company.id, QStringLiteral("companies"), company.id);
        AppDatabase::enqueueSync(ex, company.id, QStringLiteral("users"), admin.id);
        AppDatabase::enqueueSync(ex, company.id, QStringLiteral("branches"), branch.id);
        // Reads lay the local settings over the row, so the starting series and number are stored
        // there as well.
        DeviceSettings::setSeries(ex, company.id, company.receiptSeries);
        DeviceSettings::setNext(ex, company.id, company.receiptNextNumber);
    };
    co_await m_db.transaction(std::move(work));
    // Reached only once the transaction has succeeded; returns the record built above without
    // reading it again.
    co_return company;
}

namespace {

// The settings of a company and its users are an administrator's to change:
// the screens show them only to administrators, and the write refuses anyone
// else too, checked against the user as stored.
void requireAdministrator(SqlExecutor& ex, const QString& companyId, const QString& actingUserId)
{
    // An empty id means the caller named no acting user, which is the default of both save
    // methods, and the role is then not checked.
    if (actingUserId.isEmpty())
        return;
    // The role is read from the database and not taken from the session, so somebody demoted,
    // deactivated or deleted since signing in is refused. An administrator of another company
    // finds no row either.
    const std::optional<QVariantMap> acting = ex.selectOne(
        QStringLiteral("SELECT role FROM users WHERE id = ? AND company_id = ? AND active = 1 AND deleted = 0 LIMIT 1"),
        {actingUserId, companyId});
    if (!acting || acting->value(QStringLiteral("role")).toString() != QStringLiteral("admin"))
        throw StateError(QStringLiteral("Solo un administrador de la empresa puede cambiar esta configuración."));
}

} // namespace

QCoro::Task<Company> AuthRepo::saveCompanyChanges(Company shown, Company edited, QString actingUserId) const
{
    // Must come before the comparisons below, so that a stray space typed at the end of a field
    // does not count as a change.
    checkCompany(edited);
    // A RUC stored before the check digit was checked stays until it is changed.
    if (edited.ruc != shown.ruc.trimmed())
        documentNumber(QStringLiteral("RUC"), edited.ruc, QStringLiteral("el RUC"));
    // The three local settings need flags of their own, because changedColumns leaves them out of
    // the map.
    const bool seriesChanged = edited.receiptSeries != shown.receiptSeries;
    const bool nextChanged = edited.receiptNextNumber != shown.receiptNextNumber;
    const bool printerChanged = edited.printerName != shown.printerName;
    // An empty series is refused only if the user changed it, so a company stored without one can
    // still save its other fields. The next number is treated likewise: a changed 0 is refused, an
    // untouched one is not looked at.
    if (seriesChanged)
        edited.receiptSeries = requiredText(edited.receiptSeries, QStringLiteral("la serie"));
    if (nextChanged && (edited.receiptNextNumber < 1 || edited.receiptNextNumber > maxReceiptNumber))
        throw ArgumentError(QStringLiteral("El próximo número debe estar entre 1 y %1.").arg(maxReceiptNumber));
    const QVariantMap changed = changedColumns(shown, edited);

    auto work = [edited, changed, seriesChanged, nextChanged, printerChanged, actingUserId](SqlExecutor& ex) -> Company {
        requireAdministrator(ex, edited.id, actingUserId);
        // Serves as the check that the company exists and as the source of the series and number
        // in force now, which may have moved since the screen was filled.
        const std::optional<Company> current = readCompany(ex, edited.id);
        if (!current)
            throw ArgumentError(QStringLiteral("La empresa no existe."));
        if (!changed.isEmpty()) {
            // With name and phone changed, this builds "name = ?, phone = ?, updated_at = ?,
            // synced = 0" and the arguments name, phone, time, id. Both lists must grow in the
            // same order, with the id last for the WHERE. Column names come from the record's map,
            // while values go only through placeholders.
            QStringList sets;
            QVariantList args;
            for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
                sets << it.key() + QStringLiteral(" = ?");
                args << it.value();
            }
            sets << QStringLiteral("updated_at = ?") << QStringLiteral("synced = 0");
            args << _now() << edited.id;
            ex.exec(QStringLiteral("UPDATE companies SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))), args);
            AppDatabase::enqueueSync(ex, edited.id, QStringLiteral("companies"), edited.id);
        }
        // When either value changes, both are written. If the screen showed 41, the counter now
        // stands at 42 and the user changed only the series, the new series is stored with 42.
        if (seriesChanged || nextChanged) {
            // The counter as it stands now unless the user typed another one:
            // a sale made since the screen was filled keeps its number.
            DeviceSettings::setNext(ex, edited.id,
                                    nextChanged ? edited.receiptNextNumber : current->receiptNextNumber);
            DeviceSettings::setSeries(ex, edited.id, seriesChanged ? edited.receiptSeries : current->receiptSeries);
        }
        if (printerChanged)
            DeviceSettings::setPrinter(ex, edited.id, edited.printerName);
        // The row was found above in this same transaction, so the optional holds a value. Reading
        // it again also returns columns that changed since the screen was filled.
        return *readCompany(ex, edited.id);
    };
    co_return co_await m_db.transaction(std::move(work));
}

QCoro::Task<void> AuthRepo::saveUser(User user, std::optional<QString> newPassword, std::optional<User> shown,
                                     QString actingUserId) const
{
    // An existing salt must stay: the stored hash was made with it, and a new salt without a new
    // password would make every later login fail.
    if (user.salt.isEmpty())
        user.salt = newSalt(); // a new user gets its salt once, when it is created
    // A missing or empty new password keeps the current hash. Runs after the salt is set and
    // before checkUser, which needs the final hash.
    if (newPassword && !newPassword->isEmpty())
        user.passwordHash = hashPassword(*newPassword, user.salt);
    checkUser(user);
    // Inside, edited is what the caller sent and user is what will be written. Without shown, or
    // with one of another id, the two are the same and the whole record is written as passed.
    auto work = [edited = user, shown, actingUserId](SqlExecutor& ex) {
        requireAdministrator(ex, edited.companyId, actingUserId);
        User user = edited;
        if (shown && shown->id == edited.id) {
            // The fields the screen changed, onto the row as stored now.
            if (const std::optional<User> stored =
                    ex.record<User>(QStringLiteral("SELECT * FROM users WHERE id = ?"), {edited.id})) {
                // If another computer renamed the user while this screen changed only the role,
                // the row keeps the new name and takes the new role.
                QVariantMap row = stored->toMap();
                const QVariantMap changed = RowWriter::changedColumns(shown->toMap(), edited.toMap());
                for (auto it = changed.cbegin(); it != changed.cend(); ++it)
                    row.insert(it.key(), it.value());
                user = User::fromMap(row);
            }
        }
        // From here on the checks use the merged user, since a combination of stored and edited
        // fields can break a rule that neither breaks alone.
        if (!ex.selectOne(QStringLiteral("SELECT 1 AS found FROM companies WHERE id = ? LIMIT 1"), {user.companyId}))
            throw ArgumentError(QStringLiteral("La empresa no existe."));
        // A new id has no owner and passes. An id that belongs to another company is refused,
        // otherwise the upsert would move that user here.
        const std::optional<QVariantMap> owner =
            ex.selectOne(QStringLiteral("SELECT company_id FROM users WHERE id = ? LIMIT 1"), {user.id});
        if (owner && owner->value(QStringLiteral("company_id")).toString() != user.companyId)
            throw ArgumentError(QStringLiteral("El usuario no pertenece a esta empresa."));
        // Leaving out the user's own id lets an unchanged username through. Deleted users are not
        // filtered out, so their usernames stay taken.
        if (ex.selectOne(QStringLiteral("SELECT 1 AS taken FROM users WHERE company_id = ? AND username = ? AND id <> ? "
                                        "LIMIT 1"),
                         {user.companyId, user.username, user.id}))
            throw ArgumentError(QStringLiteral("Ya existe otro usuario con el nombre de usuario «%1».").arg(user.username));
        // Checked in the transaction of the write, so that two saves cannot
        // both take away one of the last two administrators.
        const std::optional<QVariantMap> before = ex.selectOne(
            QStringLiteral("SELECT role, active, deleted FROM users WHERE id = ?"), {user.id});
        // Must be read before the upsert overwrites the row. A new user has no earlier row, so the
        // result is false and the count below is skipped.
        const bool wasActiveAdmin = before && before->value(QStringLiteral("role")).toString() == QStringLiteral("admin")
                                    && before->value(QStringLiteral("active")).toLongLong() == 1
                                    && before->value(QStringLiteral("deleted")).toLongLong() == 0;
        // Counts only when this save takes the role or the active state away. With administrators
        // A and B, demoting A counts one other and passes; demoting B afterwards counts none and
        // is refused.
        if (wasActiveAdmin && !(user.isAdmin() && user.active)) {
            const qlonglong others =
                ex.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE company_id = ? AND id <> ? "
                                         "AND role = 'admin' AND active = 1 AND deleted = 0"),
                          {user.companyId, user.id})
                    .toLongLong();
            if (others == 0)
                throw LastAdminError();
        }
        RowWriter::upsert(ex, QStringLiteral("users"), user.toMap());
        AppDatabase::enqueueSync(ex, user.companyId, QStringLiteral("users"), user.id);
    };
    co_await m_db.transaction(std::move(work));
}
