#pragma once

#include "data/records/cart_line.h"

#include <QDialog>

class QLineEdit;

// "Descuento": one field with the amount in the company currency or a
// percent, for the whole sale ("posDiscountDialog") or for one cart line
// ("posLineDiscountDialog", a percent of that line). The caller reads the
// accepted text with Checkout::readDiscount; an empty text takes the
// discount away.
// Children: "posDiscountField", "posDiscountApply", "posDiscountCancel".
class DiscountDialog : public QDialog {
    Q_OBJECT
public:
    DiscountDialog(const QString& currencySymbol, double currentDiscount, QWidget* parent);
    DiscountDialog(const QString& currencySymbol, const CartLine& line, QWidget* parent);
    QString text() const;

private:
    void build(const QString& title, const QString& subject, const QString& hint, const QString& currencySymbol,
               const QString& current);

    QLineEdit* m_field = nullptr;
};
