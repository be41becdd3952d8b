#include "data/auth_repo.h"

#include "data/app_database.h"
#include "data/row_writer.h"
#include "data/clock.h"
#include "data/password_hash.h"
#include "data/records/branch.h"
#include "data/sql_executor.h"

#include <QStringList>
#include <QUuid>

namespace {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Every column of the record, the receipt counter included, with updated_at
// now and synced 0; deleted stays as it is.
void writeCompanyWithCounter(SqlExecutor& ex, const Company& company)
{
    QVariantMap row = company.toMap();
    row.remove(QStringLiteral("id"));
    row.insert(QStringLiteral("updated_at"), _now());
    row.insert(QStringLiteral("synced"), 0);
    QStringList sets;
    for (const QString& column : row.keys())
        sets << column + QStringLiteral(" = ?");
    QVariantList args = row.values();
    args << company.id;
    ex.exec(QStringLiteral("UPDATE companies SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))), args);
}

} // namespace

LastAdminError::LastAdminError()
    : ArgumentError(QStringLiteral("La empresa debe conservar al menos un administrador activo: no se puede "
                                   "desactivar al último ni convertirlo en vendedor."))
{
}

AuthRepo::AuthRepo()
{
    AppDatabase::instance().checkOpen();
}

QCoro::Task<std::optional<User>> AuthRepo::login(QString companyId, QString username, QString password) const
{
    auto work = [companyId, username = username.trimmed().toLower()](SqlExecutor& ex) -> std::optional<User> {
        return ex.record<User>(QStringLiteral("SELECT * FROM users WHERE company_id = ? AND username = ? "
                                                     "AND deleted = 0 AND active = 1"),
                                      {companyId, username});
    };
    std::optional<User> user = co_await AppDatabase::instance().run(std::move(work));
    if (!user || hashPassword(password, user->salt) != user->passwordHash)
        co_return std::nullopt;
    co_return user;
}

QCoro::Task<QList<User>> AuthRepo::usersOf(QString companyId) const
{
    auto work = [companyId](SqlExecutor& ex) {
        return ex.records<User>(
            QStringLiteral("SELECT * FROM users WHERE company_id = ? AND deleted = 0 ORDER BY name COLLATE NOCASE"),
            {companyId});
    };
    co_return co_await AppDatabase::instance().run(std::move(work));
}

QCoro::Task<std::optional<Company>> AuthRepo::companyById(QString companyId) const
{
    auto work = [companyId](SqlExecutor& ex) -> std::optional<Company> {
        return ex.record<Company>(QStringLiteral("SELECT * FROM companies WHERE id = ?"), {companyId});
    };
    co_return co_await AppDatabase::instance().run(std::move(work));
}

QCoro::Task<QList<Company>> AuthRepo::allCompanies() const
{
    auto work = [](SqlExecutor& ex) {
        return ex.records<Company>(QStringLiteral("SELECT * FROM companies WHERE deleted = 0 ORDER BY name COLLATE NOCASE"));
    };
    co_return co_await AppDatabase::instance().run(std::move(work));
}

QCoro::Task<Company> AuthRepo::registerCompany(QString name, QString ruc, QString address, QString phone,
                                               QString adminName, QString username, QString password) const
{
    Company company; // the record's defaults are the schema's (permissions, tax, series)
    company.id = newId();
    company.name = name.trimmed();
    company.legalName = company.name;
    company.ruc = ruc.trimmed();
    company.address = address.trimmed();
    company.phone = phone.trimmed();
    company.email.clear();
    company.logo.clear();
    company.permSellerAdjustStock = false;
    company.permSellerViewCost = false;
    company.permSellerViewWholesale = true;
    company.permSellerWholesaleSales = true;
    company.permSellerManageProducts = false;
    company.permSellerCreateProducts = false;
    company.permSellerCreateCategories = false;
    company.currencySymbol = QStringLiteral("S/");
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
    admin.salt = newSalt();
    admin.id = newId();
    admin.companyId = company.id;
    admin.name = adminName.trimmed();
    admin.username = username.trimmed().toLower();
    admin.passwordHash = hashPassword(password, admin.salt);
    admin.role = QStringLiteral("admin");
    admin.active = true;

    Branch branch;
    branch.id = newId();
    branch.companyId = company.id;
    branch.name = QStringLiteral("Sucursal Principal");
    branch.code = QStringLiteral("S01");
    branch.address = company.address;
    branch.phone = company.phone;
    branch.isMain = true;

    auto work = [company, admin, branch](SqlExecutor& ex) {
        RowWriter::insert(ex, QStringLiteral("companies"), company.toMap());
        RowWriter::insert(ex, QStringLiteral("users"), admin.toMap());
        RowWriter::insert(ex, QStringLiteral("branches"), branch.toMap());
        AppDatabase::enqueueSync(ex, company.id, QStringLiteral("companies"), company.id);
        AppDatabase::enqueueSync(ex, company.id, QStringLiteral("users"), admin.id);
        AppDatabase::enqueueSync(ex, company.id, QStringLiteral("branches"), branch.id);
    };
    co_await AppDatabase::instance().transaction(std::move(work));
    co_return company;
}

QCoro::Task<void> AuthRepo::updateCompany(Company company) const
{
    auto work = [company](SqlExecutor& ex) {
        QVariantMap row = company.toMap();
        row.remove(QStringLiteral("id"));
        row.insert(QStringLiteral("updated_at"), _now());
        row.insert(QStringLiteral("synced"), 0);
        QStringList sets;
        for (const QString& column : row.keys())
            sets << column + QStringLiteral(" = ?");
        QVariantList args = row.values();
        args << company.id;
        ex.exec(QStringLiteral("UPDATE companies SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))), args);
        AppDatabase::enqueueSync(ex, company.id, QStringLiteral("companies"), company.id);
    };
    co_await AppDatabase::instance().transaction(std::move(work));
}

QCoro::Task<void> AuthRepo::saveUser(User user, std::optional<QString> newPassword) const
{
    if (user.salt.isEmpty())
        user.salt = newSalt(); // a new user gets its salt once, when it is created
    if (newPassword && !newPassword->isEmpty())
        user.passwordHash = hashPassword(*newPassword, user.salt);
    auto work = [user](SqlExecutor& ex) {
        // Checked in the transaction of the write, so that two saves cannot
        // both take away one of the last two administrators.
        const std::optional<QVariantMap> before = ex.selectOne(
            QStringLiteral("SELECT role, active, deleted FROM users WHERE id = ?"), {user.id});
        const bool wasActiveAdmin = before && before->value(QStringLiteral("role")).toString() == QStringLiteral("admin")
                                    && before->value(QStringLiteral("active")).toLongLong() == 1
                                    && before->value(QStringLiteral("deleted")).toLongLong() == 0;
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
    co_await AppDatabase::instance().transaction(std::move(work));
}

QCoro::Task<void> AuthRepo::updateCompanyAndReceiptNumber(Company company) const
{
    if (company.receiptNextNumber < 1)
        throw ArgumentError(QStringLiteral("El próximo número de comprobante debe ser 1 o mayor."));
    if (!(company.taxRate >= 0 && company.taxRate <= 100))
        throw ArgumentError(QStringLiteral("La tasa del impuesto debe estar entre 0 y 100."));
    auto work = [company](SqlExecutor& ex) {
        writeCompanyWithCounter(ex, company);
        AppDatabase::enqueueSync(ex, company.id, QStringLiteral("companies"), company.id);
    };
    co_await AppDatabase::instance().transaction(std::move(work));
}
