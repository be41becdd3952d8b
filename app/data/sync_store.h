#pragma once

#include "core/errors.h"
#include "data/sql_executor.h"
#include "data/write_checks.h"
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

class AppDatabase;

// A pulled change that does not fit the local table (a column the table
// lacks, an id that is not text, data that is not an object, a value that
// does not fit its column's type or length, a row of another company). It
// fails the whole pull transaction.
class SyncDataError : public AppError {
public:
    using AppError::AppError;
};

// A queued row read for upload.
struct SyncUpload {
    qint64 seq = 0;
    QString entity;
    QString id;
};

// One batch of a company's queue, in seq order.
struct SyncBatch {
    // Queue entries read (at most SyncStore::batchSize).
    int entries = 0;
    // The seq of every entry read, sent or not.
    QList<qint64> seqs;
    // The entries whose row exists, in queue order, with their change
    // objects {"entity", "id", "data"} (data: every column but synced).
    QList<SyncUpload> rows;
    nlohmann::ordered_json changes = nlohmann::ordered_json::array();
};

// All SQL of the cloud sync: the queue, the synced flags, the merge of
// pulled changes and the pull mark.
class SyncStore {
public:
    static constexpr int batchSize = 200;
    // A pull with at least this many products fills the word index once at
    // the end of its transaction rather than row by row.
    static constexpr int bulkIndexRows = 500;

    // The synchronised tables, in the order a pull applies them.
    static const QStringList& entities();
    static bool isEntity(const QString& name);

    // Throws StateError when the database is not open.
    explicit SyncStore(AppDatabase& db);

    // The company's next queue entries (those after afterSeq) and the
    // current content of their rows.
    QCoro::Task<SyncBatch> readBatch(QString companyId, qint64 afterSeq = 0) const;
    // In one transaction: synced = 1 on each uploaded row that was not
    // written again meanwhile, then every entry of the batch leaves the queue.
    QCoro::Task<void> markUploaded(SyncBatch batch) const;
    // "SELECT COUNT(*) c FROM sync_queue WHERE company_id = ?"
    QCoro::Task<int> pendingCount(QString companyId) const;

    // Merges a pulled change list of the company in one transaction;
    // returns the number of rows written. Throws SyncDataError (nothing
    // stays applied) when a change does not fit: every row must be the
    // company's ("companies": its id; the others: their company_id, and any
    // local row of that id), every column one of this version's, and every
    // value within its column's rule (core/column_rules.h).
    QCoro::Task<int> applyPull(QString companyId, nlohmann::ordered_json changes) const;

    // "last_pull_" + company id: 0 when missing or not a whole number.
    QCoro::Task<qint64> pullMark(QString companyId) const;
    QCoro::Task<void> setPullMark(QString companyId, qint64 mark) const;

    // The same, inside a closure on the database thread.
    static SyncBatch readBatch(SqlExecutor& ex, const QString& companyId, qint64 afterSeq = 0);
    static void markUploaded(SqlExecutor& ex, const SyncBatch& batch);
    static int applyPull(SqlExecutor& ex, const QString& companyId, const nlohmann::ordered_json& changes);

    static QString pullMarkKey(const QString& companyId) { return QStringLiteral("last_pull_") + companyId; }

private:
    AppDatabase& m_db;
    static void writeMarks(SqlExecutor& ex, const SyncBatch& batch, const QList<QList<qint64>>& seqsOf);
};
