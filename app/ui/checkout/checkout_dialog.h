#pragma once

#include "services/checkout/checkout_rules.h"

#include <QCoro/QCoroTask>
#include <QDialog>

class AuthProvider;
class CartProvider;
class CheckoutCustomerSection;
class CheckoutOptionsSection;
class CheckoutPaymentSection;
class CheckoutReceivedSection;
class CheckoutSession;
class FacturacionService;
class QPushButton;

// "Cobrar venta": the sections over one CheckoutSession, from the top the
// payment (total, method, document kind), the customer's document data with
// the verification for a boleta or factura (and the factura options), and the
// amount received with the change. Accepted, its state() is what the sale
// completion records; an electronic kind first shows the preview, while Enter
// in the amount takes the payment at once.
//
// Children: the sections' (CheckoutPaymentSection, CheckoutCustomerSection,
// CheckoutOptionsSection, CheckoutReceivedSection), "checkoutCancel",
// "checkoutConfirm".
class CheckoutDialog : public QDialog {
    Q_OBJECT
public:
    CheckoutDialog(AuthProvider& auth, CartProvider& cart, FacturacionService& facturacion, double total,
                   QWidget* parent);

    CheckoutSession& session() const { return *m_session; }
    const Checkout::CheckoutState& state() const;
    bool isOpen() const;
    bool confirmEnabled() const;

    QCoro::Task<void> showPreview();

signals:
    // After every change of the state (tests wait on it).
    void stateChanged();

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    void showState();
    void confirm();
    void enterInReceived();

    CartProvider& m_cart;
    CheckoutSession* m_session = nullptr;
    CheckoutReceivedSection* m_received = nullptr;
    QPushButton* m_confirm = nullptr;
};
