#pragma once

#include "data/records/branch.h"
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class AppDatabase;

// The branches of one company. Every write is one transaction with its
// sync-queue row.
class BranchRepo {
public:
    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open.
    BranchRepo(AppDatabase& db, QString companyId);

    // Not deleted branches, the main branch first, then by name ignoring case.
    QCoro::Task<QList<Branch>> all() const;
    // The branch with that id, whatever its company or deleted flag.
    QCoro::Task<std::optional<Branch>> byId(QString branchId) const;
    // Inserts the branch or replaces the row with the same id. With `shown`
    // (the record the screen was filled from) an existing row gets only the
    // fields that differ from it, onto the row as it stands now; nothing
    // changed writes and queues nothing. Refuses an empty or overlong name
    // and a branch of another company.
    QCoro::Task<void> save(Branch branch, std::optional<Branch> shown = std::nullopt) const;
    // Soft delete; refuses a branch that is not of this company.
    QCoro::Task<void> remove(Branch branch) const;

    const QString& companyId() const { return m_companyId; }

private:
    AppDatabase& m_db;
    QString m_companyId;
};
