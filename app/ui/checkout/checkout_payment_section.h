#pragma once

#include <QWidget>

class CheckoutSession;
class QComboBox;

// The top of "Cobrar venta": the total to collect, the payment method and the
// document kind, over the checkout session.
// Children: "checkoutTotalBox", "checkoutTotal", "checkoutPayment",
// "checkoutKind".
class CheckoutPaymentSection : public QWidget {
    Q_OBJECT
public:
    CheckoutPaymentSection(CheckoutSession& session, QWidget* parent);

private:
    CheckoutSession& m_session;
    QComboBox* m_payment = nullptr;
    QComboBox* m_kind = nullptr;
};
