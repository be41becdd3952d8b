/*
 * Builds a sale from defaults that a test overrides where it matters, and writes it as one row
 * through the test database. insertSale waits for the insert to finish, so the row can be read as
 * soon as it returns the id.
 */
#pragma once

// Sales written straight into the sales table (no items, no stock) for the
// tests of screens and queries that only read them.

#include "data/app_database.h"
#include "data/sql_executor.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <cmath>

struct SaleRow {
    // Made anew for each SaleRow, so several sales can be inserted without setting ids; number, in
    // contrast, stays 1 unless set.
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString companyId;
    QString branchId;
    QString branchName = {};
    QString userId;
    QString userName = QStringLiteral("Ana Admin");
    qint64 number = 1;
    QDateTime date = QDateTime::currentDateTime();
    double total = 10.0;
    QString status = QStringLiteral("emitida");
    QString customerName = QStringLiteral("Cliente varios");
    QString customerDoc = {};
    QString paymentMethod = QStringLiteral("Efectivo");
    QString priceType = QStringLiteral("publico");
    double discount = 0;
    int deleted = 0;
};

inline double SaleRowRound(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// Inserts the sale; returns its id.
inline QString insertSale(const SaleRow& s)
{
    // Captures the sale by value, so the work handed to the database holds its own copy.
    auto work = [s](SqlExecutor& ex) {
        // The total includes 18% tax: 10.00 gives a subtotal of 8.47, and the tax is the rest,
        // 1.53, so the two add up to the total again.
        const double subtotal = SaleRowRound(s.total / 1.18);
        ex.exec(QStringLiteral("INSERT INTO sales (id, company_id, user_id, user_name, customer_name, customer_doc, "
                               "branch_id, branch_name, series, number, date, subtotal, tax, discount, total, "
                               "price_type, payment_method, amount_paid, status, updated_at, deleted) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'NV01', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {s.id, s.companyId, s.userId, s.userName, s.customerName, s.customerDoc, s.branchId, s.branchName,
                 s.number, s.date.toMSecsSinceEpoch(), subtotal, SaleRowRound(s.total - subtotal), s.discount,
                 s.total, s.priceType, s.paymentMethod, s.total, s.status, s.date.toMSecsSinceEpoch(), s.deleted});
    };
    runTask(testDatabase().run(std::move(work)));
    return s.id;
}
