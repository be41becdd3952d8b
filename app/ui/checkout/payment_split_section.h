#pragma once

#include "core/payment_split.h"
#include "services/checkout/checkout_rules.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The checkout's "Dividir pago": while on, a row per payment (the method and
// the amount given with it), "Agregar pago", and what is still missing or
// the change, always shown. Off, the checkout takes one method as before.
// Controls: "checkoutSplitToggle", "checkoutSplitRows" (per row
// "splitMethod", "splitAmount", "splitRemove"), "splitAdd",
// "checkoutRemaining".
class PaymentSplitSection : public QWidget {
    Q_OBJECT
public:
    PaymentSplitSection(QStringList methods, QString currencySymbol, QWidget* parent = nullptr);

    bool active() const;
    // The rows as typed; empty while off.
    QList<Checkout::CheckoutState::PagoTecleado> payments() const;
    // Shows what the payments come to against the total.
    void show(const PaymentSplit& split);

signals:
    // A row, its method or amount changed, or the split was turned on or off.
    void changed();

private:
    void _addRow(const QString& method, const QString& amount);
    void _setActive(bool on);

    QStringList m_methods;
    QString m_symbol;
    QPushButton* m_toggle;
    QWidget* m_body;
    QVBoxLayout* m_rows;
    QLabel* m_remaining;
};
