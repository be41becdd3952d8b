#pragma once

#include <QWidget>

class CheckoutSession;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

// The factura options of "Cobrar venta" (shown for a factura), folded under
// "Opciones avanzadas": detracción (goods code, percent, bank account),
// percepción (regime), an advance payment to deduct (document, total) and
// the purchase order.
//
// Children: "checkoutAdvancedToggle", "checkoutAdvanced",
// "checkoutDetraccion", "checkoutDetCodBien", "checkoutDetPorcentaje",
// "checkoutDetCtaBanco", "checkoutPercepcion", "checkoutRegimen",
// "checkoutAnticipo", "checkoutAnticipoDoc", "checkoutAnticipoTotal",
// "checkoutOrdenCompra".
class CheckoutOptionsSection : public QWidget {
    Q_OBJECT
public:
    CheckoutOptionsSection(CheckoutSession& session, QWidget* parent);

private:
    void showState();

    CheckoutSession& m_session;
    QToolButton* m_advancedToggle = nullptr;
    QWidget* m_advanced = nullptr;
    QCheckBox* m_detraction = nullptr;
    QWidget* m_detractionFields = nullptr;
    QLineEdit* m_detGoodsCode = nullptr;
    QLineEdit* m_detPercent = nullptr;
    QLineEdit* m_detAccount = nullptr;
    QCheckBox* m_perception = nullptr;
    QComboBox* m_regime = nullptr;
    QCheckBox* m_advance = nullptr;
    QWidget* m_advanceFields = nullptr;
    QLineEdit* m_advanceDocument = nullptr;
    QLineEdit* m_advanceTotal = nullptr;
    QLineEdit* m_purchaseOrder = nullptr;
};
