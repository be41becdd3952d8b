#pragma once

#include <QWidget>

class CheckoutSession;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The checkout's "Dividir pago": while on, a row per payment (the method and
// the amount given with it), "Agregar pago", and what is still missing or
// the change, always shown; the session takes the rows as its payments. Off,
// the checkout takes one method as before. Controls: "checkoutSplitToggle",
// "checkoutSplitRows" (per row "splitMethod", "splitAmount", "splitRemove"),
// "splitAdd", "checkoutRemaining".
class PaymentSplitSection : public QWidget {
    Q_OBJECT
public:
    PaymentSplitSection(CheckoutSession& session, QWidget* parent);

    bool active() const;

private:
    void _addRow(const QString& method);
    void _setActive(bool on);
    // The rows to the session.
    void _push();
    void _showState();

    CheckoutSession& m_session;
    QPushButton* m_toggle;
    QWidget* m_body;
    QVBoxLayout* m_rows;
    QLabel* m_remaining;
};
