#pragma once

#include <QDialog>

class QLineEdit;

// "Descuento": one field with the amount in the company currency or a
// percent. The caller reads the accepted text with Checkout::readDiscount.
// Children: "posDiscountField", "posDiscountApply", "posDiscountCancel".
class DiscountDialog : public QDialog {
    Q_OBJECT
public:
    DiscountDialog(const QString& currencySymbol, double currentDiscount, QWidget* parent);
    QString text() const;

private:
    QLineEdit* m_field;
};
