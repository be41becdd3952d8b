#pragma once

#include "core/cents.h"
#include "data/credit_repo.h"
#include "data/records/customer.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// "Estado de cuenta": the customer's balance and every sale on credit,
// return to the account and payment with the running balance. "Registrar
// pago" ends it with payCode, "Imprimir" with printCode. Controls:
// "accountDialog", "accountBalance", "statementTable", "payButton",
// "printStatementButton", "closeButton".
class AccountDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int payCode = 2;
    static constexpr int printCode = 3;

    AccountDialog(const Customer& customer, const QList<StatementEntry>& entries, Cents balance,
                  const QString& currencySymbol, QWidget* parent = nullptr);

    // "Debe S/ 15.50", "A favor S/ 2.00", "Sin deuda".
    static QString balanceText(Cents balance, const QString& currencySymbol);
};

// "Registrar pago": the amount (the balance to begin with), the method, the
// day (not after today) and a note. "Registrar" accepts only an amount above
// zero and not above the balance; otherwise the problem is shown. Controls:
// "paymentDialog", "paymentAmount", "paymentMethod", "paymentDate",
// "paymentNote", "paymentProblem", "cancelButton", "confirmButton".
class PaymentDialog : public QDialog {
    Q_OBJECT
public:
    PaymentDialog(const Customer& customer, Cents balance, const QString& currencySymbol, QWidget* parent = nullptr);

    // The typed amount when it is one that may be paid.
    std::optional<Cents> amount() const;
    QString method() const;
    QDate day() const;
    QString note() const;
    // Why the typed amount cannot be paid; none when it can.
    std::optional<QString> problem() const;

private:
    Cents m_balance;
    QString m_symbol;
    QLineEdit* m_amount;
    QComboBox* m_method;
    QDateEdit* m_day;
    QLineEdit* m_note;
    QLabel* m_problem;
};
