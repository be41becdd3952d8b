#pragma once

#include <QWidget>

class CheckoutSession;
class QLabel;
class QLineEdit;

// The bottom of "Cobrar venta": the amount received (Enter asks to take the
// payment: enterPressed), the quick-cash buttons and the change, or "Falta
// S/ x" while the amount is short.
// The quick-cash amounts are the first four of Checkout::quickCashAmounts.
// Children: "checkoutReceived", "checkoutQuick_0".."checkoutQuick_3",
// "checkoutChange". The amount is hidden while the payment is split (each
// payment has its own) or on credit (nothing is handed over).
class CheckoutReceivedSection : public QWidget {
    Q_OBJECT
public:
    CheckoutReceivedSection(CheckoutSession& session, QWidget* parent);

    // The amount field takes the focus, its text chosen.
    void focusReceived();

signals:
    void enterPressed();

private:
    void showState();

    CheckoutSession& m_session;
    QWidget* m_amountBox = nullptr;
    QLineEdit* m_received = nullptr;
    QLabel* m_change = nullptr;
};
