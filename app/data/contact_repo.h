#pragma once

#include "data/company_rows.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class AppDatabase;
class SqlExecutor;

// The shape of a company's contact list (customers, suppliers). Every write
// is one transaction with its sync-queue rows. The entity's part (`Parts`)
// gives what differs:
//   using Record;                       the record
//   static QString table();             its table
//   static QString what();              the row as errors name it ("el cliente")
//   static QList<CompanyRows::SearchColumn> searched();
//   static void check(Record&);         the write checks of its fields
//   static void afterRemove(SqlExecutor&, const QString& id, const QString& companyId, qint64 now);
// The repositories are instantiated in contact_repo.cpp.
template <class Parts>
class ContactRepo {
public:
    using Record = typename Parts::Record;

    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open.
    ContactRepo(AppDatabase& db, QString companyId);

    // Non-deleted rows whose searched columns contain the trimmed query (all
    // of them for an empty query), by name.
    QCoro::Task<QList<Record>> search(QString query = {}) const;
    // Inserts or replaces the row, after the write checks.
    QCoro::Task<void> save(Record record) const;
    // Soft delete, and what the entity's part does after it.
    QCoro::Task<void> remove(Record record) const;

protected:
    AppDatabase& m_db;
    QString m_companyId;
};
