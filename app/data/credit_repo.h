#pragma once

#include "core/cents.h"
#include "data/records/user.h"
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class AppDatabase;
class SqlExecutor;

// One line of a customer's statement ("Estado de cuenta").
struct StatementEntry {
    enum class Kind { Sale, Payment, Return };
    Kind kind{Kind::Sale};
    QDateTime date;
    QString reference; // the receipt number, or the payment's method
    Cents charge;      // what it added to the balance
    Cents credit;      // what it took off
    Cents balance;     // the balance after it
};

// Sales on credit ("fiado") and the payments customers make on them, for one
// company. A customer's balance is what their valid sales put on their
// account, minus what returns gave back to it, minus their payments.
class CreditRepo {
public:
    // Throws StateError "La base de datos no ha sido inicializada." when the
    // database is not open.
    CreditRepo(AppDatabase& db, QString companyId);

    QCoro::Task<Cents> balance(QString customerId) const;
    // The balance of every customer whose balance is not zero.
    QCoro::Task<QHash<QString, Cents>> balances() const;
    // Every sale on the account, return to it and payment, by date, with the
    // running balance.
    QCoro::Task<QList<StatementEntry>> statement(QString customerId) const;
    // Records a payment ("Registrar pago"): an amount above zero and never
    // above the balance, one of the payment methods (not the account), on
    // the given date (the current time when it is today). Refused otherwise
    // with nothing written.
    QCoro::Task<void> registerPayment(QString customerId, Cents amount, QString method, QDateTime date, QString note,
                                      User user, QString branchId) const;

    // The balance inside the caller's transaction.
    static Cents balanceOf(SqlExecutor& ex, const QString& companyId, const QString& customerId);
    // Refuses (StateError naming the amount still available) putting amount
    // on the customer's account beyond their credit limit.
    static void checkLimit(SqlExecutor& ex, const QString& companyId, const QString& customerId, Cents amount);

private:
    AppDatabase& m_db;
    QString m_companyId;
};
