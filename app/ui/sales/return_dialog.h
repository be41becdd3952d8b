#pragma once

#include "data/records/sale.h"
#include "data/return_repo.h"

#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Devolver productos": the sale's lines with what is left to return, the
// quantity to return of each, the refund it comes to, the reason and how it
// is refunded. "Devolver" is enabled once some quantity is chosen.
// Controls: "returnDialog", "returnLines" (a spin box "returnQty" per line,
// in the sale's order), "refundLabel", "returnReason", "refundMethod",
// "cancelButton", "confirmButton".
class ReturnDialog : public QDialog {
    Q_OBJECT
public:
    // accountAllowed: the sale has a stored customer (the refund may go on
    // their account); onAccount: it was sold on credit, so that is the
    // refund offered first.
    ReturnDialog(const Sale& sale, const QList<ReturnableLine>& lines, bool accountAllowed, bool onAccount,
                 const QString& currencySymbol, QWidget* parent = nullptr);

    QList<ReturnLine> chosen() const;
    QString reason() const;
    QString refundMethod() const;
    // The refund of the quantities chosen.
    Cents refund() const;

private:
    void _update();

    Sale m_sale;
    QList<ReturnableLine> m_lines;
    QString m_symbol;
    QList<QDoubleSpinBox*> m_quantities;
    QLabel* m_refund;
    QLineEdit* m_reason;
    QComboBox* m_method;
    QPushButton* m_confirm;
};
